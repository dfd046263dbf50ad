#!/usr/bin/env bash
# Installs what is missing, builds, starts a private MariaDB and a D-Bus session with an
# unlocked keyring, runs every test (the LDAP tests start a private slapd each, the TLS tests
# a second MariaDB without TLS), stops the servers. Exits with ctest's status.
set -euo pipefail
cd "$(dirname "$0")"

scripts/build.sh

dbdir="$PWD/build/testdb"
# The LDAP tests start and stop their own slapd; one a crashed test left is stopped here.
stop_servers() {
  scripts/db-stop.sh "$dbdir"
  scripts/db-stop.sh "$dbdir-plain" # the server without TLS the TLS tests start
  for d in build/tests/ldap-*/; do [ -d "$d" ] && scripts/ldap-stop.sh "$d"; done
  return 0
}
trap stop_servers EXIT
scripts/db-start.sh "$dbdir" "${VELM_TEST_DB_PORT:-33071}"
# shellcheck disable=SC1091
source "$dbdir/env"

status=0
dbus-run-session -- scripts/with-keyring.sh ctest --test-dir build --output-on-failure "$@" || status=$?
exit $status
