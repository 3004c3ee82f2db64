"""Writes Windows Help files in the WinHelp 3.1 format (.hlp, help compiler version 1.21): the
internal file system with its B+ tree directory, and the internal files a viewer needs to show
topics of formatted text with jumps between them: |SYSTEM, |FONT, |TOPIC (LZ77-compressed
4 KB blocks), |CONTEXT, |TTLBTREE, |CTXOMAP and the keyword index |KWBTREE, |KWDATA, |KWMAP.

Everything here is a pure function of its input, so a file is the same bytes on every run.
Little-endian throughout. Terms, as the format's descriptions use them:
  TOPICPOS     where a TOPICLINK lies: 12 + block * 16384 + its offset in the block's
               decompressed data (the 12 is the first block's header).
  TOPICOFFSET  a place in the text: block * 32768 + the number of text bytes (LinkData2) of
               the display records before it in that block.
"""
import struct
from dataclasses import dataclass, field

FILE_MAGIC = 0x00035F3F
BTREE_MAGIC = 0x293B
SYSTEM_MAGIC = 0x036C
HELP_MINOR = 21  # the Windows 3.1 help compiler
HELP_MAJOR = 1
SYSTEM_FLAG_LZ77_4K = 4  # |TOPIC in 4 KB blocks, each LZ77-compressed

FILE_HEADER_SIZE = 9
BTREE_HEADER_SIZE = 38
LEAF_HEADER_SIZE = 8
INDEX_HEADER_SIZE = 6
DIRECTORY_PAGE_SIZE = 1024
TREE_PAGE_SIZE = 2048
BTREE_FLAG = 0x0002
BTREE_DIRECTORY_FLAG = 0x0400

TOPIC_BLOCK_SIZE = 4096
TOPIC_BLOCK_HEADER_SIZE = 12
TOPIC_BLOCK_DATA = TOPIC_BLOCK_SIZE - TOPIC_BLOCK_HEADER_SIZE  # compressed bytes per block
TOPIC_DECOMPRESS_SIZE = 16384
# A block's decompressed data stays below 16384 - 12 bytes, so that every TOPICPOS in it keeps
# its block number in the upper bits whichever way a reader splits the value.
TOPIC_BLOCK_TEXT_LIMIT = TOPIC_DECOMPRESS_SIZE - TOPIC_BLOCK_HEADER_SIZE
TOPICLINK_SIZE = 21
TOPICHEADER_SIZE = 28
RECORD_TOPIC_HEADER = 0x02
RECORD_DISPLAY = 0x20

# Font families of the |FONT descriptors (their own numbering, not the FF_ values of GDI).
FAMILY_MODERN, FAMILY_ROMAN, FAMILY_SWISS, FAMILY_SCRIPT, FAMILY_DECORATIVE = 1, 2, 3, 4, 5
FONT_BOLD, FONT_ITALIC, FONT_UNDERLINE = 0x01, 0x02, 0x04
FACE_NAME_SIZE = 20

# Paragraph bits of a display record.
PARA_SPACE_ABOVE = 0x0002
PARA_SPACE_BELOW = 0x0004
PARA_LINE_SPACING = 0x0008
PARA_LEFT_INDENT = 0x0010
PARA_RIGHT_INDENT = 0x0020
PARA_FIRST_INDENT = 0x0040
PARA_TABS = 0x0200
PARA_RIGHT = 0x0400
PARA_CENTRE = 0x0800

# Formatting commands in a display record's LinkData1.
CMD_FONT = 0x80
CMD_LINE_BREAK = 0x81
CMD_END_PARAGRAPH = 0x82
CMD_TAB = 0x83
CMD_END_HOTSPOT = 0x89
CMD_JUMP = 0xE3  # followed by the hash of the target's context string
CMD_POPUP = 0xE2
CMD_END = 0xFF


class HelpFormatError(ValueError):
    pass


# --- numbers ----------------------------------------------------------------------------------

def u16(v):
    return struct.pack("<H", v)


def s16(v):
    return struct.pack("<h", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def s32(v):
    return struct.pack("<i", v)


def compressed_ushort(v):
    """One byte 2v below 128, else the word 2v + 1."""
    if not 0 <= v < 0x8000:
        raise HelpFormatError("value out of range of a compressed unsigned short: %d" % v)
    return bytes([v * 2]) if v < 0x80 else u16(v * 2 + 1)


def compressed_short(v):
    """One byte 2(v + 64) for -64..63, else the word 2(v + 16384) + 1."""
    if not -0x4000 <= v < 0x4000:
        raise HelpFormatError("value out of range of a compressed short: %d" % v)
    return bytes([(v + 0x40) * 2]) if -0x40 <= v < 0x40 else u16((v + 0x4000) * 2 + 1)


def compressed_long(v):
    """The word 2(v + 16384) for -16384..16383, else the long 2(v + 2^30) + 1."""
    if not -0x40000000 <= v < 0x40000000:
        raise HelpFormatError("value out of range of a compressed long: %d" % v)
    return u16((v + 0x4000) * 2) if -0x4000 <= v < 0x4000 else u32((v + 0x40000000) * 2 + 1)


def compressed_ulong(v):
    """The word 2v below 32768, else the long 2v + 1."""
    if not 0 <= v < 0x80000000:
        raise HelpFormatError("value out of range of a compressed unsigned long: %d" % v)
    return u16(v * 2) if v < 0x8000 else u32(v * 2 + 1)


def encode_text(text):
    """Help text is in the Windows ANSI code page; a character it lacks is an error."""
    try:
        return text.encode("cp1252")
    except UnicodeEncodeError as e:
        raise HelpFormatError("%r has no Windows-1252 code: %s" % (text[e.start:e.end], text)) from None


# --- context strings --------------------------------------------------------------------------

# The value each byte of a context string adds to its hash (a signed char each): digits 1-9
# count 1..9, '0' 10, '.' 12, '_' 13, letters 17..42 without regard to case.
_HASH_TABLE = bytes.fromhex(
    "00D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
    "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEF"
    "F00BF2F3F4F5F6F7F8F9FAFBFCFD0CFF"
    "0A0102030405060708090A0B0C0D0E0F"
    "101112131415161718191A1B1C1D1E1F"
    "202122232425262728292A0B0C0D0E0D"
    "101112131415161718191A1B1C1D1E1F"
    "202122232425262728292A2B2C2D2E2F"
    "505152535455565758595A5B5C5D5E5F"
    "606162636465666768696A6B6C6D6E6F"
    "707172737475767778797A7B7C7D7E7F"
    "808182830B85868788898A8B8C8D8E8F"
    "909192939495969798999A9B9C9D9E9F"
    "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"
    "B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
    "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF")


def context_hash(name):
    """The 32-bit hash a jump and |CONTEXT know a context string by (as an unsigned value):
    h = h * 43 + table[c] for each byte, modulo 2^32; the empty string hashes to 1."""
    check_context(name)
    if not name:
        return 1
    h = 0
    for c in name.encode("ascii"):
        v = _HASH_TABLE[c]
        h = (h * 43 + (v - 256 if v >= 128 else v)) & 0xFFFFFFFF
    return h


def check_context(name):
    # The Windows 3.1 compiler takes letters, digits, '_' and '.' only.
    if any(not (c.isascii() and (c.isalnum() or c in "_.")) for c in name):
        raise HelpFormatError("context string %r may hold only letters, digits, '_' and '.'" % name)


def signed32(v):
    return v - (1 << 32) if v & 0x80000000 else v


# --- LZ77 -------------------------------------------------------------------------------------

LZ_WINDOW = 4096
LZ_MIN, LZ_MAX = 3, 18


def lz77_compress(data):
    """Groups of eight items after a flag byte (bit clear: one literal byte; bit set: a word
    with a 12-bit distance - 1 and a 4-bit length - 3). Greedy longest match, the nearest of
    equals, searched through chains of earlier places with the same first three bytes."""
    data = bytes(data)
    n = len(data)
    out = bytearray()
    heads = {}  # 3-byte key -> list of positions, oldest first
    i = 0
    flag_at = -1
    bit = 8

    def remember(p):
        if p + LZ_MIN <= n:
            heads.setdefault(data[p:p + LZ_MIN], []).append(p)

    while i < n:
        if bit == 8:
            flag_at = len(out)
            out.append(0)
            bit = 0
        best_len, best_dist = 0, 0
        if i + LZ_MIN <= n:
            limit = min(LZ_MAX, n - i)
            for p in reversed(heads.get(data[i:i + LZ_MIN], ())):
                dist = i - p
                if dist > LZ_WINDOW:
                    break
                k = LZ_MIN
                while k < limit and data[p + k] == data[i + k]:
                    k += 1
                if k > best_len:
                    best_len, best_dist = k, dist
                    if k == limit:
                        break
        if best_len >= LZ_MIN:
            out[flag_at] |= 1 << bit
            out += u16(((best_len - LZ_MIN) << 12) | (best_dist - 1))
            for p in range(i, i + best_len):
                remember(p)
            i += best_len
        else:
            out.append(data[i])
            remember(i)
            i += 1
        bit += 1
    return bytes(out)


def lz77_expand(data, limit=None):
    """The inverse of lz77_compress; stops at `limit` output bytes when given."""
    out = bytearray()
    i = 0
    n = len(data)
    while i < n and (limit is None or len(out) < limit):
        flags = data[i]
        i += 1
        for bit in range(8):
            if i >= n or (limit is not None and len(out) >= limit):
                break
            if flags & (1 << bit):
                if i + 2 > n:
                    raise HelpFormatError("LZ77 data ends inside a back reference")
                word = data[i] | data[i + 1] << 8
                i += 2
                dist = (word & 0x0FFF) + 1
                length = (word >> 12) + LZ_MIN
                if dist > len(out):
                    raise HelpFormatError("LZ77 back reference before the start")
                for _ in range(length):
                    out.append(out[-dist])
            else:
                out.append(data[i])
                i += 1
    return bytes(out[:limit] if limit is not None else out)


# --- B+ trees ---------------------------------------------------------------------------------

def btree(structure, entries, page_size=TREE_PAGE_SIZE, directory=False):
    """A B+ tree file: the 38-byte header and its pages. `entries` are (index key, leaf entry)
    byte pairs in key order; the index key is what an index page holds before a page number.
    Leaves are filled in order and numbered from 0, each level of index pages after the level
    below it, the root last."""
    if len(structure) > 16:
        raise HelpFormatError("B+ tree structure string too long: " + structure)
    leaves = []  # each: list of (key, entry)
    used = LEAF_HEADER_SIZE
    for key, entry in entries:
        if LEAF_HEADER_SIZE + len(entry) > page_size:
            raise HelpFormatError("B+ tree entry larger than a page")
        if not leaves or used + len(entry) > page_size:
            leaves.append([])
            used = LEAF_HEADER_SIZE
        leaves[-1].append((key, entry))
        used += len(entry)
    if not leaves:
        leaves.append([])
    pages = []
    for number, leaf in enumerate(leaves):
        body = b"".join(e for _, e in leaf)
        head = u16(page_size - LEAF_HEADER_SIZE - len(body)) + s16(len(leaf)) \
            + s16(number - 1 if number > 0 else -1) + s16(number + 1 if number + 1 < len(leaves) else -1)
        pages.append(head + body)
    # Each level: (page number, first key of its subtree) of its pages.
    level = [(number, leaf[0][0] if leaf else b"") for number, leaf in enumerate(leaves)]
    levels = 1
    while len(level) > 1:
        groups = []  # each: list of (page, key) children
        used = page_size
        for child in level:
            size = len(child[1]) + 2
            if INDEX_HEADER_SIZE + size > page_size:
                raise HelpFormatError("B+ tree key larger than an index page")
            # The first child of a page is its PreviousPage and costs no entry.
            if not groups or used + size > page_size:
                groups.append([child])
                used = INDEX_HEADER_SIZE
            else:
                groups[-1].append(child)
                used += size
        upper = []
        for group in groups:
            body = b"".join(key + s16(page) for page, key in group[1:])
            pages.append(u16(page_size - INDEX_HEADER_SIZE - len(body)) + s16(len(group) - 1)
                         + s16(group[0][0]) + body)
            upper.append((len(pages) - 1, group[0][1]))
        level = upper
        levels += 1
    header = (u16(BTREE_MAGIC) + u16(BTREE_FLAG | (BTREE_DIRECTORY_FLAG if directory else 0))
              + u16(page_size) + structure.encode("ascii").ljust(16, b"\0")
              + s16(0) + s16(0) + s16(level[0][0]) + s16(-1) + s16(len(pages)) + s16(levels)
              + s32(len(entries)))
    return header + b"".join(p.ljust(page_size, b"\0") for p in pages)


def assemble(files):
    """The whole help file from {internal name: content}: the 16-byte header, each internal
    file behind its 9-byte header in name order, then the directory, a B+ tree of name and
    offset pairs. No free list."""
    names = sorted(files, key=lambda n: n.encode("ascii"))
    body = bytearray()
    offsets = {}
    pos = 16
    for name in names:
        content = files[name]
        offsets[name] = pos
        chunk = s32(len(content) + FILE_HEADER_SIZE) + s32(len(content)) + b"\0" + content
        body += chunk
        pos += len(chunk)
    entries = []
    for name in names:
        key = name.encode("ascii") + b"\0"
        entries.append((key, key + s32(offsets[name])))
    directory = btree("z4", entries, DIRECTORY_PAGE_SIZE, directory=True)
    directory_start = pos
    body += s32(len(directory) + FILE_HEADER_SIZE) + s32(len(directory)) + b"\x04" + directory
    total = 16 + len(body)
    return u32(FILE_MAGIC) + s32(directory_start) + s32(-1) + s32(total) + bytes(body)


# --- |SYSTEM ----------------------------------------------------------------------------------

SYS_TITLE, SYS_COPYRIGHT, SYS_CONTENTS, SYS_CONFIG, SYS_WINDOW = 1, 2, 3, 4, 6

# Which fields of a window record hold a value.
WINDOW_TYPE, WINDOW_NAME, WINDOW_CAPTION = 0x0001, 0x0002, 0x0004
WINDOW_X, WINDOW_Y, WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_MAXIMIZE = 0x0008, 0x0010, 0x0020, 0x0040, 0x0080
WINDOW_RGB, WINDOW_RGB_NSR, WINDOW_ON_TOP = 0x0100, 0x0200, 0x0400


@dataclass(frozen=True)
class Window:
    """A window of the help project: the main one (name "main") or a secondary one. Place and
    size are in the viewer's 0..1023 screen units; colours 0xRRGGBB."""
    name: str = "main"
    caption: str = None
    place: tuple = None  # (x, y, width, height)
    maximize: bool = False
    colour: int = None  # background of the scrolling region
    non_scrolling_colour: int = None
    on_top: bool = False


def _colorref(rgb):
    return bytes([(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0]) if rgb is not None else bytes(4)


def _fixed(text, size, what):
    raw = encode_text(text or "")
    if len(raw) >= size:
        raise HelpFormatError("%s longer than %d characters: %s" % (what, size - 1, text))
    return raw.ljust(size, b"\0")


def window_record(w):
    """The 90 bytes of a window record: flags, type[10], name[9], caption[51], x, y, width,
    height, maximize, colour of the scrolling and of the non-scrolling region."""
    flags = WINDOW_TYPE | WINDOW_NAME
    if w.caption is not None:
        flags |= WINDOW_CAPTION
    if w.place is not None:
        flags |= WINDOW_X | WINDOW_Y | WINDOW_WIDTH | WINDOW_HEIGHT
        if not all(0 <= v <= 1023 for v in w.place):
            raise HelpFormatError("window place out of the 0..1023 range: %s" % (w.place,))
    if w.maximize:
        flags |= WINDOW_MAXIMIZE
    if w.colour is not None:
        flags |= WINDOW_RGB
    if w.non_scrolling_colour is not None:
        flags |= WINDOW_RGB_NSR
    if w.on_top:
        flags |= WINDOW_ON_TOP
    kind = "main" if w.name == "main" else "secondary"
    x, y, width, height = w.place or (0, 0, 0, 0)
    return (u16(flags) + _fixed(kind, 10, "window type") + _fixed(w.name, 9, "window name")
            + _fixed(w.caption, 51, "window caption") + s16(x) + s16(y) + s16(width) + s16(height)
            + s16(1 if w.maximize else 0) + _colorref(w.colour) + _colorref(w.non_scrolling_colour))


def system_file(title, contents_offset, copyright=None, macros=(), windows=()):
    """The 12-byte header (magic, version 1.21, date 0 for a reproducible file, LZ77 flag) and
    its records: title, copyright, the contents topic's TOPICOFFSET, start-up macros, windows."""
    records = [(SYS_TITLE, encode_text(title) + b"\0")]
    if copyright:
        records.append((SYS_COPYRIGHT, encode_text(copyright) + b"\0"))
    records.append((SYS_CONTENTS, u32(contents_offset)))
    for macro in macros:
        records.append((SYS_CONFIG, encode_text(macro) + b"\0"))
    for w in windows:
        records.append((SYS_WINDOW, window_record(w)))
    out = u16(SYSTEM_MAGIC) + u16(HELP_MINOR) + u16(HELP_MAJOR) + u32(0) + u16(SYSTEM_FLAG_LZ77_4K)
    for kind, data in records:
        out += u16(kind) + u16(len(data)) + data
    return out


# --- |FONT ------------------------------------------------------------------------------------

@dataclass(frozen=True)
class Font:
    face: str
    points: float
    family: int = FAMILY_SWISS
    attributes: int = 0
    colour: int = 0x000000  # 0xRRGGBB


def font_file(fonts):
    """Face names (20-byte fields, each name once, in order of first use) and one 11-byte
    descriptor per font: attributes, size in half points, family, face index, colour. The
    descriptor index is what a font command names."""
    faces = []
    for f in fonts:
        if f.face not in faces:
            faces.append(f.face)
    names = b""
    for face in faces:
        raw = encode_text(face)
        if len(raw) >= FACE_NAME_SIZE:
            raise HelpFormatError("font face name too long: " + face)
        names += raw.ljust(FACE_NAME_SIZE, b"\0")
    descriptors = b""
    for f in fonts:
        half = round(f.points * 2)
        if not 0 < half < 256:
            raise HelpFormatError("font size out of range: %s" % f.points)
        rgb = bytes([(f.colour >> 16) & 0xFF, (f.colour >> 8) & 0xFF, f.colour & 0xFF])
        descriptors += bytes([f.attributes, half, f.family]) + u16(faces.index(f.face)) + rgb + rgb
    header_size = 8
    return (u16(len(faces)) + u16(len(fonts)) + u16(header_size) + u16(header_size + len(names))
            + names + descriptors)


# --- |TOPIC -----------------------------------------------------------------------------------

@dataclass
class Paragraph:
    """One paragraph of a display record: paragraph formatting (distances in half points) and
    the text with its formatting commands."""
    space_above: int = 0
    space_below: int = 0
    left_indent: int = 0
    right_indent: int = 0
    first_indent: int = 0
    tabs: tuple = ()
    align: str = "left"  # left, centre or right
    text: bytearray = field(default_factory=bytearray)
    commands: bytearray = field(default_factory=bytearray)
    jumps: list = field(default_factory=list)  # context strings it jumps to

    # Each command ends the current string of the text (a NUL in LinkData2); a reader shows a
    # string and then applies the next command.
    def command(self, code, args=b""):
        self.text.append(0)
        self.commands.append(code)
        self.commands += args
        return self

    def font(self, number):
        return self.command(CMD_FONT, u16(number))

    def add(self, text):
        raw = encode_text(text)
        if any(b < 0x20 and b != 0 for b in raw) or 0 in raw:
            raise HelpFormatError("control character in help text: %r" % text)
        self.text += raw
        return self

    def tab(self):
        return self.command(CMD_TAB)

    def line_break(self):
        return self.command(CMD_LINE_BREAK)

    def jump(self, context, popup=False):
        self.jumps.append(context)
        return self.command(CMD_POPUP if popup else CMD_JUMP, u32(context_hash(context)))

    def end_hotspot(self):
        return self.command(CMD_END_HOTSPOT)

    def format_bytes(self):
        bits = 0
        args = b""
        for flag, value in ((PARA_SPACE_ABOVE, self.space_above), (PARA_SPACE_BELOW, self.space_below),
                            (PARA_LEFT_INDENT, self.left_indent), (PARA_RIGHT_INDENT, self.right_indent),
                            (PARA_FIRST_INDENT, self.first_indent)):
            if value:
                bits |= flag
                args += compressed_short(value)
        if self.tabs:
            bits |= PARA_TABS
            args += compressed_short(len(self.tabs))
            for stop in self.tabs:
                if not 0 < stop < 0x4000:
                    raise HelpFormatError("tab stop out of range: %d" % stop)
                args += compressed_ushort(stop)
        bits |= {"left": 0, "centre": PARA_CENTRE, "right": PARA_RIGHT}[self.align]
        # A zero byte, the biased zero 0x80, a zero word, then the bits and their values.
        return b"\x00\x80" + u16(0) + u16(bits) + args

    def record_data(self):
        """(LinkData1, LinkData2) of a display record holding just this paragraph."""
        text = bytes(self.text) + b"\0"  # the paragraph's end is a command of its own
        body = self.format_bytes() + bytes(self.commands) + bytes([CMD_END_PARAGRAPH, CMD_END])
        # The record begins with the size of the rest of LinkData1 and the text's length.
        return compressed_long(len(body)) + compressed_ushort(len(text)) + body, text


@dataclass
class Topic:
    title: str
    contexts: list  # context strings that lead here; the first is its name
    non_scrolling: list  # Paragraphs shown above the scrolling region
    scrolling: list
    keywords: list = field(default_factory=list)
    macros: list = field(default_factory=list)


@dataclass
class _Record:
    kind: int
    data1: bytes  # LinkData1, for a topic header filled in at layout
    data2: bytes
    topic: int  # index of its topic
    block: int = 0
    offset: int = 0  # in the block's decompressed data

    @property
    def size(self):
        return TOPICLINK_SIZE + len(self.data1) + len(self.data2)

    @property
    def pos(self):
        return topic_pos(self.block, self.offset)


def topic_pos(block, offset):
    return TOPIC_BLOCK_HEADER_SIZE + block * TOPIC_DECOMPRESS_SIZE + offset


def topic_offset(block, characters):
    return block * 0x8000 + characters


@dataclass
class TopicLayout:
    data: bytes  # the |TOPIC file
    offsets: list  # TOPICOFFSET of each topic
    positions: list  # TOPICPOS of each topic's header


def topic_file(topics):
    """|TOPIC: per topic a topic header record (type 2) then one display record (type 0x20)
    per paragraph, non-scrolling region first, all linked both ways; the topics form one
    browse sequence in order. Records never straddle a block: a block holds as many whole
    records as compress into its 4084 bytes."""
    records = []
    for number, topic in enumerate(topics):
        title = encode_text(topic.title)
        strings = title + b"".join(b"\0" + encode_text(m) for m in topic.macros)
        records.append(_Record(RECORD_TOPIC_HEADER, bytes(TOPICHEADER_SIZE), strings, number))
        for para in topic.non_scrolling + topic.scrolling:
            d1, d2 = para.record_data()
            records.append(_Record(RECORD_DISPLAY, d1, d2, number))
    # The pointers to records ahead of a block are only guessed while it is filled; a block
    # whose final bytes compress worse than the guess is filled again with more room spare.
    for margin in (32, 128, 512, 2048):
        _place(records, topics, margin)
        blocks = _serialise(records, topics)
        if all(len(c) <= TOPIC_BLOCK_DATA for c in blocks):
            break
    else:
        raise HelpFormatError("a paragraph too long for a topic block")
    out = bytearray()
    for number, compressed in enumerate(blocks):
        first = next(r for r in records if r.block == number)
        before = [r for r in records if r.block < number]
        last_link = before[-1].pos if before else -1
        headers = [r for r in before if r.kind == RECORD_TOPIC_HEADER]
        last_header = headers[-1].pos if headers else 0
        block = s32(last_link) + s32(first.pos) + s32(last_header) + compressed
        if number + 1 < len(blocks):
            block = block.ljust(TOPIC_BLOCK_SIZE, b"\0")
        out += block
    offsets, positions = _topic_places(records, len(topics))
    return TopicLayout(bytes(out), offsets, positions)


def _place(records, topics, margin):
    """Assigns blocks and offsets: the most whole records whose provisional compression
    leaves `margin` bytes of the block free."""
    start = 0
    block = 0
    while start < len(records):
        fits = 1
        lo, hi = 1, len(records) - start
        while lo <= hi:  # the largest count that fits
            mid = (lo + hi) // 2
            offset = 0
            for r in records[start:start + mid]:
                r.block, r.offset = block, offset
                offset += r.size
            offset = 0
            for r in records[start + mid:]:  # provisional places for the pointers ahead
                r.block, r.offset = block + 1, offset
                offset += r.size
            chunk = _block_bytes(records, topics, block)
            raw_size = sum(r.size for r in records[start:start + mid])
            if raw_size <= TOPIC_BLOCK_TEXT_LIMIT and len(lz77_compress(chunk)) <= TOPIC_BLOCK_DATA - margin:
                fits = mid
                lo = mid + 1
            else:
                hi = mid - 1
        if records[start].size > TOPIC_BLOCK_TEXT_LIMIT:
            raise HelpFormatError("a paragraph too long for a topic block")
        offset = 0  # the count found, placed for good
        for r in records[start:start + fits]:
            r.block, r.offset = block, offset
            offset += r.size
        start += fits
        block += 1


def _topic_places(records, count):
    offsets = [0] * count
    positions = [0] * count
    chars = {}
    for r in records:
        seen = chars.get(r.block, 0)
        if r.kind == RECORD_TOPIC_HEADER:
            offsets[r.topic] = topic_offset(r.block, seen)
            positions[r.topic] = r.pos
        else:
            chars[r.block] = seen + len(r.data2)
    return offsets, positions


def _fill_headers(records, topics):
    offsets, positions = _topic_places(records, len(topics))
    for i, r in enumerate(records):
        if r.kind != RECORD_TOPIC_HEADER:
            continue
        t = r.topic
        own = [x for x in records if x.topic == t]
        non_scrolling = len(topics[t].non_scrolling)
        ns = own[1].pos if non_scrolling else -1
        scroll = own[1 + non_scrolling].pos if len(own) > 1 + non_scrolling else -1
        r.data1 = (s32(sum(x.size for x in own))
                   + s32(offsets[t - 1] if t > 0 else -1)
                   + s32(offsets[t + 1] if t + 1 < len(topics) else -1)
                   + s32(t) + s32(ns) + s32(scroll)
                   + s32(positions[t + 1] if t + 1 < len(topics) else -1))


def _link_bytes(records, i):
    r = records[i]
    prev_pos = records[i - 1].pos if i > 0 else -1
    next_pos = records[i + 1].pos if i + 1 < len(records) else -1
    return (s32(r.size) + s32(len(r.data2)) + s32(prev_pos) + s32(next_pos)
            + s32(TOPICLINK_SIZE + len(r.data1)) + bytes([r.kind]) + r.data1 + r.data2)


def _block_bytes(records, topics, block):
    _fill_headers(records, topics)
    return b"".join(_link_bytes(records, i) for i, r in enumerate(records) if r.block == block)


def _serialise(records, topics):
    count = records[-1].block + 1
    return [lz77_compress(_block_bytes(records, topics, b)) for b in range(count)]


# --- trees of topics --------------------------------------------------------------------------

def context_file(entries):
    """|CONTEXT: (hash, TOPICOFFSET) pairs in order of the hash as a signed long."""
    hashes = {}
    for name, offset in entries:
        h = context_hash(name)
        if h in hashes and hashes[h][1] != offset:
            raise HelpFormatError("context strings %r and %r have the same hash" % (hashes[h][0], name))
        hashes[h] = (name, offset)
    ordered = sorted(hashes, key=signed32)
    return btree("L4", [(u32(h), u32(h) + u32(hashes[h][1])) for h in ordered])


def title_file(titles):
    """|TTLBTREE: (TOPICOFFSET, title) pairs in order of the offset."""
    items = sorted(titles)
    return btree("Lz", [(u32(o), u32(o) + encode_text(t) + b"\0") for o, t in items])


def context_map_file(entries=()):
    """|CTXOMAP: (map number, TOPICOFFSET) pairs, for programs that ask for topics by number."""
    return u16(len(entries)) + b"".join(u32(n) + u32(o) for n, o in entries)


def keyword_files(keywords):
    """|KWBTREE, |KWDATA and |KWMAP from {keyword: [TOPICOFFSET, ...]}: the tree holds each
    keyword (in case-blind order), its count and where its offsets start in |KWDATA; the map
    gives the number of the first keyword of every leaf page."""
    ordered = sorted(keywords, key=lambda k: (k.lower(), k))
    data = b""
    entries = []
    for k in ordered:
        key = encode_text(k) + b"\0"
        entries.append((key, key + u16(len(keywords[k])) + u32(len(data))))
        data += b"".join(u32(o) for o in keywords[k])
    tree = btree("F24", entries)
    # The leaves are pages 0, 1, ... in order: their entry counts give the first numbers.
    page_size = struct.unpack_from("<H", tree, 4)[0]
    kwmap = b""
    number = 0
    page = 0
    while True:
        base = BTREE_HEADER_SIZE + page * page_size
        _, count, _, next_page = struct.unpack_from("<Hhhh", tree, base)
        kwmap += s32(number) + u16(page)
        number += count
        if next_page == -1:
            break
        page = next_page
    return tree, data, u16(len(kwmap) // 6) + kwmap


# --- the whole file ---------------------------------------------------------------------------

def help_file(title, topics, fonts, copyright=None, macros=(), windows=()):
    """A complete help file; topics[0] is the contents topic."""
    if not topics:
        raise HelpFormatError("a help file needs at least one topic")
    layout = topic_file(topics)
    contexts = []
    keywords = {}
    for t, topic in enumerate(topics):
        for name in topic.contexts:
            contexts.append((name, layout.offsets[t]))
        for k in topic.keywords:
            keywords.setdefault(k, []).append(layout.offsets[t])
    defined = {c.lower() for c, _ in contexts}
    for topic in topics:
        for para in topic.non_scrolling + topic.scrolling:
            for target in para.jumps:
                if target.lower() not in defined:
                    raise HelpFormatError("a jump to %r, which no topic defines" % target)
    files = {
        "|SYSTEM": system_file(title, layout.offsets[0], copyright, macros, windows),
        "|FONT": font_file(fonts),
        "|TOPIC": layout.data,
        "|CONTEXT": context_file(contexts),
        "|TTLBTREE": title_file([(layout.offsets[t], topic.title) for t, topic in enumerate(topics)]),
        "|CTXOMAP": context_map_file(),
    }
    if keywords:
        files["|KWBTREE"], files["|KWDATA"], files["|KWMAP"] = keyword_files(keywords)
    return assemble(files)
