#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan (CMake option ENABLE_ASAN) into
# build-asan/ and runs the whole test suite there, as ./test.sh does, against a private
# MariaDB of its own (port $VELM_ASAN_DB_PORT, default 33161). Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_ASAN=ON >/dev/null
cmake --build build-asan

dbdir="$PWD/build-asan/testdb"
trap 'scripts/db-stop.sh "$dbdir"' EXIT
scripts/db-start.sh "$dbdir" "${VELM_ASAN_DB_PORT:-33161}"
# shellcheck disable=SC1091
source "$dbdir/env"

# A report ends the test with an error; leaks are reported at each program's end. Leaks of
# the system's libraries (fontconfig, D-Bus, the MariaDB client's thread state) are theirs.
# An allocation too large to be had is refused with a null pointer, as the system's allocator
# refuses it, rather than ending the program: a hostile settings file makes Qt's QSettings ask
# for one (a list of four thousand million texts), which the programs survive.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
dbus-run-session -- scripts/with-keyring.sh ctest --test-dir build-asan --output-on-failure "$@"
