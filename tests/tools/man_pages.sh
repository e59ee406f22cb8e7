#!/usr/bin/env bash
# Each program's manual page against the program itself:
# - `man -l` renders it without a warning from groff (what lintian reports
#   as manpage-has-errors-from-man);
# - its OPTIONS section lists exactly the options that the program's own
#   --help names (plus --help itself), so an option added, renamed or dropped
#   in the program cannot leave the page behind;
# - every option its SYNOPSIS shows is one of them.
#   man_pages.sh MAN_DIR PROGRAM...   (MAN_DIR holds NAME.1 or NAME.1.gz)
set -u
unset DISPLAY WAYLAND_DISPLAY # --help never needs a display
export LANG=C.UTF-8 MANWIDTH=1000 # one line a paragraph: no wrapped option names
man_dir=$1
shift
fail=0

# The option names in a text, one a line, sorted: -h and --long-names that
# stand on their own (not inside a path or a word).
option_names() {
  grep -oE '(^|[^A-Za-z0-9_/-])(-h|--[a-z][a-z0-9-]*)' | sed -E 's/^[^-]*//' | sort -u
}
# One section of a rendered page, without its heading.
section() { # name
  awk -v want="$1" '/^[A-Z]/ { on = ($0 == want); next } on'
}

for program in "$@"; do
  name=$(basename "$program")
  page=$man_dir/$name.1.gz
  [ -f "$page" ] || page=$man_dir/$name.1
  if [ ! -f "$page" ]; then
    echo "FAIL: $name: no manual page in $man_dir"
    fail=1
    continue
  fi
  warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL: $name: man -l warns: $warnings"
    fail=1
  fi
  text=$(man -l "$page" 2>/dev/null)
  if ! grep -q "^NAME" <<<"$text" || ! grep -q "^       $name - " <<<"$text"; then
    echo "FAIL: $name: the page has no NAME line for $name"
    fail=1
  fi
  if ! help=$("$program" --help 2>&1 </dev/null); then
    echo "FAIL: $name --help: exit code not 0"
    fail=1
  fi
  from_help=$( (option_names <<<"$help" && echo --help) | sort -u)
  # The OPTIONS items: their tag lines begin at the section's indent.
  from_page=$(section OPTIONS <<<"$text" | grep -E '^       -' | option_names)
  if [ "$from_help" != "$from_page" ]; then
    echo "FAIL: $name: the options of the page differ from --help (< help, > page):"
    diff <(echo "$from_help") <(echo "$from_page") | grep '^[<>]'
    fail=1
  fi
  stray=$(comm -13 <(echo "$from_help") <(section SYNOPSIS <<<"$text" | option_names))
  if [ -n "$stray" ]; then
    echo "FAIL: $name: SYNOPSIS shows options the program does not have: $stray"
    fail=1
  fi
done
if [ "$fail" = 0 ]; then echo "manual pages match the programs: $*"; fi
exit "$fail"
