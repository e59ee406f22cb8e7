#!/usr/bin/env bash
# Reads a test run's JUnit report and names every test that skipped. In CI
# (CI=true) a skip fails the run unless the test is listed, with its reason,
# in tests/expected_skips.txt: a compositor, an X server, Wine or the EDID
# corpus that could not be had would otherwise pass as a skip. Outside CI the
# skips are only named.
#   bash scripts/check-skips.sh build/asan/junit.xml
set -euo pipefail
cd "$(dirname "$0")/.."
report=$1
allowed=tests/expected_skips.txt

skipped=$(grep -o '<testcase name="[^"]*"[^>]*status="notrun"' "$report" |
  sed 's/^<testcase name="\([^"]*\)".*/\1/' || true)
[ -z "$skipped" ] && exit 0

unexpected=()
while IFS= read -r name; do
  if grep -v '^#' "$allowed" | cut -f1 | grep -qxF -- "$name"; then
    echo "skipped as expected: $name ($(grep -v '^#' "$allowed" | grep -F -- "$name" | cut -f2))"
  else
    unexpected+=("$name")
  fi
done <<<"$skipped"
((${#unexpected[@]})) || exit 0
if [ "${CI:-}" = true ]; then
  echo "FAIL: skipped, and not in $allowed:"
  printf '  %s\n' "${unexpected[@]}"
  exit 1
fi
echo "skipped (this would fail in CI):"
printf '  %s\n' "${unexpected[@]}"
