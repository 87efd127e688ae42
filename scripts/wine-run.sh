#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Win32 program under Wine in the 32-bit prefix
# PREFIX, making that prefix on first use. Mono and Gecko are disabled so no dialog appears.
set -euo pipefail
prefix=$(realpath -m "$1")
shift
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.tw-ready" ]; then
    rm -rf "$prefix"
    wine wineboot --init >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$prefix/system.reg" ] || { echo "wine-run: could not make the prefix $prefix" >&2; exit 1; }
    touch "$prefix/.tw-ready"
  fi
) 9>"$prefix.lock"
exec wine "$@"
