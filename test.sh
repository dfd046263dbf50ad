#!/usr/bin/env bash
# Installs what is missing, builds, starts a private MariaDB and a D-Bus session with an
# unlocked keyring, runs every test, stops the server. Exits with ctest's status.
set -euo pipefail
cd "$(dirname "$0")"

scripts/build.sh

dbdir="$PWD/build/testdb"
trap 'scripts/db-stop.sh "$dbdir"' EXIT
scripts/db-start.sh "$dbdir" "${VELM_TEST_DB_PORT:-33071}"
# shellcheck disable=SC1091
source "$dbdir/env"

status=0
dbus-run-session -- scripts/with-keyring.sh ctest --test-dir build --output-on-failure "$@" || status=$?
exit $status
