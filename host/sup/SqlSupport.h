// What the query component needs between its SQL text and QtSql: the parameters of a statement and
// the conversion of dates.
//
// Parameters. A parameter is ':' followed by a name (a letter or '_', then letters, digits or '_'):
// ":P_CDFILIAL". Not parameters: a ':' inside a quoted literal ('a:b', "x:y"), inside a comment (-- to
// the end of the line, /* ... */), and a "::" (PostgreSQL's cast, "x::date"), whose two colons are
// both kept as they are. ConvertSqlParams returns the statement with every parameter replaced by a
// positional '?' and lists the parameter names in order of occurrence, a name once per occurrence; the
// query binds each '?' by position, so the values never become part of the text.
//
// Dates. A TDateTime is days since 1899-12-30 with the time of day as its fraction; QtSql works with
// QDateTime in local time. DateTimeToQDateTime keeps the wall-clock value (a midnight date becomes
// 00:00:00.000 of that day, exactly); QDateTimeToDateTime gives back the day count and the time of day
// to the millisecond, so a midnight value reads back as an integral TDateTime, equal to EncodeDate of
// its day. SqlValueToDateTime also reads the text forms that SQLite stores ("2026-01-05T00:00:00.000",
// "2026-01-05 00:00:00", "2026-01-05").
#pragma once

#include "SysUtils.h"

#include <QDateTime>
#include <QVariant>

#include <vector>

String ConvertSqlParams(const String& sql, std::vector<String>& names);

QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
// false when the value is null or holds no date.
bool SqlValueToDateTime(const QVariant& value, TDateTime& result);
