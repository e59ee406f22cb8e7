#!/usr/bin/env bash
# Takes the README's screenshots of the dashboard on private virtual screens:
#   bash scripts/screenshots.sh [BUILD_DIR]   (default build/default)
# Writes docs/dashboard-light.png and docs/dashboard-dark.png (connected to the
# board simulator after a passed power self-test), docs/dashboard-fields.png
# docs/dashboard-slot.png and docs/dashboard-edid-file.png at 100%, and
# docs/dashboard-150.png at 150%; then docs/wirenudge.png at 100%, connected to
# the injector simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
shot=$build/tests/dashboard-shot
[ -x "$shot" ] || { echo "screenshots: build $shot first" >&2; exit 1; }

# Two private screens: full HD at 100% and a 2560x1600 laptop at 150%. The
# dashboard opens at 1440x1010 and 2160x1515 there; each picture is the window.
start_screen() {  # geometry dpi: prints the display
  local d=:$((90 + RANDOM % 100))
  Xvfb "$d" -screen 0 "${1}x24" -dpi "$2" -nolisten tcp >/dev/null 2>&1 &
  servers+=($!)
  echo "$d"
}
servers=()
sim_dir=$(mktemp -d /tmp/vsimXXXX)
injector=
trap 'kill "${servers[@]}" 2>/dev/null || true; kill $sim $injector 2>/dev/null || true; rm -rf "$sim_dir"' EXIT
at100=$(start_screen 1920x1080 96)
at150=$(start_screen 2560x1600 144)
"$build/tools/board_sim/board-sim" --link "$sim_dir/board" >/dev/null 2>&1 &
sim=$!
sleep 1

take() {  # display window-size appearance dialog output
  DISPLAY=$1 VEXTREL_SHOT_PORT=$sim_dir/board "$shot" "$3" $4 5 &
  local app=$!
  sleep 3.5
  DISPLAY=$1 import -window root -crop "$2+0+0" +repage "$5"
  wait $app || true
  echo "wrote $5"
}
take "$at100" 1440x1010 light "" docs/dashboard-light.png
take "$at100" 1440x1010 dark "" docs/dashboard-dark.png
take "$at100" 1440x1010 dark fields docs/dashboard-fields.png
take "$at100" 1440x1010 light slot docs/dashboard-slot.png
take "$at100" 1440x1010 light edid-file docs/dashboard-edid-file.png
take "$at150" 2160x1515 light "" docs/dashboard-150.png

# Wirenudge at its default size. The injector simulator links its terminal
# into a private simulator folder, so the window lists it as it lists any
# running simulator, with its description.
wn_shot=$build/tests/wirenudge-shot
[ -x "$wn_shot" ] || { echo "screenshots: build $wn_shot first" >&2; exit 1; }
XDG_RUNTIME_DIR=$sim_dir "$build/tools/board_sim/board-sim" --injector >/dev/null 2>&1 &
injector=$!
sleep 1
DISPLAY=$at100 XDG_RUNTIME_DIR=$sim_dir WIRENUDGE_SHOT_PORT=$sim_dir/vextrel-sim/injector \
  "$wn_shot" 5 &
app=$!
sleep 3.5
DISPLAY=$at100 import -window root -crop 860x520+0+0 +repage docs/wirenudge.png
wait $app || true
echo "wrote docs/wirenudge.png"
