#!/usr/bin/env bash
# Installs what is missing, builds, and opens the dashboard on this machine's
# display (arguments go to vextrel, e.g. --seconds 30 or a console mode such
# as --dump).
#
# On a machine without a display the dashboard runs for a few seconds on a
# private virtual screen instead; a screenshot of it is saved (its path is
# printed) and the console EDID dump of that screen follows, so the program
# can be seen working either way.
#
# The board simulator runs alongside, so there is a light engine to talk to:
# it appears in the dashboard's port list under its link in the simulator
# folder (printed below).
#   JOBS=N limits the build's parallelism (default: every core), as for
#   scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
bash scripts/setup.sh
cmake --preset default >/dev/null
# The whole build ("all"), the board simulator with it.
cmake --build --preset default -j "$jobs"
vextrel=build/default/vextrel/vextrel
board_sim=build/default/tools/board_sim/board-sim

# Whatever runs in the background is stopped on the way out, however the
# script ends.
sim=
xvfb=
sim_log=$(mktemp "${TMPDIR:-/tmp}/vextrel-board-sim.XXXXXX")
trap 'kill $sim $xvfb 2>/dev/null || true; rm -f "$sim_log"' EXIT

# Without --link the simulator links itself into the simulator folder and
# says where on its first line of standard error; every command it receives
# follows there.
"$board_sim" >/dev/null 2>"$sim_log" &
sim=$!
for _ in $(seq 50); do
  if [ -s "$sim_log" ] || ! kill -0 "$sim" 2>/dev/null; then break; fi
  sleep 0.1
done
link=$(sed -n 's/^board-sim: linked \(.*\) -> .*$/\1/p' "$sim_log")
if [ -n "$link" ]; then
  echo "board simulator: pick '$link  board-sim 模拟器' in the light-engine port list"
  echo "(the commands it receives are logged in $sim_log while it runs)"
else
  echo "board simulator not in the port list: $(head -n 1 "$sim_log")"
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  "$vextrel" "$@"
  exit
fi

echo
echo "(no display here: the dashboard runs on a virtual screen for a few seconds)"
display=:$((120 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1100x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do
  DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done

shot=${TMPDIR:-/tmp}/vextrel-dashboard.png
DISPLAY=$display "$vextrel" --seconds 6 "$@" &
app=$!
sleep 4
DISPLAY=$display import -window root "$shot"
wait $app || true
echo "screenshot of the dashboard: $shot"
echo
DISPLAY=$display "$vextrel" --dump || true
