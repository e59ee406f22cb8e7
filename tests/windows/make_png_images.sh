#!/usr/bin/env bash
# The PNGs the Windows build's decoder is checked on under Wine
# (tests/app_gui/png_slot_wine_test.cpp), made on the Linux side with
# ImageMagick alone (so every Linux build, the one without the image decoder
# too, can make them): a 4K photo-like picture (smooth noise with a 3060A0
# block in the centre; libpng's adaptive filtering picks a filter per row, as
# in the files common tools write), the other kinds cut from it (Paeth on
# every row, alpha, grey, grey with alpha, palette, 16-bit, interlaced), and
# damaged ones.
#   make_png_images.sh OUT_DIR
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
# -seed makes the noise the same on every run; -strip drops the time stamps.
convert -seed 7 -size 3840x2160 plasma:fractal -blur 0x1 -fill '#3060A0' \
  -draw 'rectangle 1820,1030 2020,1130' -depth 8 -strip -define png:color-type=2 photo.png
# A corner of the photo is enough for each kind; the filters see the same grain.
convert photo.png -crop 601x203+1500+900 +repage crop.png
im() { convert crop.png -strip "$@"; }
im -define png:compression-filter=4 -define png:color-type=2 paeth.png
im -alpha set -channel A -fx 'i/w' +channel -define png:color-type=6 alpha.png
im -colorspace Gray -define png:color-type=0 grey.png
im -colorspace Gray -alpha set -channel A -evaluate set 50% +channel \
  -define png:color-type=4 grey-alpha.png
im -colors 200 -define png:color-type=3 palette.png
# Blurred at 16 bits, so the low bytes are not copies of the high ones.
im -depth 16 -blur 0x0.7 -define png:bit-depth=16 -define png:color-type=2 deep.png
im -interlace PNG -define png:color-type=2 interlaced.png
rm crop.png

size=$(stat -c %s photo.png)
head -c $((size / 2)) photo.png >cut.png
# One byte of the pixel data changed: the chunk's CRC no longer matches.
cp photo.png flipped.png
at=$((size / 2))
byte=$(od -An -tu1 -j "$at" -N1 photo.png)
# shellcheck disable=SC2059 # the format is the byte's octal escape
printf "\\$(printf %o $((byte ^ 0xFF)))" | dd of=flipped.png bs=1 seek="$at" conv=notrunc status=none
# A header that claims 60000x60000, then nothing but the end.
printf '\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60\x08\x02\0\0\0\0\0\0\0\0\0\0\0IEND\xae\x42\x60\x82' >huge.png
