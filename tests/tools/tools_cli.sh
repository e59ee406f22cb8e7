#!/usr/bin/env bash
# -h/--help and usage errors of the small programs, as a shell sees them:
# help on standard output with exit code 0, a usage error on standard error
# with exit code 2. Run without DISPLAY: none of this may open a window or a
# display (wirenudge would fail with exit code 1 if it tried).
#   tools_cli.sh NAME=PATH...   (display-probe, board-sim, wirenudge)
set -u
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # description, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected [$2] got [$3]"
    fail=1
  fi
}
run() {  # tool args...: sets code, out (first line of stdout), err (first line of stderr)
  "$@" >"$work/out" 2>"$work/err" </dev/null
  code=$?
  out=$(head -n 1 "$work/out")
  err=$(head -n 1 "$work/err")
}

for pair in "$@"; do
  name=${pair%%=*}
  tool=${pair#*=}
  case $name in
    display-probe) usage="usage: display-probe [-h]" ;;
    wirenudge) usage="usage: wirenudge [-h] [PORT]" ;;
    board-sim) usage="usage: board-sim [-h] [--link PATH] [--reply-delay MS] [--startup-delay MS] [--no-reply]" ;;
    *) echo "FAIL: unknown tool $name"; fail=1; continue ;;
  esac
  for help in -h --help; do
    run "$tool" "$help"
    check "$name $help: exit code" 0 "$code"
    check "$name $help: usage on stdout" "$usage" "$out"
    check "$name $help: nothing on stderr" "" "$(cat "$work/err")"
  done
  run "$tool" --no-such-option
  check "$name unknown option: exit code" 2 "$code"
  check "$name unknown option: named on stderr" "$name: unknown option '--no-such-option'" "$err"
  check "$name unknown option: usage on stderr" "$usage" "$(sed -n 2p "$work/err")"
  check "$name unknown option: nothing on stdout" "" "$(cat "$work/out")"
done

# board-sim names the bad option or script line before opening any terminal.
for pair in "$@"; do
  [ "${pair%%=*}" = board-sim ] || continue
  sim=${pair#*=}
  run "$sim" --reply-delay x
  check "board-sim bad delay: exit code" 2 "$code"
  check "board-sim bad delay: message" \
    "board-sim: --reply-delay needs a whole number of milliseconds from 0 to 86400000, got 'x'" "$err"
  printf 'M999 F0 okv1\n\nM1 100 ok\n' >"$work/script.txt"
  run "$sim" --script "$work/script.txt"
  check "board-sim bad script: exit code" 2 "$code"
  check "board-sim bad script: message" \
    "board-sim: script $work/script.txt line 3: expected 'COMMAND TYPE PAYLOAD' with TYPE two hex digits, or 'COMMAND --', got 'M1 100 ok'" \
    "$(cat "$work/err")"
  check "board-sim bad script: no terminal path printed" "" "$(cat "$work/out")"
done

# wirenudge takes one port; whatever follows it, options included, is ignored:
# it goes on to open its window, which fails here for want of a display.
for pair in "$@"; do
  [ "${pair%%=*}" = wirenudge ] || continue
  run "${pair#*=}" COM9 --no-such-option -h extra
  check "wirenudge arguments after the port: exit code (no display)" 1 "$code"
  check "wirenudge arguments after the port: no usage error" "" \
    "$(grep -e 'unknown option' -e 'usage:' "$work/err" "$work/out")"
done

if [ "$fail" = 0 ]; then echo "tools CLI checks passed"; fi
exit "$fail"
