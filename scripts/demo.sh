#!/usr/bin/env bash
# The demo: builds Tidewright and shows it at work.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
build=${TW_BUILD:-build}
cmake -S . -B "$build/win32" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake --no-warn-unused-cli >/dev/null
cmake --build "$build/win32" -j "$(nproc)" >/dev/null
./scripts/wine-run.sh "$build/win32/wineprefix" "$build/win32/tools/twpack/twpack.exe" --help
