# Sourced by the installation benchmarks, with root (the checkout) and work (a folder of the
# build tree, made anew) set: builds the runtime (win32), install_bench and twpack (release),
# generates the payload of bench-nsis.sh in $work and packs it with twpack (bench-setup.exe and,
# unpacked, its archives in unpacked/) and with makensis (bench-nsis.exe, zlib, and
# bench-nsis-lzma.exe, /SOLID lzma; BENCH_PAYLOAD=wine-dlls takes bench-nsis.sh's second
# payload, wine's PE DLLs, in place of the synthetic one; empty-nsis.exe is NSIS's
# installer without files; bench-nsis-pages.exe the same with its pages), small-setup.exe, a
# package of one small file, and examples/hello as hello-setup.exe and, for NSIS, hello-nsis.exe;
# first_window_floor.exe, the least program with a window.
build=${TW_BUILD:-build}
jobs=${TW_JOBS:-4}

. "$root/scripts/bench-peer.sh"

echo "bench: building the runtime (win32) and twpack (release)" >&2
cmake -S "$root" -B "$root/$build/win32" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw32.cmake" --no-warn-unused-cli >/dev/null
cmake --build "$root/$build/win32" --target setup install_bench first_window_floor hello -j "$jobs" >/dev/null
cmake -S "$root" -B "$root/$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli >/dev/null
cmake --build "$root/$build/release" --target twpack -j "$jobs" >/dev/null
twpack="$root/$build/release/tools/twpack/twpack"
stub="$root/$build/win32/src/app/setup.exe"
install_bench="$root/$build/win32/tests/e2e/install_bench.exe"

rm -rf "$work"
mkdir -p "$work"
echo "bench: generating the payload in $work/payload (seed 20261220)" >&2
python3 "$root/scripts/bench_payload.py" "$work" $([ "${BENCH_PAYLOAD:-}" = wine-dlls ] && echo --wine-dlls)
(
  cd "$work"
  printf 'MZ stand-in uninstaller\r\n' > uninstaller.bin
  mkdir -p small
  printf 'small\r\n' > small/one.txt
  printf '%s\r\n' "[General]" "Appname=Small" "AskForStartmenu=0" "Dw01=1" "[Files]" "Components=1" "C1=One" \
    "[One]" "defaultdir=%appfolder%" '"%componentdir%\one.txt", "small\one.txt"=1000' > small.mtw

  echo "bench: packing with twpack and makensis" >&2
  "$twpack" build bench.mtw -o bench-setup.exe --stub "$stub" --uninstaller uninstaller.bin -q
  "$twpack" build small.mtw -o small-setup.exe --stub "$stub" --uninstaller uninstaller.bin -q
  "$twpack" unpack bench-setup.exe -C unpacked >/dev/null
  makensis -V1 bench.nsi
  makensis -V1 bench-lzma.nsi
  makensis -V1 empty.nsi

  # For the first page: the example product, ours and NSIS's with a page (not /S), and the
  # payload's NSIS installer with its pages.
  hello="$root/$build/win32/examples/hello/package"
  "$twpack" build "$hello/hello.mtw" -o hello-setup.exe --stub "$stub" --uninstaller uninstaller.bin -q
  printf '%s\n' 'SetCompressor zlib' 'OutFile "hello-nsis.exe"' 'InstallDir "$PROGRAMFILES\Hello"' \
    'RequestExecutionLevel user' 'Page license' 'Page directory' 'Page instfiles' \
    "LicenseData \"$hello/license.txt\"" 'Section' 'SetOutPath "$INSTDIR"' "File /r \"$hello/*.*\"" 'SectionEnd' >hello.nsi
  sed -e 's/bench-nsis.exe/bench-nsis-pages.exe/' -e 's/^Section$/Page directory\nPage instfiles\nSection/' bench.nsi >bench-pages.nsi
  makensis -V1 hello.nsi
  makensis -V1 bench-pages.nsi
  cp "$root/$build/win32/tests/e2e/first_window_floor.exe" .
)
