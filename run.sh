#!/usr/bin/env bash
# Installs what is missing, builds, starts (or reuses) a private MariaDB with a fictional
# directory under .local/, and starts the Velm client against it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/build.sh

port=${VELM_DEMO_DB_PORT:-33061}
dbdir="$PWD/.local/db"
scripts/db-start.sh "$dbdir" "$port"

# The installation setting DefaultDbPassword: generated once for this checkout.
if [ ! -s .local/default-db-password ]; then
  (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=' >.local/default-db-password)
fi
(umask 077; echo "DefaultDbPassword=$(cat .local/default-db-password)" >build/bin/velm-install.conf)

build/bin/velm-demo-db --server "127.0.0.1:$port" --root-password-file "$dbdir/root.pw" \
  --people "${VELM_DEMO_PEOPLE:-300}" --config build/bin/Velm.config

cat <<INFO
The demo database VELM_V2 is ready on 127.0.0.1:$port.
  Sample logins:     user1 / velm1, user2 / velm2, user3 / velm3 (accounts), or an internal
                     number such as 1010 with an empty password (people without an account)
  Directory account: VELM_V2, password in .local/default-db-password
  Server root:       mariadb -h 127.0.0.1 -P $port -u root -p"\$(cat .local/db/root.pw)"
  Stop the server:   scripts/db-stop.sh .local/db
INFO

if [ -x build/bin/velm ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: run it under Xvfb, e.g.  xvfb-run -a ./run.sh"
    exit 0
  fi
  exec build/bin/velm
fi
