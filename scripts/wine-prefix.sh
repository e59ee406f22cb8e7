# Sourced by the scripts that run the Windows build under Wine on a private
# virtual screen: where Wine lives, and a fresh private prefix for this run.
#   . scripts/wine-prefix.sh
#   new_wine_prefix NAME   # makes and boots /tmp/vextrel-wine-NAME.XXXXXX,
#                          # removed (with its wineserver) when the script exits
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$wine")/wineserver
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

new_wine_prefix() {
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d "/tmp/vextrel-wine-$1.XXXXXX")
  trap '"$wineserver" -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
  "$wine" wineboot -i >/dev/null 2>&1
  "$wineserver" -w
}
