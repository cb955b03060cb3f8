-- Shared database of the host, PostgreSQL edition (the shared server of a real installation).
--
-- Dates: DTRETIRADA is a timestamp without time zone, holding the wall-clock date-time (a withdrawal
-- date is stored at midnight). QtSql's PostgreSQL driver sets the session time zone to UTC when it
-- connects and sends a bound QDateTime as an instant in UTC, while it reads a timestamp back as local
-- wall-clock time. A client that binds local date-times therefore sets the session's time zone to its
-- own right after connecting (SET TIME ZONE '<IANA name of the local zone>'); then the bound value
-- converts back to the same wall-clock timestamp and "RET.DTRETIRADA = :P_DTRETIRADA" holds, in any
-- zone. Literals in the form '2026-01-05T00:00:00.000' (the SQLite edition's stored form) load
-- unchanged.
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
  DTRETIRADA TIMESTAMP   NOT NULL
);

-- The date query: distinct dates of one branch, in order.
CREATE INDEX IX_RETIRADA_FILIAL_DATA ON RETIRADA (CDFILIAL, DTRETIRADA);
-- The service query: the services of one branch on one date.
CREATE INDEX IX_RETIRADA_FILIAL_DATA_SERV ON RETIRADA (CDFILIAL, DTRETIRADA, CDSERVFILI);

-- Both indexes answer their query alone (an index-only scan: Unique over the branch's part of the
-- index, no sort, no heap fetch) only where the table's pages are marked all-visible. After a bulk load
-- run VACUUM (ANALYZE) RETIRADA (or load with COPY ... WITH (FREEZE) into a table emptied in the same
-- transaction); until then the date query reads the heap (a bitmap scan, a hash aggregate and a sort,
-- about three times as long at 50k withdrawals a branch). The withdrawals arrive all day: autovacuum
-- marks the new pages after every thousand rows inserted rather than after a fifth of the table (its
-- default), so that the recent dates stay in the index-only part.
ALTER TABLE RETIRADA SET (autovacuum_vacuum_insert_threshold = 1000, autovacuum_vacuum_insert_scale_factor = 0);
