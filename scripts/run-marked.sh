#!/usr/bin/env bash
# Runs a test command with a mark in its environment, and fails when a process
# that carries the mark is still running after it: a test that did not end
# what it started (a compositor, an X server, a simulator, a session command).
# The processes are named, then ended.
#   bash scripts/run-marked.sh ctest --preset asan
set -uo pipefail
mark="vextrel-tests-$$-$(date +%s%N)"
VEXTREL_TEST_MARK=$mark "$@"
status=$?

# The processes, other than this shell, whose environment carries the mark.
marked() {
  local e pid
  for e in /proc/[0-9]*/environ; do
    pid=${e#/proc/}
    pid=${pid%/environ}
    [ "$pid" = $$ ] && continue
    grep -qzx "VEXTREL_TEST_MARK=$mark" "$e" 2>/dev/null && echo "$pid"
  done
}

# A moment for processes already on their way out.
for _ in $(seq 20); do
  [ -z "$(marked)" ] && break
  sleep 0.25
done
pids=$(marked)
if [ -n "$pids" ]; then
  echo "FAIL: processes left running by the tests:"
  for pid in $pids; do
    echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
  # shellcheck disable=SC2086
  kill $pids 2>/dev/null
  [ "$status" = 0 ] && status=1
fi
exit "$status"
