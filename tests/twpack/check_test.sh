#!/usr/bin/env bash
# check_test.sh WORK TWPACK SOURCE [RUNNER...]: `twpack check` on hand-written scripts and
# language files. The full output of the two scripts is compared with the expected files;
# RUNNER (Wine for the Win32 tree) runs twpack. Paths given to twpack are relative to WORK.
set -uo pipefail
work=$1 twpack=$2 source=$3
shift 3
runner=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
cp "$source"/tests/twpack/check/*.mtw "$source"/tests/twpack/check/*.lng "$source"/tests/twpack/check/*.out . || exit 1
cp "$source"/data/languages/English.lng . || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {
  local name=$1
  shift
  "${runner[@]}" "$twpack" check "$@" >"$name.got" 2>"$name.err"
  status=$?
  sed -i 's/\r$//' "$name.got" "$name.err"
}
expect_status() { [ "$status" = "$1" ] || fail "$2: exit status $status, expected $1 ($(head -c 300 "$2.err"))"; }
expect_same() { diff -u "$2" "$1.got" >"$1.diff" || fail "$1 differs from $2: $(head -40 "$1.diff")"; }
expect_in() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }

run good good.mtw
expect_status 0 good
expect_same good good.out

run bad bad.mtw
expect_status 1 bad
expect_same bad bad.out

# With a complete language file: the texts as setup shows them, and still no warning.
run english good.mtw --language English.lng
expect_status 0 english
expect_in english.got "Language/19=Disk full. Setup aborts."
expect_in english.got 'Language/4=The installation is not yet completed!<CR><LF>If you cancel setup now'
expect_in english.got "Language/140=Initializing. Please wait..."
expect_in english.got "Language/142=Do you want to remove %APPNAME% and all of its components?"
# 130 lines of the setup, 22 of the uninstaller.
[ "$(grep -c '^Language/' english.got)" = 152 ] || fail "english: $(grep -c '^Language/' english.got) language lines, not 152"
head -n "$(grep -c . good.out)" english.got | diff -q - good.out >/dev/null || fail "english: the settings part differs"

# A file that stops at line 100: the used lines after it are warned of, by number.
run short good.mtw --language short.lng
expect_status 1 short
expect_in short.got "Language/100=Start Menu Group:"
expect_in short.got 'Language/101=undefinied string'
expect_in short.got 'short.lng:101: warning: language line 101 is missing; setup shows "undefinied string"'
expect_in short.got 'short.lng:140: warning: language line 140 is missing'
expect_in short.got 'short.lng:141: warning: language line 141 is missing; the uninstaller shows its English text'
grep -q 'short.lng:100:' short.got && fail "short: line 100 is there"

# Every table twpack ships has every line the programs use.
for table in "$source"/data/languages/*.lng; do
  name=$(basename "$table" .lng)
  cp "$table" "shipped-$name.lng"
  run "shipped-$name" good.mtw --language "shipped-$name.lng"
  expect_status 0 "shipped-$name"
done

# A byte-order mark, as some editors write it, hides the first section header.
printf '\xEF\xBB\xBF[General]\r\nAppname=Marked\r\n' > bom.mtw
printf '\xEF\xBB\xBFOK\r\nInfo\r\n' > bom.lng
run bom bom.mtw --language bom.lng
expect_status 1 bom
expect_in bom.got "General/Appname="
expect_in bom.got "bom.mtw:1: warning: the file starts with a UTF-8 byte-order mark"
expect_in bom.got "bom.lng:1: warning: the file starts with a UTF-8 byte-order mark"
grep -q "General/Appname=Marked" bom.got && fail "bom: the marked section was read"

# "**reg" without a root or DF_ERSATZ: the current folder, and its last element as the short name.
printf '[Files]\r\nDefaultFolder=**reg\r\n' > ersatz.mtw
run ersatz ersatz.mtw
expect_status 0 ersatz
expect_in ersatz.got "Files/DefaultFolder=<the current folder>"
expect_in ersatz.got "Files/ShortFolderName=<the last element of the current folder>"

# A DF_ROOT that is no predefined root opens nothing: DF_ERSATZ is the folder.
printf '[Files]\r\nDefaultFolder=**reg\r\nDF_ROOT=12345\r\nDF_PATH=Software\\Acme\r\nDF_ERSATZ=C:\\Fb\\App\\\r\n' > noroot.mtw
run noroot noroot.mtw
expect_status 0 noroot
expect_in noroot.got 'Files/DefaultFolder=C:\Fb\App\'
expect_in noroot.got "Files/ShortFolderName=App"

# A component whose section is missing: listed with the defaults, and warned of on its C line.
printf '[Files]\r\nComponents=1\r\nC1=Nowhere\r\n' > nosection.mtw
run nosection nosection.mtw
expect_status 1 nosection
expect_in nosection.got "Component 1=Nowhere | Desc= | Size=0 | Required=0 | Groups=111 | checked"
expect_in nosection.got "nosection.mtw:3: warning: C1 names the section [Nowhere], which the script does not have"

# Files that cannot be read.
run missing nosuch.mtw
expect_status 2 missing
expect_in missing.err "nosuch.mtw"
mkdir folder.mtw
run folder folder.mtw
expect_status 2 folder
expect_in folder.err "folder.mtw"
run nolang good.mtw --language nosuch.lng
expect_status 2 nolang
expect_in nolang.err "nosuch.lng"
expect_in nolang.err "1025"
run usage
expect_status 2 usage

[ "$failures" = 0 ] && echo "all check tests passed"
exit $((failures > 0))
