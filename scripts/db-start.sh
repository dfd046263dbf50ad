#!/usr/bin/env bash
# Starts (or reuses) a private MariaDB server.
#   scripts/db-start.sh DIR PORT
# The data folder, socket, log and a root password live under DIR; the server listens on
# 127.0.0.1:PORT and 127.0.0.2:PORT only. DIR/env is written for `source`: VELM_DB_HOST,
# VELM_DB_PORT, VELM_DB_SOCKET, VELM_DB_ROOT_PASSWORD, and VELM_DB_TLS_DIR.
# The server offers TLS beside plain connections, with a certificate for 127.0.0.1 and
# localhost from a certificate authority of its own, made once under DIR/tls (VELM_DB_TLS_DIR):
# ca.pem, server-cert.pem, a client certificate client-cert.pem with client-key.pem, and
# stranger-ca.pem, an authority that signed nothing of this server's. 127.0.0.2 is the same
# server under a name its certificate does not bear. VELM_DB_TLS=0 starts it without TLS
# (VELM_DB_TLS_DIR is then empty).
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

tls_dir=""
tls_opt=()
if [ "${VELM_DB_TLS:-1}" != 0 ]; then
  tls_dir="$dir/tls"
  if [ ! -f "$tls_dir/stranger-ca.pem" ]; then
    rm -rf "$tls_dir"
    mkdir -p "$tls_dir"
    # Each step's failure ends the chain: errexit does not reach into a tested subshell.
    (
      cd "$tls_dir"
      authority() { # NAME SUBJECT
        openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "$2" \
          -keyout "$1-key.pem" -out "$1.pem" 2>/dev/null
      }
      signed() { # NAME SUBJECT EXTENSIONS
        openssl req -newkey rsa:2048 -nodes -subj "$2" -keyout "$1-key.pem" -out "$1.csr" 2>/dev/null &&
          printf '%s\n' "$3" >"$1.ext" &&
          openssl x509 -req -days 3650 -in "$1.csr" -CA ca.pem -CAkey ca-key.pem \
            -set_serial "0x$(openssl rand -hex 8)" -extfile "$1.ext" -out "$1-cert.pem" 2>/dev/null &&
          rm -f "$1.csr" "$1.ext"
      }
      authority ca "/CN=Velm test authority" &&
        signed server "/CN=127.0.0.1" "subjectAltName=IP:127.0.0.1,DNS:localhost" &&
        signed client "/CN=velm-test-client" "extendedKeyUsage=clientAuth" &&
        authority stranger-ca "/CN=Velm stranger authority" && # last: its file says all are made
        rm -f stranger-ca-key.pem
    ) || { rm -rf "$tls_dir"; echo "Making the test certificates failed" >&2; exit 1; }
  fi
  tls_opt=(--ssl-ca="$tls_dir/ca.pem" --ssl-cert="$tls_dir/server-cert.pem" --ssl-key="$tls_dir/server-key.pem")
fi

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
  --port="$port" --bind-address=127.0.0.1,127.0.0.2 --log-error="$dir/mysqld.err" \
  --innodb-buffer-pool-size=128M --innodb-flush-log-at-trx-commit=$flush --skip-name-resolve \
  --character-set-server=utf8mb4 "${conn_opt[@]}" "${tls_opt[@]}" >/dev/null 2>&1 &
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
export VELM_DB_TLS_DIR=$tls_dir
ENV
