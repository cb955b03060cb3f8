# Throwaway PostgreSQL server for the tests and the benchmarks. Sourced by ./test and ./bench.
#
#   efv_pg_start    new cluster in a fresh folder under /tmp, listening only on a Unix socket in that
#                   folder (no TCP), trust authentication on that socket; database "efetivos" owned by
#                   the role "efv", loaded with db/schema.pg.sql and db/demo.sql. Exports
#                   EFV_PG_HOST (the socket folder), EFV_PG_PORT, EFV_PG_DB, EFV_PG_USER.
#   efv_pg_stop     stops the server and removes the folder; safe to call twice or when nothing started.
#   efv_pg_psql     psql on the test database as the test role (extra arguments passed on).
#
# The server refuses to run as root, so as root every server command runs as the "postgres" account
# that Debian's package creates, and the folder belongs to it. Callers set `trap efv_pg_stop EXIT`;
# scripts/with-pg.sh does that around one command.

EFV_PG_ROOT=${EFV_PG_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
EFV_PG_DIR=""

efv_pg_bindir() {
  if [ -n "${EFV_PG_BINDIR:-}" ]; then echo "$EFV_PG_BINDIR"; return; fi
  if [ -x /usr/lib/postgresql/15/bin/initdb ]; then echo /usr/lib/postgresql/15/bin; return; fi
  # Another major version of Debian's server, newest first.
  local d
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k4 -n -r); do
    if [ -x "$d/initdb" ]; then echo "$d"; return; fi
  done
}

# Runs a server command as the account that owns the cluster, from a folder that account can read.
efv_pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

efv_pg_start() {
  local bin
  bin=$(efv_pg_bindir)
  if [ -z "$bin" ]; then
    echo "pg.sh: PostgreSQL server binaries not found (/usr/lib/postgresql/15/bin); run scripts/setup.sh" >&2
    return 1
  fi
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "pg.sh: running as root, but there is no 'postgres' account to run the server as" >&2
    return 1
  fi

  # /tmp, not $TMPDIR: the socket path must stay short (about 100 bytes), and as root the postgres
  # account must be able to reach the folder.
  EFV_PG_DIR=$(mktemp -d /tmp/efv-pg.XXXXXX) || return 1
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$EFV_PG_DIR" || return 1; fi

  local port=${EFV_PG_PORT:-5432}
  local data=$EFV_PG_DIR/data log=$EFV_PG_DIR/server.log
  if ! efv_pg_as_owner "$bin/initdb" -D "$data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
         >"$EFV_PG_DIR/initdb.log" 2>&1; then
    echo "pg.sh: initdb failed:" >&2; cat "$EFV_PG_DIR/initdb.log" >&2
    return 1
  fi
  # Only the private socket; the data is thrown away afterwards, so durability is not wanted.
  efv_pg_as_owner tee -a "$data/postgresql.conf" >/dev/null <<EOF

# throwaway test server
listen_addresses = ''
unix_socket_directories = '$EFV_PG_DIR'
port = $port
fsync = off
synchronous_commit = off
full_page_writes = off
timezone = 'UTC'
EOF
  efv_pg_as_owner tee "$data/pg_hba.conf" >/dev/null <<EOF
local all all trust
EOF
  if ! efv_pg_as_owner "$bin/pg_ctl" -D "$data" -l "$log" -w -t 60 start >/dev/null; then
    echo "pg.sh: the server did not start:" >&2; cat "$log" >&2
    return 1
  fi

  export EFV_PG_HOST=$EFV_PG_DIR EFV_PG_PORT=$port EFV_PG_DB=efetivos EFV_PG_USER=efv
  "$bin/psql" -X -q -h "$EFV_PG_HOST" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 \
      -c "CREATE ROLE efv LOGIN CREATEDB" -c "CREATE DATABASE efetivos OWNER efv" || return 1
  local f
  for f in "$EFV_PG_ROOT/db/schema.pg.sql" "$EFV_PG_ROOT/db/demo.sql"; do
    efv_pg_psql -f "$f" >/dev/null || { echo "pg.sh: loading $f failed" >&2; return 1; }
  done
  echo "PostgreSQL $("$bin/postgres" -V | awk '{print $3}') on socket $EFV_PG_HOST port $port," \
       "database $EFV_PG_DB, role $EFV_PG_USER"
}

efv_pg_psql() {
  "$(efv_pg_bindir)/psql" -X -q -h "$EFV_PG_HOST" -p "$EFV_PG_PORT" -U "$EFV_PG_USER" -d "$EFV_PG_DB" \
      -v ON_ERROR_STOP=1 "$@"
}

efv_pg_stop() {
  [ -n "$EFV_PG_DIR" ] || return 0
  if [ -f "$EFV_PG_DIR/data/postmaster.pid" ]; then
    efv_pg_as_owner "$(efv_pg_bindir)/pg_ctl" -D "$EFV_PG_DIR/data" -m fast -w -t 60 stop >/dev/null 2>&1 ||
      efv_pg_as_owner "$(efv_pg_bindir)/pg_ctl" -D "$EFV_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1
  fi
  rm -rf "$EFV_PG_DIR"
  EFV_PG_DIR=""
  unset EFV_PG_HOST EFV_PG_PORT EFV_PG_DB EFV_PG_USER
}
