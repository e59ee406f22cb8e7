#!/usr/bin/env bash
# Installs what is missing, builds, and opens the dashboard on this machine's
# display (arguments go to vextrel, e.g. --seconds 30 or a console mode such
# as --dump).
#
# On a machine without a display the dashboard runs for a few seconds on a
# private virtual screen instead; a screenshot of it is saved (its path is
# printed) and the console EDID dump of that screen follows, so the program
# can be seen working either way.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
vextrel=build/default/vextrel/vextrel

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$vextrel" "$@"
fi

echo
echo "(no display here: the dashboard runs on a virtual screen for a few seconds)"
display=:$((120 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1100x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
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
