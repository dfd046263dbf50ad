#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs each for SECONDS
# in turn. Fails when a target finds a crash, a leak, undefined behaviour or an input that
# takes longer than 10 s (or more than 2 GB), leaving the input in build-fuzz/findings/TARGET/.
#
#   scripts/fuzz.sh SECONDS [TARGET...]     targets: config csv xls xlsx filter gridlayout ringname localcopy
#
# The corpus grows in build-fuzz/corpus/TARGET/ from run to run; the seeds are written anew by
# fuzz/make_seeds.py each time. FUZZ_JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
all=(config csv xls xlsx filter gridlayout ringname localcopy)
targets=("${@:-${all[@]}}")

# The longest input worth trying, by what each reader takes.
declare -A max_len=([config]=4096 [csv]=16384 [xls]=65536 [xlsx]=65536 [filter]=1024
                    [gridlayout]=8192 [ringname]=512 [localcopy]=8192)
# Binary books are mutated whole from the start; the fuzzer would otherwise begin with short
# cuts of them, which no reader gets past.
declare -A extra=([xls]=-len_control=0 [xlsx]=-len_control=0)

scripts/install-deps.sh
scripts/install-fuzz-deps.sh
build=build-fuzz
# Debug keeps Qt's and the standard library's own checks; -O1 keeps it fast enough.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVELM_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" >/dev/null
names=()
for t in "${targets[@]}"; do
  [ -n "${max_len[$t]:-}" ] || { echo "unknown target $t" >&2; exit 2; }
  names+=("fuzz_$t")
done
ninja -C "$build" -j "${FUZZ_JOBS:-$(nproc)}" "${names[@]}"

rm -rf "$build/seeds"
/usr/bin/python3 fuzz/make_seeds.py "$build/seeds"

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
export UBSAN_OPTIONS=print_stacktrace=1
# Leaks inside libraries we cannot change (see the file) are not findings of ours.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"
failed=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings" "$build/seeds/$t"
  log="$build/findings/$t.log"
  echo "== $t: ${seconds}s"
  status=0
  "$build/fuzz/fuzz_$t" -max_len="${max_len[$t]}" -timeout=10 -rss_limit_mb=2048 \
    -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" ${extra[$t]:-} \
    "$corpus" "$build/seeds/$t" >"$log" 2>&1 || status=$?
  grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
  if [ $status -ne 0 ] || compgen -G "$findings/*" >/dev/null; then
    echo "!! $t found a fault (status $status); see $log and $findings/"
    grep -E 'ERROR: |SUMMARY: |check failed|runtime error' "$log" | head -5 || true
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Faults found by: ${failed[*]}"
  exit 1
fi
echo "No faults found."
