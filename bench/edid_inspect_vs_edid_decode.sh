#!/usr/bin/env bash
# edid-inspect --fields against Debian's edid-decode, whole process, on the
# same EDID files, side by side in one hyperfine run.
#   bench/edid_inspect_vs_edid_decode.sh [edid-inspect binary] [corpus dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build/default/tools/edid_inspect/edid-inspect}
corpus=${2:-$here/../shared/edid-corpus}
command -v hyperfine >/dev/null || { echo "hyperfine missing: bash scripts/setup.sh" >&2; exit 1; }
command -v edid-decode >/dev/null || { echo "edid-decode missing: bash scripts/setup.sh" >&2; exit 1; }

# One typical EDID (256 bytes, CTA) and the whole corpus in a single process
# call each: the first measures start-up plus one decode, the second throughput.
one=$corpus/acer-ACR0025-2CB249CB6475.bin
list=$(mktemp)
trap 'rm -f "$list"' EXIT
ls "$corpus"/*.bin > "$list"
count=$(wc -l < "$list")
echo "files: $count"

hyperfine -N --warmup 20 --runs 300 \
  -n "edid-inspect --fields (1 EDID)" "$tool --fields $one" \
  -n "edid-decode (1 EDID)" "edid-decode $one"

# edid-decode reads one EDID per process, so the whole corpus is a loop of
# processes for both tools (a shell loop, which ignores the exit codes:
# edid-decode reports conformity failures through its exit code).
hyperfine --warmup 1 --runs 5 \
  -n "edid-inspect --fields, $count processes" \
  "bash -c 'while read -r f; do $tool --fields \"\$f\"; done < $list >/dev/null 2>&1'" \
  -n "edid-decode, $count processes" \
  "bash -c 'while read -r f; do edid-decode \"\$f\"; done < $list >/dev/null 2>&1'" \
  -n "edid-inspect --fields, all files in 1 process" "xargs -a $list $tool --fields >/dev/null"
