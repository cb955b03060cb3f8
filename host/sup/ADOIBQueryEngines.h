// What the query component and its connection share about the engines' own client libraries; internal
// to the support library.
//
// A BOUNDED ROUND TRIP ON LIBPQ. PgAwait waits for the answer to what was sent on the connection
// (PQsendQuery..., PQsendPrepare...) by polling the connection's socket until the deadline: it never
// blocks past it, whatever the server or the network do. It reads every result of the command and
// keeps the first failed one, else the last; pgNoAnswer means the deadline passed first, and the
// session is then in an unknown state: whoever called must give it up (close the connection), since a
// late answer would be taken for the next command's. pgFailed with no result: the connection broke.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <libpq-fe.h>

#include <chrono>
#include <functional>

using TDeadline = std::chrono::steady_clock::time_point;

enum TPgOutcome { pgOk, pgFailed, pgNoAnswer };

// result: the command's result (the caller PQclears it), or nullptr; pgOk when it holds no error.
TPgOutcome PgAwait(PGconn* connection, TDeadline deadline, PGresult*& result);
// Reads to the end and drops what another user of the session left in progress; then sends with send
// (a PQsend... call: 1 when sent). pgNoAnswer when the leftovers did not end by the deadline.
TPgOutcome PgSend(PGconn* connection, TDeadline deadline, const std::function<int()>& send);
// PgSend, and waits with PgAwait; message: the error text when
// it did not end in pgOk.
TPgOutcome PgExecBounded(PGconn* connection, TDeadline deadline, const std::function<int()>& send,
                         String& message);
// libpq's message without its trailing blanks and line ends.
String PgTrimmedMessage(const char* message);
