#!/usr/bin/env bash
# Stops the private MariaDB started by db-start.sh DIR.
set -u
dir=$1
[ -f "$dir/mysqld.pid" ] || exit 0
pid=$(cat "$dir/mysqld.pid")
# A stale pid file may name a process that is no server of ours.
[ "$(cat "/proc/$pid/comm" 2>/dev/null)" = mariadbd ] || exit 0
kill "$pid" 2>/dev/null || exit 0
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
kill -9 "$pid" 2>/dev/null
exit 0
