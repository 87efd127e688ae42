#!/usr/bin/env bash
# The demo: builds Tidewright for Win32, packs the example product examples/hello into a setup
# package with twpack.exe under Wine, and lists and checks what went into it, printing what it
# did and where. Each step is one numbered block, so later steps can be added behind them.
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
example="$root/$build/win32/examples/hello/package"
win() { "$root/scripts/wine-run.sh" "$prefix" "$@" | sed 's/\r$//'; }

demo="$root/$build/demo"
rm -rf "$demo" && mkdir -p "$demo"
package="$demo/Hello-setup.exe"

# The runtime, once built, lies beside twpack.exe and is the stub by default.
stub_args=()
if [ ! -f "$(dirname "$twpack")/setup.exe" ]; then
  stub_args=(--stub "$example/hello.exe")
  stub_note=" (the runtime setup.exe is not built yet, so hello.exe stands in as the stub: the package lists, but does not install)"
fi

echo "== 1. The example product, built from source, with its setup script, in $example"
ls -l "$example" | tail -n +2
echo
echo "== 2. twpack.exe builds the package $package from hello.mtw${stub_note:-}"
(cd "$demo" && win "$twpack" build "$example/hello.mtw" -o "$package" "${stub_args[@]}")
echo
echo "== 3. twpack.exe lists the files appended to the package"
win "$twpack" list "$package"
echo
echo "== 4. twpack.exe unpacks them into $demo/unpacked, as the setup does when it starts,"
echo "      lists the product's files in the data archive and checks every chunk of both archives"
win "$twpack" unpack "$package" -C "$demo/unpacked"
win "$twpack" list "$demo/unpacked/data.idx"
win "$twpack" verify "$demo/unpacked/setup.idx"
win "$twpack" verify "$demo/unpacked/data.idx"
echo
echo "== The package is $package ($(stat -c %s "$package") bytes)."

echo
echo "== 5. The package starts under Wine on a virtual display and a user walks through its wizard, page by"
echo "      page, from Welcome to Complete: the name and company filled in, the destination $demo/installed/Hello"
echo "      typed, the Custom type chosen; a screenshot of the screen on every page and of the progress window"
echo "      while it installs, Launch Program File checked, then Finish, the closing message, Hello started,"
echo "      and a look at what is left in the setup's temporary folder"
shots="$root/$build/win32/screenshots"
mkdir -p "$shots"
rm -f "$shots"/demo-*.png
# The steps above ran Wine without a display; its server must end first, so that the setup's
# windows come up on the virtual display.
WINEPREFIX="$prefix" wineserver -w
"$root/scripts/with-display.sh" "$root/scripts/wine-run.sh" "$prefix" \
  "$root/$build/win32/tests/e2e/show_package.exe" "$package" "$demo/tmp" "$shots" "$demo/installed/Hello" \
  | sed 's/\r$//'
echo "   The screenshots of the pages are $shots/demo-NN-PAGE.png. The GUI tests of ./scripts/test.sh"
echo "   leave theirs beside them (hello-NN-PAGE.png: the same walk; the extraction window while unpacking,"
echo "   the background, the gauge at 0, 66 and 100 %)."

echo
echo "== 6. What the installation left: the files in $demo/installed/Hello, its uninstall log and"
echo "      the product's entry in the system's list of installed programs"
installed="$demo/installed/Hello"
(cd "$installed" && find . -type f | sort | sed 's/^\.\//     /')
echo "   uninstall.uni:"
sed 's/\r$//; s/^/     /' "$installed/uninstall.uni"
WINEPREFIX="$prefix" wineserver -w
win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Hello' | sed '/^$/d; s/^/   /'
echo
echo "== 7. The package installs once more"
echo "      over the installation, where the file-exists question holds the moving progress window"
echo "      half-way for a screenshot, and Overwrite All lets it finish"
WINEPREFIX="$prefix" wineserver -w
"$root/scripts/with-display.sh" "$root/scripts/wine-run.sh" "$prefix" \
  "$root/$build/win32/tests/e2e/install_package.exe" "$package" "$demo/tmp" "$demo/installed/Hello" \
  "$shots/demo-install" | sed 's/\r$//'

echo
echo "== 8. The entry's own quiet command line (QuietUninstallString) removes the product again;"
echo "      a file the user made in the installation folder stays"
WINEPREFIX="$prefix" wineserver -w
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Hello'
echo "my own notes" >"$installed/notes.txt"
quiet=$(win reg query "$entry" /v QuietUninstallString | sed -n 's/.*REG_SZ[[:space:]]*//p')
echo "   $quiet"
# The value is: program "log" /S
uninstaller=${quiet%% \"*}
log=${quiet#* \"}
log=${log%%\"*}
status=0
"$root/scripts/wine-run.sh" "$prefix" "$uninstaller" "$log" /S || status=$?
echo "   unmarlowen.exe exited with $status (0: removed, 3010: a restart completes the removal)"
echo "   left in $installed:"
(cd "$installed" && find . -mindepth 1 | sort | sed 's/^\.\//     /')
# Step 7's log carried over what step 4's named (hello.ini, the folder Samples\Output, the keys
# and the variable the first run made), so one removal takes both runs' work away.
left=$(cd "$installed" && find . -mindepth 1 | sort | tr '\n' ' ')
if [ "$left" = "./notes.txt " ]; then
  echo "   (only notes.txt, the user's: nothing of Hello is left)"
else
  echo "   (more than the user's notes.txt is left)"
fi
if win reg query "$entry" >/dev/null 2>&1; then
  echo "   the product is still in the list of installed programs"
else
  echo "   the product is gone from the list of installed programs"
fi

echo
echo "== 9. An administrator's unattended install, as a deployment tool runs it: no display at all,"
echo "      the switches instead of the wizard, the exit code and the tab-separated log"
WINEPREFIX="$prefix" wineserver -w
silent_dir='C:\Program Files\Hello (unattended)'
silent_log='C:\hello-unattended.log'
echo "   Hello-setup.exe /VERYSILENT \"/DIR=$silent_dir\" /NAME=Administrator \"/LOG=$silent_log\""
status=0
env -u DISPLAY "$root/scripts/wine-run.sh" "$prefix" "$package" /VERYSILENT "/DIR=$silent_dir" /NAME=Administrator \
  "/LOG=$silent_log" || status=$?
echo "   setup exited with $status (0: installed)"
unix_dir="$prefix/drive_c/Program Files/Hello (unattended)"
unix_log="$prefix/drive_c/hello-unattended.log"
echo "   the log, $(grep -c . "$unix_log") lines; its first and last ones (time, phase, action, target, result, detail):"
{ head -n 4 "$unix_log"; echo "..."; tail -n 3 "$unix_log"; } | sed 's/\r$//; s/^/     /'
echo "   installed: $(cd "$unix_dir" && find . -type f | wc -l) files in $silent_dir"
quiet=$(win reg query "$entry" /v QuietUninstallString | sed -n 's/.*REG_SZ[[:space:]]*//p')
uninstaller=${quiet%% \"*}
log=${quiet#* \"}
log=${log%%\"*}
echo "   $quiet"
status=0
env -u DISPLAY "$root/scripts/wine-run.sh" "$prefix" "$uninstaller" "$log" /S || status=$?
echo "   unmarlowen.exe exited with $status; files left in $silent_dir: $(find "$unix_dir" -type f 2>/dev/null | wc -l)"

echo
echo "== 10. A signed package: openssl makes a code-signing certificate for the demo, twpack.exe signs the"
echo "      uninstaller it carries and the finished package with it (through osslsigncode; the key's"
echo "      password comes from an environment variable, never the command line), and twpack.exe verify"
echo "      reports the signature; then one changed byte in a copy of the package"
WINEPREFIX="$prefix" wineserver -w
signing="$demo/signing"
mkdir -p "$signing"
export TW_DEMO_SIGNING_PASSWORD="demo password $$"
openssl req -x509 -newkey rsa:2048 -days 30 -subj "/CN=Hello Demo Publisher/O=Example Makers" \
  -keyout "$signing/key.pem" -out "$signing/cert.pem" -passout env:TW_DEMO_SIGNING_PASSWORD 2>/dev/null
signed="$demo/Hello-setup-signed.exe"
echo "   twpack.exe build hello.mtw -o $signed --sign-cert cert.pem --sign-key key.pem --sign-pass-env TW_DEMO_SIGNING_PASSWORD"
(cd "$demo" && win "$twpack" build "$example/hello.mtw" -o "$signed" -q "${stub_args[@]}" \
  --sign-cert "$signing/cert.pem" --sign-key "$signing/key.pem" --sign-pass-env TW_DEMO_SIGNING_PASSWORD) | sed 's/^/   /'
unset TW_DEMO_SIGNING_PASSWORD
echo "   osslsigncode verify (trusting the demo's certificate): $(osslsigncode verify -CAfile "$signing/cert.pem" -in "$signed" | tail -n 1)"
echo "   twpack.exe verify:"
win "$twpack" verify "$signed" | sed 's/^/     /'
changed="$demo/Hello-setup-changed.exe"
cp "$signed" "$changed"
printf 'X' | dd of="$changed" bs=1 seek=4096 conv=notrunc 2>/dev/null
status=0
win "$twpack" verify "$changed" >/dev/null 2>"$demo/changed.err" || status=$?
echo "   twpack.exe verify on the copy with byte 4096 changed exits with $status:"
sed 's/\r$//; s/^/     /' "$demo/changed.err"

echo
echo "== 11. twpack.exe audit: what the signed package would do, read from the package alone, with the"
echo "      path variables of a typical Windows NT machine (the beginning of the report; --json gives"
echo "      the same as one JSON document)"
win "$twpack" audit "$signed" --as nt --set username="Ann Example" >"$demo/audit.txt"
head -n 60 "$demo/audit.txt" | sed 's/^/   /'
echo "   ... ($(wc -l <"$demo/audit.txt") lines in all, in $demo/audit.txt)"
