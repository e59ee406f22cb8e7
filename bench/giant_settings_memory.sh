#!/usr/bin/env bash
# Peak memory and time of `vextrel --test-pattern Custom1` beside a 2 GB
# (sparse) pattern_slots.json, against the same start beside no file: the
# first start (which backs the file up) and the next (which finds the
# backup), median of RUNS each. The file is refused from its size; the goal
# is under 20 MB above the ordinary start.
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/default}
runs=${2:-5}
if [ -z "${INSIDE_XVFB:-}" ]; then
  INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$build" "$runs"
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# start FOLDER: "<max RSS KiB> <ms>" of one start.
start() {
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f %M -o "$dir/rss" "$1/vextrel" --test-pattern Custom1 >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo "$(tail -n 1 "$dir/rss") $(((t1 - t0) / 1000000))"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

plain=() first=() next=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$dir/plain" "$dir/giant"
  mkdir "$dir/plain" "$dir/giant"
  cp "$build/vextrel/vextrel" "$dir/plain/"
  cp "$build/vextrel/vextrel" "$dir/giant/"
  printf '{"area": "full", ' >"$dir/giant/pattern_slots.json"
  truncate -s 2G "$dir/giant/pattern_slots.json"
  plain+=("$(start "$dir/plain")")
  first+=("$(start "$dir/giant")")
  next+=("$(start "$dir/giant")")
done
report() {  # name samples...
  local name=$1; shift
  local rss ms
  rss=$(printf '%s\n' "$@" | cut -d' ' -f1 | median)
  ms=$(printf '%s\n' "$@" | cut -d' ' -f2 | median)
  printf '%-44s %8.1f MB peak  %6d ms\n' "$name" "$(echo "$rss / 1024" | bc -l)" "$ms"
}
report "no settings file" "${plain[@]}"
report "2 GB settings file, first start (backup)" "${first[@]}"
report "2 GB settings file, next start" "${next[@]}"
