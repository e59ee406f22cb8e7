#!/usr/bin/env bash
# The console pattern mode end to end, under a private Xvfb server of
# 1920x1080: the checkerboard in the centred 640x360 area (checked by pixel
# on a screenshot), the exit after --seconds, an unconfigured custom slot,
# PNG, JPEG, WebP and animated WebP (its first frame) slot images shown 1:1
# in the centre, a slot image that cannot be shown, and a slot file broken
# by hand.
set -u
vextrel=$1
make_image=$2
if [ -z "${INSIDE_XVFB:-}" ]; then
  INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
# The program keeps its slot file beside itself: give it a folder of its own.
cp "$vextrel" "$run/vextrel"
fail=0
fail() { echo "FAIL: $*"; fail=1; }

pixel() {  # file x y -> RRGGBB
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1
}
near() {  # RRGGBB expected-RRGGBB: each channel within 48
  local a=$1 b=$2 i
  for i in 0 2 4; do
    local x=$((16#${a:$i:2})) y=$((16#${b:$i:2}))
    [ $(( x > y ? x - y : y - x )) -le 48 ] || return 1
  done
}
expect_pixel() {  # shot x y RRGGBB description
  local got
  got=$(pixel "$1" "$2" "$3")
  near "$got" "$4" || fail "$5: pixel ($2,$3) is #$got, expected #$4"
}
shot_while() {  # shot-file vextrel-args...: screenshot 1 s into the run; sets $code and $took
  local shot=$1; shift
  local start end
  start=$(date +%s%N)
  "$run/vextrel" "$@" >"$run/out.txt" 2>&1 &
  local pid=$!
  sleep 1
  import -window root "$shot"
  wait "$pid"; code=$?
  end=$(date +%s%N)
  took=$(( (end - start) / 1000000 ))
}

shot_while "$run/checker.png" --test-pattern Checker --seconds 2
[ "$code" = 0 ] || fail "checker: exit $code"
[ "$took" -ge 1800 ] && [ "$took" -le 8000 ] || fail "checker: ran ${took} ms, expected about 2000"
expect_pixel "$run/checker.png" 660 380 FFFFFF "first cell is white"
expect_pixel "$run/checker.png" 700 380 000000 "second cell is black"
expect_pixel "$run/checker.png" 700 420 FFFFFF "diagonal cell is white"
expect_pixel "$run/checker.png" 1270 710 000000 "last cell (15,8) is black"
expect_pixel "$run/checker.png" 1220 710 FFFFFF "cell (14,8) is white"
expect_pixel "$run/checker.png" 630 380 000000 "left of the area is black"
expect_pixel "$run/checker.png" 100 100 000000 "outside the area is black"

"$run/vextrel" --test-pattern Custom1 >"$run/out.txt" 2>&1; code=$?
[ "$code" = 1 ] || fail "unconfigured slot: exit $code"
grep -qxF "错误: Custom1(自定义1)未配置图片" "$run/out.txt" || fail "unconfigured slot text: $(cat "$run/out.txt")"

# Slot images: 100x60 red with a white border, in three formats, and as the
# first frame of an animation, 2 pixels in on a canvas of 104x64 (whose
# top-left is then 2 pixels further up and left).
for f in png jpg webp; do "$make_image" "$f" 100 60 FF0000 "$run/slot.$f" || fail "make $f"; done
"$make_image" webp-anim 104 64 FF0000 "$run/slot.anim.webp" || fail "make webp-anim"
cat >"$run/pattern_slots.json" <<JSON
{"area": "full", "slots": [{"name": "P", "file": "slot.png"}, {"name": "J", "file": "slot.jpg"},
 {"name": "W", "file": "slot.webp"}, {"name": "A", "file": "slot.anim.webp"}]}
JSON
n=1
for f in png jpg webp anim.webp; do
  shot_while "$run/custom$n.png" --test-pattern "Custom$n" --seconds 2
  [ "$code" = 0 ] || fail "Custom$n ($f): exit $code"
  # In the 640x360 area at (640,360) the image's top-left is (910,510).
  expect_pixel "$run/custom$n.png" 910 510 FFFFFF "$f: top-left border pixel"
  expect_pixel "$run/custom$n.png" 912 512 FF0000 "$f: inside the image"
  expect_pixel "$run/custom$n.png" 960 540 FF0000 "$f: centre of the image"
  expect_pixel "$run/custom$n.png" 1009 569 FFFFFF "$f: bottom-right border pixel"
  expect_pixel "$run/custom$n.png" 1011 571 000000 "$f: outside the image"
  n=$((n + 1))
done

# A slot image that cannot be shown: the reason, exit 1, and no window.
head -c 40 "$run/slot.png" >"$run/cut.png"
cat >"$run/pattern_slots.json" <<JSON
{"slots": [{"name": "C", "file": "cut.png"}]}
JSON
"$run/vextrel" --test-pattern Custom1 --seconds 5 >"$run/out.txt" 2>&1; code=$?
[ "$code" = 1 ] || fail "cut image: exit $code"
grep -qF "图片无法显示: $run/cut.png: 图片不完整(文件被截断)" "$run/out.txt" ||
  fail "cut image text: $(cat "$run/out.txt")"

# What is not a plain file is refused at once, never waited for: a FIFO (the
# open would block until someone writes to it) and a link to /dev/zero (read
# until the size limit). timeout ends a run that hangs.
mkfifo "$run/fifo.png"
ln -s /dev/zero "$run/zero.png"
cat >"$run/pattern_slots.json" <<JSON
{"slots": [{"name": "F", "file": "fifo.png"}, {"name": "Z", "file": "zero.png"},
 {"name": "A", "file": "/etc/passwd"}, {"name": "U", "file": "../slot.png"}]}
JSON
for case in "1|图片无法显示: $run/fifo.png: 不是普通文件, 而是命名管道(FIFO)" \
            "2|图片无法显示: $run/zero.png: 不是普通文件, 而是字符设备" \
            "3|错误: 栏位 3(A): 图片文件名 “/etc/passwd” 是绝对路径, 不在运行目录内, 按未配置处理" \
            "4|错误: 栏位 4(U): 图片文件名 “../slot.png” 经由 .. 指向运行目录之外, 按未配置处理"; do
  slot=${case%%|*} said=${case#*|}
  timeout 20 "$run/vextrel" --test-pattern "Custom$slot" --seconds 5 >"$run/out.txt" 2>&1; code=$?
  [ "$code" = 1 ] || fail "Custom$slot: exit $code (124: it hung)"
  grep -qF "$said" "$run/out.txt" || fail "Custom$slot text: $(cat "$run/out.txt")"
done
rm -f "$run/fifo.png" "$run/zero.png"

# A slot file broken by hand: said on standard error, kept in a backup, and
# the defaults apply (slot 1 then has no image).
printf '{"slots": [{"name": "P", "file": "slot.png"},]}' >"$run/pattern_slots.json"
"$run/vextrel" --test-pattern Custom1 >"$run/out.txt" 2>"$run/err.txt"; code=$?
[ "$code" = 1 ] || fail "broken slot file: exit $code"
grep -qF "$run/pattern_slots.json" "$run/err.txt" || fail "broken slot file: $(cat "$run/err.txt")"
grep -qF "无法读取: 第 1 行第 46 列不是有效的 JSON。" "$run/err.txt" ||
  fail "broken slot file reason: $(cat "$run/err.txt")"
grep -qF "原文件已备份为 $run/pattern_slots.json.bak" "$run/err.txt" || fail "backup not named"
cmp -s "$run/pattern_slots.json" "$run/pattern_slots.json.bak" || fail "backup differs"

[ "$fail" = 0 ] && echo "pattern mode checks passed"
exit "$fail"
