#!/usr/bin/env bash
# Installs what is missing, builds, and starts what the program can do today:
# the console EDID dump of this machine's displays (arguments go to vextrel),
# then the EDID inspector over the EDIDs the kernel exposes, or over a sample
# EDID when no connector has one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

build/default/vextrel/vextrel "${@:---dump}" || true

edids=()
for f in /sys/class/drm/card*-*/edid; do
  [ -s "$f" ] && edids+=("$f")
done
if ((${#edids[@]} == 0)); then
  echo
  echo "(no connector of this machine exposes an EDID; decoding a sample monitor's EDID)"
  edids=(tests/fixtures/edid/acer-ACR0025-2CB249CB6475.bin)
fi
exec build/default/tools/edid_inspect/edid-inspect "${edids[@]}"
