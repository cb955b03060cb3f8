// What the query component needs between its SQL text and QtSql: the parameters of a statement and
// the conversion of dates.
//
// Parameters. A parameter is ':' followed by a name (a letter or '_', then letters, digits or '_'):
// ":P_CDFILIAL". Not parameters: a ':' inside a quoted literal ('a:b', "x:y"), inside a comment (-- to
// the end of the line, /* ... */), and a "::" (PostgreSQL's cast, "x::date"), whose two colons are
// both kept as they are. ConvertSqlParams returns the statement with every parameter replaced by a
// positional '?' and lists the parameter names in order of occurrence, a name once per occurrence; the
// query binds each '?' by position, so the values never become part of the text. Numbered, the
// placeholders are PostgreSQL's own, "$1", "$2"..., one number per occurrence.
//
// Dates. A TDateTime is days since 1899-12-30 with the time of day as its fraction; QtSql works with
// QDateTime in local time. DateTimeToQDateTime keeps the wall-clock value (a midnight date becomes
// 00:00:00.000 of that day, exactly); QDateTimeToDateTime gives back the day count and the time of day
// to the millisecond, so a midnight value reads back as an integral TDateTime, equal to EncodeDate of
// its day. SqlValueToDateTime also reads the text forms that SQLite stores ("2026-01-05T00:00:00.000",
// "2026-01-05 00:00:00", "2026-01-05"). SqlTextToDateTime reads the same forms from UTF-8 bytes, as an
// engine's client library hands them over (PostgreSQL's "2026-01-05 00:00:00" included), and nothing
// else: no blanks around, at most three digits of a second's fraction, no zone; the caller takes any other
// text the long way, through SqlValueToDateTime.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <QDateTime>
#include <QVariant>

#include <string_view>
#include <vector>

String ConvertSqlParams(const String& sql, std::vector<String>& names, bool numbered = false);

QDateTime DateTimeToQDateTime(TDateTime value);
// The same wall-clock value in a QDateTime in UTC, which needs no time-zone lookup: for code that
// only takes its date and time apart (a bound value written as text).
QDateTime DateTimeToWallClock(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
// false when the value is null or holds no date.
bool SqlValueToDateTime(const QVariant& value, TDateTime& result);
bool SqlTextToDateTime(std::string_view text, TDateTime& result);
