#!/usr/bin/env bash
# Runs pattern_redraw_bench under a 3840x2160 Xvfb screen with 3840x2160
# PNG, JPEG and WebP images made for the run.
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/default}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for f in png jpg webp; do "$build/tests/make-test-image" "$f" 3840 2160 3060A0 "$dir/uhd.$f"; done
xvfb-run -a -s "-screen 0 3840x2160x24" "$build/bench/pattern_redraw_bench" "$dir/uhd.png" "$dir/uhd.jpg" "$dir/uhd.webp"
