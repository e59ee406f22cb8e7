#!/usr/bin/env bash
# Runs a test program with umockdev's library preloaded: it gives the program
# a private /sys and /dev and carries the uevents the test sends to udev
# monitors (netlink), so a USB serial adapter can be plugged and pulled
# without a device, a udev daemon or root.
#
# The sanitizer runtime must normally come first in the list of loaded
# libraries; with the preload in front it cannot, and it works all the same.
set -euo pipefail
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
exec umockdev-wrapper "$@"
