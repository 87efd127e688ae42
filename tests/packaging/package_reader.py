"""A second, independent reader of Tidewright packages, written from the format alone and
sharing no code with src/package: the trailer at the end of a package executable, the text
index of an archive, and the zlib chunks or solid LZMA2 blocks of its data file across volumes
and disk folders.
The build tests read every package twpack makes with it, so a fault that our own reader and
writer share cannot hide.
"""
import lzma
import os
import struct
import zlib

END_MAGIC = b"~REZEVOVEVIZAZEDADU241_" + bytes([0xD6, 0x25, 0x25, 0x35, 0x33, 0x37, 0x46, 0xCE, 0x7E])
VERSION_TAG = b"MTW231"
RECORD_SIZE = 264


class FormatError(Exception):
    pass


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_trailer(data):
    """[(name, offset, size)] of the files appended to a package executable."""
    e = data.rfind(END_MAGIC, 1)
    if e < 0:
        raise FormatError("no end magic")
    if data[e - 6:e] != VERSION_TAG:
        raise FormatError("no version tag: not a package with appended files")
    (count,) = struct.unpack_from("<I", data, e - 10)
    records = []
    for i in range(count):
        at = e - 10 - (count - i) * RECORD_SIZE
        if at < 0:
            raise FormatError("trailer runs past the start of the file")
        length = data[at]
        name = data[at + 1:at + 1 + length].decode("latin-1")
        offset, size = struct.unpack_from("<II", data, at + 256)
        if offset + size > len(data):
            raise FormatError(f"record {name} points past the end of the file")
        records.append((name, offset, size))
    return records


def appended_files(path):
    data = read_bytes(path)
    return {name: data[offset:offset + size] for name, offset, size in read_trailer(data)}, read_trailer(data)


def parse_index(text):
    """[(name, archive, offset, stored, size, time, skip)] from the bytes of an index file;
    skip is None for a chunked entry, the bytes before the entry in its first block for a
    solid one."""
    if not text.endswith(b"\r\n") and text:
        raise FormatError("the last index line has no CR LF")
    entries = []
    for raw in text.split(b"\r\n")[:-1]:
        fields = raw.decode("latin-1").split("*")
        if len(fields) == 7 and fields[6] == "lzma2" and ":" in fields[2]:
            name, archive, place, stored, size, time, _ = fields
            offset, skip = place.split(":")
            entries.append((name, archive, int(offset), int(stored), int(size), int(time), int(skip)))
            continue
        if len(fields) != 6:
            raise FormatError(f"index line with {len(fields)} fields: {raw!r}")
        name, archive, offset, stored, size, time = fields
        entries.append((name, archive, int(offset), int(stored), int(size), int(time), None))
    return entries


def next_volume_name(name):
    tail = name[-2:]
    number = int(tail) if tail.isdigit() else 0
    return name[:-2] + "%02d" % (number + 1)


class VolumeSet:
    """The volumes of one data file, read from a dict of loose files or from disk folders."""

    def __init__(self, open_volume):
        self.open_volume = open_volume  # (volume name, disk number or None) -> bytes or None

    def stored_bytes(self, archive, offset, stored, disk=None):
        out = bytearray()
        name = archive
        data = self.open_volume(name, disk)
        if data is None:
            raise FormatError(f"volume {name} is missing")
        if offset > len(data):
            raise FormatError(f"offset {offset} is past the end of {name}")
        while True:
            take = min(stored - len(out), len(data) - offset)
            out += data[offset:offset + take]
            if len(out) == stored:
                return bytes(out)
            name = next_volume_name(name)
            disk = None if disk is None else disk + 1
            data = self.open_volume(name, disk)
            if data is None:
                raise FormatError(f"the entry continues in {name}, which is missing")
            offset = 0


def inflate_entry(stored, size):
    """The entry's bytes from its chunks; checks every header against its data."""
    out = bytearray()
    at = 0
    while at < len(stored):
        if at + 12 > len(stored):
            raise FormatError("a chunk header is cut short")
        usize, length, adler = struct.unpack_from("<III", stored, at)
        stream = stored[at + 12:at + 12 + length]
        if len(stream) != length:
            raise FormatError("a chunk stream is cut short")
        piece = zlib.decompress(stream)
        if len(piece) != usize:
            raise FormatError(f"a chunk inflates to {len(piece)} bytes, its header says {usize}")
        if zlib.adler32(piece) != adler:
            raise FormatError("a chunk header's Adler-32 does not match its data")
        if usize > 131072:
            raise FormatError("a chunk holds more than 131072 bytes")
        out += piece
        at += 12 + length
    if len(out) != size:
        raise FormatError(f"the entry inflates to {len(out)} bytes, its index says {size}")
    return bytes(out)


def decode_blocks(stored, skip, size):
    """The entry's bytes from its solid blocks, with Python's own LZMA2 decoder."""
    out = bytearray()
    at = 0
    while len(out) < skip + size:
        if at + 16 > len(stored):
            raise FormatError("a block header is cut short")
        usize, length, adler, prop, filt, r1, r2 = struct.unpack_from("<IIIBBBB", stored, at)
        if filt or r1 or r2:
            raise FormatError("a block header asks for a filter")
        stream = stored[at + 16:at + 16 + length]
        if len(stream) != length:
            raise FormatError("a block stream is cut short")
        dict_size = (2 | (prop & 1)) << (prop // 2 + 11)
        d = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA2, "dict_size": dict_size}])
        piece = d.decompress(stream)
        if not d.eof or d.unused_data:
            raise FormatError("a block stream does not end where its length says")
        if len(piece) != usize:
            raise FormatError(f"a block decodes to {len(piece)} bytes, its header says {usize}")
        if zlib.adler32(piece) != adler:
            raise FormatError("a block header's Adler-32 does not match its data")
        out += piece
        at += 16 + length
    if at != len(stored):
        raise FormatError("an entry's stored bytes hold more blocks than it needs")
    return bytes(out[skip:skip + size])


def read_archive(index_bytes, volumes, first_disk=None):
    """{name: bytes} of every entry (the first line of a name wins, as lookups do)."""
    out = {}
    for name, archive, offset, stored, size, _, skip in parse_index(index_bytes):
        disk = first_disk
        if first_disk is not None:
            # The volume an entry begins in lies on the disk its number says.
            disk = first_disk + (0 if archive[-2:].lower() == "yz" else int(archive[-2:]))
        raw = volumes.stored_bytes(archive, offset, stored, disk)
        data = inflate_entry(raw, size) if skip is None else decode_blocks(raw, skip, size)
        out.setdefault(name.lower(), (name, data))
    return {name: data for name, data in out.values()}


def index_times(index_bytes):
    return {e[0]: e[5] for e in parse_index(index_bytes)}


def read_single_exe(path):
    """(setup entries, data entries, trailer records) of a package executable."""
    files, records = appended_files(path)
    lower = {n.lower(): d for n, d in files.items()}
    vols = VolumeSet(lambda name, disk: lower.get(name.lower()))
    setup = read_archive(lower["setup.idx"], vols)
    data = read_archive(lower["data.idx"], vols)
    return setup, data, records


def read_loose(folder):
    def open_volume(name, disk):
        p = os.path.join(folder, name)
        return read_bytes(p) if os.path.isfile(p) else None
    vols = VolumeSet(open_volume)
    setup = read_archive(read_bytes(os.path.join(folder, "Setup.idx")), vols)
    data = read_archive(read_bytes(os.path.join(folder, "Data.idx")), vols)
    return setup, data


def read_disks(folder):
    def open_volume(name, disk):
        p = os.path.join(folder, "Disk%d" % disk, name)
        return read_bytes(p) if os.path.isfile(p) else None
    disk1 = os.path.join(folder, "Disk1")
    vols = VolumeSet(open_volume)
    setup = read_archive(read_bytes(os.path.join(disk1, "Setup.idx")), vols, first_disk=1)
    data = read_archive(read_bytes(os.path.join(disk1, "Data.idx")), vols, first_disk=1)
    return setup, data
