#!/usr/bin/env bash
# Takes the README's picture of the Windows dashboard running under Wine, on
# a private virtual screen, with a real monitor's EDID in Wine's registry:
#   bash scripts/wine-screenshot.sh [WINDOWS_BUILD_DIR]   (default build/windows)
# Writes docs/dashboard-wine.png.
set -euo pipefail
cd "$(dirname "$0")/.."
win=${1:-build/windows}
exe=$win/bin/vextrel.exe
[ -f "$exe" ] || { echo "wine-screenshot: build $exe first (windows preset with VEXTREL_MINGW_DEPS)" >&2; exit 1; }
. scripts/wine-prefix.sh
if [ -z "${INSIDE_XVFB:-}" ]; then
  INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1440x1010x24" bash "$0" "$@"
fi
new_wine_prefix shot
"$wineserver" -p >/dev/null 2>&1
"$wine" cmd /c exit >/dev/null 2>&1
edid=tests/fixtures/edid/acer-ACR0025-2CB249CB6475.bin
key='HKLM\SYSTEM\CurrentControlSet\Enum\DISPLAY\Default_Monitor\0000&0000\Device Parameters'
"$wine" reg add "$key" /v EDID /t REG_BINARY /d "$(od -An -v -tx1 "$edid" | tr -d ' \n')" /f \
  >/dev/null 2>&1

"$wine" "$exe" --seconds 20 >/dev/null 2>&1 &
app=$!
id=
for _ in $(seq 300); do
  id=$(xdotool search --onlyvisible --name '^Vextrel v' 2>/dev/null | head -n 1) || true
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "wine-screenshot: no dashboard window" >&2; exit 1; }
sleep 4  # the display list, EDID rows and hex dump fill after the window maps
import -window "$id" docs/dashboard-wine.png
wait "$app" || true
echo "wrote docs/dashboard-wine.png"
