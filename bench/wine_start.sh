#!/usr/bin/env bash
# Start-up of the Windows dashboard under Wine, against a bare Tk program
# built the same way (bench/windows/bare_tk.cpp), on a private Xvfb screen:
# from launching the exe to its main window being on screen.
#   cold: the wineserver is stopped before every start (the prefix exists),
#         as for the first program a user opens;
#   warm: the wineserver stays up between starts.
# Prints the median of RUNS starts of each, the ratio dashboard / bare Tk,
# and the size of the release zip when dist/ has one.
# Usage: bench/wine_start.sh [WINDOWS_BUILD_DIR] [RUNS]
set -euo pipefail
win=${1:-build/windows}
runs=${2:-5}
bin=$win/bin
. "$(dirname "$0")/../scripts/wine-prefix.sh"
for exe in vextrel.exe bare-tk.exe; do
  [ -f "$bin/$exe" ] || { echo "no $bin/$exe: build the windows preset with VEXTREL_MINGW_DEPS"; exit 1; }
done
if [ -z "${INSIDE_XVFB:-}" ]; then
  INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi

new_wine_prefix bench

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# One start: launch, wait for a window whose title matches, stop the program.
start_ms() {  # exe, title regex
  local t0 id=
  t0=$(now_ms)
  "$wine" "$bin/$1" --seconds 60 >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 3000); do
    id=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && break
    sleep 0.01
  done
  local t1
  t1=$(now_ms)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$id" ] || { echo "no window for $1" >&2; exit 1; }
  echo $((t1 - t0))
}
median() { tr ' ' '\n' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

measure() {  # cold|warm, exe, title regex
  local times=()
  for _ in $(seq "$runs"); do
    if [ "$1" = cold ]; then
      "$wineserver" -k >/dev/null 2>&1 || true
      "$wineserver" -w
    fi
    times+=("$(start_ms "$2" "$3")")
  done
  echo "${times[*]}" | median
}

dash_title='^Vextrel v[0-9.]+ — '
for mode in ${BENCH_MODES:-cold warm}; do
  if [ "$mode" = warm ]; then
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w
    "$wineserver" -p >/dev/null 2>&1
    "$wine" cmd /c exit >/dev/null 2>&1
  fi
  bare=$(measure "$mode" bare-tk.exe '^bare-tk$')
  dash=$(measure "$mode" vextrel.exe "$dash_title")
  echo "$mode start under Wine, median of $runs: vextrel.exe ${dash} ms, bare Tk ${bare} ms," \
    "ratio $(awk -v d="$dash" -v b="$bare" 'BEGIN {printf "%.2f", d / b}')"
done
zip=$(ls dist/vextrel-*-windows-x64.zip 2>/dev/null | head -n 1 || true)
if [ -n "$zip" ]; then
  echo "release zip $zip: $(stat -c %s "$zip") bytes ($(du -h "$zip" | cut -f1))"
fi
