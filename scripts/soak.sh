#!/usr/bin/env bash
# A client left running against a server that is restarted twice and paused once: logs, every
# five seconds, how old the user's own presence is on the server, and after each event how long
# the client took to write it again; types into the find box while the server is away and
# takes screenshots (build/soak/*.png) to show the window answers and keeps its directory.
#   scripts/soak.sh [SECONDS]    (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-600}
out=build/soak
port=${VELM_SOAK_DB_PORT:-33081}
mkdir -p "$out/bin"
cp build/bin/velm "$out/bin/"
scripts/db-start.sh "$PWD/$out/db" "$port" >/dev/null
velm= xvfb=
trap 'kill $velm 2>/dev/null; kill -CONT $(cat "$out/db/mysqld.pid") 2>/dev/null; scripts/db-stop.sh "$out/db"; kill $xvfb 2>/dev/null' EXIT
pw="soak-$(head -c 6 /dev/urandom | base64 | tr -d '/+=')"
(umask 077; echo "DefaultDbPassword=$pw" >"$out/bin/velm-install.conf")
VELM_DEFAULT_DB_PASSWORD=$pw build/bin/velm-demo-db --server "127.0.0.1:$port" --root-password-file "$out/db/root.pw" \
  --people 300 --config "$out/bin/Velm.config" >/dev/null
sql() { MYSQL_PWD=$(cat "$out/db/root.pw") mariadb -h 127.0.0.1 -P "$port" -u root -N -e "$1"; }
sql "REPLACE INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (1, '10'), (2, '5')"

# Xvfb with a Russian keyboard; xdotool and ImageMagick drive and photograph the window.
for p in xdotool imagemagick x11-xkb-utils x11-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    DEBIAN_FRONTEND=noninteractive $( [ "$(id -u)" -eq 0 ] || echo sudo ) apt-get install -y -qq "$p" >/dev/null
done
export DISPLAY=${VELM_SOAK_DISPLAY:-:93}
Xvfb "$DISPLAY" -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
setxkbmap ru
xd_wait() { for _ in $(seq 1 $(( $2 * 4 ))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1); [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.25; done; return 1; }
xd_focus() { xdotool windowraise "$1" 2>/dev/null; xdotool windowfocus --sync "$1"; sleep 0.2; }
xd_shot() { import -window "$1" "$2"; }
export HOME=$PWD/$out/home XDG_RUNTIME_DIR=$PWD/$out/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
"$out/bin/velm" >"$out/velm.log" 2>&1 &
velm=$!
login=$(xd_wait 'Идентификация' 20)
xd_focus "$login"
xdotool type --delay 60 'user1'; xdotool key Tab; xdotool type --delay 60 'velm1'
xdotool key Return; sleep 0.5; xdotool key Return # Enter moves on to OK, then presses it
main=$(xd_wait '^Велм$' 20)
echo "logged in; main window $main"
age() { sql "SELECT IFNULL(TIMESTAMPDIFF(SECOND, B.DATEOP1, NOW()), -1) FROM VELM_V2.VELM_BOOK B JOIN VELM_V2.VELM_USER U ON U.TEL_IN = B.TEL_IN WHERE U.USER_NAME = 'user1'" 2>/dev/null || echo down; }
back() { # EVENT: seconds until the presence is fresh again
  local t0=$SECONDS
  until a=$(age) && [ "$a" != down ] && [ "$a" -ge 0 ] && [ "$a" -le 1 ]; do sleep 0.5; done
  echo "$1: presence written again $((SECONDS - t0)) s after the server answered"
}
start=$SECONDS
event=0
while [ $((SECONDS - start)) -lt "$total" ]; do
  t=$((SECONDS - start))
  if [ $event -eq 0 ] && [ $t -ge 60 ]; then
    event=1; echo "t=$t restart 1"; scripts/db-stop.sh "$out/db"; sleep 10
    scripts/db-start.sh "$PWD/$out/db" "$port" >/dev/null; back "restart 1"
  elif [ $event -eq 1 ] && [ $t -ge 200 ]; then
    event=2; echo "t=$t restart 2"; scripts/db-stop.sh "$out/db"; sleep 10
    scripts/db-start.sh "$PWD/$out/db" "$port" >/dev/null
    sql "INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN, DATEOP) VALUES ('Добавленный после перезапуска', '9999', NOW() + INTERVAL 1 SECOND)"
    back "restart 2"
  elif [ $event -eq 2 ] && [ $t -ge 330 ]; then
    event=3; pid=$(cat "$out/db/mysqld.pid"); echo "t=$t pause"; kill -STOP "$pid"; sleep 15
    xd_focus "$main"; xdotool type --delay 80 'user'; sleep 1; xd_shot "$main" "$out/paused-typed.png"
    xdotool key ctrl+Home; sleep 45; kill -CONT "$pid"; back "pause"
  fi
  echo "t=$t presence age $(age)"
  sleep 5
done
xd_focus "$main"; xdotool type --delay 80 '9999'; sleep 1; xd_shot "$main" "$out/end.png"
kill -0 $velm && echo "velm still running"
