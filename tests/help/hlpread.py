"""A reader of Windows Help files for the tests, written from the format's description and
sharing nothing with the writer in tools/art: the file header, the directory B+ tree, the
internal files, |SYSTEM records, |FONT descriptors, the LZ77 topic blocks and the chain of
TOPICLINKs, display records down to their strings and commands, and the trees keyed by hash,
offset or keyword. Every inconsistency it meets is an error."""
import struct


class BadHelpFile(Exception):
    pass


def need(cond, what):
    if not cond:
        raise BadHelpFile(what)


def expand(data, limit):
    """LZ77 as the description gives it: per flag byte, least significant bit first, a clear
    bit copies one byte, a set bit reads a word {pos:12, len:4} and copies len+3 bytes from
    pos+1 bytes back."""
    out = bytearray()
    i = 0
    while i < len(data) and len(out) < limit:
        flags = data[i]
        i += 1
        for bit in range(8):
            if i >= len(data) or len(out) >= limit:
                break
            if flags >> bit & 1:
                word, = struct.unpack_from("<H", data, i)
                i += 2
                back = (word & 0xFFF) + 1
                need(back <= len(out), "LZ77 reference before the start")
                for _ in range((word >> 12) + 3):
                    out.append(out[-back])
            else:
                out.append(data[i])
                i += 1
    return bytes(out[:limit])


def cstring(data, at):
    end = data.index(b"\0", at)
    return data[at:end], end + 1


class Cursor:
    """Reads the compressed numbers of a display record's LinkData1."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def byte(self):
        v = self.data[self.at]
        self.at += 1
        return v

    def word(self):
        v, = struct.unpack_from("<H", self.data, self.at)
        self.at += 2
        return v

    def long(self):
        v, = struct.unpack_from("<I", self.data, self.at)
        self.at += 4
        return v

    def ushort(self):
        b = self.data[self.at]
        return self.word() >> 1 if b & 1 else self.byte() >> 1

    def short(self):
        b = self.data[self.at]
        return (self.word() >> 1) - 0x4000 if b & 1 else (self.byte() >> 1) - 0x40

    def slong(self):
        b = self.data[self.at]
        return (self.long() >> 1) - 0x40000000 if b & 1 else (self.word() >> 1) - 0x4000

    def ulong(self):
        b = self.data[self.at]
        return self.long() >> 1 if b & 1 else self.word() >> 1


class BTree:
    def __init__(self, data, leaf_entry):
        (self.magic, self.flags, self.page_size, structure, zero, self.splits, self.root, neg_one,
         self.total_pages, self.levels, self.total_entries) = struct.unpack_from("<HHH16shhhhhhi", data, 0)
        need(self.magic == 0x293B, "B+ tree magic")
        need(zero == 0 and neg_one == -1, "B+ tree header constants")
        need(len(data) == 38 + self.total_pages * self.page_size, "B+ tree size")
        self.structure = structure.rstrip(b"\0").decode("ascii")
        self.data = data
        page = self.root
        for _ in range(self.levels - 1):  # down the left edge of the index pages
            _, _, page = struct.unpack_from("<Hhh", data, self.page_at(page))
        self.entries = []
        previous = -1
        while page != -1:
            base = self.page_at(page)
            unused, count, prev_page, next_page = struct.unpack_from("<Hhhh", data, base)
            need(prev_page == previous, "leaf pages linked both ways")
            at = base + 8
            for _ in range(count):
                entry, at = leaf_entry(data, at)
                self.entries.append(entry)
            need(at - base + unused == self.page_size, "leaf page's free byte count")
            previous, page = page, next_page
        need(len(self.entries) == self.total_entries, "B+ tree entry count")

    def page_at(self, page):
        need(0 <= page < self.total_pages, "B+ tree page number")
        return 38 + page * self.page_size

    def page(self, number):
        base = self.page_at(number)
        return self.data[base:base + self.page_size]


def directory_entry(data, at):
    name, at = cstring(data, at)
    offset, = struct.unpack_from("<i", data, at)
    return (name.decode("ascii"), offset), at + 4


class HelpFile:
    def __init__(self, data):
        self.data = data
        magic, self.directory_start, self.free, size = struct.unpack_from("<Iiii", data, 0)
        need(magic == 0x00035F3F, "file magic")
        need(size == len(data), "file size in the header")
        self.directory_header = self._file_header(self.directory_start)
        self.directory = BTree(self._content(self.directory_start), directory_entry)
        self.files = {}
        for name, offset in self.directory.entries:
            self.files[name] = self._content(offset)
        names = [n for n, _ in self.directory.entries]
        need(names == sorted(names), "directory in name order")

    def _file_header(self, at):
        reserved, used, flags = struct.unpack_from("<iiB", self.data, at)
        need(reserved >= used + 9 and at + reserved <= len(self.data), "internal file header")
        return reserved, used, flags

    def _content(self, at):
        _, used, _ = self._file_header(at)
        return self.data[at + 9:at + 9 + used]

    # --- |SYSTEM ---

    def system(self):
        d = self.files["|SYSTEM"]
        magic, minor, major, date, flags = struct.unpack_from("<HHHIH", d, 0)
        need(magic == 0x036C, "|SYSTEM magic")
        records = []
        at = 12
        while at < len(d):
            kind, size = struct.unpack_from("<HH", d, at)
            records.append((kind, d[at + 4:at + 4 + size]))
            at += 4 + size
        need(at == len(d), "|SYSTEM records fill the file")
        return {"minor": minor, "major": major, "date": date, "flags": flags, "records": records}

    def title(self):
        for kind, data in self.system()["records"]:
            if kind == 1:
                return data.rstrip(b"\0").decode("cp1252")
        return None

    def windows(self):
        """The window records: {name: (flags, type, caption, x, y, width, height, maximize,
        colour, non-scrolling colour)}, colours as 0xRRGGBB."""
        out = {}
        for kind, data in self.system()["records"]:
            if kind == 6:
                need(len(data) == 90, "window record size")
                flags, kind_name, name, caption, x, y, w, h, maximize, rgb, nsr = struct.unpack("<H10s9s51shhhhh4s4s", data)

                def text(b):
                    return b.split(b"\0")[0].decode("cp1252")

                def colour(c):
                    return c[0] << 16 | c[1] << 8 | c[2]
                out[text(name)] = (flags, text(kind_name), text(caption), x, y, w, h, maximize, colour(rgb), colour(nsr))
        return out

    def caption(self):
        """What a viewer names its main window: the main window's caption, else the title."""
        main = self.windows().get("main")
        return main[2] if main and main[0] & 0x0004 else self.title()

    def contents_offset(self):
        for kind, data in self.system()["records"]:
            if kind == 3:
                return struct.unpack("<I", data)[0]
        return 0

    # --- |FONT ---

    def fonts(self):
        d = self.files["|FONT"]
        faces, count, face_at, desc_at = struct.unpack_from("<HHHH", d, 0)
        size = (desc_at - face_at) // faces
        names = [d[face_at + i * size:face_at + (i + 1) * size].split(b"\0")[0].decode("cp1252") for i in range(faces)]
        out = []
        for i in range(count):
            attrs, half, family, face, = struct.unpack_from("<BBBH", d, desc_at + i * 11)
            rgb = d[desc_at + i * 11 + 5:desc_at + i * 11 + 8]
            out.append({"face": names[face], "points": half / 2, "family": family, "attributes": attrs,
                        "colour": rgb[0] << 16 | rgb[1] << 8 | rgb[2]})
        need(len(d) == desc_at + 11 * count, "|FONT size")
        return out

    # --- |TOPIC ---

    def topic_blocks(self):
        """[(header triple, decompressed data)] of each 4 KB block."""
        d = self.files["|TOPIC"]
        blocks = []
        for start in range(0, len(d), 4096):
            raw = d[start:start + 4096]
            blocks.append((struct.unpack_from("<iii", raw, 0), expand(raw[12:], 16384)))
        return blocks

    def links(self):
        """Every TOPICLINK in chain order as a dict, following NextBlock from TOPICPOS 12."""
        blocks = self.topic_blocks()
        out = []
        pos, previous = 12, -1
        while pos != -1:
            block, offset = divmod(pos - 12, 16384)
            need(block < len(blocks), "TOPICPOS beyond the last block")
            data = blocks[block][1]
            size, len2, prev_pos, next_pos, len1, kind = struct.unpack_from("<iiiiiB", data, offset)
            need(offset + size <= len(data), "TOPICLINK inside its block")
            need(prev_pos == previous, "TOPICLINKs linked both ways")
            need(size == len1 + len2, "uncompressed LinkData2")
            out.append({"pos": pos, "block": block, "offset": offset, "size": size, "kind": kind,
                        "data1": data[offset + 21:offset + len1], "data2": data[offset + len1:offset + size],
                        "next": next_pos})
            previous, pos = pos, next_pos
            need(len(out) < 100000, "TOPICLINK chain loops")
        return out

    def topics(self):
        """The topics in order: title, header fields, TOPICOFFSET and display paragraphs."""
        topics = []
        chars = {}
        for link in self.links():
            seen = chars.get(link["block"], 0)
            if link["kind"] == 2:
                fields = struct.unpack("<iiiiiii", link["data1"])
                strings = link["data2"].split(b"\0")
                topics.append({"title": strings[0].decode("cp1252"), "macros": strings[1:], "pos": link["pos"],
                               "offset": link["block"] * 0x8000 + seen,
                               "size": fields[0], "browse_back": fields[1], "browse_next": fields[2],
                               "number": fields[3], "non_scroll": fields[4], "scroll": fields[5],
                               "next_topic": fields[6], "links": [link], "paragraphs": []})
            elif link["kind"] == 0x20:
                need(topics, "display record before the first topic header")
                chars[link["block"]] = seen + len(link["data2"])
                topics[-1]["links"].append(link)
                topics[-1]["paragraphs"].append(display(link["data1"], link["data2"]))
            else:
                raise BadHelpFile("record type %#x" % link["kind"])
        return topics

    # --- trees ---

    def context(self):
        """(hash as an unsigned value, TOPICOFFSET) pairs."""
        def entry(data, at):
            return struct.unpack_from("<II", data, at), at + 8
        return BTree(self.files["|CONTEXT"], entry)

    def titles(self):
        def entry(data, at):
            offset, = struct.unpack_from("<I", data, at)
            title, end = cstring(data, at + 4)
            return (offset, title.decode("cp1252")), end
        return BTree(self.files["|TTLBTREE"], entry)

    def keywords(self):
        def entry(data, at):
            word, at = cstring(data, at)
            count, offset = struct.unpack_from("<HI", data, at)
            return (word.decode("cp1252"), count, offset), at + 6
        tree = BTree(self.files["|KWBTREE"], entry)
        kwdata = self.files["|KWDATA"]
        out = {}
        for word, count, offset in tree.entries:
            out[word] = list(struct.unpack_from("<%dI" % count, kwdata, offset))
        return tree, out


def display(data1, data2):
    """A display record (0x20): its paragraph formatting and the text as (command, string)
    steps: each string of LinkData2 is shown, then the next command applies."""
    c = Cursor(data1)
    rest_size = c.slong()
    text_length = c.ushort()
    need(text_length == len(data2), "text length of a display record")
    need(rest_size == len(data1) - c.at, "size of the rest of LinkData1")
    zero, biased, ident, bits = c.byte(), c.byte(), c.word(), c.word()
    fmt = {"bits": bits}
    if bits & 0x0001:
        fmt["unknown"] = c.slong()
    for flag, name in ((0x0002, "space_above"), (0x0004, "space_below"), (0x0008, "line_spacing"),
                       (0x0010, "left_indent"), (0x0020, "right_indent"), (0x0040, "first_indent")):
        if bits & flag:
            fmt[name] = c.short()
    need(not bits & 0x0100, "no borders expected")
    if bits & 0x0200:
        fmt["tabs"] = [c.ushort() for _ in range(c.short())]
    strings = data2.split(b"\0")
    need(strings[-1] == b"", "LinkData2 ends with a NUL")
    steps = []
    n = 0
    while True:
        code = c.byte()
        if code == 0xFF:
            break
        if code == 0x80:
            arg = c.word()
        elif code in (0xE2, 0xE3, 0xE6, 0xE7):
            arg = c.long()
        elif code in (0x81, 0x82, 0x83, 0x89):
            arg = None
        else:
            raise BadHelpFile("formatting command %#x" % code)
        need(n < len(strings) - 1, "a command for every NUL of LinkData2")
        steps.append((strings[n].decode("cp1252"), code, arg))
        n += 1
    need(c.at == len(data1), "LinkData1 ends with its end command")
    need(n == len(strings) - 1, "every NUL of LinkData2 has its command")
    return {"format": fmt, "steps": steps, "zero": zero, "biased": biased, "id": ident}


def text_of(paragraph):
    return "".join(s for s, _, _ in paragraph["steps"])


def hash_context(name):
    """The context string hash as the description gives it, from its table of signed chars
    (only the legal characters, '0'-'9', 'A'-'Z', 'a'-'z', '_' and '.', are needed here)."""
    if not name:
        return 1
    value = {"0": 10, ".": 12, "_": 13}
    value.update({str(d): d for d in range(1, 10)})
    value.update({chr(ord("a") + i): 17 + i for i in range(26)})
    h = 0
    for ch in name.lower():
        h = (h * 43 + value[ch]) & 0xFFFFFFFF
    return h
