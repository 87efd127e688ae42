#!/usr/bin/env bash
# wine-run64.sh PREFIX PROGRAM [ARGS...]: runs a program under Wine in the 64-bit prefix
# PREFIX, making that prefix on first use; a 32-bit program runs there as on 64-bit Windows.
# Needs Debian's wine64 beside wine32. Mono and Gecko are disabled so no dialog appears.
set -euo pipefail
prefix=$(realpath -m "$1")
shift
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || { echo "wine-run64: $wine64 is missing (Debian package wine64)" >&2; exit 1; }
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.tw-ready" ]; then
    rm -rf "$prefix"
    "$wine64" wineboot --init >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$prefix/system.reg" ] || { echo "wine-run64: could not make the prefix $prefix" >&2; exit 1; }
    touch "$prefix/.tw-ready"
  fi
) 9>"$prefix.lock"
exec "$wine64" "$@"
