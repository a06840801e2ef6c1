#!/bin/sh
# Stands in for 7za.exe beside an installer on Linux: maps the Windows paths
# of its arguments to host paths (drives from VELMOR_DRIVES, "Z:" for the
# host's root) and runs Debian's 7z with them.
to_host() {
  case "$1" in
    [A-Za-z]:\\*|[A-Za-z]:)
      letter=$(printf %s "$1" | cut -c1 | tr a-z A-Z)
      rest=$(printf %s "$1" | cut -c3- | tr '\\' /)
      root=$(printf %s "$VELMOR_DRIVES" | tr ';' '\n' | sed -n "s/^[$letter]=//p" | head -n1)
      if [ -z "$root" ] && [ "$letter" != Z ]; then echo "no drive $letter" >&2; exit 7; fi
      printf %s "$root$rest" ;;
    *) printf %s "$1" ;;
  esac
}
set -- "$1" "$(to_host "$2")" "-o$(to_host "${3#-o}")" "$4"
exec 7z "$@" >/dev/null
