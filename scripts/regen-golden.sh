#!/usr/bin/env bash
# Rewrites the expected outputs beside the EDID fixtures from the current
# build of edid-inspect. Review `git diff tests/fixtures` before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/default/tools/edid_inspect/edid-inspect}
[ -x "$tool" ] || { echo "build first: cmake --preset default && cmake --build --preset default" >&2; exit 1; }
for bin in tests/fixtures/edid/*.bin; do
  name=${bin%.bin}
  "$tool" "$bin" | tail -n +2 > "$name.summary.txt"
  "$tool" --fields "$bin" | tail -n +2 > "$name.fields.txt"
done
echo "regenerated $(ls tests/fixtures/edid/*.bin | wc -l) fixtures"

# The console EDID dump of the entry tests' two fake displays.
entry_test=${tool%/tools/edid_inspect/edid-inspect}/tests/entry_test
if [ -x "$entry_test" ]; then
  VEXTREL_REGEN_GOLDEN=1 "$entry_test" --gtest_filter='RunDump.MatchesGoldenOutput' >/dev/null
  echo "regenerated tests/fixtures/entry/dump_two_displays.txt"
fi

# The slot file text that save_slots writes.
config_test=${tool%/tools/edid_inspect/edid-inspect}/tests/config_test
if [ -x "$config_test" ]; then
  VEXTREL_REGEN_GOLDEN=1 "$config_test" --gtest_filter='*Golden*' >/dev/null
  echo "regenerated tests/fixtures/config/pattern_slots.golden.json"
fi

# What the console dump, its field table and display-probe print over each
# display the tests make: Xvfb (display-probe through umockdev's private
# /sys), the compositor double, headless phoc and headless KWin. A suite
# whose server cannot be started skips and leaves its files as they are.
tests=${tool%/tools/edid_inspect/edid-inspect}/tests
for suite in display_x11_test compositor_platform_test wlr_session_test kde_session_test; do
  if [ -x "$tests/$suite" ]; then
    VEXTREL_REGEN_GOLDEN=1 "$tests/$suite" \
      --gtest_filter='*.ConsoleDumpMatchesGoldenText:DisplayProbeOnX11.*' >/dev/null
    echo "regenerated the goldens of $suite in tests/fixtures/display"
  fi
done
