-- Adds the counts table to a database made before it (db/schema.sqlite.sql makes it with the rest):
--   sqlite3 efetivos.db < db/migrations/001-efetivo.sqlite.sql
-- Safe to run again: what is there already is left as it is.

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
