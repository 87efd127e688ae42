"""bench_payload.py WORK: the benchmarks' payload, from a fixed seed, in WORK/payload: a 64 MiB
text-like file, a 32 MiB incompressible file and 2,000 small files of 1 to 20 KiB in 20
folders; with WORK/bench.mtw (twpack's project: one component per folder and one for the two
large files), WORK/bench.nsi (the same payload for NSIS's makensis, zlib, not solid) and
WORK/empty.nsi (an NSIS installer without files), and WORK/stub.exe (a stand-in stub)."""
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
# The installation benchmark walks Welcome, Destination, Summary: no start-menu page, no question
# about an existing folder.
lines = ["[General]", "Appname=Bench", "SingleEXE=1", "AskForStartmenu=0", "Dw01=1", "[Files]", "Components=21",
         "C1=Large"]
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
