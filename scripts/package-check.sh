#!/usr/bin/env bash
# Checks the release packages that scripts/package.sh left in dist/, as a
# user would meet them:
# - the Windows zip, unpacked into a fresh folder and run from there under
#   Wine (private prefix, virtual screen): the console form's help, the
#   dashboard's window (it closes itself after 3 s), Wirenudge's window and
#   edid-inspect.exe against a golden dump;
# - the Debian package: lintian finds no error and no warning in it; it is
#   installed with apt-get (its dependencies resolved from the archive), its
#   programs run, their manual pages rendered by man and compared with their
#   --help, its documents and icons looked at, and the dashboard started by
#   an ordinary user saving a changed setting in that user's data folder; the
#   package is removed again at the end.
# Needs root (apt-get, useradd). Exit 77 (skipped) when Wine or the packages
# are missing; a FAIL line for each failure and exit 1.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

version=$(sed -n 's/^project(vextrel .*VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$repo/dist/vextrel-$version-windows-x64.zip
deb=$repo/dist/vextrel_${version}_amd64.deb
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)
fixture=$repo/tests/fixtures/edid/acer-ACR0025-2CB249CB6475
user=vextrel-check # the ordinary user that runs the installed dashboard
title="Vextrel v$version " # the start of the dashboard's window title (ASCII part)

for f in "$zip" "$deb"; do
  [ -f "$f" ] || {
    echo "skipped: $f is missing (make it with scripts/package.sh)"
    exit 77
  }
done
[ -x "$wine" ] || {
  echo "skipped: no Wine ($wine)"
  exit 77
}
[ "$(id -u)" = 0 ] || {
  echo "skipped: installing the .deb needs root"
  exit 77
}

work=$(mktemp -d /tmp/vextrel-package-check.XXXXXX)
chmod 755 "$work" # the check user reads its scripts from here
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
has() { # description, file, fixed text
  grep -qF -- "$3" "$2" || {
    fail "$1: [$3] not in $(basename "$2"):"
    head -n 20 "$2"
  }
}

made_user=0
package_installed() { dpkg-query -W -f='${db:Status-Status}' vextrel 2>/dev/null | grep -qx installed; }
remove_package() { DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vextrel >/dev/null 2>&1; }
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  if package_installed; then remove_package || echo "FAIL: apt-get remove vextrel"; fi
  if [ "$made_user" = 1 ]; then userdel "$user" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- The zip ---------------------------------------------------------------
echo "--- $(basename "$zip")"
unzip -q "$zip" -d "$work/unzipped"
tops=$(ls "$work/unzipped")
[ "$tops" = "vextrel-$version" ] || fail "the zip holds [$tops], not one folder vextrel-$version"
win=$work/unzipped/vextrel-$version
for f in vextrel.exe vextrel-cli.exe wirenudge.exe edid-inspect.exe tcl86.dll tk86.dll \
  logos/logo_vextrel.ico logos/logo_i2c_orange.ico README.txt lib/tcl8.6/init.tcl lib/tk8.6/tk.tcl; do
  [ -f "$win/$f" ] || fail "zip: $f missing"
done
if [ -f "$win/README.txt" ] && grep -q $'[^\r]$' "$win/README.txt"; then
  fail "zip: README.txt has lines without CR LF"
fi
for exe in "$win"/*.exe; do
  if x86_64-w64-mingw32-objdump -h "$exe" 2>/dev/null | grep -q '\.debug_'; then
    fail "zip: $(basename "$exe") is not stripped"
  fi
done

# Under Wine, from a working folder elsewhere: the programs find their
# runtime beside themselves. Everything runs on one virtual screen.
cat >"$work/wine-checks.sh" <<'EOF'
set -u
wine=$1 wineserver=$2 win=$3 out=$4 title=$5 fixture=$6
cd /
"$wine" wineboot -i >/dev/null 2>&1
"$wine" "$win/vextrel-cli.exe" --help >"$out/help.txt" 2>&1
echo "$?" >"$out/help.rc"
# A window whose title starts with $1 appears within $2 seconds.
window_seen() {
  local i
  for ((i = 0; i < $2 * 2; i++)); do
    xwininfo -root -tree 2>/dev/null | grep -qF -- "\"$1" && return 0
    sleep 0.5
  done
  return 1
}
"$wine" "$win/vextrel.exe" --seconds 3 >"$out/dash.txt" 2>&1 &
dash=$!
window_seen "$title" 60 && echo yes >"$out/dash.window"
wait "$dash"
echo "$?" >"$out/dash.rc"
# Wirenudge has no timer of its own: its window is enough, then it is ended.
"$wine" "$win/wirenudge.exe" >"$out/wirenudge.txt" 2>&1 &
nudge=$!
window_seen "Wirenudge" 60 && echo yes >"$out/wirenudge.window"
kill "$nudge" 2>/dev/null
"$wine" "$win/edid-inspect.exe" "Z:$fixture.bin" >"$out/inspect.txt" 2>&1
echo "$?" >"$out/inspect.rc"
"$wineserver" -k 2>/dev/null
EOF
mkdir "$work/wine-out"
WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  timeout 600 xvfb-run -a -s "-screen 0 1600x1200x24" bash "$work/wine-checks.sh" \
  "$wine" "$wineserver" "$win" "$work/wine-out" "$title" "$fixture" || true
o=$work/wine-out
[ "$(cat "$o/help.rc" 2>/dev/null)" = 0 ] || fail "vextrel-cli.exe --help: exit $(cat "$o/help.rc" 2>/dev/null)"
has "vextrel-cli.exe --help" "$o/help.txt" "usage: vextrel"
has "vextrel-cli.exe --help" "$o/help.txt" "HDMI EDID 查看器 + 测试图案 + 光机控制"
[ -f "$o/dash.window" ] || fail "vextrel.exe: no window titled [${title}...] appeared"
[ "$(cat "$o/dash.rc" 2>/dev/null)" = 0 ] ||
  fail "vextrel.exe --seconds 3: exit $(cat "$o/dash.rc" 2>/dev/null): $(head -c 400 "$o/dash.txt")"
[ -f "$o/wirenudge.window" ] || fail "wirenudge.exe: no window appeared: $(head -c 400 "$o/wirenudge.txt")"
[ "$(cat "$o/inspect.rc" 2>/dev/null)" = 0 ] || fail "edid-inspect.exe: exit $(cat "$o/inspect.rc" 2>/dev/null)"
# Its dump after the "== FILE" line, with Windows line ends, is the golden text.
diff <(tail -n +2 "$o/inspect.txt" | tr -d '\r') "$fixture.summary.txt" >/dev/null ||
  fail "edid-inspect.exe: its dump differs from $(basename "$fixture").summary.txt"

# --- The Debian package ----------------------------------------------------
echo "--- $(basename "$deb")"
dpkg-deb -I "$deb" >"$work/control.txt"
for field in "Version: $version" "Section: electronics" "Maintainer: " "Homepage: "; do
  has "control file" "$work/control.txt" "$field"
done
for lib in libc6 libtcl8.6 libtk8.6 libserialport0 libx11-6 libxrandr2; do
  grep -qE "^ Depends:.*\\b$lib\\b" "$work/control.txt" || fail "control file: $lib not in Depends"
done
# Lintian, as Debian's archive would run it on an upload. Its info tags
# (hardening flags the build does not set, the compiler's .comment section)
# are shown but do not fail; an error or a warning does.
lintian --fail-on error,warning --display-level '>=info' "$deb" >"$work/lintian.txt" 2>&1 ||
  fail "lintian on $(basename "$deb"):"
grep -v '^running with root privileges' "$work/lintian.txt" | sed 's/^/  lintian: /'

# An installed copy of the same version would be kept as it is by apt-get.
if package_installed; then
  echo "note: vextrel was installed before this check: removed first"
  remove_package || fail "apt-get remove of the earlier vextrel"
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.txt" 2>&1 || {
  fail "apt-get install $(basename "$deb"):"
  tail -n 20 "$work/apt.txt"
}
programs=(vextrel wirenudge edid-inspect display-probe board-sim)
for f in "${programs[@]/#//usr/bin/}" "${programs[@]/#//usr/share/man/man1/}" \
  /usr/share/vextrel/logos/{logo_vextrel,logo_i2c_orange}.ico \
  /usr/share/applications/{vextrel,wirenudge}.desktop \
  /usr/share/doc/vextrel/{copyright,changelog.gz,README.md.gz}; do
  case $f in /usr/share/man/*) f=$f.1.gz ;; esac
  [ -f "$f" ] || fail "installed: $f missing"
done
# The menu icons: each PNG of the size its folder names, the scalable ones
# drawable.
for app in vextrel wirenudge; do
  for size in 16 32 48 64 128 256; do
    png=/usr/share/icons/hicolor/${size}x$size/apps/$app.png
    got=$(identify -format '%wx%h' "$png" 2>&1) || got="unreadable: $got"
    [ "$got" = "${size}x$size" ] || fail "icon $png: $got"
  done
  svg=/usr/share/icons/hicolor/scalable/apps/$app.svg
  rsvg-convert --width 48 --height 48 --output "$work/$app.png" "$svg" 2>"$work/rsvg.txt" ||
    fail "icon $svg cannot be drawn: $(head -c 300 "$work/rsvg.txt")"
done
# The manual pages, rendered by man -l and held against each program's
# --help; man finds them by name.
bash tests/tools/man_pages.sh /usr/share/man/man1 "${programs[@]/#//usr/bin/}" ||
  fail "the installed manual pages"
for program in "${programs[@]}"; do
  [ "$(man -w "$program" 2>&1)" = "/usr/share/man/man1/$program.1.gz" ] ||
    fail "man -w $program: $(man -w "$program" 2>&1)"
done
# The changelog names the packaged version; the README is the project's.
changelog_head=$(zcat /usr/share/doc/vextrel/changelog.gz | head -n 1)
[[ $changelog_head == "vextrel ($version) "* ]] ||
  fail "changelog.gz begins [$changelog_head], not with version $version"
zcmp -s /usr/share/doc/vextrel/README.md.gz README.md || fail "README.md.gz is not this README.md"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/{vextrel,wirenudge}.desktop ||
    fail "desktop-file-validate"
fi
vextrel --help >"$work/help.txt" 2>&1 || fail "vextrel --help: exit $?"
has "vextrel --help" "$work/help.txt" "usage: vextrel"
edid-inspect "$fixture.bin" >"$work/inspect.txt" 2>&1 || fail "edid-inspect: exit $?"
diff <(tail -n +2 "$work/inspect.txt") "$fixture.summary.txt" >/dev/null ||
  fail "edid-inspect: its dump differs from $(basename "$fixture").summary.txt"

# The dashboard as an ordinary user, who cannot write /usr/bin: choosing a
# test area in the window saves it at once, and the file must land in that
# user's data folder. The choice is made through Tk's send (the check and
# the dashboard share the X display and the user), invoking the "full"
# button of the area switch as a click does.
home=$work/home
if ! id "$user" >/dev/null 2>&1; then
  useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$user"
  made_user=1
fi
mkdir -p "$home"
chown "$user:" "$home"
cat >"$work/choose-area.tcl" <<'EOF'
# Finds the dashboard's "full" area button among the Tk programs on this
# display and invokes it; prints what it did and whether the window has its
# icon.
wm withdraw .
set find {apply {{} {
  set todo [list .]
  while {[llength $todo]} {
    set todo [lassign $todo w]
    if {[winfo class $w] eq "TRadiobutton" && [$w cget -value] eq "full"} { return $w }
    lappend todo {*}[winfo children $w]
  }
}}}
for {set i 0} {$i < 40} {incr i} {
  foreach app [winfo interps] {
    if {$app eq [tk appname]} continue
    if {[catch {send $app $find} button] || $button eq ""} continue
    send $app [list $button invoke]
    puts "invoked $button in $app"
    # Tk answers a send before it maps its first window (the mapping waits
    # for the event loop to go idle): its wrapper exists once it is mapped.
    for {set j 0} {$j < 40 && ![send $app {winfo ismapped .}]} {incr j} { after 250 }
    # The window icon, from the PNG the package installs beside the .ico:
    # a property of Tk's wrapper window, the parent of the main window's.
    regexp {Parent window id: (0x[0-9a-f]+)} [exec xwininfo -id [send $app {winfo id .}] -tree] -> wrapper
    set icon [exec xprop -id $wrapper _NET_WM_ICON]
    puts [expr {[string match {_NET_WM_ICON(CARDINAL) =*} $icon] ? "window icon set" : "no window icon: $icon"}]
    # The class the desktop matches with the entry's StartupWMClass.
    puts [exec xprop -id $wrapper WM_CLASS]
    exit 0
  }
  after 250
}
puts "no dashboard answered"
exit 1
EOF
cat >"$work/dashboard-as-user.sh" <<'EOF'
set -u
out=$1 driver=$2
vextrel --seconds 8 >"$out/dash.txt" 2>&1 &
dash=$!
wish8.6 "$driver" >"$out/choose.txt" 2>&1
wait "$dash"
echo "$?" >"$out/dash.rc"
EOF
mkdir "$work/user-out"
chown "$user:" "$work/user-out"
timeout 120 runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1600x1200x24" bash "$work/dashboard-as-user.sh" "$work/user-out" \
  "$work/choose-area.tcl" || true
u=$work/user-out
[ "$(cat "$u/dash.rc" 2>/dev/null)" = 0 ] ||
  fail "vextrel --seconds 8 as $user: exit $(cat "$u/dash.rc" 2>/dev/null): $(head -c 400 "$u/dash.txt" 2>/dev/null)"
has "the area choice" "$u/choose.txt" "invoked"
has "the dashboard's icon (/usr/share/vextrel/logos)" "$u/choose.txt" "window icon set"
has "the dashboard's window class" "$u/choose.txt" 'WM_CLASS(STRING) = "vextrel", "Vextrel"'
for entry in vextrel:Vextrel wirenudge:Wirenudge; do
  grep -qx "StartupWMClass=${entry#*:}" "/usr/share/applications/${entry%%:*}.desktop" ||
    fail "${entry%%:*}.desktop: no StartupWMClass=${entry#*:}"
done
saved=$home/.local/share/vextrel/pattern_slots.json
if [ ! -f "$saved" ]; then
  fail "no $saved after the user chose an area; the user's files: $(cd "$home" && find . | head -20 | tr '\n' ' ')"
else
  [ "$(stat -c %U "$saved")" = "$user" ] || fail "$saved is not owned by $user"
  grep -qE '"area": *"full"' "$saved" || fail "$saved does not hold the chosen area: $(cat "$saved")"
fi

# The same as root (sudo vextrel, for the serial ports), who may write into
# /usr/bin: the file still goes to root's data folder, and nothing of ours
# lands beside the installed program, where no package knows of it.
root_home=$work/root-home
mkdir -p "$root_home" "$work/root-out"
timeout 120 env -i HOME="$root_home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1600x1200x24" bash "$work/dashboard-as-user.sh" "$work/root-out" \
  "$work/choose-area.tcl" || true
has "the area choice as root" "$work/root-out/choose.txt" "invoked"
root_saved=$root_home/.local/share/vextrel/pattern_slots.json
grep -qE '"area": *"full"' "$root_saved" 2>/dev/null ||
  fail "no $root_saved holding the chosen area after root chose one"
[ ! -e /usr/bin/pattern_slots.json ] || fail "/usr/bin/pattern_slots.json written by root's run"

remove_package || fail "apt-get remove vextrel"
! package_installed || fail "vextrel is still installed after apt-get remove"

if [ "$failures" = 0 ]; then
  echo "packages: all checks passed"
  exit 0
fi
echo "packages: $failures check(s) failed"
exit 1
