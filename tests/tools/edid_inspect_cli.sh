#!/usr/bin/env bash
# The edid-inspect command as a script sees it: streams, exit codes, UTF-8.
set -u
tool=$1
fixtures=$2
fail=0
check() {  # description, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected [$2] got [$3]"
    fail=1
  fi
}

out=$("$tool" "$fixtures/acer-ACR0025-2CB249CB6475.bin" 2>/tmp/edid-inspect-err.$$); code=$?
check "exit code of a good file" 0 "$code"
check "first line" "== $fixtures/acer-ACR0025-2CB249CB6475.bin" "$(printf '%s\n' "$out" | head -n 1)"
check "golden summary" "$(cat "$fixtures/acer-ACR0025-2CB249CB6475.summary.txt")" "$(printf '%s\n' "$out" | tail -n +2)"
check "nothing on stderr" "" "$(cat /tmp/edid-inspect-err.$$)"

"$tool" --fields "$fixtures/does-not-exist.bin" "$fixtures/short-20-bytes.bin" >/tmp/edid-inspect-out.$$ 2>/tmp/edid-inspect-err.$$; code=$?
check "exit code with an unreadable file" 1 "$code"
check "stderr names the file" "edid-inspect: $fixtures/does-not-exist.bin: No such file or directory" "$(cat /tmp/edid-inspect-err.$$)"
check "the other file is still printed" "== $fixtures/short-20-bytes.bin" "$(head -n 1 /tmp/edid-inspect-out.$$)"

junk=/tmp/edid-inspect-junk.$$
printf '\001\002\003\004' >"$junk"
"$tool" "$junk" >/tmp/edid-inspect-out.$$ 2>/tmp/edid-inspect-err.$$; code=$?
check "exit code for a file that is no EDID" 0 "$code"
check "its warning on stderr" "edid-inspect: $junk: warning: does not begin with the EDID header 00 FF FF FF FF FF FF 00" "$(cat /tmp/edid-inspect-err.$$)"
check "its dump on stdout" "== $junk" "$(head -n 1 /tmp/edid-inspect-out.$$)"
rm -f "$junk"

"$tool" >/dev/null 2>&1; check "no file is a usage error" 2 "$?"
"$tool" --nope x >/dev/null 2>&1; check "unknown option is a usage error" 2 "$?"
"$tool" --help >/tmp/edid-inspect-out.$$ 2>&1; check "help exits 0" 0 "$?"

rm -f /tmp/edid-inspect-err.$$ /tmp/edid-inspect-out.$$
if [ "$fail" = 0 ]; then echo "edid-inspect CLI checks passed"; fi
exit "$fail"
