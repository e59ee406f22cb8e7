#!/usr/bin/env bash
# Runs dashboard_bench on a private virtual screen: 1920x1080 at 100% (96 dpi),
# then 3840x2160 at 200% (192 dpi), where the dashboard draws every font and
# shape at twice the size and the bare window's button grows the same way.
# Then what reading the displays and their modes costs on the X server
# (display_listing_bench), and how soon a mode change made by xrandr is shown
# (desktop_follow_bench).
#   bench/dashboard_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/default}
runs=${2:-15}
for screen in "1920x1080 96 100%" "3840x2160 192 200%"; do
  set -- $screen
  echo "== $1 at $3 ($2 dpi)"
  xvfb-run -a -s "-screen 0 ${1}x24 -dpi $2" "$build/bench/dashboard_bench" "$runs"
done
if [ -x "$build/bench/display_listing_bench" ]; then
  echo "== reading the displays and their modes, 1920x1080"
  xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" "$build/bench/display_listing_bench" 300
fi
if [ -x "$build/bench/desktop_follow_bench" ]; then
  echo "== another program's mode change, 1920x1080 at 100%"
  xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" "$build/bench/desktop_follow_bench" 20
fi
