#!/usr/bin/env bash
# Runs light_engine_bench on private virtual screens: the poll burst and the
# send-to-log latency against the board simulator, then 3840x2160 PNG, JPEG
# and WebP slot images on a 3840x2160 screen, then the two kinds of photo PNG.
#   bench/light_engine_bench.sh [BUILD_DIR] [SOAK_SECONDS]   (600 for the soak)
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/default}
soak=${2:-0}
sim=$build/tools/board_sim/board-sim
args=()
if [ "$soak" -gt 0 ]; then args=(--soak "$soak"); fi
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/light_engine_bench" "$sim" "${args[@]}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for f in png jpg webp; do "$build/tests/make-test-image" "$f" 3840 2160 3060A0 "$dir/uhd.$f"; done
# The photo stb_image_write saves with its rows filtered Average, and the
# photographed scene libpng saves with most rows Paeth, as ImageMagick, GIMP
# and Pillow save users' photos.
"$build/tests/make-test-image" png 3840 2160 3060A0 "$dir/uhd-photo-stb-average.png" --photo
"$build/tests/make-test-image" png 3840 2160 3060A0 "$dir/uhd-scene-libpng-paeth.png" --scene \
  --encoder libpng
xvfb-run -a -s "-screen 0 3840x2160x24" "$build/bench/light_engine_bench" "$sim" \
  --slot-images "$dir/uhd.png" "$dir/uhd.jpg" "$dir/uhd.webp" \
  "$dir/uhd-photo-stb-average.png" "$dir/uhd-scene-libpng-paeth.png"
