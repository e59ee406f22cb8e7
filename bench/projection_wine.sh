#!/usr/bin/env bash
# The Windows build's projection under Wine: from starting the exe until the
# picture's centre pixel is on the screen, `vextrel.exe --test-pattern
# Custom1 --area full` against a bare Tk program that shows the same image
# full screen through a Tk photo (bench/windows/bare_tk.cpp), on a
# 3840x2160 virtual screen, runs alternating, the wineserver kept up.
# The image is the photo-like 3840x2160 PNG of bench/projection_vs_feh.sh
# (Tk's photo reads no JPEG). With a second Windows build folder (another
# commit's, say) its vextrel.exe runs in the same alternation, after the
# first one's, and is reported beside it.
#   bench/projection_wine.sh [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR] [RUNS] [OTHER_WINDOWS_BUILD_DIR]
set -euo pipefail
win=${1:-build/windows}
linux=${2:-build/default}
runs=${3:-7}
other=${4:-}
win=$(cd "$win" && pwd)
linux=$(cd "$linux" && pwd)
[ -z "$other" ] || other=$(cd "$other" && pwd)
for f in "$win/bin/vextrel.exe" "$win/bin/bare-tk.exe" "$linux/bench/first_pixel" \
  "$linux/tests/make-test-image" ${other:+"$other/bin/vextrel.exe"}; do
  [ -f "$f" ] || { echo "projection_wine: no $f" >&2; exit 1; }
done
. "$(dirname "$0")/../scripts/wine-prefix.sh"
if [ -z "${INSIDE_XVFB:-}" ]; then
  INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 3840x2160x24" bash "$0" "$@"
fi
new_wine_prefix projection
dir=$(mktemp -d)
trap '"$wineserver" -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX" "$dir"' EXIT

colour=3060A0
"$linux/tests/make-test-image" png 3840 2160 "$colour" "$dir/photo.png" --photo
# The dashboard keeps its slot file beside its executable: the build's
# bin folder, copied with its DLLs into the scratch folder.
cp -r "$win/bin" "$dir/bin"
[ -z "$other" ] || cp -r "$other/bin" "$dir/other"
for b in "$dir/bin" ${other:+"$dir/other"}; do
  printf '{"slots": [{"name": "PNG", "file": "photo.png"}]}\n' > "$b/pattern_slots.json"
  cp "$dir/photo.png" "$b/photo.png"
done

"$wineserver" -p >/dev/null 2>&1
"$wine" cmd /c exit >/dev/null 2>&1
wait_for() { "$linux/bench/first_pixel" $colour 8 60000 "$@"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
: > "$dir/vextrel.ms"; : > "$dir/bare.ms"; : > "$dir/other.ms"
cd "$dir/bin"
for _ in $(seq "$runs"); do
  wait_for "$wine" vextrel.exe --test-pattern Custom1 --area full --seconds 30 >> "$dir/vextrel.ms"
  if [ -n "$other" ]; then
    (cd "$dir/other" && wait_for "$wine" vextrel.exe --test-pattern Custom1 --area full \
      --seconds 30) >> "$dir/other.ms"
  fi
  wait_for "$wine" bare-tk.exe --image photo.png --seconds 30 >> "$dir/bare.ms"
done
v=$(median < "$dir/vextrel.ms"); b=$(median < "$dir/bare.ms")
echo "png under Wine, median of $runs: vextrel.exe $v ms, bare Tk with a photo $b ms," \
  "ratio $(awk -v a="$v" -v b="$b" 'BEGIN { printf "%.2f", a / b }')x"
echo "  each run (ms): vextrel.exe $(tr '\n' ' ' < "$dir/vextrel.ms")| bare Tk $(tr '\n' ' ' < "$dir/bare.ms")"
if [ -n "$other" ]; then
  o=$(median < "$dir/other.ms")
  echo "  vextrel.exe of $other: $o ms (runs: $(tr '\n' ' ' < "$dir/other.ms")), ratio to the" \
    "first $(awk -v a="$o" -v b="$v" 'BEGIN { printf "%.2f", a / b }')x"
fi
