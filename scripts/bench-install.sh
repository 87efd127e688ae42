#!/usr/bin/env bash
# bench-install.sh: the installation run under Wine against NSIS on the same payload (that of
# bench-nsis.sh), in one run with a warm Wine server: our package driven to the Summary page and
# timed from Next to the Complete page, and as a whole process; NSIS's installer with /S; the
# limit (a plain copy of the payload plus a bare inflate); the same extraction without a window,
# straight from the volume and, for a package in chunks, through the scratch copy; the peak
# memory for the payload and for a one-file payload. Prints the figures and their ratios. Not
# part of scripts/test.sh.
# With --first-page only the start to the first page is timed, ours against NSIS's first window.
# scripts/bench-silent.sh does the same without the wizard: /VERYSILENT against NSIS's /S.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/bootstrap.sh
work="$root/${TW_BUILD:-build}/bench-install"
runs=${BENCH_RUNS:-3}
. "$root/scripts/bench-packages.sh"
# A prefix of its own: under Xvfb no window manager runs, and Wine waits two seconds for one
# whenever a managed window (the wizard, the progress window) is hidden; a desktop has one. Here
# Wine manages no window itself, so those waits, which no user meets, stay out of the figures.
prefix="$root/$build/bench-install-prefix"

echo "bench: $runs runs of each, alternating, under Wine" >&2
"$root/scripts/wine-run.sh" "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# That server ran without a display; it ends first, so the windows come up on the virtual one.
# The driver warms the new server with the small package before it measures anything.
WINEPREFIX="$prefix" wineserver -w
"$root/scripts/with-display.sh" "$root/scripts/wine-run.sh" "$prefix" "$install_bench" "$work" "$runs" "$@" | sed 's/\r$//'
