#!/usr/bin/env bash
# Takes the README's screenshots of the dashboard on a private virtual screen:
#   bash scripts/screenshots.sh [BUILD_DIR]   (default build/default)
# Writes docs/dashboard-light.png and docs/dashboard-dark.png (connected to the
# board simulator after a passed power self-test), docs/dashboard-fields.png
# and docs/dashboard-slot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
shot=$build/tests/dashboard-shot
[ -x "$shot" ] || { echo "screenshots: build $shot first" >&2; exit 1; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1440x1010x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sim_dir=$(mktemp -d /tmp/vsimXXXX)
trap 'kill $xvfb 2>/dev/null || true; kill $sim 2>/dev/null || true; rm -rf "$sim_dir"' EXIT
"$build/tools/board_sim/board-sim" --link "$sim_dir/board" >/dev/null 2>&1 &
sim=$!
sleep 1

take() {  # appearance dialog output
  DISPLAY=$display VEXTREL_SHOT_PORT=$sim_dir/board "$shot" "$1" $2 5 &
  local app=$!
  sleep 3.5
  DISPLAY=$display import -window root "$3"
  wait $app || true
  echo "wrote $3"
}
take light "" docs/dashboard-light.png
take dark "" docs/dashboard-dark.png
take dark fields docs/dashboard-fields.png
take light slot docs/dashboard-slot.png
