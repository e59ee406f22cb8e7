#!/usr/bin/env bash
# The vextrel console batch against the board simulator on a pseudo-terminal:
# the worked example line for line, an error reply, an empty command, and the
# simulator's awkward modes (noise between frames, replies in pieces), and a
# port that another vextrel holds.
# With "timeout" as third argument: only the 35 s time-out path; with "late",
# a board whose every reply comes a second after the 35 s wait (about two
# minutes).
set -u
vextrel=$1
sim=$2
mode=${3:-}
link=$(mktemp -u /tmp/vextrel-batch.XXXXXX)
out=$(mktemp)
fail=0
pid=
start_sim() {
  "$sim" --link "$link" "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 50); do [ -e "$link" ] && return; sleep 0.1; done
  echo "FAIL: simulator did not start"; exit 1
}
stop_sim() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
trap 'stop_sim; rm -f "$out" "$link"' EXIT
expect_output() {  # description, expected exit code, expected text, vextrel args...
  local what=$1 code=$2 want=$3; shift 3
  "$vextrel" --port "$link" "$@" >"$out" 2>&1
  local got=$?
  if [ "$got" != "$code" ] || [ "$(cat "$out")" != "$want" ]; then
    echo "FAIL: $what (exit $got, expected $code)"; echo "--- got"; cat "$out"; echo "--- expected"; echo "$want"
    fail=1
  fi
}

if [ "$mode" = timeout ]; then
  start_sim --no-reply
  start=$(date +%s)
  expect_output "no reply within 35 s" 1 "已连接 $link @ 115200 (RS485 半双工, 单发单收)
→ M1   [D5 01 02 4D 31 81]
← (35s 超时无响应)" --dlpc-cmd M1
  took=$(( $(date +%s) - start ))
  if [ "$took" -lt 34 ] || [ "$took" -gt 45 ]; then echo "FAIL: time-out took ${took}s"; fail=1; fi
  [ "$fail" = 0 ] && echo "batch time-out check passed"
  exit "$fail"
fi

if [ "$mode" = late ]; then
  # Each reply arrives after its command was given up: shown as discarded,
  # never as the next command's.
  start_sim --reply-delay 36000
  expect_output "replies after their time-out" 1 "已连接 $link @ 115200 (RS485 半双工, 单发单收)
→ M999   [D5 01 04 4D 39 39 39 FD]
← (35s 超时无响应)
(已丢弃迟到或无关的应答: okv20.0.0.1   [B5 F0 0B 6F 6B 76 32 30 2E 30 2E 30 2E 31 C8])
→ M201   [D5 01 04 4D 32 30 31 E5]
← (35s 超时无响应)
(已丢弃迟到或无关的应答: okTL:246   [B5 F0 08 6F 6B 54 4C 3A 32 34 36 48])
→ M732   [D5 01 04 4D 37 33 32 EE]
← (35s 超时无响应)" --dlpc-cmd M999 --dlpc-cmd M201 --dlpc-cmd M732
  [ "$fail" = 0 ] && echo "batch late-reply check passed"
  exit "$fail"
fi

worked="已连接 $link @ 115200 (RS485 半双工, 单发单收)
→ M730S0   [D5 01 06 4D 37 33 30 53 30 71]
← ok   [B5 F0 02 6F 6B CC]
→ M999   [D5 01 04 4D 39 39 39 FD]
← okv20.0.0.1   [B5 F0 0B 6F 6B 76 32 30 2E 30 2E 30 2E 31 C8]"
for flags in "" "--noise" "--split" "--noise --split --reply-delay 200"; do
  # shellcheck disable=SC2086
  start_sim $flags
  expect_output "worked example (simulator $flags)" 0 "$worked" --dlpc-cmd M730S0 --dlpc-cmd M999
  stop_sim
done

start_sim
expect_output "error reply" 1 "已连接 $link @ 115200 (RS485 半双工, 单发单收)
→ M731S900   [D5 01 08 4D 37 33 31 53 39 30 30 DD]
← 参数越界/读回复核不一致  err:OL   [B5 FD 06 65 72 72 3A 4F 4C 21]" --dlpc-cmd M731S900
expect_output "empty command" 1 "已连接 $link @ 115200 (RS485 半双工, 单发单收)
→    命令非法: 空命令" --dlpc-cmd ""
expect_output "port that does not exist" 1 "打开串口失败: /nonexistent @ 115200: /nonexistent: No such file or directory" \
  --dlpc-cmd M1 --port /nonexistent
stop_sim

# A port is one program's alone: while one vextrel waits for its reply, a
# second one is refused with the port's name.
start_sim --no-reply
held=$(mktemp)
"$vextrel" --port "$link" --dlpc-cmd M1 >"$held" 2>&1 &
holder=$!
for _ in $(seq 100); do grep -q "已连接" "$held" && break; sleep 0.1; done
expect_output "port held by another program" 1 \
  "打开串口失败: $link @ 115200: $link 已被其他程序占用" --dlpc-cmd M1
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
rm -f "$held"
stop_sim
[ "$fail" = 0 ] && echo "batch checks against the simulator passed"
exit "$fail"
