#!/usr/bin/env bash
# The benchmarks, in non-sanitized release trees: extraction of a 256 MiB entry (text-like and
# incompressible, plus a 32 MiB one to show that memory does not grow with the entry) and the
# end-magic scan of a 64 MiB file, natively and under Wine, each against the limit measured in
# the same run; then the size of setup.exe against the 250 KB goal and NSIS's installer stub,
# with what each library costs. Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
build=${TW_BUILD:-build}
jobs=${TW_JOBS:-$(nproc)}
root=$(pwd)
cmake -S . -B "$build/bench-native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON --no-warn-unused-cli >/dev/null
cmake --build "$build/bench-native" -j "$jobs" --target extract_bench
cmake -S . -B "$build/bench-win32" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake --no-warn-unused-cli >/dev/null
cmake --build "$build/bench-win32" -j "$jobs" --target extract_bench setup
native="$root/$build/bench-native/tests/bench/extract_bench"
win32="$root/$build/bench-win32/tests/bench/extract_bench.exe"
prefix="$root/$build/bench-win32/wineprefix"
wine() { "$root/scripts/wine-run.sh" "$prefix" "$@" | sed 's/\r$//'; }

work="$build/bench-data"
rm -rf "$work" && mkdir -p "$work"
cd "$work"
for kind in text random; do
  for mib in 32 256; do
    "$native" prepare "$kind-$mib" "$mib" "$kind" >/dev/null
    echo "== native, $mib MiB $kind"
    "$native" run "$kind-$mib"
    echo "== Wine, $mib MiB $kind"
    wine "$win32" run "$kind-$mib"
    rm -rf "$kind-$mib"
  done
done
head -c $((64 << 20)) /dev/zero | tr '\0' 'x' >nomagic.bin
echo "== native, end-magic scan"
"$native" scan nomagic.bin
echo "== Wine, end-magic scan"
wine "$win32" scan nomagic.bin
rm -f nomagic.bin

echo "== setup.exe size"
setup="$root/$build/bench-win32/src/app/setup.exe"
python3 - "$setup" /usr/share/nsis/Stubs/zlib-x86-unicode <<'PY'
import os, sys
setup, nsis = sys.argv[1], sys.argv[2]
goal = 250 * 1024
size = os.path.getsize(setup)
print("setup.exe:        %d bytes; against the goal of %d: %.3f (goal: at most 1)" % (size, goal, size / goal))
if os.path.exists(nsis):
    print("NSIS zlib stub:   %d bytes (x86, unicode); setup.exe / stub = %.2f" % (os.path.getsize(nsis), size / os.path.getsize(nsis)))
else:
    print("NSIS zlib stub:   not installed, not compared (scripts/bench-nsis.sh installs Debian's nsis)")
PY
python3 "$root/scripts/map-size.py" "$root/$build/bench-win32/src/app/setup.map" --top 14
