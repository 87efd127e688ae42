#!/usr/bin/env bash
# bench-install.sh: the installation run under Wine against NSIS on the same payload (that of
# bench-nsis.sh), in one run with a warm Wine server: our package driven to the Summary page and
# timed from Next to the Complete page, and as a whole process; NSIS's installer with /S; the
# limit (a plain copy of the payload plus a bare inflate); the same extraction without a window,
# straight from the volume and through the scratch copy; the peak memory for the payload and
# for a one-file payload. Prints the figures and their ratios. Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/bootstrap.sh
build=${TW_BUILD:-build}
jobs=${TW_JOBS:-4}
work="$root/$build/bench-install"
runs=${BENCH_RUNS:-3}

. "$root/scripts/bench-peer.sh"

echo "bench: building the runtime (win32) and twpack (release)" >&2
cmake -S . -B "$build/win32" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake --no-warn-unused-cli >/dev/null
cmake --build "$build/win32" --target setup install_bench -j "$jobs" >/dev/null
cmake -S . -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli >/dev/null
cmake --build "$build/release" --target twpack -j "$jobs" >/dev/null
twpack="$root/$build/release/tools/twpack/twpack"
stub="$root/$build/win32/src/app/setup.exe"
# A prefix of its own: under Xvfb no window manager runs, and Wine waits two seconds for one
# whenever a managed window (the wizard, the progress window) is hidden; a desktop has one. Here
# Wine manages no window itself, so those waits, which no user meets, stay out of the figures.
prefix="$root/$build/bench-install-prefix"

rm -rf "$work"
mkdir -p "$work"
echo "bench: generating the payload in $work/payload (seed 20261220)" >&2
python3 "$root/scripts/bench_payload.py" "$work"
cd "$work"
printf 'MZ stand-in uninstaller\r\n' > uninstaller.bin
# The one-file payload for the memory comparison.
mkdir -p small
printf 'small\r\n' > small/one.txt
printf '%s\r\n' "[General]" "Appname=Small" "AskForStartmenu=0" "Dw01=1" "[Files]" "Components=1" "C1=One" \
  "[One]" "defaultdir=%appfolder%" '"%componentdir%\one.txt", "small\one.txt"=1000' > small.mtw

echo "bench: packing with twpack and makensis" >&2
"$twpack" build bench.mtw -o bench-setup.exe --stub "$stub" --uninstaller uninstaller.bin -q
"$twpack" build small.mtw -o small-setup.exe --stub "$stub" --uninstaller uninstaller.bin -q
"$twpack" unpack bench-setup.exe -C unpacked >/dev/null
makensis -V1 bench.nsi

echo "bench: $runs runs of each, alternating, under Wine" >&2
"$root/scripts/wine-run.sh" "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# That server ran without a display; it ends first, so the windows come up on the virtual one.
# The driver warms the new server with the small package before it measures anything.
WINEPREFIX="$prefix" wineserver -w
"$root/scripts/with-display.sh" "$root/scripts/wine-run.sh" "$prefix" \
  "$root/$build/win32/tests/e2e/install_bench.exe" "$work" "$runs" | sed 's/\r$//'
