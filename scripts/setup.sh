#!/usr/bin/env bash
# Installs every Debian package the two programs, their tests, benchmarks and
# tools need. Idempotent: running it again only checks that all is in place.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  clang clang-format libclang-rt-14-dev
  # libraries the programs link
  tcl8.6-dev tk8.6-dev
  libserialport-dev
  libfmt-dev
  nlohmann-json3-dev
  libstb-dev
  libwebp-dev
  libisal-dev libdeflate-dev libjpeg62-turbo-dev
  libx11-dev libxrandr-dev
  libsystemd-dev
  # Wayland sessions: the client library, the protocol code generator, and the
  # output protocols' XML (wlroots': Debian ships it with the Rust protocol
  # sources; KDE's own)
  libwayland-dev libwayland-bin librust-wayland-protocols-dev plasma-wayland-protocols
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the test image maker's PNGs as the common tools save them, the check of
  # their rows' filters, the PNG decoder's reference and the decoders it is
  # measured against
  libpng-dev zlib1g-dev libspng-dev
  xvfb x11-utils x11-xserver-utils xauth imagemagick dbus-daemon
  fonts-noto-cjk fonts-wqy-microhei fonts-dejavu-core
  socat umockdev libumockdev-dev
  weston xwayland sway phoc wlr-randr mutter kwin-wayland libkf5screen-bin qtwayland5
  edid-decode hyperfine feh
  # the Windows build, checked under Wine
  g++-mingw-w64-x86-64-posix wine64 fonts-wine xdotool zip
  # release packages: the desktop entries' check, the manual pages (written
  # for scdoc, read back with man), the large menu icons drawn from the SVG
  # artwork, and Debian's own check of the .deb
  desktop-file-utils scdoc man-db librsvg2-bin lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "setup: all packages present"
