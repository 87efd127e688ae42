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

if ! command -v makensis >/dev/null; then
  echo "bench: installing Debian's nsis (the benchmark's peer)" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q --no-install-recommends nsis >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends nsis >/dev/null; }
fi

echo "bench: building twpack (release)" >&2
cmake -S . -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli >/dev/null
cmake --build "$build/release" --target twpack -j "${TW_JOBS:-$(nproc)}" >/dev/null
twpack="$root/$build/release/tools/twpack/twpack"

rm -rf "$work"
mkdir -p "$work"
echo "bench: generating the payload in $work/payload (seed 20261220)" >&2
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
rnd = random.Random(20261220)
pay = os.path.join(work, "payload")
os.makedirs(pay)
words = ["".join(rnd.choice("etaoinshrdlucmfwypvbgkjqxz") for _ in range(rnd.randint(2, 10))) for _ in range(5000)]
sentences = [" ".join(rnd.choice(words) for _ in range(rnd.randint(4, 16))) + ".\r\n" for _ in range(20000)]
def text(n):
    out, size = [], 0
    while size < n:
        s = rnd.choice(sentences)
        out.append(s)
        size += len(s)
    return "".join(out).encode("ascii")[:n]
with open(os.path.join(pay, "text.txt"), "wb") as f:
    f.write(text(64 << 20))
with open(os.path.join(pay, "random.bin"), "wb") as f:
    f.write(rnd.randbytes(32 << 20))
small = []
for d in range(20):
    folder = os.path.join(pay, "dir%02d" % d)
    os.makedirs(folder)
    for i in range(100):
        n = rnd.randint(1024, 20 * 1024)
        name = "file%03d.%s" % (i, "txt" if i % 2 else "dat")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text(n) if i % 2 else rnd.randbytes(n // 2) + text(n - n // 2))
        small.append("dir%02d/%s" % (d, name))

# The twpack project: one component per folder plus one for the two large files.
lines = ["[General]", "Appname=Bench", "SingleEXE=1", "[Files]", "Components=21", "C1=Large"]
lines += ["C%d=Folder %02d" % (d + 2, d) for d in range(20)]
lines += ["[Large]", "defaultdir=%appfolder%",
          '"%componentdir%\\text.txt", "payload\\text.txt"=1000',
          '"%componentdir%\\random.bin", "payload\\random.bin"=1000']
for d in range(20):
    # Entry names are looked up archive-wide, so each carries its folder to stay unique.
    lines += ["[Folder %02d]" % d, "defaultdir=%appfolder%"]
    lines += ['"%%componentdir%%\\%s", "payload\\%s"=1000' % (p.replace("/", "\\"), p.replace("/", "\\"))
              for p in small if p.startswith("dir%02d/" % d)]
with open(os.path.join(work, "bench.mtw"), "wb") as f:
    f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))

# The same payload for makensis: zlib, not solid (the default without /SOLID).
def nsi(name, with_files):
    body = ['SetCompressor zlib', 'OutFile "%s"' % name, 'InstallDir "$PROGRAMFILES\\Bench"',
            'RequestExecutionLevel user', 'Section']
    if with_files:
        body += ['SetOutPath "$INSTDIR"', 'File "payload/text.txt"', 'File "payload/random.bin"']
        body += ['SetOutPath "$INSTDIR\\dir%02d"\nFile "payload/dir%02d/*.*"' % (d, d) for d in range(20)]
    body += ['SectionEnd']
    return "\n".join(body) + "\n"
open(os.path.join(work, "bench.nsi"), "w").write(nsi("bench-nsis.exe", True))
open(os.path.join(work, "empty.nsi"), "w").write(nsi("empty-nsis.exe", False))
# A stand-in stub for twpack: the size of what NSIS's empty installer carries is measured
# and subtracted from both sides, so only the payload's share is compared.
with open(os.path.join(work, "stub.exe"), "wb") as f:
    f.write(b"MZ" + bytes(65534))
PY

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
