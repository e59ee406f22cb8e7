#!/usr/bin/env bash
# Runs pattern_redraw_bench under a 3840x2160 Xvfb screen with 3840x2160
# PNG, JPEG and WebP images made for the run, then the two kinds of photo PNG.
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/default}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for f in png jpg webp; do "$build/tests/make-test-image" "$f" 3840 2160 3060A0 "$dir/uhd.$f"; done
# The photo stb_image_write saves with its rows filtered Average, and the
# photographed scene libpng saves with most rows Paeth, as ImageMagick, GIMP
# and Pillow save users' photos.
"$build/tests/make-test-image" png 3840 2160 3060A0 "$dir/uhd-photo-stb-average.png" --photo
"$build/tests/make-test-image" png 3840 2160 3060A0 "$dir/uhd-scene-libpng-paeth.png" --scene \
  --encoder libpng
xvfb-run -a -s "-screen 0 3840x2160x24" "$build/bench/pattern_redraw_bench" "$dir/uhd.png" "$dir/uhd.jpg" "$dir/uhd.webp" \
  "$dir/uhd-photo-stb-average.png" "$dir/uhd-scene-libpng-paeth.png"
