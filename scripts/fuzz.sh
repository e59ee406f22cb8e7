#!/usr/bin/env bash
# Runs each fuzz target for the given number of seconds (default 60), seeded
# with the real-monitor EDID corpus and our fixtures. Needs the fuzz build:
#   cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz/findings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/edid"

cp tests/fixtures/edid/*.bin "$work/edid/"
if [ -d ../shared/edid-corpus ]; then cp ../shared/edid-corpus/*.bin "$work/edid/"; fi

echo "fuzz: edid_fuzz for ${seconds}s"
build/fuzz/fuzz/edid_fuzz -max_len=1024 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/" "$work/edid" 2>&1 | grep -E '^(stat::number_of_executed_units|==|SUMMARY|artifact)' || true
echo "fuzz: frame_parser_fuzz for ${seconds}s"
mkdir -p "$work/frames"
# Seeds: a few reply streams of the protocol's worked examples.
printf '\x07\xb5\xf0\x02\x6f\x6b\xcc' > "$work/frames/ok"
printf '\x03\x00\xb5\xfd\x06err:OL\x21\xb5\xf0\x02ok\xcc' > "$work/frames/two"
build/fuzz/fuzz/frame_parser_fuzz -max_len=4096 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/" "$work/frames" 2>&1 | grep -E '^(stat::number_of_executed_units|==|SUMMARY|artifact)' || true

run_target() {  # name, seed folder, extra options
  local name=$1 seeds=$2; shift 2
  echo "fuzz: $name for ${seconds}s"
  "build/fuzz/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/" \
    "$@" "$seeds" 2>&1 | grep -E '^(stat::number_of_executed_units|==|SUMMARY|artifact)' || true
}
mkdir -p "$work/config" "$work/lines" "$work/edid-text"
cp tests/fixtures/edid/*.hex.txt "$work/edid-text/"
printf '00000000: 00ff ffff ffff ff00 1e6d  ..........m\n' > "$work/edid-text/xxd"
cp tests/fixtures/config/*.json "$work/config/"
printf '[{"name": "A", "file": "a.png"}]' > "$work/config/oldest"
printf '{"area": "800x600", "slots": [{"name": "X"}]}' > "$work/config/middle"
printf '\x05RP2040 ready\r\nw 60 6E 20\n= OK 60 6E\n= FAIL\n' > "$work/lines/session"
run_target edid_file_fuzz "$work/edid-text" -max_len=65536
run_target config_fuzz "$work/config" -max_len=4096
run_target injector_lines_fuzz "$work/lines" -max_len=200000
# KWin's EDIDs come base64-encoded in a protocol string.
mkdir -p "$work/base64"
base64 -w0 tests/fixtures/edid/$(ls tests/fixtures/edid | grep '\.bin$' | head -n1) > "$work/base64/edid"
printf 'Rss=' > "$work/base64/short"
run_target base64_fuzz "$work/base64" -max_len=65536
# The image decoders (built when the decoder is): seeded with small images of
# every format the optimised build's image maker writes.
if [ -x build/fuzz/fuzz/image_decode_fuzz ]; then
  mkdir -p "$work/images"
  maker=build/default/tests/make-test-image
  if [ -x "$maker" ]; then
    for f in png jpg webp bmp gif webp-anim; do "$maker" "$f" 16 8 3060A0 "$work/images/seed.$f" 2>/dev/null || true; done
    # A picture large enough that its inflate runs on a thread of its own,
    # mostly black so that it stays within the length limit.
    "$maker" png 640 480 3060A0 "$work/images/slice.png" --slice --encoder libpng 2>/dev/null || true
    # PNGs of the other colour types and depths, and interlaced, as
    # ImageMagick writes them.
    if [ -f "$work/images/seed.png" ] && command -v convert >/dev/null; then
      src=$work/images/seed.png
      convert "$src" -colorspace Gray "$work/images/grey.png" || true
      convert "$src" -colorspace Gray -depth 16 "$work/images/grey16.png" || true
      convert "$src" -colors 4 PNG8:"$work/images/palette.png" || true
      convert "$src" -depth 16 PNG48:"$work/images/rgb16.png" || true
      convert "$src" -alpha set PNG32:"$work/images/rgba.png" || true
      convert "$src" -interlace PNG "$work/images/interlaced.png" || true
    fi
  fi
  run_target image_decode_fuzz "$work/images" -max_len=65536
fi

# libFuzzer exits non-zero on a finding; the pipe above hides that, so look
# for the artifacts it writes instead (any one kind is a finding).
shopt -s nullglob
findings=("$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-*)
if [ ${#findings[@]} -gt 0 ]; then
  echo "fuzz: findings in $out" >&2
  exit 1
fi
echo "fuzz: no finding"
