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
# Each server picks a free display number itself (-displayfd) and is started
# from this shell, not a subshell: a number guessed at random may be another
# program's server, and the pictures would be taken there, at its scale; a
# server started in $(...) would be unknown to the clean-up and outlive us.
start_screen() {  # variable geometry dpi: sets the variable to the display
  local number=$sim_dir/display.$1
  Xvfb -displayfd 3 -screen 0 "${2}x24" -dpi "$3" -nolisten tcp 3>"$number" >/dev/null 2>&1 &
  servers+=($!)
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$number" ] && break
    sleep 0.1
  done
  [ -s "$number" ] || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
  printf -v "$1" ':%s' "$(tr -d '[:space:]' <"$number")"
}
servers=()
at100= at150=
sim=
sim_dir=$(mktemp -d /tmp/vsimXXXX)
injector=
trap 'kill "${servers[@]}" $sim $injector 2>/dev/null || true; rm -rf "$sim_dir"' EXIT
start_screen at100 1920x1080 96
start_screen at150 2560x1600 144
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
