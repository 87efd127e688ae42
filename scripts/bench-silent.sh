#!/usr/bin/env bash
# bench-silent.sh: unattended installs under Wine, head to head, on the synthetic payload of
# bench-nsis.sh (BENCH_PAYLOAD=wine-dlls: its wine DLLs), in one run with a warm Wine server and
# no display at all: our package with /VERYSILENT /DIR=... and NSIS's installers, zlib and
# /SOLID lzma, with /S /D=..., each timed from the process's start to its exit, BENCH_RUNS times
# (5 by default) alternating, every installed tree checked against the payload (files, sizes,
# SHA-256); the limit measured in the same run (a plain copy of the payload's files plus a bare
# inflate of the same data); medians, the ratios to both NSIS installers and to the limit, each
# installer's peak memory, the in-process extraction on 0 to 8 decoding workers with what they
# held, the memory bound of setup.exe's solid decoding, the fixed costs (a process that ends at
# once, a package of one small file, an NSIS installer without files), and where our last run's
# time went by its deployment log. Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/bootstrap.sh
work="$root/${TW_BUILD:-build}/bench-silent"
runs=${BENCH_RUNS:-5}
. "$root/scripts/bench-packages.sh"
prefix="$root/$build/bench-silent-prefix"

echo "bench: $runs runs of each, alternating, under Wine without a display" >&2
env -u DISPLAY "$root/scripts/wine-run.sh" "$prefix" "$install_bench" "$work" "$runs" --silent | sed 's/\r$//'
