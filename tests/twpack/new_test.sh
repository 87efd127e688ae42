#!/usr/bin/env bash
# new_test.sh WORK TWPACK [RUNNER...]: `twpack new` makes a project that checks without a
# warning and builds at once (twpack.exe finds its stub and uninstaller beside itself; the
# native twpack is given a stand-in stub), and refuses a folder that holds something.
# RUNNER (Wine for the Win32 tree) runs twpack; paths given to it are relative to WORK.
set -uo pipefail
work=$1 twpack=$2
shift 2
runner=("$@")
english=$(cd "$(dirname "$0")/../../data/languages" && pwd)/English.lng
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {
  local name=$1
  shift
  "${runner[@]}" "$twpack" "$@" >"$name.out" 2>"$name.err"
  status=$?
  sed -i 's/\r$//' "$name.out" "$name.err"
}
expect_status() { [ "$status" = "$1" ] || fail "$2: exit status $status, expected $1 ($(head -c 600 "$2.err"))"; }
expect_in() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }

run new new "Fresh Start"
expect_status 0 new
for f in setup.mtw setup.lng program.txt readme.txt license.txt; do
  [ -f "Fresh Start/$f" ] || fail "twpack new made no $f"
done
expect_in "Fresh Start/setup.mtw" "Appname=Fresh Start"
cmp -s "Fresh Start/setup.lng" "$english" || fail "setup.lng is not the English table"

run check check "Fresh Start/setup.mtw" --language "Fresh Start/setup.lng"
expect_status 0 check
[ -s check.err ] && fail "check wrote errors: $(cat check.err)"
grep -q "warning" check.out && fail "check warned: $(grep warning check.out)"

build=(build "Fresh Start/setup.mtw" -o fresh.exe -q)
if [ ${#runner[@]} -eq 0 ]; then
  printf 'MZ' >stub.bin
  build+=(--stub stub.bin --uninstaller stub.bin)
fi
run build "${build[@]}"
expect_status 0 build
[ -s build.err ] && fail "build warned: $(cat build.err)"
run unpack unpack fresh.exe -C unpacked
expect_status 0 unpack
for index in setup data; do
  run "verify_$index" verify "unpacked/$index.idx"
  expect_status 0 "verify_$index"
done
run list_data list unpacked/data.idx
for entry in '%componentdir%\program.txt' '%componentdir%\readme.txt' '%componentdir%\license.txt'; do
  expect_in list_data.out "$entry"
done

# --name and --language, and an empty folder that exists.
mkdir empty
# A name may hold what a file name or a note cannot, and the texts' own placeholders.
run named new empty --name "Acme: Tool=2 @FOLDER@" --language EN
expect_status 0 named
expect_in empty/setup.mtw "Appname=Acme: Tool=2 @FOLDER@"
expect_in empty/setup.mtw 'DefaultFolder=%programfiles%\Acme_ Tool=2 @FOLDER@'
run check_named check empty/setup.mtw --language empty/setup.lng
expect_status 0 check_named

run german new deutsch --language de
expect_status 0 german
cmp -s deutsch/setup.lng "$(dirname "$english")/German.lng" || fail "--language de did not give the German table"
run check_german check deutsch/setup.mtw --language deutsch/setup.lng
expect_status 0 check_german

# Refusals leave everything as it was.
run again new "Fresh Start"
expect_status 1 again
expect_in again.err "Fresh Start exists and is not empty; nothing was written"
expect_in "Fresh Start/setup.mtw" "Appname=Fresh Start"
mkdir other && echo mine >other/notes.txt
run other new other
expect_status 1 other
[ "$(ls other)" = notes.txt ] || fail "new wrote into a folder that held a file: $(ls other)"
run code new coded --language xx
expect_status 2 code
expect_in code.err "no language with the code 'xx'; twpack ships en, de"
[ -e coded ] && fail "an unknown language code made a folder"

[ "$failures" = 0 ] && echo "all twpack new cases passed"
exit $((failures > 0))
