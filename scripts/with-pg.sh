#!/usr/bin/env bash
# Runs one command with the throwaway PostgreSQL server up and EFV_PG_* exported, then stops the server
# and removes its folder, whatever the command did:
#   scripts/with-pg.sh build-me/bin/sup_tests --gtest_filter='*Postgres*'
#   scripts/with-pg.sh ctest --test-dir build-me -R Postgres
# Exits with the command's exit code.
set -uo pipefail
if [ $# -eq 0 ]; then
  echo "usage: scripts/with-pg.sh COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
source "$(dirname "${BASH_SOURCE[0]}")/pg.sh"
trap efv_pg_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
efv_pg_start >&2 || exit 1
"$@"
