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

-- The counts of the Efetivos screen, when the host keeps them in the database ([Counts] Store=database):
-- one row per branch, planning date and service, the eight fields of the screen's row. DTEFETPLAN is
-- stored as DTRETIRADA is (see above), so that a bound date compares equal. The screen reads the rows
-- of one date across branches (its duplicate test and its filter need no more), hence the index that
-- starts with the date. The order in which rows were first written, which the screen shows them in, is
-- the table's rowid.
CREATE TABLE IF NOT EXISTS EFETIVO (
  CDFILIAL   VARCHAR(20) NOT NULL,
  DTEFETPLAN TEXT        NOT NULL
    CHECK (DTEFETPLAN GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9].[0-9][0-9][0-9]'),
  CDSERVFILI VARCHAR(20) NOT NULL,
  NMSERVICO  VARCHAR(20),
  QTCLIEEFET DOUBLE,
  QTFUNEFET  DOUBLE,
  QTDOAEFET  DOUBLE,
  QTTOTEFET  DOUBLE,
  PRIMARY KEY (CDFILIAL, DTEFETPLAN, CDSERVFILI)
);
CREATE INDEX IF NOT EXISTS IX_EFETIVO_DATA ON EFETIVO (DTEFETPLAN);

-- Both indexes cover their query (SQLite steps from one date of the branch to the next in the first);
-- run ANALYZE after a bulk load so that the planner knows the table's size.
