#!/usr/bin/env bash
# bench-nsis.sh: builds one payload with `twpack build` (native, release build, on all cores
# and on 2) and with NSIS's makensis (zlib, not solid) in the same run, and reports the
# build-time ratios and the package-size ratio. BENCH_LEVEL passes a --level to twpack. The payload comes from a fixed seed: a 64 MiB text-like file, a
# 32 MiB incompressible file and 2,000 small files of 1 to 20 KiB in 20 folders.
#
# NSIS is only the yardstick: this script installs Debian's nsis package for itself when
# makensis is missing; nothing of Tidewright needs it. Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/bootstrap.sh
build=${TW_BUILD:-build}
work="$root/$build/bench-nsis"
runs=${BENCH_RUNS:-3}

. "$root/scripts/bench-peer.sh"

echo "bench: building twpack (release)" >&2
cmake -S . -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli >/dev/null
cmake --build "$build/release" --target twpack -j "${TW_JOBS:-$(nproc)}" >/dev/null
twpack="$root/$build/release/tools/twpack/twpack"

rm -rf "$work"
mkdir -p "$work"
echo "bench: generating the payload in $work/payload (seed 20261220)" >&2
python3 "$root/scripts/bench_payload.py" "$work"

cd "$work"
echo "bench: $runs runs each, alternating, on $(nproc) cores" >&2
python3 - "$twpack" "$runs" "${BENCH_LEVEL:-}" <<'PY'
import os, subprocess, sys, time
twpack, runs, level = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def timed(cmd, log):
    """Wall time and peak resident memory of one run."""
    t = time.perf_counter()
    with open(log, "wb") as out:
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - t
    if status != 0:
        sys.stderr.write(open(log).read())
        sys.exit("bench: %s failed" % cmd[0])
    return elapsed, usage.ru_maxrss * 1024

tw, tw2, ns = [], [], []
build = [twpack, "build", "bench.mtw", "--stub", "stub.exe", "-q"] + (["--level", level] if level else [])
for _ in range(runs):
    for f in ("bench-setup.exe", "bench-setup-2.exe", "bench-nsis.exe"):
        if os.path.exists(f):
            os.remove(f)
    tw.append(timed(build + ["-o", "bench-setup.exe"], "twpack.log"))
    tw2.append(timed(build + ["-o", "bench-setup-2.exe", "--jobs", "2"], "twpack.log"))
    ns.append(timed(["makensis", "-V1", "bench.nsi"], "makensis.log"))
if open("bench-setup.exe", "rb").read() != open("bench-setup-2.exe", "rb").read():
    sys.exit("bench: twpack wrote different bytes with --jobs 2")
timed(["makensis", "-V1", "empty.nsi"], "empty.log")

size = os.path.getsize
payload = sum(size(os.path.join(b, f)) for b, _, fs in os.walk("payload") for f in fs)
tw_t, tw2_t, ns_t = min(t for t, _ in tw), min(t for t, _ in tw2), min(t for t, _ in ns)
tw_size, ns_size, stub, ns_empty = size("bench-setup.exe"), size("bench-nsis.exe"), size("stub.exe"), size("empty-nsis.exe")
tw_data, ns_data = tw_size - stub, ns_size - ns_empty
fmt = lambda runs: ", ".join("%.2f" % t for t, _ in runs)
print("payload:          %d bytes (64 MiB text-like, 32 MiB incompressible, 2,000 small files)" % payload)
print("twpack level:     %s" % (level or "default"))
print("twpack build:     %.2f s, best of [%s]; peak memory %.1f MiB (%d cores)" % (tw_t, fmt(tw), max(m for _, m in tw) / 2**20, os.cpu_count()))
print("twpack --jobs 2:  %.2f s, best of [%s]" % (tw2_t, fmt(tw2)))
print("makensis:         %.2f s, best of [%s]; peak memory %.1f MiB" % (ns_t, fmt(ns), max(m for _, m in ns) / 2**20))
print("time ratio:       twpack / makensis = %.3f on %d cores (goal: at most 0.25), %.3f with --jobs 2" % (tw_t / ns_t, os.cpu_count(), tw2_t / ns_t))
print("twpack package:   %d bytes (%d without its %d-byte stand-in stub)" % (tw_size, tw_data, stub))
print("makensis package: %d bytes (%d without the %d bytes of an empty NSIS installer)" % (ns_size, ns_data, ns_empty))
print("size ratio:       twpack / makensis = %.4f for the payload, %.4f whole (goal: at most 0.985)" % (tw_data / ns_data, tw_size / ns_size))
PY
