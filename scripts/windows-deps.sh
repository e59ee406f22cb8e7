#!/usr/bin/env bash
# Builds Tcl/Tk 8.6, libserialport and libdeflate for 64-bit Windows
# (x86_64-w64-mingw32) from Debian's own source packages, for the Windows
# cross build, and caches the result outside the clone:
#   ${VEXTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vextrel}/mingw-deps-<key>
# with bin/ (tcl86.dll, tk86.dll, libserialport-0.dll), lib/ (import and
# static libraries, libdeflate.a among them, the Tcl and Tk script libraries)
# and include/.
#
# The key is a hash of this script and of the source versions, so a change to
# the recipe or to the sources gives a new folder. A folder counts as complete
# only when its stamp file is there: the build runs in a temporary folder and
# is renamed into place at the end, so an interrupted build never looks done.
#
# Sources: tcl8.6 and tk8.6 at the versions installed on this machine (the
# Linux build uses the same Tcl/Tk), fetched with apt-get source through a
# private apt state (own sources list, lists and cache under the work folder;
# /etc/apt is only read). If the archive has moved on from the installed
# version, apt-get source fails: upgrade tcl8.6/tk8.6-dev first. libserialport:
# the archive serves only the .dsc of bookworm's 0.1.1, not its tarballs, so
# trixie's 0.1.2 orig tarball is taken alone, checked against the sha256 in
# the signed Sources index. It needs no Debian patch. libdeflate (the PNG
# decoder's inflate) at the version of the host's libdeflate-dev, so both
# builds decode with the same code; only its static library is built.
#
# Usage: windows-deps.sh [--check]
#   --check  also cross-compiles a small Tk program against the cached
#            libraries and runs it under Wine on a virtual X screen.
# The last line of stdout is the install folder:
#   deps=$(bash scripts/windows-deps.sh | tail -n1)
# Build logs stay in the work folder; progress goes to stderr.
set -euo pipefail

host=x86_64-w64-mingw32
cc=$host-gcc-posix # the compiler of cmake/mingw-w64-x86_64.cmake
serialport_version=0.1.2
serialport_suite=trixie
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

say() { echo "windows-deps: $*" >&2; }
die() {
  say "error: $*"
  exit 1
}

need() { # command, Debian package that provides it
  command -v "$1" >/dev/null || die "$1 not found: install the Debian package $2"
}

# The source versions. Tcl and Tk follow the host's packages, so the Windows
# build runs the same Tcl/Tk as the Linux build and the key is known without
# asking the network.
installed_source_version() { # binary package
  dpkg-query -W -f='${db:Status-Status} ${source:Version}' "$1" 2>/dev/null |
    sed -n 's/^installed //p'
}
tcl_version=$(installed_source_version tcl8.6)
tk_version=$(installed_source_version libtk8.6)
[ -n "$tcl_version" ] || die "tcl8.6 is not installed (it gives the version and the native tclsh8.6)"
[ -n "$tk_version" ] || die "libtk8.6 is not installed (install tk8.6-dev)"
libdeflate_version=$(installed_source_version libdeflate-dev)
[ -n "$libdeflate_version" ] || die "libdeflate-dev is not installed (it gives the version)"

script=${BASH_SOURCE[0]}
key=$(
  {
    cat "$script"
    echo "tcl8.6 $tcl_version tk8.6 $tk_version libserialport $serialport_version"
    echo "libdeflate $libdeflate_version"
  } | sha256sum | cut -c1-12
)
root=${VEXTREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vextrel}
deps=$root/mingw-deps-$key
stamp=$deps/.complete

wine_program() {
  local w
  for w in "$(command -v wine64 || true)" /usr/lib/wine/wine64 "$(command -v wine || true)"; do
    if [ -n "$w" ] && [ -x "$w" ]; then
      echo "$w"
      return
    fi
  done
  return 1
}

# Cross-compiles a small Tk program (Tcl and Tk through their DLL import
# libraries, libserialport and libdeflate static) and runs it under Wine on a
# virtual screen: it opens a window, waits a second and exits.
smoke_check() {
  need "$cc" g++-mingw-w64-x86-64-posix
  need xvfb-run xvfb
  local wine wineserver dir rc=0
  wine=$(wine_program) || die "no Wine found: install the Debian package wine64"
  wineserver=$(dirname "$wine")/wineserver
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver) || die "no wineserver beside $wine"
  dir=$(mktemp -d /tmp/vextrel-deps-check.XXXXXX)
  cat >"$dir/smoke.c" <<'EOF'
#include <stdio.h>
#include <tk.h>
#include <libserialport.h>
#include <libdeflate.h>
int main(int argc, char **argv) {
  (void)argc;
  Tcl_FindExecutable(argv[0]);
  Tcl_Interp *interp = Tcl_CreateInterp();
  Tcl_SetVar(interp, "sp", sp_get_package_version_string(), TCL_GLOBAL_ONLY);
  /* The CRC-32 of "abc", from libdeflate's own code for this processor. */
  Tcl_SetVar(interp, "crc", libdeflate_crc32(0, "abc", 3) == 0x352441c2 ? "1" : "0",
             TCL_GLOBAL_ONLY);
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK ||
      Tcl_Eval(interp, "wm title . smoke; pack [label .l -text {Tk under Wine}]\n"
                       "after 1000 {set done 1}; vwait done\n"
                       "set z [expr {[zlib decompress [zlib compress abc]] eq {abc}}]\n"
                       "puts \"smoke: Tk [info patchlevel], window mapped [winfo ismapped .],"
                       " encoding [encoding system], zlib $z, libdeflate $crc,"
                       " libserialport $sp\"; destroy .") != TCL_OK) {
    fprintf(stderr, "smoke: %s\n", Tcl_GetStringResult(interp));
    return 1;
  }
  return 0;
}
EOF
  "$cc" -O2 -Wall -Wextra -Werror -o "$dir/smoke.exe" "$dir/smoke.c" -I"$deps/include" \
    -L"$deps/lib" -l:libtk86.dll.a -l:libtcl86.dll.a -l:libserialport.a -l:libdeflate.a -lsetupapi -static ||
    die "the smoke program did not compile (in $dir)"
  cp "$deps/bin/tcl86.dll" "$deps/bin/tk86.dll" "$dir/"
  say "check: running a Tk window under Wine (a new Wine prefix takes a while)"
  # shellcheck disable=SC2016 # expanded by the inner shell
  WINEPREFIX=$dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    TCL_LIBRARY="Z:$deps/lib/tcl8.6" \
    timeout 300 xvfb-run -a bash -c '"$1" "$2"; rc=$?; "$3" -w; exit "$rc"' \
    smoke "$wine" "$dir/smoke.exe" "$wineserver" >"$dir/out.txt" 2>&1 || rc=$?
  rm -rf "$dir/prefix"
  # A Tcl library that was not found shows as the iso8859-1 fallback encoding.
  if [ "$rc" -ne 0 ] || ! grep -q '^smoke: Tk 8\.6.*window mapped 1, encoding cp.*zlib 1, libdeflate 1' "$dir/out.txt"; then
    cat "$dir/out.txt" >&2
    die "check failed (exit $rc); its files are in $dir"
  fi
  say "check passed: $(sed -n 's/^smoke: //p' "$dir/out.txt")"
  rm -rf "$dir"
}

finish() {
  if [ "$check" = 1 ]; then smoke_check; fi
  echo "$deps"
}

if [ -f "$stamp" ]; then
  say "cached: $deps"
  finish
  exit 0
fi

need "$cc" g++-mingw-w64-x86-64-posix
need make make
need tclsh8.6 tcl8.6 # Tk's configure runs a native tclsh
need dpkg-source dpkg-dev
need xz xz-utils
need flock util-linux

# One build per key at a time; a second caller waits and then finds it done.
mkdir -p "$root"
exec 9>"$root/.lock-mingw-deps-$key"
flock 9
if [ -f "$stamp" ]; then
  say "cached: $deps"
  finish
  exit 0
fi
# Work folders of builds that were killed (we hold the lock, so none is live).
rm -rf "$root/.tmp-mingw-deps-$key".*
work=$(mktemp -d "$root/.tmp-mingw-deps-$key.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log" "$work/src"
stage=$work/stage # install root: the files land in $stage$deps
start=$SECONDS

run() { # log name, command...
  local log=$work/log/$1.log
  shift
  if ! "$@" >>"$log" 2>&1; then
    say "failed: $* (last lines of its log follow)"
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# --- Sources ---------------------------------------------------------------
# deb-src lines for the archives this machine already uses for its own
# release (suite = codename or codename-*), plus trixie for libserialport.
# shellcheck source=/dev/null
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || die "no VERSION_CODENAME in /etc/os-release"
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
# (--no-release-info: also when this machine's own lists were never fetched.)
# shellcheck disable=SC2016 # apt's own $(FIELD) placeholders
apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
  awk -v c="$codename" -v t="$serialport_suite" -v k="$keyring" '
    $3 == "main" && ($2 == c || index($2, c "-") == 1) {
      print "deb-src [signed-by=" k "] " $1 " " $2 " main"
      if ($2 == c) print "deb-src [signed-by=" k "] " $1 " " t " main"
    }' | sort -u >"$apt_dir/sources.list"
grep -q " $codename main" "$apt_dir/sources.list" ||
  die "no Debian archive for $codename among this machine's apt sources"
apt_opts=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list"
  -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o APT::Sandbox::User="$(id -un)" # the work folder may be private to us
)
say "fetching sources: tcl8.6 $tcl_version, tk8.6 $tk_version, libserialport $serialport_version," \
  "libdeflate $libdeflate_version"
run apt apt-get "${apt_opts[@]}" -q update
(cd "$work/src" && run apt apt-get "${apt_opts[@]}" -q source "tcl8.6=$tcl_version" "tk8.6=$tk_version" \
  "libdeflate=$libdeflate_version")

# libserialport: only the orig tarball, checked against the hash that the
# signed Sources index gives for it.
sp_orig=libserialport_$serialport_version.orig.tar.gz
sp_record=$(apt-cache "${apt_opts[@]}" showsrc libserialport |
  awk -v v="$serialport_version" '
    /^Package:/ { keep = 0 }
    /^Version:/ { keep = index($2, v "-") == 1 }
    keep' | sed -n '/^Version:/,$p')
sp_debian_version=$(sed -n 's/^Version: //p' <<<"$sp_record" | head -n1)
sp_sha256=$(awk -v f="$sp_orig" '/^Checksums-Sha256:/ { s = 1; next } /^[^ ]/ { s = 0 } s && $3 == f { print $1; exit }' <<<"$sp_record")
[ -n "$sp_sha256" ] || die "no $sp_orig in the $serialport_suite Sources index"
mkdir "$work/uris"
sp_uri=$(cd "$work/uris" && apt-get "${apt_opts[@]}" -qq source --print-uris "libserialport=$sp_debian_version" |
  awk -v f="$sp_orig" '$2 == f { gsub("\047", "", $1); print $1 }')
[ -n "$sp_uri" ] || die "no download address for $sp_orig"
run apt /usr/lib/apt/apt-helper "${apt_opts[@]}" download-file "$sp_uri" "$work/src/$sp_orig" "SHA256:$sp_sha256"
echo "$sp_sha256  $work/src/$sp_orig" | sha256sum -c --quiet - || die "$sp_orig: sha256 mismatch"
tar -C "$work/src" -xzf "$work/src/$sp_orig"

tcl_src=$(echo "$work"/src/tcl8.6-*/)
tk_src=$(echo "$work"/src/tk8.6-*/)
sp_src=$work/src/libserialport-$serialport_version
deflate_src=$(echo "$work"/src/libdeflate-*/)
for d in "$tcl_src" "$tk_src" "$sp_src" "$deflate_src"; do [ -d "$d" ] || die "source folder $d missing"; done

jobs=$(nproc)
configure_env=(CC="$cc" AR="$host-ar" RANLIB="$host-ranlib" RC="$host-windres")

# --- Tcl -------------------------------------------------------------------
# Shared. The tarball carries prebuilt zlib1.dll/libz.dll.a that the shared
# build would link and ship; delete them and compile the bundled zlib sources
# into tcl86.dll instead, as the static build does.
say "building Tcl (about 2 min on 2 cores; $((SECONDS - start)) s so far)"
find "$tcl_src/compat/zlib" \( -name '*.dll' -o -name '*.lib' -o -name '*.a' \) -delete
cd "$tcl_src/win"
run tcl env "${configure_env[@]}" ./configure --host="$host" --enable-64bit --prefix="$deps"
# shellcheck disable=SC2016 # make variables
sed -i \
  -e '/^SHARED_LIBRARIES[[:space:]]*=/s/[$][{(]ZLIB_DLL_FILE[})]//' \
  -e "/^LIBS[[:space:]]*=/s/[\$](shell [\$](CYGPATH) '[^']*libz[^']*')//" \
  -e '/^TCL_OBJS[[:space:]]*=/{/ZLIB_OBJS/!s/$/ ${ZLIB_OBJS}/}' \
  Makefile
if ! grep -q '^TCL_OBJS.*ZLIB_OBJS' Makefile ||
  grep -qE '^(LIBS|SHARED_LIBRARIES)[[:space:]]*=.*(libz|ZLIB_DLL)' Makefile; then
  die "Tcl's Makefile no longer has the expected zlib lines"
fi
run tcl make -j"$jobs"
run tcl make install INSTALL_ROOT="$stage"

# --- Tk --------------------------------------------------------------------
say "building Tk (about 1 min; $((SECONDS - start)) s so far)"
cd "$tk_src/win"
run tk env "${configure_env[@]}" ./configure --host="$host" --enable-64bit --prefix="$deps" \
  --with-tcl="$tcl_src/win"
run tk make -j"$jobs"
run tk make install INSTALL_ROOT="$stage"

# --- libserialport ---------------------------------------------------------
say "building libserialport ($((SECONDS - start)) s so far)"
cd "$sp_src"
run libserialport env CC="$cc" ./configure --host="$host" --prefix="$deps" --enable-shared --enable-static
run libserialport make -j"$jobs"
run libserialport make install DESTDIR="$stage"

# --- libdeflate ------------------------------------------------------------
# Its Makefile knows MinGW (a static library named libdeflatestatic.lib, an
# ar archive); installed as libdeflate.a beside libserialport.a. No DLL: the
# programs link it in.
say "building libdeflate ($((SECONDS - start)) s so far)"
cd "$deflate_src"
run libdeflate make -j"$jobs" CC="$cc" AR="$host-ar" libdeflatestatic.lib
out=$stage$deps
install -D -m 644 libdeflatestatic.lib "$out/lib/libdeflate.a"
install -D -m 644 libdeflate.h "$out/include/libdeflate.h"

# --- Check and move into place ---------------------------------------------
for dll in tcl86.dll tk86.dll libserialport-0.dll; do
  [ -f "$out/bin/$dll" ] || die "$dll was not installed"
done
# What ships is stripped (libserialport builds with -g; Tcl's and Tk's DLLs
# carry the debug info of the MinGW start-up code); static libraries are left.
"$host-strip" --strip-unneeded "$out"/bin/*.dll "$out"/bin/*.exe
for dll in "$out"/bin/*.dll; do
  # Only system DLLs and our own: nothing from the compiler's runtime or zlib.
  extra=$("$host-objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -viE '^(tcl86|kernel32|user32|gdi32|advapi32|comdlg32|imm32|comctl32|shell32|ole32|oleaut32|uuid|netapi32|userenv|ws2_32|setupapi|msvcrt|api-ms-win-.*)\.dll$' || true)
  [ -z "$extra" ] || die "${dll##*/} needs DLLs that would have to be shipped: $extra"
done
{
  echo "tcl8.6 $tcl_version"
  echo "tk8.6 $tk_version"
  echo "libserialport $sp_debian_version ($sp_orig sha256 $sp_sha256)"
  echo "libdeflate $libdeflate_version"
  echo "compiler $("$cc" --version | head -n1)"
} >"$out/VERSIONS"
date -u +%Y-%m-%dT%H:%M:%SZ >"$out/.complete" # the stamp goes in last
rm -rf "$deps" # an incomplete leftover, if any (no stamp, or we had stopped)
mv -T "$out" "$deps"
say "built in $((SECONDS - start)) s: $deps"
finish
