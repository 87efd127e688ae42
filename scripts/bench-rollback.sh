#!/usr/bin/env bash
# bench-rollback.sh: what Rollback=1 costs an unattended run, under Wine, in one run of the
# script: the same payload (BENCH_FILES files of 16 KiB, 2000 by default) packed with
# Rollback=0 and with Rollback=1, each installed into an empty folder and then again over that
# installation (where every file is replaced: set aside and deleted at the end with the key,
# deleted at once without it), the two packages taking turns, BENCH_RUNS times (5 by default);
# the medians and their ratios. Needs the win32 tree built (./scripts/test.sh does that).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/wine-prefix.sh
files=${BENCH_FILES:-2000}
runs=${BENCH_RUNS:-5}
work=$root/build/bench-rollback
prefix=$work/prefix
rm -rf "$work/payload" "$work/packages"
mkdir -p "$work/payload/files" "$work/packages"
tw_make_prefix "$prefix"
tw_wine_env "$prefix"

python3 - "$work/payload" "$files" <<'PY'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
entries = []
for i in range(count):
    name = "f%05d.bin" % i
    with open(os.path.join(folder, "files", name), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(16384)))
    entries.append('"%%componentdir%%\\%s", "files\\%s"=1000' % (name, name))
for rollback in (0, 1):
    lines = ["[General]", "Appname=RollbackBench%d" % rollback, "SetupLanguage=English", "Rollback=%d" % rollback,
             "[Files]", "DefaultFolder=C:\\RollbackBench", "Components=1", "C1=Main",
             "[Main]", "Required=1", "defaultdir=%appfolder%", "Size=%d" % (16384 * count)] + entries
    with open(os.path.join(folder, "rollback%d.mtw" % rollback), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
PY
for r in 0 1; do
  build/native/tools/twpack/twpack build "$work/payload/rollback$r.mtw" -o "$work/packages/rollback$r.exe" \
    --stub build/win32/src/app/setup.exe --uninstaller build/win32/src/uninstall/unmarlowen.exe --level 1 -q
done

# One unattended run: its wall time in milliseconds.
timed() {
  local start end
  start=$(date +%s%N)
  wine "$@" >/dev/null 2>&1 || { echo "bench-rollback: $* failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
declare -A first again
for run in $(seq "$runs"); do
  for r in 0 1; do
    dir='C:\RollbackBench'"$r"
    rm -rf "$prefix/drive_c/RollbackBench$r"
    first[$r]+="$(timed "$work/packages/rollback$r.exe" /VERYSILENT "/DIR=$dir") "
    again[$r]+="$(timed "$work/packages/rollback$r.exe" /VERYSILENT "/DIR=$dir") "
    if ls "$prefix/drive_c/RollbackBench$r" | grep -q tw-undo; then echo "bench-rollback: files left aside" >&2; exit 1; fi
  done
done
wineserver -k 2>/dev/null || true
python3 - "${first[0]}" "${first[1]}" "${again[0]}" "${again[1]}" "$files" "$runs" <<'PY'
import statistics, sys
f0, f1, a0, a1 = (statistics.median(int(x) for x in s.split()) for s in sys.argv[1:5])
print("payload: %s files of 16 KiB, medians of %s runs each, under Wine" % (sys.argv[5], sys.argv[6]))
print("new install   Rollback=0 %6d ms  Rollback=1 %6d ms  ratio %.3f" % (f0, f1, f1 / f0))
print("over itself   Rollback=0 %6d ms  Rollback=1 %6d ms  ratio %.3f" % (a0, a1, a1 / a0))
PY
