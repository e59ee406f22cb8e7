#!/usr/bin/env bash
# Installs what is missing, builds, and starts what the program can do today:
# the EDID inspector over the EDIDs of this machine's displays (as the kernel
# exposes them), or over a sample EDID when no display has one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

tool=build/default/tools/edid_inspect/edid-inspect
edids=()
for f in /sys/class/drm/card*-*/edid; do
  [ -s "$f" ] && edids+=("$f")
done
if ((${#edids[@]} == 0)); then
  echo "(no display of this machine exposes an EDID; showing a sample monitor)"
  edids=(tests/fixtures/edid/acer-ACR0025-2CB249CB6475.bin)
fi
exec "$tool" "$@" "${edids[@]}"
