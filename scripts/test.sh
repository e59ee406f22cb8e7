#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a format check, an
# optimised build with the benchmarks, the Windows cross build, the unit,
# corpus, CLI, X11 and Wine tests under AddressSanitizer +
# UndefinedBehaviorSanitizer, the worker-thread tests under ThreadSanitizer,
# and each fuzz target for a short run.
#   FUZZ_SECONDS=60 (default) sets the time per fuzz target; 0 skips fuzzing.
#   JOBS=N limits the parallelism of builds and tests (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}

bash scripts/setup.sh
# Each stage says how long the run has taken so far and how much disk is
# left (five builds and the Wine runs share it; a full disk fails tests far
# from their cause).
stage() {
  local free
  free=$(df -Ph . | awk 'NR == 2 { print $4 }')
  echo "== [$((SECONDS / 60))m$((SECONDS % 60))s, ${free:-?} free] $*"
}

stage "format check"
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror

stage "optimised build (programs, tools, benchmarks)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"

stage "Windows cross build (run under Wine by the tests)"
# Tcl/Tk and libserialport for Windows, built from Debian's sources on the
# first run and cached outside the clone (~6 min on 2 cores).
mingw_deps=$(bash scripts/windows-deps.sh | tail -n 1)
cmake --preset windows -DVEXTREL_MINGW_DEPS="$mingw_deps" >/dev/null
cmake --build --preset windows -j "$jobs"

stage "release packages, unpacked and run (the zip under Wine, the .deb installed)"
JOBS=$jobs bash scripts/package.sh
bash scripts/package-check.sh || [ $? = 77 ] # 77: skipped (not root)

stage "build without the optional capabilities, and its tests"
cmake --preset minimal >/dev/null
cmake --build --preset minimal -j "$jobs"
# Only the summary when all pass (ctest's count of tests passed and its
# total time; the label times it prints after them say nothing here); a
# failure's whole output otherwise.
minimal_log=$(mktemp)
if bash scripts/run-marked.sh ctest --preset minimal -j "$jobs" --output-on-failure \
  --output-junit "$PWD/build/minimal/junit.xml" >"$minimal_log" 2>&1; then
  grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+|^Total Test time' "$minimal_log"
else
  cat "$minimal_log"
  rm -f "$minimal_log"
  exit 1
fi
rm -f "$minimal_log"
bash scripts/check-skips.sh build/minimal/junit.xml

stage "sanitizer build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"

if [ "$fuzz_seconds" != 0 ]; then
  stage "fuzz targets, ${fuzz_seconds}s each"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash scripts/fuzz.sh "$fuzz_seconds"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
stage "tests"
# Each test run fails when a test left a process of its own running.
bash scripts/run-marked.sh ctest --preset asan -j "$jobs" --output-junit "$PWD/build/asan/junit.xml"
# A skip the repository does not expect fails CI.
bash scripts/check-skips.sh build/asan/junit.xml

# The suites with worker threads again, under ThreadSanitizer: only their
# executables (and the board simulator they start) are built. Test discovery
# runs each executable at build time, so they are built before ctest lists them.
stage "worker-thread tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
bash scripts/run-marked.sh ctest --preset tsan -j "$jobs" --output-junit "$PWD/build/tsan/junit.xml"
bash scripts/check-skips.sh build/tsan/junit.xml
stage "all passed"
