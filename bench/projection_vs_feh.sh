#!/usr/bin/env bash
# Whole process, from start until the picture's centre pixel is on the screen:
# `vextrel --test-pattern CustomN --area full` against `feh -F`, the lean
# viewer a Linux user would pick, on a photo-like 3840x2160 PNG and a JPEG
# of it, on a 3840x2160 virtual screen. The runs alternate between the two
# programs, so that a machine busy with something else slows both alike.
# The first PNG is stb_image_write's, its rows filtered Average; a last line
# shows a photographed scene of the same size as libpng's default filtering
# saves it, most rows Paeth, as in the photos ImageMagick, GIMP and Pillow
# save.
#   bench/projection_vs_feh.sh [BUILD_DIR] [RUNS]   (7 by default)
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/default}
runs=${2:-7}
command -v feh >/dev/null || { echo "projection_vs_feh: feh is not installed" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

colour=3060A0
"$build/tests/make-test-image" png 3840 2160 "$colour" "$dir/photo.png" --photo
"$build/tests/make-test-image" jpg 3840 2160 "$colour" "$dir/photo.jpg" --photo
"$build/tests/make-test-image" png 3840 2160 "$colour" "$dir/photo-paeth.png" --scene --encoder libpng
# The dashboard's run directory is beside its executable when that is
# writable: a copy in the scratch folder, with slots 1 to 3 set.
cp "$build/vextrel/vextrel" "$dir/vextrel"
# Slot images are named relative to the run directory, as the dashboard
# writes them.
printf '{"slots": [{"name": "PNG", "file": "photo.png"}, {"name": "JPEG", "file": "photo.jpg"}, %s]}\n' \
  '{"name": "PNG Paeth", "file": "photo-paeth.png"}' > "$dir/pattern_slots.json"

cat > "$dir/run.sh" <<INNER
set -euo pipefail
wait_for() { "$build/bench/first_pixel" $colour 8 20000 "\$@"; }
median() { sort -n | awk '{ a[NR] = \$1 } END { print a[int((NR + 1) / 2)] }'; }
for format in png jpg paeth; do
  slot=1; file=photo.png
  [ \$format = jpg ] && slot=2 && file=photo.jpg
  [ \$format = paeth ] && slot=3 && file=photo-paeth.png
  : > "$dir/vextrel.\$format"; : > "$dir/feh.\$format"
  for _ in \$(seq $runs); do
    wait_for "$dir/vextrel" --test-pattern Custom\$slot --area full --seconds 30 >> "$dir/vextrel.\$format"
    wait_for feh -F --no-menus "$dir/\$file" >> "$dir/feh.\$format"
  done
  v=\$(median < "$dir/vextrel.\$format"); f=\$(median < "$dir/feh.\$format")
  ratio=\$(awk -v a=\$v -v b=\$f 'BEGIN { printf "%.2f", a / b }')
  if [ \$format = paeth ]; then
    echo "png Paeth ($(du -h "$dir/photo-paeth.png" | cut -f1) PNG, scene, libpng's default filtering as ImageMagick saves photos), median of $runs: vextrel \$v ms, feh \$f ms, ratio \$ratio""x (goal <= 0.6x)"
  else
    goal=1.0; [ \$format = jpg ] && goal=0.6
    echo "\$format ($(du -h "$dir/photo.png" | cut -f1) PNG / $(du -h "$dir/photo.jpg" | cut -f1) JPEG), median of $runs: vextrel \$v ms, feh \$f ms, ratio \$ratio""x (goal <= \$goal""x)"
  fi
done
INNER
xvfb-run -a -s "-screen 0 3840x2160x24" bash "$dir/run.sh"
