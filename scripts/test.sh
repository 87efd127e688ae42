#!/usr/bin/env bash
# Runs every test: native (ASan, UBSan), the portable tests for Win32 under Wine, the
# Win32-only tests under Wine, the tests of the threaded code under ThreadSanitizer, and a
# short run of every fuzz target. Ends with CTest's summary.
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
# The tests of the code that runs threads once more under ThreadSanitizer, in a small tree of
# their own; the one CTest run below runs them too.
cmake -S . -B "$build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTW_TSAN=ON --no-warn-unused-cli >/dev/null
cmake --build "$build/tsan" -j "$jobs" --target util_tests solid_archive_tests
tsan=$(cd "$build/tsan/tests/unit" && pwd)
mkdir -p "$build/tsan-tests"
cat > "$build/tsan-tests/CTestTestfile.cmake" <<CTEST
add_test(tsan_threads "$tsan/util_tests" "--gtest_filter=Threads*")
add_test(tsan_block_workers "$tsan/solid_archive_tests" "--gtest_filter=BlockWorkers*:*Planned*:*OnWorkers*")
set_tests_properties(tsan_threads tsan_block_workers PROPERTIES LABELS tsan)
CTEST

# One CTest run over both trees, so one summary line covers everything.
cat > "$build/CTestTestfile.cmake" <<CTEST
subdirs("native")
subdirs("win32")
subdirs("tsan-tests")
CTEST
cd "$build"
# The GUI groups bring their own displays; the other Win32 tests share this one and one prefix,
# whose server is ended before the display, so nothing of the tests outlives the run.
exec "$root/scripts/with-display.sh" bash -c 'status=0
  ctest --output-on-failure -j "$1" --timeout 600 || status=$?
  WINEPREFIX="$2" wineserver -k 2>/dev/null || true
  exit $status' ctest "$jobs" "$PWD/win32/wineprefix"
