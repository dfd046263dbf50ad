#!/usr/bin/env bash
# Builds and runs the benchmarks; the ones that need a database get a private server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
dbdir="$PWD/build/benchdb"
stop_servers() {
  scripts/db-stop.sh "$dbdir"
  for d in build/bench/ldap-*/; do [ -d "$d" ] && scripts/ldap-stop.sh "$d"; done
  return 0
}
trap stop_servers EXIT
# A server as durable as a production one: the row-by-row comparison pays its real commits.
# The workstations benchmark keeps two connections for each of its 1 000 clients open.
VELM_DB_DURABLE=1 VELM_DB_MAX_CONNECTIONS=2200 scripts/db-start.sh "$dbdir" "${VELM_BENCH_DB_PORT:-33081}"
# shellcheck disable=SC1091
source "$dbdir/env"
export QT_QPA_PLATFORM=offscreen
# Each *_bench of bench/ in turn: the directory load, filter, grid and keystroke benchmarks,
# save_bench (the administration panel's save against the old row-by-row inserts) and
# import_bench (60 000-row .xls and .xlsx, written first with Debian's /usr/bin/python3),
# ldap_bench (100 000 people read from a private slapd over StartTLS in pages of 1 000 and
# saved), and workstations_bench (1 000 simulated clients against the server over a directory of
# 100 000 people, for 60 s after about 15 s of setup; it takes clients, seconds, people and
# threads as arguments for longer or larger runs).
for b in build/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b"
done
