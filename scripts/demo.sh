#!/usr/bin/env bash
# The demo: builds Tidewright for Win32, writes a sample folder into an archive with the
# archive writer (the development tool mkarchive) and extracts it again with twpack.exe under
# Wine, printing what it did and where.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
build=${TW_BUILD:-build}
cmake -S . -B "$build/win32" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake --no-warn-unused-cli >/dev/null
cmake --build "$build/win32" -j "$(nproc)" >/dev/null
root=$(pwd)
prefix="$root/$build/win32/wineprefix"
twpack="$root/$build/win32/tools/twpack/twpack.exe"
mkarchive="$root/$build/win32/tools/mkarchive/mkarchive.exe"
win() { "$root/scripts/wine-run.sh" "$prefix" "$@" | sed 's/\r$//'; }

demo="$build/demo"
rm -rf "$demo" && mkdir -p "$demo/sample/docs" "$demo/sample/bin"
cd "$demo"
printf 'Tidewright demo\r\nThis folder went into an archive and came back out.\r\n' >sample/readme.txt
seq 1 20000 | sed 's/^/row /' >sample/docs/table.txt
head -c 200000 /dev/urandom >sample/bin/payload.bin

echo "== 1. The archive writer packs $(pwd)/sample into an archive (volumes of 64 KiB, one per disk folder)"
win "$mkarchive" --volume-size 65536 --disks archive/Disk1/Data.idx archive sample
echo
echo "== 2. twpack.exe lists the archive's index"
win "$twpack" list archive/Disk1/Data.idx
echo
echo "== 3. twpack.exe checks every chunk"
win "$twpack" verify archive/Disk1/Data.idx
echo
echo "== 4. twpack.exe extracts every entry, following the volumes across the disk folders"
win "$twpack" extract archive/Disk1/Data.idx -C extracted
echo
if diff -r sample extracted >/dev/null; then
  echo "== The extracted files in $(pwd)/extracted are identical to $(pwd)/sample."
else
  echo "== The extracted files differ from the sample:" >&2
  diff -rq sample extracted >&2
  exit 1
fi
