#!/usr/bin/env bash
# Stops the private slapd started by ldap-start.sh DIR.
set -u
dir=$1
[ -f "$dir/slapd.pid" ] || exit 0
pid=$(cat "$dir/slapd.pid")
# A stale pid file may name a process that is no server of ours.
[ "$(cat "/proc/$pid/comm" 2>/dev/null)" = slapd ] || { rm -f "$dir/slapd.pid"; exit 0; }
kill -CONT "$pid" 2>/dev/null # a test may have left it stopped
kill "$pid" 2>/dev/null || exit 0
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || { rm -f "$dir/slapd.pid"; exit 0; }; sleep 0.1; done
kill -9 "$pid" 2>/dev/null
rm -f "$dir/slapd.pid"
exit 0
