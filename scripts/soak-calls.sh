#!/usr/bin/env bash
# Calls between two workstations through the exchange, left running for a while against a
# private server that is paused once for 30 s while the directory is saved twice, and then
# counted: every request against what the stand-in call module dialled and what the caller
# was told.
#   scripts/soak-calls.sh [MINUTES]    (default 10; port $VELM_SOAK_CALLS_DB_PORT, default 33091)
#
# The exchange is the real program: velm started as the administration program (a copy named
# velmadm) under QT_QPA_PLATFORM=offscreen, with calls switched on and the stand-in call module
# (DialvoW.exe, which notes each call in OUT/calls.log) in its call directory; it scans the
# journal on its own timer and background worker, as at a real exchange. The two callers are
# build/bin/velm-call-soak (tools/callsoak), which drives the data module's call operations
# with the call dialog's timing and decisions, so that no display or clicking is needed and
# each request's outcome is written down; a quarter of the requests are cancelled part-way.
# The directory is saved as an administrator does it, by velmadm LOAD with a workbook of the
# same people (exported from the server at the start).
#
# Each caller's desk also keeps its presence (a report and a read every status period, 5 s)
# and writes down whether it sees itself and the other present; the counts then say how soon
# after each save both were shown present again.
#
# Written to build/soak-calls/: the callers' logs (caller-*.tsv, presence-*.tsv), the exchange's standard
# error (exchange.log: each failed scan, one line), the loads' output and the counts
# (counts.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
total=$((minutes * 60))
out=$PWD/build/soak-calls
port=${VELM_SOAK_CALLS_DB_PORT:-33091}
for f in velm velmadm velm-call-soak velm-demo-db DialvoW.exe; do
  [ -x "build/bin/$f" ] || { echo "build/bin/$f is missing: run scripts/build.sh first" >&2; exit 2; }
done
rm -rf "$out"
mkdir -p "$out/exchange" "$out/admin" "$out/calls/IN" "$out/calls/OUT" "$out/home" "$out/run"
chmod 700 "$out/run"
cp build/bin/velm "$out/exchange/velmadm" # velm in its administration mode, by its name
cp build/bin/velmadm "$out/admin/velmadm"
cp build/bin/DialvoW.exe "$out/calls/"

scripts/db-start.sh "$out/db" "$port" >/dev/null
dbpid=$(cat "$out/db/mysqld.pid")
pids=()
cleanup() {
  kill -CONT "$dbpid" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # The call module ends at its stop request.
  printf '0\r\n' >"$out/calls/IN/0__stop_dialvo" 2>/dev/null || true
  sleep 1
  scripts/db-stop.sh "$out/db" >/dev/null 2>&1 || true
}
trap cleanup EXIT

pw="soak-$(head -c 6 /dev/urandom | base64 | tr -d '/+=')"
(umask 077; printf '%s' "$pw" >"$out/directory.pw")
VELM_DEFAULT_DB_PASSWORD=$pw build/bin/velm-demo-db --server "127.0.0.1:$port" \
  --root-password-file "$out/db/root.pw" --people 300 --config "$out/exchange/velmadm.config" >/dev/null
sql() { MYSQL_PWD=$(cat "$out/db/root.pw") mariadb -h 127.0.0.1 -P "$port" -u root -N -B -e "$1"; }
sql "REPLACE INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (4, '$out/calls'), (5, '1')"

# The administrator's configuration: the server's root account, its password scrambled as the
# configuration tool does.
/usr/bin/python3 - "$out/db/root.pw" "$out/admin/VELMADM.CONFIG" "127.0.0.1:$port" <<'EOF'
import sys
pw = open(sys.argv[1], 'rb').read().strip()
with open(sys.argv[2], 'wb') as f:
    f.write(b'SERVER=' + sys.argv[3].encode() + b'\r\nUSER=root\r\nPASSWORD=' + bytes(255 - b for b in pw) + b'\r\n')
EOF
chmod 600 "$out/admin/VELMADM.CONFIG"

# A workbook of the same people: the columns of a directory workbook, a header row first.
sql "SELECT TITLE, NAME, DEPT1, ADDRESS, ADMIN, TEL_M, EMAIL, TEL_G, ROOM, DEPT2, DEPT3, TEL_IN
     FROM VELM_V2.VELM_BOOK ORDER BY ID" | /usr/bin/python3 -c '
import csv, sys
w = csv.writer(open(sys.argv[1], "w", encoding="utf-8", newline=""), delimiter=";")
w.writerow(["Должность", "ФИО", "Подразделение", "Адрес", "Админ", "Мобильный", "E-mail",
            "Городской", "Комната", "Отдел", "Сектор", "Внутренний"])
for line in sys.stdin:
    w.writerow(["" if v == "NULL" else v for v in line.rstrip("\n").split("\t")])
' "$out/book.csv"
people=$(sql "SELECT COUNT(*) FROM VELM_V2.VELM_BOOK")
echo "directory of $people people; workbook $out/book.csv"

# The exchange.
(cd "$out/exchange" && HOME=$out/home XDG_RUNTIME_DIR=$out/run QT_QPA_PLATFORM=offscreen \
  exec ./velmadm >"$out/exchange.log" 2>&1) &
pids+=($!)
sleep 3
kill -0 "${pids[0]}" || { echo "the exchange did not start:" >&2; cat "$out/exchange.log" >&2; exit 1; }
echo "exchange started (scan every 2 s), call module in $out/calls"

# The two callers, each calling the other.
start=$SECONDS
for pair in "1001 1002" "1002 1001"; do
  set -- $pair
  build/bin/velm-call-soak --server "127.0.0.1:$port" --password-file "$out/directory.pw" \
    --caller "$1" --callee "$2" --seconds "$total" --log "$out/caller-$1.tsv" --presence-log "$out/presence-$1.tsv" \
    2>>"$out/callers.err" &
  pids+=($!)
done
callers=("${pids[@]:1}")

now_ms() { date +%s%3N; }
load() {
  local t0=$SECONDS status=0 from
  from=$(now_ms)
  (cd "$out/admin" && ./velmadm "XLS=$out/book.csv" LOAD >>"$out/load.log" 2>&1) || status=$?
  printf 'save\t%s\t%s\n' "$from" "$(now_ms)" >>"$out/events.tsv"
  echo "t=$((SECONDS - start)) s: velmadm LOAD ended with $status after $((SECONDS - t0)) s"
}
event=0
while [ $((SECONDS - start)) -lt "$total" ]; do
  t=$((SECONDS - start))
  if [ $event -eq 0 ] && [ $t -ge $((total * 20 / 100)) ]; then
    event=1; load
  elif [ $event -eq 1 ] && [ $t -ge $((total * 40 / 100)) ]; then
    event=2; echo "t=$t s: server paused for 30 s"; p0=$(now_ms); kill -STOP "$dbpid"; sleep 30; kill -CONT "$dbpid"
    printf 'pause\t%s\t%s\n' "$p0" "$(now_ms)" >>"$out/events.tsv"
    echo "t=$((SECONDS - start)) s: server goes on"
  elif [ $event -eq 2 ] && [ $t -ge $((total * 65 / 100)) ]; then
    event=3; load
  fi
  sleep 1
done
wait "${callers[@]}" || true
sleep 6 # the exchange's last passes, the module's last polls
echo "callers done after $((SECONDS - start)) s"

sql "SELECT ID, TEL_1, TEL_2, ST FROM VELM_V2.VELM_JOURNAL" >"$out/journal.tsv"
/usr/bin/python3 - "$out" <<'EOF' | tee "$out/counts.txt"
import collections, glob, os, re, sys
out = sys.argv[1]
told = {}
for path in glob.glob(os.path.join(out, "caller-*.tsv")):
    for line in open(path, encoding="utf-8"):
        number, rid, action, state, said = line.rstrip("\n").split("\t", 4)
        told[number] = (int(rid), action, state, said)
dials = collections.Counter()
log = os.path.join(out, "calls", "OUT", "calls.log")
if os.path.exists(log):
    for line in open(log, encoding="utf-8"):
        m = re.search(r" dialled (\S+) for ", line)
        if m:
            dials[m.group(1)] += 1
journal = {}
for line in open(os.path.join(out, "journal.tsv"), encoding="utf-8"):
    rid, tel1, tel2, st = line.rstrip("\n").split("\t")
    journal[tel2] = st
kinds = collections.Counter(s.split(":")[0] for _, _, _, s in told.values())
written = [n for n, (rid, _, _, _) in told.items() if rid > 0 or n in journal]
dialled = [n for n in told if dials[n] > 0]
twice = [n for n in told if dials[n] > 1]
believed_placed = {"placed", "cancel too late"}
withdrawn = {"cancelled", "not placed"}
against_cancel = [n for n, t in told.items() if t[3] in withdrawn and dials[n] > 0]
lost = [n for n, t in told.items() if dials[n] == 0 and t[3] in believed_placed]
errors_dialled = [n for n, t in told.items() if t[3].startswith("error") and dials[n] > 0]
foreign = [n for n in dials if n not in told]
print(f"requests asked for:           {len(told)}")
print(f"requests placed (in journal): {len(written)}")
print(f"dialled:                      {len(dialled)}")
print(f"dialled twice:                {len(twice)} {twice[:10]}")
print(f"dialled although cancelled:   {len(against_cancel)} {against_cancel[:10]}")
print(f"lost (not dialled, not said): {len(lost)} {lost[:10]}")
print("what the callers were told:   " + ", ".join(f"{k} {v}" for k, v in sorted(kinds.items())))
print(f"  of the errors, dialled all the same: {len(errors_dialled)} {errors_dialled[:10]}")
unknown = [n for n, t in told.items() if t[3].startswith("unknown")]
print(f"  of the unknown outcomes, dialled: {sum(1 for n in unknown if dials[n] > 0)} of {len(unknown)}")
print(f"dialled without a request:    {len(foreign)} {foreign[:10]}")
mismatch = [n for n, t in told.items() if t[3] in believed_placed and journal.get(n) != "1"]
print(f"told placed, journal not 1:   {len(mismatch)} {mismatch[:10]}")

# Presence: each desk's reads (time, callee shown present, itself shown present).
events = [l.rstrip("\n").split("\t") for l in open(os.path.join(out, "events.tsv"))]
period_ms = 5000
for path in sorted(glob.glob(os.path.join(out, "presence-*.tsv"))):
    reads = [l.rstrip("\n").split("\t") for l in open(path)]
    reads = [(int(t), a, b) for t, a, b in reads]
    first = next((t for t, a, b in reads if a == "1" and b == "1"), None)
    if first is None:
        print(f"{os.path.basename(path)}: never saw both present")
        continue
    def in_pause(t):
        return any(k == "pause" and int(f) <= t <= int(e) + 2 * period_ms for k, f, e in events)
    failed = sum(1 for t, a, b in reads if a == "-")
    absent = [t for t, a, b in reads if t > first and a == "0" and not in_pause(t)]
    absent += [t for t, a, b in reads if t > first and b == "0" and not in_pause(t)]
    print(f"{os.path.basename(path)}: {len(reads)} reads, {failed} failed (server paused), "
          f"{len(set(absent))} showed someone absent outside the pause")
    for kind, f, e in events:
        if kind != "save":
            continue
        after = [t for t, a, b in reads if t >= int(f)]
        shown = next((t for t, a, b in reads if t >= int(e) and a == "1" and b == "1"), None)
        blank = [t for t, a, b in reads if int(f) <= t <= int(e) + period_ms and (a == "0" or b == "0")]
        delay = "never" if shown is None else f"{(shown - int(e)) / 1000:.1f} s"
        print(f"  save ending at +{(int(e) - first) / 1000:.0f} s: both present {delay} after it, "
              f"{len(blank)} reads showed someone absent during it or within a period")
EOF
echo "exchange: $(grep -c 'call scan' "$out/exchange.log" || true) failed scans logged"
