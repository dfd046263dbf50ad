#!/usr/bin/env bash
# Tests the Windows release under Wine, against a private MariaDB on 127.0.0.1:
#  1. the Qt Test programs that need neither a display nor a Linux program at run time;
#  2. smoke runs of the programs as the installer lays them out: velm.exe --version,
#     velmadm.exe XLS=book.xlsx LOAD storing a directory, the client under Xvfb through Wine's
#     own windowing logging in and filtering the list (docs/screenshots/windows-filter.png);
#  3. the installer: installed silently, the installed velm.exe --version, an edited
#     configuration file, uninstalled silently (the edited file stays, the rest goes).
#   scripts/windows-test.sh [TEST...]     the named test programs only (then no 2 and 3)
#   scripts/windows-test.sh --programs    2 and 3 only
# Needs scripts/windows-sdk.sh and scripts/windows-build.sh first. VELM_WINDOWS_BUILD_DIR
# (default build-windows) is the build folder, VELM_TEST_DB_PORT (default 33101) the server's
# port, VELM_WINDOWS_DISPLAY (default :97) the Xvfb display. Ends with "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

scripts/install-windows-deps.sh
build=$(realpath "${VELM_WINDOWS_BUILD_DIR:-build-windows}")
version=$(sed -n 's/^project(Velm VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
setup=$build/velm-setup-$version.exe
[ -f "$setup" ] || { echo "windows-test: no $setup: run scripts/windows-build.sh" >&2; exit 1; }

work=$(mktemp -d)
dbdir=$work/db
XVFB_PID=""
cleanup() {
  set +e
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  "$repo/scripts/db-stop.sh" "$dbdir" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS   $*"; }
fail() { failed=$((failed + 1)); echo "FAIL!  $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

# --- Wine and the server --------------------------------------------------------------------
# A prefix of its own, made once; Mono and Gecko are not wanted (nothing here needs them).
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi

scripts/db-start.sh "$dbdir" "${VELM_TEST_DB_PORT:-33101}"
# Every Windows program here, the tests too, draws through Wine's own windowing on a private
# Xvfb: Qt's offscreen platform on Windows never makes a window active, which the tests of
# keyboard focus wait for.
export DISPLAY=${VELM_WINDOWS_DISPLAY:-:97}
Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
# shellcheck disable=SC1091
source "$dbdir/env"
export VELM_DB_HOST=127.0.0.1 VELM_DB_PORT VELM_DB_ROOT_PASSWORD
sql() { MYSQL_PWD="$VELM_DB_ROOT_PASSWORD" mariadb --socket="$VELM_DB_SOCKET" -uroot -N --default-character-set=utf8mb4 -e "$1"; }

# --- 1. Test programs -----------------------------------------------------------------------
# Left out: the workbook tests (test_workbook, test_xlsimport, test_accounts, test_loadcommand,
# test_adminpanelview), which write their books at run time with Linux's python3, a program a
# Windows program under Wine can start but not wait for; test_formmain, which pauses the server
# with a Linux signal; test_unattended and test_velmprogram, which drive the Linux programs' own
# environment (runtime folder, display); test_ring, whose call module is waited for the same way.
default_tests=(
  test_config test_memdata test_filterexpression test_quickfilter test_ziparchive
  test_appdata test_directory test_ident test_options test_status
  test_settingsstore test_secretstore test_singleinstance
  test_gridmodel test_nvdbgrid test_incsearch test_nvdblocator test_enterastab test_gridlayout
  test_titlesort test_formfltr test_gridsetupform test_programapplication test_formoption
  test_formlogvelm test_adminpanel test_formmainadm test_hostilevalues
)
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=("${default_tests[@]}")
programs_only=""
if [ "${1:-}" = --programs ]; then
  programs_only=1
  tests=()
  shift
fi

# The zip reader's archives are written here, by Linux's python3, before the Windows test reads them.
/usr/bin/python3 tests/admin/make_zip_archives.py "$work/zips" >/dev/null
tests_passed=0
tests_failed=0
tests_skipped=0
for t in ${tests[@]+"${tests[@]}"}; do
  exe=$build/tests/$t.exe
  [ -f "$exe" ] || { fail "$t: not built"; continue; }
  log=$work/$t.log
  set +e
  # Qt Test's report goes to a file: a Windows program's standard output does not always
  # reach the shell through Wine.
  (cd "$build/tests" && LANG=C.UTF-8 VELM_TEST_ZIP_DIR="$work/zips" \
     timeout 900 wine "$exe" -o "$(winepath -w "$log"),txt" >"$log.wine" 2>&1)
  status=$?
  [ -s "$log" ] || cp "$log.wine" "$log"
  totals=$(grep -a '^Totals:' "$log" | tail -n 1 || true)
  set -e
  p=$(sed -n 's/^Totals: \([0-9]*\) passed.*/\1/p' <<<"$totals")
  f=$(sed -n 's/.* \([0-9]*\) failed.*/\1/p' <<<"$totals")
  s=$(sed -n 's/.* \([0-9]*\) skipped.*/\1/p' <<<"$totals")
  tests_passed=$((tests_passed + ${p:-0}))
  tests_failed=$((tests_failed + ${f:-0}))
  tests_skipped=$((tests_skipped + ${s:-0}))
  if [ $status -eq 0 ] && [ -n "$totals" ]; then
    pass "$t: $totals"
  else
    fail "$t (status $status): ${totals:-no totals}"
    grep -a -E -A2 '^FAIL!' "$log" | head -n 40 || tail -n 20 "$log"
  fi
done
[ -n "$programs_only" ] ||
  echo "Test functions under Wine: $tests_passed passed, $tests_failed failed, $tests_skipped skipped"
if [ $# -gt 0 ]; then
  echo "$passed passed, $failed failed"
  [ $failed -eq 0 ]
  exit
fi

# --- 2. Smoke runs of the programs as installed ------------------------------------------------
app=$work/app
cp -r "$build/stage/Velm" "$app"
# The installation's settings: the directory account's password, the server for both programs.
default_pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
printf 'DefaultDbPassword=%s\r\n' "$default_pw" >"$app/velm-install.conf"
printf 'server=127.0.0.1:%s\r\nuser=VELM_V2\r\n' "$VELM_DB_PORT" >"$app/Velm.config"
{
  printf 'server=127.0.0.1:%s\r\nuser=root\r\npassword=' "$VELM_DB_PORT"
  printf '%s' "$VELM_DB_ROOT_PASSWORD" | perl -pe 's/(.)/chr(255 - ord($1))/gse'
  printf '\r\n'
} >"$app/VelmAdm.config"
cp client/velm.reg "$app/"

version_out=$(wine "$app/velm.exe" --version 2>/dev/null | tr -d '\r' || true)
check "velm.exe --version: $version_out" test "$version_out" = "velm $version"

# The load makes the database and its account afresh, with this installation's password:
# the test programs above left theirs, with the tests' password.
sql "DROP DATABASE IF EXISTS VELM_V2"
for host in $(sql "SELECT Host FROM mysql.user WHERE User = 'VELM_V2'"); do
  sql "DROP USER 'VELM_V2'@'$host'"
done

# A directory of 40 fictional people, user1 / velm1 among them, written by openpyxl.
book=$work/book.xlsx
/usr/bin/python3 - "$book" <<'PY'
import sys
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws.append(["Должность", "ФИО", "Отдел", "Адрес", "", "Мобильный", "E-mail", "ГТС", "Комната",
           "Отдел 2", "Отдел 3", "АТС", "", "Учетная запись", "Пароль"])
first = ["Анна", "Борис", "Вера", "Глеб", "Дарья", "Егор", "Жанна", "Зиновий"]
last = ["Петров", "Сидоров", "Ёлкин", "Кузнецов", "Смирнов"]
for i in range(40):
    name = "%s%s %s" % (last[i % 5], "а" if i % 2 == 0 else "", first[i % 8])
    row = ["Инженер" if i % 3 else "Бухгалтер", name, "Отдел кадров" if i % 4 == 0 else "Бухгалтерия",
           "ул. Ленина, 1", "", "", "p%d@example.invalid" % i, "8495%07d" % i, str(100 + i),
           "", "", str(1000 + i), "", "", ""]
    if i < 3:
        row[13], row[14] = "user%d" % (i + 1), "velm%d" % (i + 1)
    ws.append(row)
wb.save(sys.argv[1])
PY
set +e
wine "$app/velmadm.exe" "XLS=$(winepath -w "$book")" LOAD >"$work/load.log" 2>&1
load_status=$?
set -e
people=$(sql "SELECT COUNT(*) FROM VELM_V2.VELM_BOOK" 2>/dev/null || echo 0)
check "velmadm.exe XLS=book.xlsx LOAD: status $load_status, $people people stored" \
  test "$load_status" -eq 0 -a "$people" -eq 40
[ "$load_status" -eq 0 ] || cat "$work/load.log"

# The client under Xvfb through Wine's own windowing: log in as user1, filter, screenshot.
# In a Wine session of its own: a session begun without a display keeps a desktop process
# without a display driver, and a window asked of it never appears.
wineserver -k 2>/dev/null || true
wineserver -w
wait_window() {
  local n=$(( ${2:-30} * 5 )) id
  for _ in $(seq 1 "$n"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
focus() { xdotool windowraise "$1"; xdotool windowfocus --sync "$1" 2>/dev/null || true; sleep 0.5; }
wine "$app/velm.exe" >"$work/velm.log" 2>&1 &
velm_pid=$!
logged_in=0
if login=$(wait_window '^Идентификация$' 90); then
  focus "$login"
  xdotool type --delay 60 user1
  xdotool key Tab
  xdotool type --delay 60 velm1
  sleep 0.5
  # Return from xdotool does not reach the dialog's default button under Wine: a click on OK,
  # the left one of the two buttons at the dialog's bottom right.
  eval "$(xdotool getwindowgeometry --shell "$login")"
  xdotool mousemove --window "$login" $((WIDTH - 130)) $((HEIGHT - 20)) click 1
  if main=$(wait_window '^Велм$' 60); then
    logged_in=1
    focus "$main"
    sleep 3
    # The find box is the first field of the window's toolbar; typing into the list goes there.
    # Digits: xdotool types a letter missing from the X keyboard map by remapping a spare key,
    # which Wine's cached map reads as the first such letter.
    xdotool type --delay 150 '100'
    sleep 3
    mkdir -p docs/screenshots
    eval "$(xdotool getwindowgeometry --shell "$main")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" docs/screenshots/windows-filter.png
  fi
fi
if [ $logged_in -eq 0 ]; then
  import -window root "$build/windows-login-failure.png" 2>/dev/null &&
    echo "the screen when the login failed: $build/windows-login-failure.png"
  cp "$work/velm.log" "$build/windows-login-failure.log" 2>/dev/null || true
fi
check "velm.exe logged in as user1 under Wine" test $logged_in -eq 1
# Logged in, the client reports the user's presence within a status period.
presence=0
for _ in $(seq 1 20); do
  presence=$(sql "SELECT COUNT(*) FROM VELM_V2.VELM_BOOK WHERE TEL_IN = '1000' AND DATEOP1 > NOW() - INTERVAL 1 MINUTE" 2>/dev/null || echo 0)
  [ "$presence" -gt 0 ] && break
  sleep 1
done
check "velm.exe reports user1's presence to the server" test "$presence" -gt 0
[ -f docs/screenshots/windows-filter.png ] && [ $logged_in -eq 1 ] &&
  echo "docs/screenshots/windows-filter.png"
kill "$velm_pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
wineserver -w

# --- 3. The installer -----------------------------------------------------------------------
installed="$WINEPREFIX/drive_c/Program Files/Velm"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velm"
rm -rf "$installed" "$menu"
wine "$setup" /S
wineserver -w
check "installer: programs, DLLs and plugins in Program Files\\Velm" \
  test -f "$installed/velm.exe" -a -f "$installed/velmadm.exe" -a -f "$installed/velmoption.exe" \
  -a -f "$installed/Qt6Core.dll" -a -f "$installed/platforms/qwindows.dll" \
  -a -f "$installed/sqldrivers/qsqlmysql.dll" -a -f "$installed/translations/qtbase_ru.qm"
check "installer: configuration files beside the programs" \
  test -f "$installed/Velm.config" -a -f "$installed/VelmAdm.config" \
  -a -f "$installed/velm-install.conf" -a -f "$installed/velm.reg"
check "installer: Start-menu shortcuts" \
  test -f "$menu/Velm.lnk" -a -f "$menu/VelmAdm.lnk" -a -f "$menu/VelmOption.lnk"
installed_version=$(wine "C:\\Program Files\\Velm\\velm.exe" --version 2>/dev/null | tr -d '\r' || true)
check "installed velm.exe --version: $installed_version" test "$installed_version" = "velm $version"
# An administrator's edit of one file; the others stay as shipped.
printf 'server=dbhost:3306\r\n' >>"$installed/Velm.config"
wine "C:\\Program Files\\Velm\\uninstall.exe" /S
wineserver -w
left=$(cd "$installed" 2>/dev/null && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
check "uninstaller: only the edited Velm.config left (left: $left)" test "$left" = "Velm.config "
check "uninstaller: shortcuts gone" test ! -e "$menu"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
