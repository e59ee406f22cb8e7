#!/usr/bin/env bash
# PNG decoding alone (png_decode_bench) on 3840x2160 pictures of the kinds
# users project, as the common encoders save them: make-test-image's photo
# through stb (rows Average) and its scene through libpng (rows Paeth), the
# scene in grey, as a palette, in 16 bits and interlaced, and a resin slice
# (black with a few shapes). The decoder against libpng and libspng on each.
#   bench/png_decode.sh [BUILD_DIR] [REPETITIONS]   (5 by default)
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/default}
build=$(cd "$build" && pwd)
reps=${2:-5}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
image() { "$build/tests/make-test-image" png 3840 2160 3060A0 "$dir/$1" "${@:2}"; }
image photo-stb.png --photo
image scene-paeth.png --scene --encoder libpng
image scene-grey.png --scene --grey --encoder libpng
image scene-palette.png --scene --palette --encoder libpng
image scene-16bit.png --scene --16bit --encoder libpng
image scene-interlaced.png --scene --interlace --encoder libpng
image slice.png --slice --encoder libpng
cd "$dir"
"$build/bench/png_decode_bench" photo-stb.png scene-paeth.png scene-grey.png scene-palette.png \
  scene-16bit.png scene-interlaced.png slice.png --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true --benchmark_filter='vextrel|libpng|libspng' 2>/dev/null |
  grep median
