#!/usr/bin/env bash
# The vextrel binary as a script sees it: streams and exit codes of help,
# usage errors and the missing-port check, the EDID dump of a real X display
# (a private Xvfb server, whose one output has no EDID), and what the console
# modes (and display-probe, when given) say when the display server cannot
# be reached.
#   vextrel_cli.sh VEXTREL [DISPLAY_PROBE]
set -u
vextrel=$1
probe=${2:-}
fail=0
out=$(mktemp); err=$(mktemp); number=$(mktemp)
servers=()
finish() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid"; wait "$pid"; done
  rm -f "$out" "$err" "$number"
}
trap finish EXIT

# Starts an Xvfb server of our own with these arguments (ended by its id when
# the script ends) and sets `display` to its name.
own_xvfb() {
  : >"$number"
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp "$@" 3>"$number" 2>/dev/null &
  servers+=($!)
  for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
  display=":$(head -n 1 "$number")"
}

expect() {  # description, expected exit code, command...
  local what=$1 want=$2; shift 2
  "$@" >"$out" 2>"$err"; local got=$?
  if [ "$got" != "$want" ]; then echo "FAIL: $what: exit $got, expected $want"; cat "$out" "$err"; fail=1; fi
}
contains() {  # description, file, text
  if ! grep -qF -- "$3" "$2"; then echo "FAIL: $1: [$3] not in:"; cat "$2"; fail=1; fi
}
empty() {  # description, file
  if [ -s "$2" ]; then echo "FAIL: $1: expected nothing, got:"; cat "$2"; fail=1; fi
}

expect "help" 0 "$vextrel" --help
contains "help on stdout" "$out" "HDMI EDID 查看器 + 测试图案 + 光机控制"
contains "help: a Linux port" "$out" "光机 RS485 串口(如 /dev/ttyUSB0), 配合 --dlpc-cmd"
empty "help: nothing on stderr" "$err"

expect "unknown option" 2 "$vextrel" --nope
contains "usage error on stderr" "$err" "vextrel: error: 无法识别的参数: --nope"
empty "usage error: nothing on stdout" "$out"

expect "bad choice" 2 "$vextrel" --area 1x1
contains "bad choice text" "$err" "无效的选择: '1x1'"

expect "ambiguous prefix" 2 "$vextrel" --d
expect "prefix of --help" 0 "$vextrel" --he

expect "--dlpc-cmd without --port" 2 "$vextrel" --dlpc-cmd M999
contains "missing port text" "$out" "错误: --dlpc-cmd 需要配合 --port 指定串口(如 --port /dev/ttyUSB0)"

for mode in --dump --edid-fields; do
  expect "$mode under Xvfb" 0 xvfb-run -a -s "-screen 0 1280x800x24" "$vextrel" "$mode"
  contains "$mode header" "$out" "== 显示器 1  screen  显卡["
  contains "$mode current mode" "$out" "当前输出 1280x800@0"
  contains "$mode no EDID" "$out" "   EDID 读取失败(显示服务器与内核均无 EDID 数据)"
done

same() {  # description, file, expected whole content
  if [ "$(cat "$2")" != "$3" ]; then echo "FAIL: $1: expected [$3] got [$(cat "$2")]"; fail=1; fi
}

# No display server: the message of a desktop without displays, and on the
# next line why. $DISPLAY unset, a display that does not answer, and a
# server without RandR (nothing to list outputs with).
own_xvfb -extension RANDR
no_randr=(env -u WAYLAND_DISPLAY DISPLAY="$display")
for mode in --dum --edid-fields "--test-pattern Grid"; do
  # shellcheck disable=SC2086 # the mode is one or two words
  expect "$mode without an X display" 1 env -u DISPLAY -u WAYLAND_DISPLAY "$vextrel" $mode
  same "$mode without an X display: stdout" "$out" "未找到活动显示器
无法连接显示服务器: 未设置 DISPLAY"
  # shellcheck disable=SC2086
  expect "$mode on a display that does not answer" 1 env -u WAYLAND_DISPLAY DISPLAY=:9999 "$vextrel" $mode
  same "$mode on a display that does not answer: stdout" "$out" "未找到活动显示器
无法连接显示服务器: 打不开 X 显示 \":9999\""
  # shellcheck disable=SC2086
  expect "$mode without RandR" 1 "${no_randr[@]}" "$vextrel" $mode
  contains "$mode without RandR: stdout" "$out" "未找到活动显示器"
  contains "$mode without RandR: why" "$out" "没有 RandR 扩展, 无法列出显示器"
done
expect "--dump without an X display" 1 env -u DISPLAY -u WAYLAND_DISPLAY "$vextrel" --dump
same "--dump without an X display: the source on stderr" "$err" "显示来源: X11 (RandR)"

if [ -n "$probe" ]; then
  expect "display-probe without an X display" 1 env -u DISPLAY -u WAYLAND_DISPLAY "$probe"
  same "display-probe without an X display: stdout" "$out" "display source: X11 (RandR)
displays: 0"
  same "display-probe without an X display: stderr" "$err" \
    "display-probe: cannot reach the display server: DISPLAY is not set"
  expect "display-probe on a display that does not answer" 1 env -u WAYLAND_DISPLAY DISPLAY=:9999 "$probe"
  same "display-probe on a display that does not answer: stderr" "$err" \
    'display-probe: cannot reach the display server: cannot open X display ":9999"'
  expect "display-probe without RandR" 1 "${no_randr[@]}" "$probe"
  contains "display-probe without RandR: stderr" "$err" '" has no RandR extension'
  own_xvfb
  expect "display-probe on a working display" 0 env -u WAYLAND_DISPLAY DISPLAY="$display" "$probe"
  contains "display-probe on a working display: stdout" "$out" "displays: 1"
  empty "display-probe on a working display: nothing on stderr" "$err"
fi

[ "$fail" = 0 ] && echo "vextrel CLI checks passed"
exit "$fail"
