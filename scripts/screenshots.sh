#!/usr/bin/env bash
# Takes the README's screenshots of the dashboard on a private virtual screen:
#   bash scripts/screenshots.sh [BUILD_DIR]   (default build/default)
# Writes docs/dashboard-light.png, docs/dashboard-dark.png and
# docs/dashboard-fields.png and docs/dashboard-slot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
shot=$build/tests/dashboard-shot
[ -x "$shot" ] || { echo "screenshots: build $shot first" >&2; exit 1; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1440x1010x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1

take() {  # appearance dialog output
  DISPLAY=$display "$shot" "$1" $2 4 &
  local app=$!
  sleep 2.5
  DISPLAY=$display import -window root "$3"
  wait $app || true
  echo "wrote $3"
}
take light "" docs/dashboard-light.png
take dark "" docs/dashboard-dark.png
take dark fields docs/dashboard-fields.png
take light slot docs/dashboard-slot.png
