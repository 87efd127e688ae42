#!/usr/bin/env bash
# bench-nsis.sh: builds each of two payloads with `twpack build` (native, release build, on all
# cores and on 2) and with NSIS's makensis, zlib (not solid) and `SetCompressor /SOLID lzma`,
# in the same run, and reports the build-time and package-size ratios against both. BENCH_LEVEL
# and BENCH_CODEC pass --level and --codec to twpack. The payloads (scripts/bench_payload.py):
# a synthetic one from a fixed seed (a 64 MiB text-like file, a 32 MiB incompressible file and
# 2,000 small files) and 200 MiB of the 32-bit PE DLLs of Debian's wine package.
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
for payload in synthetic wine-dlls; do
  mkdir -p "$work/$payload"
  echo "bench: generating the $payload payload in $work/$payload/payload" >&2
  python3 "$root/scripts/bench_payload.py" "$work/$payload" $([ $payload = wine-dlls ] && echo --wine-dlls)
  echo "bench: $runs runs each, alternating, on $(nproc) cores" >&2
  (cd "$work/$payload" && python3 - "$twpack" "$runs" "${BENCH_LEVEL:-}" "${BENCH_CODEC:-}" "$payload" <<'PY'
import os, subprocess, sys, time
twpack, runs, level, codec, name = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]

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

tw, tw2, ns, nl = [], [], [], []
build = [twpack, "build", "bench.mtw", "--stub", "stub.exe", "-q"] + (["--level", level] if level else []) + \
        (["--codec", codec] if codec else [])
for _ in range(runs):
    for f in ("bench-setup.exe", "bench-setup-2.exe", "bench-nsis.exe", "bench-nsis-lzma.exe"):
        if os.path.exists(f):
            os.remove(f)
    tw.append(timed(build + ["-o", "bench-setup.exe"], "twpack.log"))
    tw2.append(timed(build + ["-o", "bench-setup-2.exe", "--jobs", "2"], "twpack.log"))
    ns.append(timed(["makensis", "-V1", "bench.nsi"], "makensis.log"))
    nl.append(timed(["makensis", "-V1", "bench-lzma.nsi"], "makensis.log"))
if open("bench-setup.exe", "rb").read() != open("bench-setup-2.exe", "rb").read():
    sys.exit("bench: twpack wrote different bytes with --jobs 2")
timed(["makensis", "-V1", "empty.nsi"], "empty.log")

size = os.path.getsize
payload = sum(size(os.path.join(b, f)) for b, _, fs in os.walk("payload") for f in fs)
files = sum(len(fs) for _, _, fs in os.walk("payload"))
best = lambda runs: min(t for t, _ in runs)
peak = lambda runs: max(m for _, m in runs) / 2**20
fmt = lambda runs: ", ".join("%.2f" % t for t, _ in runs)
stub, ns_empty = size("stub.exe"), size("empty-nsis.exe")
tw_data = size("bench-setup.exe") - stub
ns_data, nl_data = size("bench-nsis.exe") - ns_empty, size("bench-nsis-lzma.exe") - ns_empty
print("payload %s:  %d bytes in %d files" % (name, payload, files))
print("twpack:           codec %s, level %s" % (codec or "default", level or "default"))
print("twpack build:     %.2f s, best of [%s]; peak memory %.1f MiB (%d cores)" % (best(tw), fmt(tw), peak(tw), os.cpu_count()))
print("twpack --jobs 2:  %.2f s, best of [%s]" % (best(tw2), fmt(tw2)))
print("makensis zlib:    %.2f s, best of [%s]; peak memory %.1f MiB" % (best(ns), fmt(ns), peak(ns)))
print("makensis lzma:    %.2f s, best of [%s]; peak memory %.1f MiB" % (best(nl), fmt(nl), peak(nl)))
print("time ratio:       twpack / makensis /SOLID lzma = %.3f on %d cores (goal: at most 0.5), / zlib = %.3f"
      % (best(tw) / best(nl), os.cpu_count(), best(tw) / best(ns)))
print("sizes:            twpack %d, makensis zlib %d, makensis /SOLID lzma %d bytes (payload's share)"
      % (tw_data, ns_data, nl_data))
print("size ratio:       twpack / makensis /SOLID lzma = %.4f (goal: at most 0.95), / zlib = %.4f"
      % (tw_data / nl_data, tw_data / ns_data))
PY
  )
done
