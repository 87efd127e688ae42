#!/usr/bin/env bash
# twpack_test.sh WORK TWPACK MKARCHIVE HANDMADE [RUNNER...]: runs twpack's reading side on
# hand-made packages and archives and on archives from our writer. RUNNER (Wine for the
# Win32 tree) runs the three programs; all paths given to them are relative to WORK.
set -uo pipefail
work=$1 twpack=$2 mkarchive=$3 handmade=$4
shift 4
runner=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME PROGRAM ARGS...: output in NAME.out / NAME.err (CR LF made LF), status in $status.
run() {
  local name=$1
  shift
  "${runner[@]}" "$@" >"$name.out" 2>"$name.err"
  status=$?
  sed -i 's/\r$//' "$name.out" "$name.err"
}
expect_status() { [ "$status" = "$1" ] || fail "$2: exit status $status, expected $1 ($(head -c 600 "$2.err"))"; }
expect_in() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }
same_tree() { diff -r "$1" "$2" >/dev/null || fail "$1 and $2 differ: $(diff -rq "$1" "$2" | head -5)"; }

run make "$handmade" .
[ "$status" = 0 ] || { echo "FAIL: handmade: $(cat make.err)"; exit 1; }

# Packages.
run list_pkg "$twpack" list pkg.exe
expect_status 0 list_pkg
expect_in list_pkg.out "package with 3 appended file(s)"
expect_in list_pkg.out "setup.idx"
run unpack_pkg "$twpack" unpack pkg.exe -C unpacked
expect_status 0 unpack_pkg
same_tree unpacked expected/pkg
run unpack_corrupt "$twpack" unpack corrupt.exe -C bad
expect_status 1 unpack_corrupt
expect_in unpack_corrupt.err "corrupt.exe: the package trailer is corrupt"
[ -e bad ] && [ -n "$(ls -A bad)" ] && fail "a corrupt package wrote files"
run list_loose "$twpack" list loose.exe
expect_status 0 list_loose
expect_in list_loose.out "no appended files"
run unpack_loose "$twpack" unpack loose.exe -C x
expect_status 1 unpack_loose
expect_in unpack_loose.err "loose.exe: no appended files"
# The tool itself carries the end magic, and no tag in front of it: it reads as loose.
cp "$twpack" self.bin
run list_self "$twpack" list self.bin
expect_status 0 list_self
expect_in list_self.out "no appended files"

# A hand-made archive over two disk folders.
run list_idx "$twpack" list disks/Disk1/Data.idx
expect_status 0 list_idx
expect_in list_idx.out "archive index with 5 entries"
expect_in list_idx.out "2004-01-05 00:00:00"
expect_in list_idx.out "(not a date: -1)"
run extract_some "$twpack" extract disks/Disk1/Data.idx readme.txt '%COMPONENTDIR%\bin\app.exe' //LICENSE -C some
expect_status 0 extract_some
cmp -s some/readme.txt expected/disks/readme.txt || fail "readme.txt differs"
cmp -s 'some/%COMPONENTDIR%/bin/app.exe' 'expected/disks/%componentdir%/bin/app.exe' || fail "app.exe differs"
cmp -s some/LICENSE expected/disks/LICENSE || fail "LICENSE differs"
run extract_all "$twpack" extract disks/Disk1/Data.idx -C all
expect_status 1 extract_all
expect_in extract_all.err 'entry "..\escape.txt": the name would leave all'
same_tree all expected/disks
[ -e escape.txt ] && fail "an entry left the folder"
run extract_missing "$twpack" extract disks/Disk1/Data.idx nothing.txt -C all
expect_status 1 extract_missing
expect_in extract_missing.err 'Data.idx: entry "nothing.txt": the index has no entry of that name (code 7)'
run extract_exists "$twpack" extract disks/Disk1/Data.idx readme.txt -C all
expect_status 1 extract_exists
expect_in extract_exists.err "(code 2)"
mv disks/Disk2 disks/away
run extract_disk "$twpack" extract disks/Disk1/Data.idx '%componentdir%\bin\app.exe' -C nodisk
expect_status 1 extract_disk
expect_in extract_disk.err "(code 4); the next volume was expected at disks"
mv disks/away disks/Disk2
run verify_disks "$twpack" verify disks/Disk1/Data.idx
expect_status 0 verify_disks
expect_in verify_disks.out "5 entries, 0 damaged"

# Damage: verify sees a wrong header Adler-32 that extraction does not look at.
run verify_damaged "$twpack" verify damaged/Data.idx
expect_status 1 verify_damaged
expect_in verify_damaged.err 'entry "adler.txt": chunk 1: the Adler-32 in its header does not match its data'
expect_in verify_damaged.err 'entry "broken.txt": chunk 1: the stream is damaged'
run extract_damaged "$twpack" extract damaged/Data.idx -C dmg
expect_status 1 extract_damaged
expect_in extract_damaged.err 'Data.idx: entry "broken.txt": the data is damaged (code 10)'
cmp -s dmg/adler.txt expected/damaged/adler.txt || fail "adler.txt differs"

# A number the routine refuses after reading the line: one message naming index and entry.
printf 'neg*Data.iyz*-3*10*5*0\r\n' >damaged/neg.idx
run extract_neg "$twpack" extract damaged/neg.idx -C negx
expect_status 1 extract_neg
expect_in extract_neg.err 'neg.idx: entry "neg": the offset -3 is negative'
[ "$(grep -o 'entry "neg"' extract_neg.err | wc -l)" = 1 ] || fail "extract_neg names the entry more than once: $(cat extract_neg.err)"

# A stored size of -1 yields no chunk: setup makes an empty file, whatever the size field says.
printf 'short*Data.iyz*0*-1*5*0\r\n' >damaged/short.idx
run extract_short "$twpack" extract damaged/short.idx -C shortx
expect_status 0 extract_short
expect_in extract_short.out "(0 bytes)"
[ -f shortx/short ] && [ ! -s shortx/short ] || fail "extract_short: shortx/short is not an empty file"

# Archives from our writer: one volume, and volumes over disk folders.
mkdir -p tree/sub/deeper
head -c 300000 /dev/urandom >tree/random.bin
seq 1 60000 >tree/sub/numbers.txt
: >tree/sub/deeper/empty
echo hello >tree/hello.txt
run mk_one "$mkarchive" out/Data.idx out tree && expect_status 0 mk_one
run extract_one "$twpack" extract out/Data.idx -C back
expect_status 0 extract_one
same_tree back tree
run mk_disks "$mkarchive" --volume-size 100000 --disks disks2/Disk1/Data.idx disks2 tree && expect_status 0 mk_disks
[ -f disks2/Disk3/Data.i02 ] || fail "the writer made no third disk"
run verify_disks2 "$twpack" verify disks2/Disk1/Data.idx
expect_status 0 verify_disks2
run extract_disks2 "$twpack" extract disks2/Disk1/Data.idx -C back2
expect_status 0 extract_disks2
same_tree back2 tree

# A package from our writer: an executable image and an archive. The package keeps the names
# in lower case; the index still names "Data.iyz", which finds "data.iyz" as on Windows.
run mk_parts "$mkarchive" parts/Data.IDX parts tree && expect_status 0 mk_parts
head -c 70000 /dev/urandom >image.exe
run mk_pkg "$mkarchive" --package written.exe image.exe parts/Data.IDX parts/Data.iyz && expect_status 0 mk_pkg
run list_written "$twpack" list written.exe
expect_status 0 list_written
expect_in list_written.out "data.idx"
run unpack_written "$twpack" unpack written.exe -C written
expect_status 0 unpack_written
cmp -s written/data.idx parts/Data.IDX || fail "data.idx differs"
run extract_written "$twpack" extract written/data.idx -C back3
expect_status 0 extract_written
same_tree back3 tree

# Usage.
for cmd in list unpack extract verify; do
  run "help_$cmd" "$twpack" "$cmd" --help
  expect_status 0 "help_$cmd"
  expect_in "help_$cmd.out" "usage: twpack $cmd"
done
run usage_bad "$twpack" extract
expect_status 2 usage_bad

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all twpack checks passed"
