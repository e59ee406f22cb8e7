#!/usr/bin/env bash
# Makes the two release packages under dist/:
#   dist/vextrel_<version>_amd64.deb        Debian package (CPack) of the Linux build
#   dist/vextrel-<version>-windows-x64.zip  the Windows programs with the Tcl/Tk
#                                           runtime, in one folder vextrel-<version>/
# Builds what is missing first. Build folders (relative to the repository or
# absolute): LINUX_BUILD (default build/default, the preset "default") and
# WINDOWS_BUILD (default build/windows, the preset "windows" with the Tcl/Tk
# folder from scripts/windows-deps.sh). JOBS limits the build's parallelism.
# Only build folders and dist/ are written.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
linux=${LINUX_BUILD:-build/default}
windows=${WINDOWS_BUILD:-build/windows}
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32

say() { echo "package: $*" >&2; }
die() {
  say "error: $*"
  exit 1
}
# Runs a command with its output in a log, shown only when it fails.
quiet() { # log name, command...
  local log=$work/$1.log
  shift
  "$@" >"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    die "failed: $*"
  }
}
cache_value() { # build folder, variable
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vextrel-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p dist

# --- Linux: the Debian package ---------------------------------------------
if [ ! -f "$linux/CMakeCache.txt" ]; then
  say "configuring $linux"
  quiet configure-linux cmake --preset default -B "$linux"
fi
say "building $linux"
quiet build-linux cmake --build "$linux" -j "$jobs"
version=$(cache_value "$linux" CMAKE_PROJECT_VERSION)
[ -n "$version" ] || die "no project version in $linux/CMakeCache.txt"
deb=dist/vextrel_${version}_amd64.deb
say "making $deb"
quiet cpack cpack --config "$linux/CPackConfig.cmake" -G DEB -B "$work/cpack"
[ -f "$work/cpack/${deb#dist/}" ] || die "cpack made no ${deb#dist/}: $(ls "$work/cpack")"
cp "$work/cpack/${deb#dist/}" "$deb"

# --- Windows: the zip -------------------------------------------------------
deps=$(bash scripts/windows-deps.sh | tail -n1) || die "scripts/windows-deps.sh failed"
if [ ! -f "$windows/CMakeCache.txt" ]; then
  say "configuring $windows"
  quiet configure-windows cmake --preset windows -B "$windows" -DVEXTREL_MINGW_DEPS="$deps"
elif [ "$(cache_value "$windows" VEXTREL_MINGW_DEPS)" != "$deps" ]; then
  say "pointing $windows at $deps"
  quiet configure-windows cmake -S . -B "$windows" -DVEXTREL_MINGW_DEPS="$deps"
fi
say "building $windows"
quiet build-windows cmake --build "$windows" -j "$jobs"
bin=$windows/bin
top=vextrel-$version
stage=$work/zip/$top
zip=dist/vextrel-$version-windows-x64.zip

# Copies SOURCE_DIR/RELATIVE... to the same relative paths under the stage;
# every file must exist (a glob that matched nothing fails here).
take() {
  local from=$1 f
  shift
  for f in "$@"; do
    [ -e "$from/$f" ] || die "missing in $from: $f"
    mkdir -p "$stage/$(dirname "$f")"
    cp -R "$from/$f" "$stage/$f"
  done
}
say "making $zip"
mkdir -p "$stage"
take "$bin" vextrel.exe vextrel-cli.exe wirenudge.exe edid-inspect.exe tcl86.dll tk86.dll \
  logos/logo_vextrel.ico logos/logo_i2c_orange.ico
# Stripped here, not in the build folder (there they keep their symbols).
"$host-strip" "$stage"/*.exe

# The Tcl/Tk script library, trimmed to what the programs load (Tcl 8.6
# cannot carry it inside the executable): Tcl's start-up scripts, the system
# encodings of Windows' Western, Central European, Cyrillic and East Asian
# code pages (the Chinese ones included; UTF-8 is built in), msgcat, which
# Tk's dialogs use for their texts, and Tk's own scripts, ttk themes and
# message catalogues. Not taken: time zone data (Windows' own is used),
# Tk's demos and images, tcltest, http.
(
  cd "$bin"
  take . lib/tcl8.6/{init.tcl,tclIndex,auto.tcl,package.tcl,tm.tcl,history.tcl,word.tcl} \
    lib/tcl8.6/{parray.tcl,clock.tcl,safe.tcl} \
    lib/tcl8.6/encoding/{cp1250,cp1251,cp1252,cp1253,cp1254,cp1255,cp1256,cp1257,cp1258}.enc \
    lib/tcl8.6/encoding/{cp932,cp936,cp949,cp950,gb2312,ascii}.enc \
    lib/tcl8/8.5/msgcat-*.tm \
    lib/tk8.6/*.tcl lib/tk8.6/tclIndex lib/tk8.6/ttk lib/tk8.6/msgs
)

# The read-me with Windows line ends.
repo_url=$(cache_value "$windows" VEXTREL_REPO_URL)
sed -e "s|@VERSION@|$version|" -e "s|@REPO_URL@|$repo_url|" -e 's/$/\r/' \
  packaging/windows/README.txt >"$stage/README.txt"

rm -f "$zip"
(cd "$work/zip" && zip -q -r -9 -X "$repo/$zip" "$top")

for f in "$deb" "$zip"; do
  printf '%s  %s bytes\n' "$repo/$f" "$(stat -c %s "$f")"
done
