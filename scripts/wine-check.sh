#!/usr/bin/env bash
# Runs the Windows build under Wine (inside a private Xvfb server) and checks
# that the real Win32 display calls work end to end:
# - Wine's monitor has a DeviceID of the virtual-display form
#   "MONITOR\Default_Monitor\{4D36E96E-...}\0000", which names no registry key,
#   so finding an EDID written under Enum\DISPLAY\Default_Monitor\<instance>
#   proves the registry walk;
# - vextrel.exe --dump prints that EDID decoded;
# - edid-inspect.exe prints exactly what the Linux build prints.
# Usage: wine-check.sh WINDOWS_BUILD_DIR LINUX_EDID_INSPECT FIXTURE_DIR
# Exit 77 (skipped) when the Windows build or Wine is missing.
set -u
win=$1
linux_inspect=$2
fixtures=$3
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
probe=$win/tools/display_probe/display-probe.exe
if [ ! -f "$probe" ] || [ ! -x "$wine" ]; then
  echo "skipped: no Windows build at $win or no Wine"
  exit 77
fi

if [ -z "${INSIDE_XVFB:-}" ]; then
  INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/vextrel-wine.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
cleanup() {
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT
fail=0
check() {  # description, file, text
  if ! grep -qF -- "$3" "$2"; then echo "FAIL: $1: [$3] not in:"; cat "$2"; fail=1; fi
}

edid=$fixtures/acer-ACR0025-2CB249CB6475.bin
"$wine" wineboot -i >/dev/null 2>&1
key='HKLM\SYSTEM\CurrentControlSet\Enum\DISPLAY\Default_Monitor\0000&0000\Device Parameters'
"$wine" reg add "$key" /v EDID /t REG_BINARY /d "$(od -An -v -tx1 "$edid" | tr -d ' \n')" /f \
  >/dev/null 2>&1 || { echo "FAIL: wine reg add"; exit 1; }

"$wine" "$probe" >"$work/probe.txt" 2>&1
echo "--- display-probe.exe under Wine"
cat "$work/probe.txt"
check "a display is listed" "$work/probe.txt" 'display 1: device [\\.\DISPLAY1]'
check "a virtual-display device ID, which names no key" "$work/probe.txt" \
  'id [MONITOR\Default_Monitor\{4'
check "the EDID is found through the instance walk" "$work/probe.txt" \
  "edid: 256 bytes, manufacturer ACR, name [Acer V193W]"
check "the hex dump" "$work/probe.txt" \
  "0000:  00 FF FF FF FF FF FF 00  04 72 25 00 38 43 50 84    .........r%.8CP."
check "the mode list" "$work/probe.txt" "modes ("

"$wine" "$win/vextrel/vextrel.exe" --dump >"$work/dump.txt" 2>&1
echo "--- vextrel.exe --dump under Wine"
head -n 5 "$work/dump.txt"
check "dump header" "$work/dump.txt" '== 显示器 1  \\.\DISPLAY1  显卡['
check "dump decodes the EDID" "$work/dump.txt" "显示器名称         : Acer V193W"

"$wine" "$win/tools/edid_inspect/edid-inspect.exe" --fields "Z:$edid" >"$work/win.txt" 2>&1
"$linux_inspect" --fields "Z:$edid" >"$work/linux.txt" 2>/dev/null
# The Linux build cannot open the Windows path; compare from the second line.
if ! diff <(tail -n +2 "$work/win.txt") <("$linux_inspect" --fields "$edid" | tail -n +2) >/dev/null; then
  echo "FAIL: edid-inspect.exe output differs from the Linux build"
  diff <(tail -n +2 "$work/win.txt") <("$linux_inspect" --fields "$edid" | tail -n +2) | head -20
  fail=1
fi

[ "$fail" = 0 ] && echo "Windows build under Wine: checks passed"
exit "$fail"
