#!/usr/bin/env bash
# Builds and runs the benchmarks; the ones that need a database get a private server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
dbdir="$PWD/build/benchdb"
trap 'scripts/db-stop.sh "$dbdir"' EXIT
scripts/db-start.sh "$dbdir" "${VELM_BENCH_DB_PORT:-33081}"
# shellcheck disable=SC1091
source "$dbdir/env"
export QT_QPA_PLATFORM=offscreen
for b in build/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b"
done
