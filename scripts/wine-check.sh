#!/usr/bin/env bash
# Runs the Windows build under Wine (inside a private Xvfb server) and checks
# the programs end to end as a user meets them:
# - Wine's monitor has a DeviceID of the virtual-display form
#   "MONITOR\Default_Monitor\{4D36E96E-...}\0000", which names no registry key,
#   so finding an EDID written under Enum\DISPLAY\Default_Monitor\<instance>
#   proves the registry walk;
# - vextrel-cli.exe --dump prints that EDID decoded; vextrel.exe (windowed, no
#   console) answers --dump with its "不支持" box and exit code 1;
# - the help, the missing-port message and the no-EDID line speak of COM9 and
#   the registry, as on Windows they should;
# - vextrel.exe opens the dashboard under its exact title;
# - edid-inspect.exe prints exactly what the Linux build prints;
# - with COM5 mapped to the board simulator's pseudo-terminal, the console
#   batch prints the worked example line for line, and a port that goes away
#   mid-batch ends it with exit code 1 instead of hanging.
# Usage: wine-check.sh WINDOWS_BUILD_DIR LINUX_EDID_INSPECT FIXTURE_DIR [BOARD_SIM]
# Exit 77 (skipped) when the Windows build or Wine is missing.
set -u
win=$1
linux_inspect=$2
fixtures=$3
sim=${4:-}
bin=$win/bin
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$wine")/wineserver
if [ ! -f "$bin/display-probe.exe" ] || [ ! -x "$wine" ]; then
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
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT
fail=0
check() {  # description, file, text
  if ! grep -qF -- "$3" "$2"; then echo "FAIL: $1: [$3] not in:"; cat "$2"; fail=1; fi
}
# Waits up to 30 s for a window with exactly this title; prints its id.
window_titled() {
  local id
  for _ in $(seq 300); do
    for id in $(xdotool search --name . 2>/dev/null); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

edid=$fixtures/acer-ACR0025-2CB249CB6475.bin
"$wine" wineboot -i >/dev/null 2>&1
link=$work/com5
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$link" /f >/dev/null 2>&1 ||
  { echo "FAIL: wine reg add COM5"; exit 1; }
# The port mapping is read when the wineserver starts. Then one server stays
# up for every check: a freshly started one sets its COM ports up while the
# first program already runs, which can refuse the port ("Invalid handle").
"$wineserver" -w
"$wineserver" -p >/dev/null 2>&1
# The display driver writes the monitor's keys afresh when a server starts,
# so the EDID goes in now.
key='HKLM\SYSTEM\CurrentControlSet\Enum\DISPLAY\Default_Monitor\0000&0000\Device Parameters'
"$wine" reg add "$key" /v EDID /t REG_BINARY /d "$(od -An -v -tx1 "$edid" | tr -d ' \n')" /f \
  >/dev/null 2>&1 || { echo "FAIL: wine reg add"; exit 1; }

"$wine" "$bin/display-probe.exe" >"$work/probe.txt" 2>&1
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

"$wine" "$bin/edid-inspect.exe" --fields "Z:$edid" >"$work/win.txt" 2>&1
# The Linux build cannot open the Windows path; compare from the second line.
if ! diff <(tail -n +2 "$work/win.txt") <("$linux_inspect" --fields "$edid" | tail -n +2) >/dev/null; then
  echo "FAIL: edid-inspect.exe output differs from the Linux build"
  diff <(tail -n +2 "$work/win.txt") <("$linux_inspect" --fields "$edid" | tail -n +2) | head -20
  fail=1
fi

# A build without Tk (no dependency folder given) has the console modes only,
# all in vextrel.exe.
if [ ! -f "$bin/vextrel-cli.exe" ]; then
  "$wine" "$bin/vextrel.exe" --dump >"$work/dump.txt" 2>&1
  check "dump decodes the EDID" "$work/dump.txt" "显示器名称         : Acer V193W"
  [ "$fail" = 0 ] && echo "Windows console build under Wine: checks passed"
  exit "$fail"
fi

"$wine" "$bin/vextrel-cli.exe" --dump >"$work/dump.txt" 2>&1
code=$?
echo "--- vextrel-cli.exe --dump under Wine (exit $code)"
head -n 5 "$work/dump.txt"
[ "$code" = 0 ] || { echo "FAIL: vextrel-cli.exe --dump exit $code"; fail=1; }
check "dump header" "$work/dump.txt" '== 显示器 1  \\.\DISPLAY1  显卡['
check "dump decodes the EDID" "$work/dump.txt" "显示器名称         : Acer V193W"

# Windows' own words, where the Linux build names its display server and
# /dev/ttyUSB0: the registry, COM9, the windowed exe without a console.
"$wine" "$bin/vextrel-cli.exe" --help >"$work/help.txt" 2>&1
check "help: the Windows port" "$work/help.txt" "光机 RS485 串口(如 COM9), 配合 --dlpc-cmd"
check "help: the windowed exe" "$work/help.txt" \
  "控制台输出 EDID 逐字节字段解析表(配合 --dump 风格, 不开 GUI); exe 版不支持"
"$wine" "$bin/vextrel-cli.exe" --dlpc-cmd M999 >"$work/no-port.txt" 2>&1
check "the missing port" "$work/no-port.txt" "错误: --dlpc-cmd 需要配合 --port 指定串口(如 --port COM9)"
: >"$work/empty.bin"
"$wine" "$bin/edid-inspect.exe" "Z:$work/empty.bin" >"$work/empty.txt" 2>&1
check "no EDID bytes" "$work/empty.txt" "   EDID 读取失败(注册表无 EDID 数据)"

# The windowed program: a box instead of console text; closing it ends the
# program with exit code 1.
"$wine" "$bin/vextrel.exe" --dump >/dev/null 2>&1 &
gui=$!
if box=$(window_titled "不支持"); then
  xdotool windowfocus --sync "$box" key Return 2>/dev/null
  for _ in $(seq 100); do kill -0 "$gui" 2>/dev/null || break; sleep 0.1; done
  kill "$gui" 2>/dev/null
  wait "$gui"
  code=$?
  [ "$code" = 1 ] || { echo "FAIL: vextrel.exe --dump ended with $code after its box, not 1"; fail=1; }
else
  echo "FAIL: vextrel.exe --dump showed no 不支持 box"
  kill "$gui" 2>/dev/null
  fail=1
fi

title="Vextrel v0.3.4 — 3D 光固化光机调试台 (EDID · 测试图案 · RS485 光机控制)"
"$wine" "$bin/vextrel.exe" --seconds 6 >/dev/null 2>&1 &
gui=$!
window_titled "$title" >/dev/null || { echo "FAIL: no dashboard window titled [$title]"; fail=1; }
wait "$gui"
code=$?
[ "$code" = 0 ] || { echo "FAIL: the dashboard ended with $code after --seconds 6"; fail=1; }

if [ -n "$sim" ]; then
  "$sim" --link "$link" >/dev/null 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  "$wine" "$bin/vextrel-cli.exe" --port COM5 --dlpc-cmd M730S0 --dlpc-cmd M999 \
    >"$work/batch.txt" 2>&1
  code=$?
  expected="已连接 COM5 @ 115200 (RS485 半双工, 单发单收)
→ M730S0   [D5 01 06 4D 37 33 30 53 30 71]
← ok   [B5 F0 02 6F 6B CC]
→ M999   [D5 01 04 4D 39 39 39 FD]
← okv20.0.0.1   [B5 F0 0B 6F 6B 76 32 30 2E 30 2E 30 2E 31 C8]"
  if [ "$code" != 0 ] || [ "$(tr -d '\r' <"$work/batch.txt")" != "$expected" ]; then
    echo "FAIL: the worked example through COM5 (exit $code):"
    cat "$work/batch.txt"
    fail=1
  fi

  # The port goes away while the batch waits for a reply: the batch ends
  # with exit code 1 (or reports the time-out), never hangs.
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null
  "$sim" --link "$link" --no-reply >/dev/null 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  "$wine" "$bin/vextrel-cli.exe" --port COM5 --dlpc-cmd M999 --dlpc-cmd M999 \
    >"$work/lost.txt" 2>&1 &
  batch=$!
  sleep 2
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null
  sim_pid=
  for _ in $(seq 900); do kill -0 "$batch" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$batch" 2>/dev/null; then
    echo "FAIL: the batch still runs 90 s after its port went away"
    kill "$batch"
    fail=1
  else
    wait "$batch"
    code=$?
    [ "$code" = 1 ] || { echo "FAIL: lost port: exit $code, not 1"; cat "$work/lost.txt"; fail=1; }
  fi
fi

[ "$fail" = 0 ] && echo "Windows build under Wine: checks passed"
exit "$fail"
