#!/usr/bin/env bash
# Runs every test: native (ASan, UBSan), the portable tests for Win32 under Wine, the
# Win32-only tests under Wine, and a short run of every fuzz target. Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/bootstrap.sh
jobs=${TW_JOBS:-$(nproc)}
build=${TW_BUILD:-build}

cmake -S . -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTW_SANITIZE=ON -DTW_FUZZ=ON --no-warn-unused-cli >/dev/null
cmake --build "$build/native" -j "$jobs"
cmake -S . -B "$build/win32" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake --no-warn-unused-cli >/dev/null
cmake --build "$build/win32" -j "$jobs"

# One CTest run over both trees, so one summary line covers everything.
cat > "$build/CTestTestfile.cmake" <<CTEST
subdirs("native")
subdirs("win32")
CTEST
cd "$build"
# The GUI groups bring their own displays; the other Win32 tests share this one and one prefix,
# whose server is ended before the display, so nothing of the tests outlives the run.
exec "$root/scripts/with-display.sh" bash -c 'status=0
  ctest --output-on-failure -j "$1" --timeout 600 || status=$?
  WINEPREFIX="$2" wineserver -k 2>/dev/null || true
  exit $status' ctest "$jobs" "$PWD/win32/wineprefix"
