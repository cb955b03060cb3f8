-- Shared database of the host, SQLite edition (the embedded default).
--
-- Dates: SQLite has no date type, so DTRETIRADA holds text in exactly the form that QtSql's SQLite
-- driver writes when a QDateTime (local time) is bound as a parameter: ISO 8601 with a 'T' and
-- milliseconds, 'YYYY-MM-DDTHH:MM:SS.zzz', e.g. '2026-01-05T00:00:00.000' for the 5th of January 2026.
-- The comparison "RET.DTRETIRADA = :P_DTRETIRADA" is then a plain text equality that holds for the
-- same date-time, ORDER BY sorts chronologically, and the value read back parses as a QDateTime.
-- A withdrawal date has no time of day: it is stored at midnight. The CHECK keeps any other form
-- (a blank instead of the 'T', no milliseconds) out, since such a row would never match a bound date.
--
-- Service codes are stored at width 5, zero-padded ('00001').

CREATE TABLE FILIAL (
  CDFILIAL   VARCHAR(20) NOT NULL PRIMARY KEY,
  NMFILIAL   VARCHAR(60) NOT NULL
);

CREATE TABLE SERVICO (
  CDFILIAL   VARCHAR(20) NOT NULL,
  CDSERVFILI VARCHAR(20) NOT NULL,
  NMSERVICO  VARCHAR(60) NOT NULL,
  PRIMARY KEY (CDFILIAL, CDSERVFILI)
);

-- One row per withdrawal: a service may be withdrawn more than once on the same date, so there is no
-- key over the three columns.
CREATE TABLE RETIRADA (
  CDFILIAL   VARCHAR(20) NOT NULL,
  CDSERVFILI VARCHAR(20) NOT NULL,
  DTRETIRADA TEXT        NOT NULL
    CHECK (DTRETIRADA GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9].[0-9][0-9][0-9]')
);

-- The date query: distinct dates of one branch, in order.
CREATE INDEX IX_RETIRADA_FILIAL_DATA ON RETIRADA (CDFILIAL, DTRETIRADA);
-- The service query: the services of one branch on one date.
CREATE INDEX IX_RETIRADA_FILIAL_DATA_SERV ON RETIRADA (CDFILIAL, DTRETIRADA, CDSERVFILI);

-- Both indexes cover their query (SQLite steps from one date of the branch to the next in the first);
-- run ANALYZE after a bulk load so that the planner knows the table's size.
