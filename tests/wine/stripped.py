#!/usr/bin/env python3
"""The shipped halvane.exe carries no debug information and no symbol table: its COFF header
points at no symbols and no section is a debug section (mingw names those .debug_* through the
string table, "/4" and the like).

Usage: stripped.py PROGRAM.exe    (exit 0 stripped, 1 not, 77 when the program is not built)"""

import struct
import sys


def main():
    if len(sys.argv) != 2:
        print(__doc__.splitlines()[-1], file=sys.stderr)
        return 2
    try:
        data = open(sys.argv[1], "rb").read()
    except FileNotFoundError:
        print(f"skipped: {sys.argv[1]} is not built (build the win32 preset first)")
        return 77
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        print(f"FAILED: {sys.argv[1]} is not a PE program")
        return 1
    sections, _, symbols_at, symbols, optional_size = struct.unpack_from("<HIIIH", data, pe + 6)
    table = pe + 24 + optional_size
    names = [data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode("latin-1") for i in range(sections)]
    debug = [n for n in names if n.startswith("/") or n.startswith(".debug")]
    print(f"{len(data)} bytes; sections {', '.join(names)}; symbol table at {symbols_at}, {symbols} symbols")
    if debug or symbols_at or symbols:
        print(f"FAILED: the program carries debug information ({len(debug)} debug sections, {symbols} symbols)")
        return 1
    print("ok: the program is stripped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
