#!/usr/bin/env bash
# Runs dashboard_bench on a private 1920x1080 virtual screen.
#   bench/dashboard_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/default}
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/dashboard_bench" "${2:-15}"
