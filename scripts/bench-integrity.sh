#!/usr/bin/env bash
# bench-integrity.sh: what checking every file against the package's SHA-256 record costs an
# installation. The payload of bench-nsis.sh packed once by twpack, and the same package with
# the record taken out of its setup index (the classic format: nothing is checked), each
# installed unattended under Wine without a display (/VERYSILENT /DIR=...), BENCH_RUNS times
# (5 by default) alternating, every installed tree checked against the payload; medians and
# the ratio with the check to without (the limit is 1.03). Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/bootstrap.sh
work="$root/${TW_BUILD:-build}/bench-integrity"
runs=${BENCH_RUNS:-5}
. "$root/scripts/bench-packages.sh"
prefix="$root/$build/bench-integrity-prefix"

# The package without its record: the setup index's //SHA256 line dropped, every byte else
# the same (the record's data stays in setup.iyz, unreferenced).
python3 - "$work" "$root" <<'PY'
import os, sys
sys.path.insert(0, os.path.join(sys.argv[2], "tests", "packaging"))
import package_reader as reader
from twpack_build_test import write_package
work = sys.argv[1]
src = os.path.join(work, "bench-setup.exe")
data = reader.read_bytes(src)
records = reader.read_trailer(data)
files = [(name, data[o:o + n]) for name, o, n in records]
index = dict(files)["setup.idx"]
kept = b"".join(l + b"\r\n" for l in index.split(b"\r\n")[:-1] if not l.startswith(b"//SHA256*"))
assert kept != index, "the package has no SHA-256 record"
write_package(os.path.join(work, "bench-classic.exe"), data[:records[0][1]],
              [(n, kept if n == "setup.idx" else c) for n, c in files])
PY

payload="$work/payload"
install() {  # install PACKAGE: seconds of the whole unattended run, the tree checked
  local dest="$prefix/drive_c/bench-integrity"
  rm -rf "$dest"
  local t0 t1
  t0=$(date +%s.%N)
  env -u DISPLAY "$root/scripts/wine-run.sh" "$prefix" "$1" /VERYSILENT /NORESTART '/DIR=C:\bench-integrity' >/dev/null
  t1=$(date +%s.%N)
  diff -r "$payload/dir00" "$dest/dir00" >/dev/null && cmp -s "$payload/text.txt" "$dest/text.txt" \
    && cmp -s "$payload/random.bin" "$dest/random.bin" || { echo "bench: $1 installed a wrong tree" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}
echo "bench: warming the Wine server" >&2
install "$work/bench-classic.exe" >/dev/null
checked=() classic=()
for ((i = 0; i < runs; i++)); do
  classic+=("$(install "$work/bench-classic.exe")")
  checked+=("$(install "$work/bench-setup.exe")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
mc=$(median "${checked[@]}")
mn=$(median "${classic[@]}")
echo "installation of the payload ($(du -sb "$payload" | cut -f1) bytes, $(find "$payload" -type f | wc -l) files), $runs runs each:"
echo "  with the SHA-256 check:    median $mc s (${checked[*]})"
echo "  without (classic package): median $mn s (${classic[*]})"
echo "  ratio with / without: $(awk -v a="$mc" -v b="$mn" 'BEGIN { printf "%.3f", a / b }') (limit 1.03)"
