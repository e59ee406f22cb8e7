#!/usr/bin/env bash
# The vextrel binary as a script sees it: streams and exit codes of help,
# usage errors and the missing-port check, and the EDID dump of a real X
# display (a private Xvfb server, whose one output has no EDID).
set -u
vextrel=$1
fail=0
out=$(mktemp); err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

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

expect "--dump without an X display" 1 env -u DISPLAY "$vextrel" --dum
contains "no display text" "$out" "未找到活动显示器"

[ "$fail" = 0 ] && echo "vextrel CLI checks passed"
exit "$fail"
