#!/usr/bin/env python3
"""What each library and part of a MinGW executable costs, read from its GNU ld map file.

    map-size.py FILE.map [--by library|object] [--top N] [--against OLD.map]

Prints, for every input library (or object), the bytes it brings into each loaded output
section, largest first, and the totals per section. Sections that take no room in the file
(.bss) are shown apart. Our own static libraries are named libtw_*.a and the executable's own
objects "(executable)"; after link-time optimisation all of our code is one object, "program
code (LTO)". The file is larger than the total by its headers and the padding of each section
to the file alignment (512 bytes). With --against, the totals of both maps side by side and
what each part gained or lost.
"""
import argparse
import collections
import os
import re
import signal
import sys

SECTION = re.compile(r"^(\.[\w$.]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)")
SECTION_NAME_ONLY = re.compile(r"^(\.[\w$.]+)\s*$")
INPUT = re.compile(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+)$")
INPUT_NAME_ONLY = re.compile(r"^ (\.\S+|COMMON)\s*$")
CONTINUED = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+)$")
FILL = re.compile(r"^ \*fill\*\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)")
SHOWN = [".text", ".rdata", ".eh_frame", ".data", ".idata", ".CRT", ".tls", ".rsrc", ".reloc"]
NO_FILE_ROOM = {".bss"}


def owner(path, by):
    m = re.match(r"^(.*?)\((.*)\)$", path)
    if m:
        library, member = os.path.basename(m.group(1)), m.group(2)
        return library if by == "library" else f"{library}({member})"
    name = os.path.basename(path)
    if path == "dll stuff":
        return "(linker: relocations)"
    if name.endswith(".ltrans.o"):
        return "program code (LTO)"  # its file name changes with every link
    if name.endswith(".res"):
        return "resources" if by == "library" else name
    if name.startswith("crt") and name.endswith(".o"):
        return name  # the C runtime's start-up objects
    return "(executable)" if by == "library" else name


def parse(lines, by):
    cost = collections.defaultdict(lambda: collections.Counter())
    totals = collections.Counter()
    section = None
    pending = None  # an input section whose address and size follow on the next line
    for line in lines:
        line = line.rstrip("\n")
        if line.startswith("Discarded input sections") or line.startswith("Memory Configuration"):
            section = None
            continue
        m = SECTION.match(line)
        if m:
            section = m.group(1)
            totals[section] = int(m.group(3), 16)
            pending = None
            continue
        if SECTION_NAME_ONLY.match(line):
            section = None  # an output section that is empty or wraps; empty ones cost nothing
            continue
        if section is None:
            continue
        m = FILL.match(line)
        if m:
            cost["(alignment fill)"][section] += int(m.group(2), 16)
            continue
        m = INPUT.match(line)
        if m and not m.group(1).startswith("*"):
            size = int(m.group(3), 16)
            if size:
                cost[owner(m.group(4).strip(), by)][section] += size
            pending = None
            continue
        if INPUT_NAME_ONLY.match(line):
            pending = True
            continue
        if pending:
            m = CONTINUED.match(line)
            if m:
                size = int(m.group(2), 16)
                if size:
                    cost[owner(m.group(3).strip(), by)][section] += size
            pending = None
    return cost, totals


def read(path, by):
    with open(path, encoding="utf-8", errors="replace") as f:
        cost, totals = parse(f, by)
    # The linker pads .rsrc and .reloc without a line of their own: count that as fill.
    for s in (".rsrc", ".reloc"):
        mapped = sum(c[s] for c in cost.values())
        if totals.get(s, 0) > mapped:
            cost["(alignment fill)"][s] += totals[s] - mapped
    return cost


def in_file(c):
    return sum(c[s] for s in SHOWN)


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("map")
    ap.add_argument("--by", choices=["library", "object"], default="library")
    ap.add_argument("--top", type=int, default=0, help="show only the N largest rows")
    ap.add_argument("--against", metavar="OLD.map", help="compare with an older map")
    args = ap.parse_args()
    cost = read(args.map, args.by)
    if args.against:
        old = read(args.against, args.by)
        names = sorted(set(cost) | set(old), key=lambda k: -max(in_file(cost.get(k, collections.Counter())),
                                                                 in_file(old.get(k, collections.Counter()))))
        if args.top:
            names = names[: args.top]
        width = max([len(k) for k in names] + [12])
        print(f"{'part':<{width}} {'before':>9} {'now':>9} {'change':>9}")
        for name in names:
            b, n = in_file(old.get(name, collections.Counter())), in_file(cost.get(name, collections.Counter()))
            print(f"{name:<{width}} {b:>9} {n:>9} {n - b:>+9}")
        b, n = sum(in_file(c) for c in old.values()), sum(in_file(c) for c in cost.values())
        print(f"{'all':<{width}} {b:>9} {n:>9} {n - b:>+9}")
        return 0
    shown = [s for s in SHOWN if any(c[s] for c in cost.values())]
    rows = sorted(cost.items(), key=lambda kv: -sum(kv[1][s] for s in shown))
    if args.top:
        rows = rows[: args.top]
    width = max([len(k) for k, _ in rows] + [12])
    print(f"{'part':<{width}} " + " ".join(f"{s:>9}" for s in shown) + f" {'total':>9} {'bss':>7}")
    for name, c in rows:
        total = sum(c[s] for s in shown)
        print(f"{name:<{width}} " + " ".join(f"{c[s]:>9}" for s in shown) + f" {total:>9} {c['.bss']:>7}")
    print(f"{'all':<{width}} " + " ".join(f"{sum(c[s] for c in cost.values()):>9}" for s in shown) +
          f" {sum(sum(c[s] for s in shown) for c in cost.values()):>9} {sum(c['.bss'] for c in cost.values()):>7}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
