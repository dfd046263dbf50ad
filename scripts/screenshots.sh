#!/usr/bin/env bash
# Takes a screenshot of every window of Velm, VelmAdm and VelmOption under Xvfb into
# docs/screenshots/, the client's windows against a private MariaDB with the demo directory.
#   scripts/screenshots.sh
# VELM_BUILD_DIR (default build) is the build folder, VELM_SHOTS_DB_PORT (default 33091) the
# private server's port, VELM_SHOTS_DISPLAY (default :93) the Xvfb display.
# The programs run from a folder of their own with their configuration files beside them, as
# installed; the server and that folder are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

# A D-Bus session with an unlocked keyring, as a desktop has, for the login dialog's store.
if [ -z "${VELM_SHOTS_SESSION:-}" ]; then
  exec env VELM_SHOTS_SESSION=1 dbus-run-session -- scripts/with-keyring.sh "$0" "$@"
fi

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
command -v import >/dev/null || need+=(imagemagick)
command -v xdpyinfo >/dev/null || need+=(x11-utils)
command -v setxkbmap >/dev/null || need+=(x11-xkb-utils)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

build=${VELM_BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target velm velmadm velmoption velm-demo-db \
  grid_setup_screenshot filter_dialog_screenshot ${VELM_BUILD_JOBS:+-j "$VELM_BUILD_JOBS"}

shots="$repo/docs/screenshots"
work=$(mktemp -d)
dbdir="$work/db"
app="$work/velm"            # the programs' own folder
home="$work/home"
XD_PID=""
cleanup() {
  set +e
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null; done
  [ -n "$XD_PID" ] && kill "$XD_PID" 2>/dev/null
  "$repo/scripts/db-stop.sh" "$dbdir" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# --- Server, demo directory, the programs' folder ------------------------------------------
scripts/db-start.sh "$dbdir" "${VELM_SHOTS_DB_PORT:-33091}"
# shellcheck disable=SC1091
source "$dbdir/env"
server="$VELM_DB_HOST:$VELM_DB_PORT"
export VELM_DEFAULT_DB_PASSWORD
VELM_DEFAULT_DB_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
mkdir -p "$app" "$home"
cp "$build"/bin/{velm,velmadm,velmoption} "$repo/client/velm.reg" "$app/"
"$build/bin/velm-demo-db" --server "$server" --root-password-file "$dbdir/root.pw" \
  --people 300 --config "$app/Velm.config" >/dev/null
# VelmAdm proposes the server's administrator; velmoption would write the same three lines.
root_pw=$(cat "$dbdir/root.pw")
printf 'server=%s\r\nuser=root\r\npassword=' "$server" >"$app/VelmAdm.config"
printf '%s' "$root_pw" | perl -pe 's/(.)/chr(255 - ord($1))/gse' >>"$app/VelmAdm.config"
printf '\r\n' >>"$app/VelmAdm.config"

sql() { MYSQL_PWD="$root_pw" mariadb --socket="$VELM_DB_SOCKET" -uroot --default-character-set=utf8mb4 -e "$1"; }
# Calls allowed, a call folder and an outside-line prefix; a few calls of user1 (number 1000)
# for the journal, and of colleagues for the exchange desk's view.
sql "DELETE FROM VELM_V2.VELM_OPTIONS WHERE NUM IN (1, 2, 4, 5, 6);
     INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME, DATEOP) VALUES
       (1, '60', NOW()), (2, '5', NOW()), (4, '/srv/velm/calls', NOW()),
       (5, '1', NOW()), (6, '9', NOW());
     INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP, ST) VALUES
       ('1000', '1004', NOW() - INTERVAL 50 MINUTE, 1),
       ('1000', '84951394212', NOW() - INTERVAL 35 MINUTE, 1),
       ('1000', '1012', NOW() - INTERVAL 20 MINUTE, 2),
       ('1000', '1007', NOW() - INTERVAL 8 MINUTE, 3),
       ('1004', '1000', NOW() - INTERVAL 6 MINUTE, 1),
       ('1011', '84951394212', NOW() - INTERVAL 4 MINUTE, 3),
       ('1002', '1011', NOW() - INTERVAL 2 MINUTE, 1),
       ('1012', '1004', NOW() - INTERVAL 70 SECOND, 2);"

# --- Display -----------------------------------------------------------------------------
export DISPLAY=${VELM_SHOTS_DISPLAY:-:93}
Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
XD_PID=$!
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
setxkbmap -layout us,ru 2>/dev/null || true
export HOME="$home" XDG_CONFIG_HOME="$home/config" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb

# The id of the first visible window whose title matches, waiting up to $2 seconds.
wait_window() {
  local n=$(( ${2:-20} * 5 ))
  for _ in $(seq 1 "$n"); do
    local id
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "screenshots.sh: no window '$1'" >&2
  return 1
}
# No window manager runs: a window gets the keyboard from xdotool itself.
focus() { xdotool windowraise "$1"; xdotool windowfocus --sync "$1"; sleep 0.3; }
# A click at x y inside the window.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.5; }
shot() { sleep "${3:-0.6}"; import -window "$1" "$shots/$2"; echo "docs/screenshots/$2"; }
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# Presence: a few colleagues keep writing theirs, as their clients would.
presence() {
  while true; do
    sql "UPDATE VELM_V2.VELM_BOOK SET ST = IF(TEL_IN IN ('1004', '1012'), 2, 1), DATEOP1 = NOW()
         WHERE TEL_IN IN ('1002', '1004', '1007', '1011', '1012', '1014', '1054')" || true
    sleep 2
  done
}
presence &
presence_pid=$!

# --- velm: login, main window, quick filter, step search, call, journal ---------------------
# The coordinates are those of the windows' default layouts (a fresh home, no stored placement).
"$app/velm" >/dev/null 2>&1 &
pid=$!
id=$(wait_window '^Идентификация$')
focus "$id"
xdotool type --delay 40 user1
xdotool key Tab
xdotool type --delay 40 velm1
shot "$id" login.png
xdotool key Return Return # the password field hands Enter on to OK
id=$(wait_window '^Велм$')
focus "$id"
shot "$id" main-window.png 6 # a status period: everyone's presence is in
click "$id" 290 34 # the find box
xdotool type --delay 120 'бухг'
shot "$id" main-window-filter.png 2
xdotool key ctrl+Home
for _ in 1 2 3; do xdotool key F7; sleep 0.4; done
shot "$id" main-window-search.png 1
click "$id" 597 34 # the telephone button: a call to the selected person
call=$(wait_window '^Вызов абонента' 3)
import -window root -crop 640x560+0+0 "$shots/call-dialog.png" && echo docs/screenshots/call-dialog.png
sleep 5 # the request waits 4 s for the exchange; none runs here, so it is given up and said
xdotool key Return
sleep 0.5
click "$id" 80 8 # "Сервис"
xdotool key Down Down Down Down Return # "История вызовов"
journal=$(wait_window '^Журнал вызовов$')
shot "$journal" call-journal.png
xdotool key Escape
# A colleague's city number clicked in a browser, written as "+7 ...": a second start hands
# it to the running client, whose call dialog names the colleague and waits for "Позвонить".
city=$(MYSQL_PWD="$root_pw" mariadb --socket="$VELM_DB_SOCKET" -uroot -N -B \
  -e "SELECT TEL_G FROM VELM_V2.VELM_BOOK WHERE TEL_IN = '1004' LIMIT 1" | tr -dc '0-9')
"$app/velm" "tel:+7$city" >/dev/null 2>&1
if wait_window '^Вызов абонента' 5 >/dev/null; then
  sleep 0.5
  import -window root -crop 640x560+0+0 "$shots/call-link.png" && echo docs/screenshots/call-link.png
  xdotool key Return # "  Отменить" has the focus: nothing is called
  sleep 0.5
fi
# The recent searches under the find box: the call kept "бухг", Enter keeps two more; Down
# in the emptied box opens them.
focus "$id"
click "$id" 290 34
for text in 'отдел' '101'; do
  xdotool key ctrl+a BackSpace
  xdotool type --delay 120 "$text"
  xdotool key Return
done
xdotool key ctrl+a BackSpace Down
sleep 0.8
import -window root -crop 640x560+0+0 "$shots/find-recent.png" && echo docs/screenshots/find-recent.png
xdotool key Escape
# The department tree (Ctrl+D) with a department found by part of its name, the export
# dialog (Ctrl+E) and the print preview (Ctrl+P) of the list it narrows.
focus "$id"
click "$id" 290 34 # the find box, emptied
xdotool key ctrl+a BackSpace ctrl+d
sleep 0.5
xdotool type --delay 120 'отдел'
shot "$id" dept-tree.png 1
xdotool key ctrl+e
export_dialog=$(wait_window '^Экспорт$')
shot "$export_dialog" export-dialog.png
xdotool key Escape
focus "$id"
xdotool key ctrl+p
preview=$(wait_window '^Печать справочника$')
shot "$preview" print-preview.png 2
xdotool key Escape
focus "$id"
xdotool key ctrl+d
stop "$pid"

# --- velm ADMIN+: the administration page and the options ------------------------------------
"$app/velm" ADMIN+ >/dev/null 2>&1 &
pid=$!
id=$(wait_window '^Велм$')
focus "$id"
click "$id" 150 31 # the "Администратор" tab
click "$id" 527 139
xdotool type --delay 30 root
click "$id" 527 181
xdotool type --delay 20 "$root_pw"
click "$id" 527 209 # "Подключиться к MySQL"
shot "$id" admin-page.png 2
# The exchange desk's live view of the journal, under the database actions, with two requests
# just placed; calls are switched off for them ("АТС"), so that they wait.
click "$id" 444 225 # "АТС"
sql "INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, DATEOP, ST) VALUES
       ('1007', '1054', NOW() - INTERVAL 3 SECOND, 0), ('1014', '1002', NOW(), 0);"
focus "$id"
xdotool key ctrl+j # "Вызовы на АТС..." of the page's context menu
desk=$(wait_window '^Вызовы на АТС$')
shot "$desk" call-desk.png 3
xdotool key Escape
focus "$id"
click "$id" 527 409 # "Настройки"
options=$(wait_window '^Настройки$')
shot "$options" options.png
# "правила набора..." of the dialog's context menu, by its shortcut.
xdotool key ctrl+d
if rules=$(wait_window '^Правила набора$' 5); then
  focus "$rules"
  xdotool key Tab Tab Tab Tab # from "Выход в город" to "Код своего города"
  xdotool type --delay 40 495
  xdotool key Tab Tab Tab # "Проверка"
  xdotool type --delay 40 '8 (495) 123-45-67 доб. 1234, 123-45-68'
  shot "$rules" dial-rules.png 1
  xdotool key Escape
fi
xdotool key Escape
stop "$pid"

# --- velmadm: not connected, connected with the database, connected without it ---------------
"$app/velmadm" >/dev/null 2>&1 &
pid=$!
id=$(wait_window 'Администрирование')
focus "$id"
shot "$id" velmadm.png 1
click "$id" 448 135 # "Подключиться к MySQL"
shot "$id" velmadm-database.png 2
stop "$pid"
stop "$presence_pid"
sql "DROP DATABASE VELM_V2"
"$app/velmadm" >/dev/null 2>&1 &
pid=$!
id=$(wait_window 'Администрирование')
focus "$id"
click "$id" 448 135
shot "$id" velmadm-connected.png 2
stop "$pid"

# --- velmoption -----------------------------------------------------------------------------
"$app/velmoption" >/dev/null 2>&1 &
pid=$!
id=$(wait_window 'config - файла')
shot "$id" velmoption.png 1
stop "$pid"

# --- The grid's setup toolbar and filter dialog, drawn by their own programs ----------------
"$build/tests/grid_setup_screenshot" "$shots/grid-setup.png" && echo docs/screenshots/grid-setup.png
"$build/tests/filter_dialog_screenshot" "$shots/filter-dialog.png" && echo docs/screenshots/filter-dialog.png
