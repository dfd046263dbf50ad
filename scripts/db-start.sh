#!/usr/bin/env bash
# Starts (or reuses) a private MariaDB server.
#   scripts/db-start.sh DIR PORT
# The data folder, socket, log and a root password live under DIR; the server listens on
# 127.0.0.1:PORT only. DIR/env is written for `source`: VELM_DB_HOST, VELM_DB_PORT,
# VELM_DB_SOCKET, VELM_DB_ROOT_PASSWORD.
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
port=$2
sock="$dir/mysqld.sock"
pidfile="$dir/mysqld.pid"

if [ -f "$pidfile" ] && [ -f "$dir/env" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null \
   && mariadb-admin --socket="$sock" ping >/dev/null 2>&1; then
  chmod 600 "$dir/env" # written readable by all by earlier versions of this script
  exit 0
fi

user_opt=()
[ "$(id -u)" -eq 0 ] && user_opt=(--user=root)

if [ ! -d "$dir/data/mysql" ]; then
  rm -rf "$dir/data"
  mariadb-install-db --no-defaults "${user_opt[@]}" --datadir="$dir/data" --auth-root-authentication-method=normal \
    --skip-test-db >"$dir/install.log" 2>&1
  rm -f "$dir/root.pw"
fi

# Tests trade durability for speed (the log is written at each commit, flushed once a second);
# VELM_DB_DURABLE=1 keeps a production server's default, a flush at every commit.
flush=2
[ "${VELM_DB_DURABLE:-0}" = 1 ] && flush=1
# VELM_DB_MAX_CONNECTIONS raises the server's connection limit (the workstations benchmark
# opens two per simulated client); unset, the server's own default stays.
conn_opt=()
[ -n "${VELM_DB_MAX_CONNECTIONS:-}" ] && conn_opt=(--max-connections="$VELM_DB_MAX_CONNECTIONS")

# --no-defaults must come first: the machine's own my.cnf plays no part.
mariadbd --no-defaults "${user_opt[@]}" --datadir="$dir/data" --socket="$sock" --pid-file="$pidfile" \
  --port="$port" --bind-address=127.0.0.1 --log-error="$dir/mysqld.err" \
  --innodb-buffer-pool-size=128M --innodb-flush-log-at-trx-commit=$flush --skip-name-resolve \
  --character-set-server=utf8mb4 "${conn_opt[@]}" >/dev/null 2>&1 &
server=$!
# A start that fails from here on leaves no server behind.
fail() {
  echo "$1; see $dir/mysqld.err" >&2
  kill "$server" 2>/dev/null
  exit 1
}

# `mariadb-admin ping` answers 0 as soon as the server runs, even when access is denied.
up=""
for _ in $(seq 1 150); do
  mariadb-admin --socket="$sock" ping >/dev/null 2>&1 && { up=1; break; }
  kill -0 "$server" 2>/dev/null || fail "MariaDB stopped at start"
  sleep 0.2
done
[ -n "$up" ] || fail "MariaDB did not answer within 30 s"

if [ ! -f "$dir/root.pw" ]; then
  pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  mariadb --socket="$sock" -uroot <<SQL || fail "Setting the root password failed"
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';
ALTER USER 'root'@'localhost' IDENTIFIED BY '$pw';
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  (umask 077; echo "$pw" >"$dir/root.pw")
fi

# The password travels in the environment, not on a command line others can read.
MYSQL_PWD=$(cat "$dir/root.pw") mariadb-admin --socket="$sock" -uroot ping >/dev/null ||
  fail "MariaDB did not start"

umask 077 # the env file holds the root password
cat >"$dir/env" <<ENV
export VELM_DB_HOST=127.0.0.1
export VELM_DB_PORT=$port
export VELM_DB_SOCKET=$sock
export VELM_DB_ROOT_PASSWORD=$(cat "$dir/root.pw")
ENV
