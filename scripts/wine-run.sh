#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Win32 program under Wine in the 32-bit prefix
# PREFIX, making that prefix on first use.
set -euo pipefail
. "$(dirname "$(realpath "$0")")/wine-prefix.sh"
prefix=$(realpath -m "$1")
shift
tw_make_prefix "$prefix"
tw_wine_env "$prefix"
exec wine "$@"
