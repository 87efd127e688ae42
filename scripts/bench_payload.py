"""bench_payload.py WORK [--wine-dlls]: a benchmark payload in WORK/payload, with WORK/bench.mtw
(twpack's project), WORK/bench.nsi and WORK/bench-lzma.nsi (the same payload for NSIS's
makensis: zlib, not solid, and `SetCompressor /SOLID lzma`), WORK/empty.nsi (an NSIS installer
without files) and WORK/stub.exe (a stand-in stub).

Without --wine-dlls, from a fixed seed: a 64 MiB text-like file, a 32 MiB incompressible file
and 2,000 small files of 1 to 20 KiB in 20 folders (one component per folder and one for the
two large files). With --wine-dlls: real Windows binaries, the first of the 32-bit PE DLLs that
Debian's wine package installs in its i386-windows folder (found with dpkg -L libwine:i386), in
name order, until they make 200 MiB; one component per 50 files. WORK/files.txt names them."""
import os, random, shutil, subprocess, sys
work = sys.argv[1]
wine_dlls = "--wine-dlls" in sys.argv[2:]
rnd = random.Random(20261220)
pay = os.path.join(work, "payload")
os.makedirs(pay)


def nsi(name, with_files, compressor, file_lines):
    body = ['SetCompressor %s' % compressor, 'OutFile "%s"' % name, 'InstallDir "$PROGRAMFILES\\Bench"',
            'RequestExecutionLevel user', 'Section']
    if with_files:
        body += file_lines
    body += ['SectionEnd']
    return "\n".join(body) + "\n"


def write_projects(lines, file_lines):
    with open(os.path.join(work, "bench.mtw"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
    open(os.path.join(work, "bench.nsi"), "w").write(nsi("bench-nsis.exe", True, "zlib", file_lines))
    open(os.path.join(work, "bench-lzma.nsi"), "w").write(nsi("bench-nsis-lzma.exe", True, "/SOLID lzma", file_lines))
    open(os.path.join(work, "empty.nsi"), "w").write(nsi("empty-nsis.exe", False, "zlib", []))
    # A stand-in stub for twpack: the size of what NSIS's empty installer carries is measured
    # and subtracted from both sides, so only the payload's share is compared.
    with open(os.path.join(work, "stub.exe"), "wb") as f:
        f.write(b"MZ" + bytes(65534))


if wine_dlls:
    listed = subprocess.run(["dpkg", "-L", "libwine:i386"], capture_output=True, text=True, check=True).stdout
    dlls = sorted(l for l in listed.split("\n") if "/i386-windows/" in l and l.endswith(".dll"))
    chosen, total = [], 0
    for path in dlls:
        if total >= 200 << 20:
            break
        chosen.append(path)
        total += os.path.getsize(path)
    if total < 200 << 20:
        sys.exit("bench: the wine package's i386-windows DLLs make only %d bytes" % total)
    os.makedirs(os.path.join(pay, "dlls"))
    for path in chosen:
        shutil.copyfile(path, os.path.join(pay, "dlls", os.path.basename(path)))
    open(os.path.join(work, "files.txt"), "w").write("\n".join(chosen) + "\n")
    groups = [chosen[i:i + 50] for i in range(0, len(chosen), 50)]
    lines = ["[General]", "Appname=Bench", "SingleEXE=1", "AskForStartmenu=0", "Dw01=1", "[Files]",
             "Components=%d" % len(groups)]
    lines += ["C%d=Part %02d" % (g + 1, g) for g in range(len(groups))]
    for g, group in enumerate(groups):
        lines += ["[Part %02d]" % g, "defaultdir=%appfolder%"]
        lines += ['"%%componentdir%%\\%s", "payload\\dlls\\%s"=1000' % (os.path.basename(p), os.path.basename(p))
                  for p in group]
    write_projects(lines, ['SetOutPath "$INSTDIR"', 'File "payload/dlls/*.dll"'])
    sys.exit(0)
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
write_projects(lines, ['SetOutPath "$INSTDIR"', 'File "payload/text.txt"', 'File "payload/random.bin"'] +
               ['SetOutPath "$INSTDIR\\dir%02d"\nFile "payload/dir%02d/*.*"' % (d, d) for d in range(20)])
