#!/usr/bin/env python3
"""What a release promises of the shipped folder, checked on the built files:

- every program carries the source's time in its header (the last commit's,
  or SOURCE_DATE_EPOCH when the caller set it), never the time it was built;
- no path of the checkout or of the build, in the folder or in the symbols;
- every program is stripped, and links to its symbols file by name and by a
  checksum that matches the file;
- a code address read from the stripped program turns into the function and
  the line it belongs to, through that link.

    check-release.py TOOL_PREFIX DIST SYMBOLS SOURCE BUILD

TOOL_PREFIX names the binutils of the programs' target (i686-w64-mingw32).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

# A literal that one function alone uses, in each program, and the source
# that function is written in. Its address appears in the code that pushes
# it, as in any 32-bit program.
KNOWN_CODE = {
    "KestrelServ.exe": (b"command line rejected", "agent/KestrelServApp.cpp"),
    "QuillonAnimations.exe": (b"annotation service -> 0x%08lx", "animation/AccessibleNames.cpp"),
}

failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL {message}")


class Image:
    """The headers and sections of a PE file, as a loader reads them."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path} is not a PE file")
        count, = struct.unpack_from("<H", self.data, pe + 6)
        self.time_date, symbol_table, self.symbol_count = struct.unpack_from("<III", self.data, pe + 8)
        # Names longer than eight bytes ("/4") are offsets into the string
        # table that follows the symbols.
        strings = symbol_table + 18 * self.symbol_count
        optional_size, = struct.unpack_from("<H", self.data, pe + 20)
        optional = pe + 24
        magic, = struct.unpack_from("<H", self.data, optional)
        self.image_base = (struct.unpack_from("<Q", self.data, optional + 24)[0] if magic == 0x20B
                           else struct.unpack_from("<I", self.data, optional + 28)[0])
        self.sections = {}
        table = optional + optional_size
        for i in range(count):
            entry = table + 40 * i
            name = self.data[entry:entry + 8].rstrip(b"\0").decode("ascii", "replace")
            if name.startswith("/") and name[1:].isdigit() and symbol_table:
                start = strings + int(name[1:])
                name = self.data[start:self.data.index(b"\0", start)].decode("ascii", "replace")
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", self.data, entry + 8)
            self.sections[name] = (rva, raw_offset, min(virtual_size, raw_size) if virtual_size else raw_size)

    def section(self, name):
        rva, offset, size = self.sections[name]
        return rva, self.data[offset:offset + size]


def expected_time(source):
    """The time the build should have stamped, and where it comes from."""
    if os.environ.get("SOURCE_DATE_EPOCH", "").isdigit():
        return int(os.environ["SOURCE_DATE_EPOCH"]), "SOURCE_DATE_EPOCH"
    git = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"], capture_output=True, text=True)
    if git.returncode == 0 and git.stdout.strip().isdigit():
        return int(git.stdout), "the last commit"
    with open(os.path.join(source, "cmake", "source-date-epoch")) as f:
        archived = f.readline().strip()
    return (int(archived), "the archive") if archived.isdigit() else (0, "nowhere")


def check_time(image, name, expected, where):
    if image.time_date != expected:
        fail(f"{name}: Time/Date {image.time_date}, not {expected} ({where})")


def check_no_paths(path, folders):
    with open(path, "rb") as f:
        data = f.read()
    for folder in folders:
        text = folder.rstrip("/") + "/"
        # As text, and as tools that name a symbol after a path spell it
        # ("/src/kestrel/" as "_src_kestrel_").
        spellings = [text.encode(), text.encode("utf-16-le")]
        if len(text) >= 8:
            spellings.append(re.sub(r"[^A-Za-z0-9]", "_", text).encode())
        if any(spelling in data for spelling in spellings):
            fail(f"{path} holds the path {text}")


def check_link(image, name, symbols):
    """The .gnu_debuglink section: the file's name, a zero, padding to four,
    then the CRC-32 of the file."""
    debug = sorted(section for section in image.sections if section.startswith(".debug_"))
    if debug or image.symbol_count:
        fail(f"{name} is not stripped: {image.symbol_count} symbols, sections {debug}")
    if ".gnu_debuglink" not in image.sections:
        fail(f"{name} has no link to its symbols")
        return
    _, link = image.section(".gnu_debuglink")
    linked = link[:link.index(b"\0")].decode()
    if linked != name + ".debug":
        fail(f"{name} links to {linked}, not {name}.debug")
    crc_offset = (len(linked) + 1 + 3) & ~3
    crc, = struct.unpack_from("<I", link, crc_offset)
    with open(symbols, "rb") as f:
        actual = zlib.crc32(f.read())
    if crc != actual:
        fail(f"{name} links to a symbols file with checksum {crc:08x}; {symbols} has {actual:08x}")


def code_address(image, literal):
    """The address of an instruction that uses the literal: where the code
    holds the literal's address."""
    for section in (".rdata", ".data"):
        rva, data = image.section(section)
        at = data.find(b"\0" + literal + b"\0")
        if at >= 0:
            break
    else:
        return None
    target = image.image_base + rva + at + 1
    text_rva, text = image.section(".text")
    used = text.find(struct.pack("<I", target))
    return None if used < 0 else image.image_base + text_rva + used


def check_address(tools, program, symbols, name):
    literal, source = KNOWN_CODE[name]
    image = Image(program)
    address = code_address(image, literal)
    if address is None:
        fail(f"{name}: no code uses the literal {literal!r}")
        return
    # As a user's crash is read: the stripped program, its symbols file
    # beside it, found through the link.
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(program, folder)
        shutil.copy(symbols, folder)
        out = subprocess.run([tools + "-addr2line", "-f", "-e", os.path.join(folder, name), hex(address)],
                             capture_output=True, text=True)
    lines = out.stdout.split("\n")
    function, place = (lines + ["", ""])[:2]
    file, _, line = place.rpartition(":")
    if out.returncode != 0 or function in ("", "??") or not file.endswith("/" + source) or not line.isdigit():
        fail(f"{name}: address {address:#x} reads as {function!r} at {place!r}; expected a function of {source}")
    else:
        print(f"{name}: {address:#x} is {function} at {place}")


def main():
    if len(sys.argv) != 6:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    tools, dist, symbols_dir, source, build = sys.argv[1:]
    expected, where = expected_time(source)
    folders = [os.path.realpath(source), os.path.realpath(build)]
    for name in sorted(KNOWN_CODE):
        program = os.path.join(dist, name)
        symbols = os.path.join(symbols_dir, name + ".debug")
        if not os.path.isfile(program) or not os.path.isfile(symbols):
            fail(f"{program} or {symbols} is missing")
            continue
        image = Image(program)
        check_time(image, name, expected, where)
        check_time(Image(symbols), name + ".debug", expected, where)
        check_link(image, name, symbols)
        check_address(tools, program, symbols, name)
    for top in (dist, symbols_dir):
        for folder, _, files in os.walk(top):
            for file in files:
                check_no_paths(os.path.join(folder, file), folders)
    print(f"time {expected} from {where}; {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
