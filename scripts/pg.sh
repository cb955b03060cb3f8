#!/usr/bin/env bash
# Throwaway PostgreSQL server for the tests and the benchmarks. Sourced by ./test and ./bench.
#
#   efv_pg_start    new cluster in a fresh folder under /tmp, listening only on a Unix socket in that
#                   folder (no TCP), trust authentication on that socket; database "efetivos" owned by
#                   the role "efv", loaded with db/schema.pg.sql and db/demo.sql. Exports
#                   EFV_PG_HOST (the socket folder), EFV_PG_PORT, EFV_PG_DB, EFV_PG_USER.
#   efv_pg_stop     stops the server and removes the folder; safe to call twice or when nothing started.
#   efv_pg_psql     psql on the test database as the test role (extra arguments passed on).
#   efv_pg_ctl stop|start|restart
#                   stops, starts or restarts the running test server in place (same folder, same data);
#                   tests of a server that goes away reach it as "$EFV_PG_CTL stop" etc.: executed
#                   rather than sourced, this file runs efv_pg_ctl on the server that EFV_PG_HOST names.
#   efv_pg_ctl tls-start DIR PORT CERT KEY / efv_pg_ctl tls-discard DIR
#                   a second, private server in the empty folder DIR that also listens on TCP at
#                   127.0.0.1:PORT, with TLS from the certificate and key files given and only TLS
#                   connections taken over TCP (trust); the same role, database and data as the test
#                   server. tls-discard stops it and removes its data folder.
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

# Settings and access rules of a throwaway cluster in DATA, then its start, logging to LOG:
#   efv_pg_cluster_start DATA LOG TITLE LISTEN SOCKETDIR PORT EXTRA_SETTINGS EXTRA_RULES
# It listens on LISTEN ('' for no TCP) and on a Unix socket in SOCKETDIR at PORT; durability is off (the
# data is thrown away) and the server's zone is UTC. Trust on the socket, then the EXTRA_RULES lines.
efv_pg_cluster_start() {
  local data=$1 log=$2 title=$3 listen=$4 socket=$5 port=$6 settings=$7 rules=$8
  efv_pg_as_owner tee -a "$data/postgresql.conf" >/dev/null <<EOF

# $title
listen_addresses = '$listen'
unix_socket_directories = '$socket'
port = $port
${settings:+$settings
}fsync = off
synchronous_commit = off
full_page_writes = off
timezone = 'UTC'
EOF
  printf 'local all all trust\n%s' "${rules:+$rules
}" | efv_pg_as_owner tee "$data/pg_hba.conf" >/dev/null
  efv_pg_as_owner "$(efv_pg_bindir)/pg_ctl" -D "$data" -l "$log" -w -t 60 start >/dev/null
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
  if ! efv_pg_cluster_start "$data" "$log" "throwaway test server" "" "$EFV_PG_DIR" "$port" "" ""; then
    echo "pg.sh: the server did not start:" >&2; cat "$log" >&2
    return 1
  fi

  export EFV_PG_HOST=$EFV_PG_DIR EFV_PG_PORT=$port EFV_PG_DB=efetivos EFV_PG_USER=efv
  export EFV_PG_CTL=$EFV_PG_ROOT/scripts/pg.sh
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
  unset EFV_PG_HOST EFV_PG_PORT EFV_PG_DB EFV_PG_USER EFV_PG_CTL
}

efv_pg_tls_start() {
  local dir=$1 port=$2 cert=$3 key=$4 bin
  bin=$(efv_pg_bindir)
  if [ -z "$dir" ] || [ ! -d "$dir" ] || [ -z "$port" ] || [ ! -f "$cert" ] || [ ! -f "$key" ]; then
    echo "pg.sh: tls-start DIR PORT CERT KEY (an existing folder, a port, two files)" >&2
    return 2
  fi
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir" || return 1; fi
  local data=$dir/data
  efv_pg_as_owner "$bin/initdb" -D "$data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { echo "pg.sh: initdb failed:" >&2; cat "$dir/initdb.log" >&2; return 1; }
  # The server reads its key only when the file belongs to it and nobody else may read it.
  efv_pg_as_owner tee "$data/server.crt" <"$cert" >/dev/null &&
    efv_pg_as_owner tee "$data/server.key" <"$key" >/dev/null &&
    efv_pg_as_owner chmod 600 "$data/server.key" || return 1
  efv_pg_cluster_start "$data" "$dir/server.log" "private TLS test server" 127.0.0.1 "$dir" "$port" \
      "ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'" "hostssl all all 127.0.0.1/32 trust" ||
    { echo "pg.sh: the TLS server did not start:" >&2; cat "$dir/server.log" >&2; return 1; }
  "$bin/psql" -X -q -h "$dir" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 \
      -c "CREATE ROLE efv LOGIN" -c "CREATE DATABASE efetivos OWNER efv" >/dev/null || return 1
  local f
  for f in "$EFV_PG_ROOT/db/schema.pg.sql" "$EFV_PG_ROOT/db/demo.sql"; do
    "$bin/psql" -X -q -h "$dir" -p "$port" -U efv -d efetivos -v ON_ERROR_STOP=1 -f "$f" >/dev/null || return 1
  done
}

efv_pg_tls_discard() {
  local dir=$1
  [ -n "$dir" ] && [ -d "$dir/data" ] || return 0
  if [ -f "$dir/data/postmaster.pid" ]; then
    efv_pg_as_owner "$(efv_pg_bindir)/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null 2>&1
  fi
  rm -rf "$dir/data"
}

efv_pg_ctl() {
  case ${1:-} in
    tls-start) shift; efv_pg_tls_start "$@"; return ;;
    tls-discard) shift; efv_pg_tls_discard "$@"; return ;;
  esac
  local dir=${EFV_PG_DIR:-${EFV_PG_HOST:-}}
  if [ -z "$dir" ] || [ ! -d "$dir/data" ]; then
    echo "pg.sh: no test server to $1 (EFV_PG_HOST is not a server folder)" >&2
    return 1
  fi
  local ctl
  ctl="$(efv_pg_bindir)/pg_ctl"
  case ${1:-} in
    stop) efv_pg_as_owner "$ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null ;;
    start) efv_pg_as_owner "$ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null ;;
    restart) efv_pg_as_owner "$ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 60 restart >/dev/null ;;
    *) echo "pg.sh: efv_pg_ctl stop|start|restart|tls-start|tls-discard, not '${1:-}'" >&2; return 2 ;;
  esac
}

# Executed (not sourced): pg.sh stop|start|restart on the server of EFV_PG_HOST.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  efv_pg_ctl "$@"
  exit $?
fi
