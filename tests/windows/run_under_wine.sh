#!/usr/bin/env bash
# Runs one Windows test program under Wine, in a private Wine prefix, and
# exits with its exit code.
#   run_under_wine.sh [--gui] [--screen WxH] [--test-modes] [--dpi N] [--board-sim PATH]
#                     [--timeout S] EXE [test arguments...]
#   --gui        inside a private X server (xvfb-run), for programs with windows
#   --screen     that server's screen (default 1600x1200)
#   --test-modes gives that screen more modes, 1600x900 at 60 Hz and 1280x720
#                at 60.00 and 59.94 Hz (one key, "1280x720@60", under Wine),
#                for tests in which a program switches modes
#   --dpi        the display density Windows reports (LogPixels: 96 is 100%,
#                144 is 150%), also given to the program as VEXTREL_TEST_DPI
#   --timeout    fails the run after S seconds (a hang inside the program),
#                stopping everything it started
#   --board-sim  starts and stops board-sim (the Linux build's PATH) when the
#                program asks (see sim_process_wine.cpp); COM5 to COM8 lead to
#                the simulators' links
# The program runs in a Chinese locale (VEXTREL_WINE_LOCALE, zh_CN.UTF-8 by
# default).
# Exit 77 (skipped) when Wine, EXE or the board simulator is missing.
#
# A new prefix takes Wine ~17 s, so one is made once, with the COM ports
# mapped, and kept in the cache folder (keyed by the Wine version and the
# recipe); each run copies it (a fraction of a second). The copy shares the
# template's program files (hard links, ~690 MB that nothing writes) and has
# its own of everything else, so parallel runs cost a few megabytes each, not
# a whole prefix each, on a disk CI may have little of. The ports are mapped
# to ../ports/comN, which Wine resolves from the prefix's dosdevices folder,
# so every copy has ports of its own.
set -euo pipefail

args=("$@")
gui=0
board_sim=
timeout=0
screen=1600x1200
test_modes=0
dpi=
while [ $# -gt 0 ]; do
  case $1 in
    --gui) gui=1 ;;
    --screen) screen=$2 && shift ;;
    --test-modes) test_modes=1 ;;
    --dpi) dpi=$2 && shift ;;
    --board-sim) board_sim=$2 && shift ;;
    --timeout) timeout=$2 && shift ;;
    *) break ;;
  esac
  shift
done
exe=${1:?usage: run_under_wine.sh [--gui] [--board-sim PATH] [--timeout S] EXE [arguments...]}
shift

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
for need in "$wine" "$exe" ${board_sim:+"$board_sim"}; do
  if [ ! -e "$need" ]; then
    echo "skipped: $need is missing"
    exit 77
  fi
done

if [ "$gui" = 1 ] && [ -z "${VEXTREL_WINE_XVFB:-}" ]; then
  # -noreset: the server keeps what xrandr added after xrandr has left.
  VEXTREL_WINE_XVFB=1 exec xvfb-run -a -s "-screen 0 ${screen}x24 -noreset" bash "$0" "${args[@]}"
fi
if [ "$test_modes" = 1 ]; then
  output=$(xrandr | awk '$2 == "connected" { print $1; exit }')
  while read -r name clock timing; do
    # shellcheck disable=SC2086 # the timing is eight numbers
    xrandr --newmode "$name" "$clock" $timing
    xrandr --addmode "$output" "$name"
  done <<'MODES'
1600x900_test 111 1600 1616 1632 2000 900 902 904 925
1280x720_test 74.25 1280 1296 1312 1650 720 722 724 750
1280x720_59.94 74.17575 1280 1296 1312 1650 720 722 724 750
MODES
fi

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The template prefix, made once: a new prefix with the COM ports mapped.
make_template() { # folder
  WINEPREFIX=$1 "$wine" wineboot -i >/dev/null 2>&1
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for n in 5 6 7 8; do printf '"COM%s"="../ports/com%s"\r\n' "$n" "$n"; done
  } >"$1/drive_c/ports.reg"
  WINEPREFIX=$1 "$wine" reg import 'C:\ports.reg' >/dev/null 2>&1
  WINEPREFIX=$1 "$wineserver" -w
  rm -f "$1/drive_c/ports.reg"
}
# Made under a temporary name and renamed into place, so an interrupted run
# never leaves half of one behind; those of an older Wine or recipe go.
cache=${VEXTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vextrel}
key=$({ "$wine" --version; declare -f make_template; } | sha256sum | cut -c1-12)
template=$cache/wine-prefix-$key
mkdir -p "$cache"
if [ ! -f "$template/system.reg" ]; then
  # One run makes it while the others started with it wait (ctest -j).
  exec {lock_fd}>"$cache/wine-prefix.lock"
  flock "$lock_fd"
  if [ ! -f "$template/system.reg" ]; then
    echo "making the Wine prefix $template (once)"
    find "$cache" -maxdepth 1 -name 'wine-prefix-*' ! -name "wine-prefix-$key" \
      -exec rm -rf {} +
    made=$(mktemp -d "$cache/wine-prefix-new.XXXXXX")
    make_template "$made"
    mv -T "$made" "$template"
  fi
  exec {lock_fd}>&-
fi

# Beside the template, so that hard links reach it; a run killed too hard for
# its trap leaves its copy, which a later run takes away after a day.
runs=$cache/wine-runs
mkdir -p "$runs"
find "$runs" -mindepth 1 -maxdepth 1 -mmin +1440 -exec rm -rf {} + 2>/dev/null || true
prefix=$(mktemp -d "$runs/prefix.XXXXXX")
export WINEPREFIX=$prefix
ports=$prefix/ports
declare -A sims=() # board-sim process ids, as the program knows them

cleanup() {
  local pid
  for pid in "${!sims[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

copy_prefix() { # template, copy
  # Programs and libraries are only read: Wine updates them only for a new
  # Wine version, which makes a new template. Registry hives, .ini files and
  # the like are written in place, so each copy has its own.
  if cp -al "$1/." "$2/" 2>/dev/null; then
    find "$2" -type f -links +1 ! -iregex '.*\.\(dll\|exe\|drv\|sys\|acm\|ocx\|cpl\|tlb\|ax\|ds\|nls\|ttf\|fon\|mui\)' \
      -exec sh -c 'for f; do cp -p "$f" "$f.own" && mv -f "$f.own" "$f"; done' sh {} +
  else # another file system, or one without hard links
    rm -rf "${2:?}"/* "$2"/.[!.]* 2>/dev/null || true
    cp -a "$1/." "$2/"
  fi
}
copy_prefix "$template" "$prefix"
mkdir -p "$ports"
export VEXTREL_SIM_BROKER=$ports
# A server of our own, so that its diagnostics (it dumps its objects when a
# serial port's terminal goes away) land in a file, not in the test output.
"$wineserver" -p 2>"$prefix/wineserver.log"

if [ -n "$dpi" ]; then
  # Where Wine keeps the density it reports (winecfg's "Screen resolution").
  for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
    "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  done
  export VEXTREL_TEST_DPI=$dpi
fi

# Sleeping without a process per nap: a read that times out on a pipe that
# never has data.
exec {nap_fd}<> <(:)
nap() { read -r -t "$1" -u "$nap_fd" || true; }

answer() { # request id, lines...
  local id=$1
  shift
  printf '%s\n' "$@" >"$ports/tmpans-$id"
  mv "$ports/tmpans-$id" "$ports/ans-$id"
}

start_sim() { # request id, port, stderr file, program, arguments...
  if [ $# -lt 4 ]; then
    answer "$1" fail "incomplete request"
    return
  fi
  local id=$1 port=$2 err=${3:-/dev/null} program=$4
  shift 4
  if [ -z "$board_sim" ] || [ "$program" != board-sim ]; then
    answer "$id" fail "no simulator program $program in this run"
    return
  fi
  if [[ ! $port =~ ^COM[5-8]$ ]]; then
    answer "$id" fail "$port is not one of the mapped ports COM5 to COM8"
    return
  fi
  local out=$ports/out-$id pid pty=
  "$board_sim" "$@" --link "$ports/com${port#COM}" >"$out" 2>"$err" &
  pid=$!
  sims[$pid]=1
  for _ in $(seq 500); do # its terminal's path, within 5 s
    if [ -s "$out" ] && IFS= read -r pty <"$out" && [ -n "$pty" ]; then break; fi
    kill -0 "$pid" 2>/dev/null || break
    nap 0.01
  done
  if [ -n "$pty" ]; then
    answer "$id" ok "$pid" "$pty"
  else
    answer "$id" fail "board-sim did not start (see its standard error)"
  fi
}

stop_sim() { # request id, process id
  if [ -n "$2" ] && [ -n "${sims[$2]:-}" ]; then
    kill -TERM "$2" 2>/dev/null || true
    wait "$2" 2>/dev/null || true
    unset "sims[$2]"
  fi
  answer "$1" ok
}

serve_requests() {
  local req id
  local -a lines
  for req in "$ports"/req-*; do
    [ -e "$req" ] || continue
    id=${req##*/req-}
    mapfile -t lines <"$req"
    rm -f "$req"
    case ${lines[0]:-} in
      start) start_sim "$id" "${lines[@]:1}" ;;
      stop) stop_sim "$id" "${lines[1]:-}" ;;
      *) answer "$id" fail "unknown request" ;;
    esac
  done
}

# In the locale of the programs' users: Windows then speaks Chinese in the
# system's texts (error messages), in its ANSI code page 936, not UTF-8.
LC_ALL=${VEXTREL_WINE_LOCALE:-zh_CN.UTF-8} "$wine" "$exe" "$@" &
test_pid=$!
SECONDS=0
while kill -0 "$test_pid" 2>/dev/null; do
  serve_requests
  nap 0.01
  if [ "$timeout" -gt 0 ] && [ "$SECONDS" -ge "$timeout" ]; then
    echo "$(basename "$exe") timed out after $timeout s"
    exit 1
  fi
done
status=0
wait "$test_pid" || status=$?
exit "$status"
