#!/usr/bin/python3
"""The WinHelp writer (tools/art/winhelp.py) and the help file it makes (tools/art/helphlp.py)
against values worked out by hand from the format's description: compressed numbers, the
context string hash, LZ77 groups, B+ tree headers and pages, the file and directory headers,
|SYSTEM, |FONT, display records, TOPICLINK chains and topic headers, and the trees keyed by
hash, offset and keyword. The files are read back with the tests' own reader (hlpread.py).

Usage: test_winhelp.py [unittest options]
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools", "art"))
sys.path.insert(0, HERE)

import hlpread  # noqa: E402
import helphlp  # noqa: E402
import helpsource  # noqa: E402
import winhelp as W  # noqa: E402

HELP_SOURCE = os.path.join(SOURCE, "resources", "help", "halvane.md")
SHIPPED = os.path.join(SOURCE, "resources", "halvane.hlp")


def h(hex_text):
    return bytes.fromhex(hex_text.replace(" ", ""))


class Numbers(unittest.TestCase):
    def test_compressed_forms(self):
        cases = [
            # unsigned short: one byte 2v, or the word 2v+1
            (W.compressed_ushort, 0, "00"), (W.compressed_ushort, 5, "0a"), (W.compressed_ushort, 127, "fe"),
            (W.compressed_ushort, 128, "0101"), (W.compressed_ushort, 200, "9101"),
            # signed short: one byte 2(v+64), or the word 2(v+16384)+1
            (W.compressed_short, 0, "80"), (W.compressed_short, -64, "00"), (W.compressed_short, 63, "fe"),
            (W.compressed_short, 12, "98"), (W.compressed_short, -28, "48"), (W.compressed_short, 64, "8180"),
            (W.compressed_short, -65, "7f7f"),
            # signed long: the word 2(v+16384), or the long 2(v+2^30)+1; 14 is the description's 1C 80
            (W.compressed_long, 14, "1c80"), (W.compressed_long, 0, "0080"), (W.compressed_long, -16384, "0000"),
            (W.compressed_long, 16384, "01800080"),
            # unsigned long: the word 2v, or the long 2v+1
            (W.compressed_ulong, 14, "1c00"), (W.compressed_ulong, 32768, "01000100"),
        ]
        for fn, value, expected in cases:
            with self.subTest(fn=fn.__name__, value=value):
                self.assertEqual(fn(value), h(expected))

    def test_out_of_range(self):
        for fn, value in ((W.compressed_ushort, -1), (W.compressed_ushort, 0x8000), (W.compressed_short, 0x4000),
                          (W.compressed_short, -0x4001), (W.compressed_long, 0x40000000), (W.compressed_ulong, -1)):
            with self.subTest(fn=fn.__name__, value=value), self.assertRaises(W.HelpFormatError):
                fn(value)

    def test_reader_reads_them_back(self):
        for value in (0, 1, 63, 64, 127, 128, 5000, 16383):
            self.assertEqual(hlpread.Cursor(W.compressed_ushort(value)).ushort(), value)
        for value in (-16384, -65, -64, -1, 0, 63, 64, 16383):
            self.assertEqual(hlpread.Cursor(W.compressed_short(value)).short(), value)
        for value in (-(1 << 30), -16385, -16384, 0, 16383, 16384, (1 << 30) - 1):
            self.assertEqual(hlpread.Cursor(W.compressed_long(value)).slong(), value)


class ContextHash(unittest.TestCase):
    def test_hand_worked_values(self):
        cases = {
            "": 1,  # the description's special case
            "a": 17,
            "ab": 17 * 43 + 18,  # 749
            "a.b_1": (((17 * 43 + 12) * 43 + 18) * 43 + 13) * 43 + 1,  # 59107543
            # c o n t e n t s = 19 31 30 36 21 30 36 35; the seventh step passes 2^32 and wraps
            "contents": 636769674,
            "Contents": 636769674,  # letters count the same in either case
            "0": 10,
        }
        for name, value in cases.items():
            with self.subTest(name=name):
                self.assertEqual(W.context_hash(name), value)

    def test_table_against_the_description(self):
        for name in ("the_settings_panel", "moving_the_clock", "x9.Z_0"):
            self.assertEqual(W.context_hash(name), hlpread.hash_context(name))

    def test_illegal_characters(self):
        for name in ("two words", "a-b", "caf\u00e9", "a/b"):
            with self.subTest(name=name), self.assertRaises(W.HelpFormatError):
                W.context_hash(name)


class Lz77(unittest.TestCase):
    def test_hand_worked_groups(self):
        cases = [
            # flag 0x02: a literal, then 5 bytes from 1 back: word (5-3)<<12 | (1-1)
            (b"aaaaaa", "02 61 0020"),
            # flag 0x08: three literals, then 6 bytes from 3 back: (6-3)<<12 | 2
            (b"abcabcabc", "08 616263 0230"),
            # the longest reference is 18 bytes; the last byte is too short for one
            (b"a" * 20, "02 61 00f0 61"),
            # nine literals need a second flag byte
            (b"abcdefghi", "00 6162636465666768 00 69"),
        ]
        for data, expected in cases:
            with self.subTest(data=data):
                self.assertEqual(W.lz77_compress(data), h(expected))
                self.assertEqual(hlpread.expand(h(expected), 1 << 20), data)

    def test_round_trip_and_window(self):
        rng = random.Random(7)
        block = bytes(rng.randrange(256) for _ in range(4096))
        for data in (b"", block + block, open(HELP_SOURCE, "rb").read(), bytes(rng.randrange(4) for _ in range(20000))):
            packed = W.lz77_compress(data)
            self.assertEqual(hlpread.expand(packed, len(data) + 1), data)
        # A repeat exactly 4096 bytes back is the farthest reference: 18 bytes at distance 4096.
        packed = W.lz77_compress(block + block[:18])
        self.assertEqual(packed[-2:], struct.pack("<H", (15 << 12) | 4095))


class BTrees(unittest.TestCase):
    def test_directory_page(self):
        entries = [(b"|A\0", b"|A\0" + struct.pack("<i", 16)), (b"|B\0", b"|B\0" + struct.pack("<i", 27))]
        tree = W.btree("z4", entries, 1024, directory=True)
        header = h("3b29 0204 0004") + b"z4" + bytes(14) + h("0000 0000 0000 ffff 0100 0100 02000000")
        self.assertEqual(tree[:38], header)
        # free bytes 1024 - 8 - 14 = 1002, two entries, no neighbours
        self.assertEqual(tree[38:46], h("ea03 0200 ffff ffff"))
        self.assertEqual(tree[46:60], b"|A\0\x10\0\0\0|B\0\x1b\0\0\0")
        self.assertEqual(len(tree), 38 + 1024)
        self.assertEqual(tree[60:], bytes(1024 - 22))

    def test_two_levels(self):
        # 8-byte entries: 255 fill a 2 KB leaf exactly, the 45 others go to leaf 1, and an
        # index page (page 2, the root) leads to both.
        entries = [(struct.pack("<I", k), struct.pack("<II", k, k * 10)) for k in range(300)]
        tree = W.btree("L4", entries)
        root, minus_one, pages, levels, count = struct.unpack_from("<hhhhi", tree, 26)
        self.assertEqual((root, minus_one, pages, levels, count), (2, -1, 3, 2, 300))
        self.assertEqual(tree[38:46], h("0000 ff00 ffff 0100"))
        self.assertEqual(tree[38 + 2048:46 + 2048], struct.pack("<Hhhh", 2048 - 8 - 45 * 8, 45, 0, -1))
        self.assertEqual(tree[38 + 4096:38 + 4096 + 12], struct.pack("<HhhIh", 2048 - 6 - 6, 1, 0, 255, 1))

    def test_three_levels(self):
        # 64-byte pages: 7 entries a leaf, 1 + 9 children an index page. 100 entries make 15
        # leaves, two index pages over leaves 0-9 and 10-14, and a root over those.
        entries = [(struct.pack("<I", k), struct.pack("<II", k, 0)) for k in range(100)]
        tree = W.btree("L4", entries, page_size=64)
        root, _, pages, levels, count = struct.unpack_from("<hhhhi", tree, 26)
        self.assertEqual((root, pages, levels, count), (17, 18, 3, 100))

        def page(n):
            return tree[38 + 64 * n:38 + 64 * (n + 1)]
        first = page(15)
        self.assertEqual(struct.unpack_from("<Hhh", first), (64 - 6 - 9 * 6, 9, 0))
        self.assertEqual([struct.unpack_from("<Ih", first, 6 + 6 * i) for i in range(9)],
                         [(7 * k, k) for k in range(1, 10)])
        self.assertEqual(struct.unpack_from("<Hhh", page(16)), (64 - 6 - 4 * 6, 4, 10))
        self.assertEqual(struct.unpack_from("<HhhIh", page(17)), (64 - 12, 1, 15, 70, 16))
        self.assertEqual(struct.unpack_from("<Hhhh", page(14)), (64 - 8 - 16, 2, 13, -1))
        walked = hlpread.BTree(tree, lambda d, at: (struct.unpack_from("<I", d, at)[0], at + 8))
        self.assertEqual(walked.entries, list(range(100)))

    def test_empty_tree(self):
        tree = W.btree("L4", [])
        self.assertEqual(struct.unpack_from("<hhhhi", tree, 26), (0, -1, 1, 1, 0))
        self.assertEqual(tree[38:46], struct.pack("<Hhhh", 2040, 0, -1, -1))


class FileSystem(unittest.TestCase):
    def test_header_files_and_directory(self):
        data = W.assemble({"|B": b"xyz", "|A": b"12"})
        # |A at 16 (9 + 2 bytes), |B at 27 (9 + 3), the directory at 39: 38 + 1024 + 9 bytes.
        self.assertEqual(data[:16], h("3f5f0300 27000000 ffffffff 56040000"))
        self.assertEqual(len(data), 0x456)
        self.assertEqual(data[16:27], h("0b000000 02000000 00") + b"12")
        self.assertEqual(data[27:39], h("0c000000 03000000 00") + b"xyz")
        self.assertEqual(data[39:48], struct.pack("<iiB", 1071, 1062, 4))
        f = hlpread.HelpFile(data)
        self.assertEqual(f.directory.entries, [("|A", 16), ("|B", 27)])
        self.assertEqual(f.directory.flags, 0x0402)
        self.assertEqual(f.files, {"|A": b"12", "|B": b"xyz"})

    def test_system(self):
        self.assertEqual(W.system_file("Halvane Help", 0),
                         h("6c03 1500 0100 00000000 0400") + h("0100 0d00") + b"Halvane Help\0" + h("0300 0400 00000000"))
        self.assertEqual(W.system_file("T", 0x8004, copyright="(c)", macros=["M()"]),
                         h("6c03 1500 0100 00000000 0400 0100 0200") + b"T\0" + h("0200 0400") + b"(c)\0"
                         + h("0300 0400 04800000 0400 0400") + b"M()\0")

    def test_window_record(self):
        record = W.window_record(W.Window(caption="Halvane Help", non_scrolling_colour=0xFBF7EE))
        # valid: type, name, caption and the non-scrolling colour (0x0207); COLORREF is R G B 0
        self.assertEqual(record, h("0702") + b"main".ljust(10, b"\0") + b"main".ljust(9, b"\0")
                         + b"Halvane Help".ljust(51, b"\0") + bytes(10) + bytes(4) + h("fbf7ee00"))
        placed = W.window_record(W.Window("note", None, (10, 20, 500, 600), colour=0x010203, on_top=True))
        self.assertEqual(placed[:2], struct.pack("<H", 0x0001 | 0x0002 | 0x0008 | 0x0010 | 0x0020 | 0x0040
                                                 | 0x0100 | 0x0400))
        self.assertEqual(placed[2:21], b"secondary\0note".ljust(19, b"\0"))
        self.assertEqual(placed[72:], struct.pack("<5h", 10, 20, 500, 600, 0) + h("01020300 00000000"))
        with self.assertRaises(W.HelpFormatError):
            W.window_record(W.Window(caption="x" * 51))
        with self.assertRaises(W.HelpFormatError):
            W.window_record(W.Window(place=(0, 0, 1024, 10)))

    def test_font(self):
        data = W.font_file([W.Font("Arial", 10, W.FAMILY_SWISS, W.FONT_BOLD, 0x112233),
                            W.Font("Courier New", 9, W.FAMILY_MODERN), W.Font("Arial", 14)])
        self.assertEqual(data[:8], h("0200 0300 0800 3000"))
        self.assertEqual(data[8:48], b"Arial".ljust(20, b"\0") + b"Courier New".ljust(20, b"\0"))
        self.assertEqual(data[48:], h("01 14 03 0000 112233 112233") + h("00 12 01 0100 000000 000000")
                         + h("00 1c 03 0000 000000 000000"))

    def test_text_outside_the_code_page(self):
        with self.assertRaises(W.HelpFormatError):
            W.Paragraph().add("an arrow \u2192")
        self.assertEqual(bytes(W.Paragraph().add("\u2026 \u2022").text), b"\x85 \x95")


class DisplayRecords(unittest.TestCase):
    def test_plain_paragraph(self):
        d1, d2 = W.Paragraph(space_above=12).font(0).add("Hi").record_data()
        self.assertEqual(d2, b"\0Hi\0")
        # 12 bytes follow the two sizes: format 00 80 0000, bits 0002 and 6 pt above (98),
        # font 0, end of paragraph, end.
        self.assertEqual(d1, h("1880 08 00800000 0200 98 800000 82 ff"))

    def test_bullet_with_hanging_indent(self):
        para = W.Paragraph(left_indent=28, first_indent=-28, tabs=(28,)).font(0).add("\u2022").tab().add("x")
        d1, d2 = para.record_data()
        self.assertEqual(d2, b"\0\x95\0x\0")
        # bits 0250: left indent (B8 = 28), first line (48 = -28), one tab stop (82 = 1) at 38 = 28
        self.assertEqual(d1, h("2080 0a 00800000 5002 b8 48 82 38 800000 83 82 ff"))

    def test_jump(self):
        d1, d2 = W.Paragraph().font(0).jump("ab").add("go").end_hotspot().record_data()
        self.assertEqual(d2, b"\0\0go\0\0")
        self.assertEqual(d1, h("2280 0c 00800000 0000 800000 e3 ed020000 89 82 ff"))
        steps = hlpread.display(d1, d2)["steps"]
        self.assertEqual(steps, [("", 0x80, 0), ("", 0xE3, 749), ("go", 0x89, None), ("", 0x82, None)])

    def test_control_characters_refused(self):
        for text in ("a\0b", "tab\there", "line\nbreak"):
            with self.subTest(text=text), self.assertRaises(W.HelpFormatError):
                W.Paragraph().add(text)


class Topics(unittest.TestCase):
    def tiny(self):
        return [W.Topic("A", ["a"], [], [W.Paragraph().font(0).add("Hi")]),
                W.Topic("B", ["b"], [], [W.Paragraph().font(0).add("Yo")])]

    def test_two_topics_by_hand(self):
        layout = W.topic_file(self.tiny())
        # header A (21 + 28 + 1 = 50 bytes) at TOPICPOS 12, "Hi" (21 + 14 + 4 = 39) at 62,
        # header B at 101, "Yo" at 151; B's TOPICOFFSET counts the 4 text bytes of "Hi".
        para = h("1680 08 00800000 0000 800000 82 ff")

        def link(size, len2, prev, nxt, len1, kind):
            return struct.pack("<iiiiiB", size, len2, prev, nxt, len1, kind)
        expected = (link(50, 1, -1, 62, 49, 2) + struct.pack("<7i", 89, -1, 4, 0, -1, 62, 101) + b"A"
                    + link(39, 4, 12, 101, 35, 0x20) + para + b"\0Hi\0"
                    + link(50, 1, 62, 151, 49, 2) + struct.pack("<7i", 89, 0, -1, 1, -1, 151, -1) + b"B"
                    + link(39, 4, 101, -1, 35, 0x20) + para + b"\0Yo\0")
        self.assertEqual(layout.data[:12], struct.pack("<iii", -1, 12, 0))
        self.assertEqual(hlpread.expand(layout.data[12:], 16384), expected)
        self.assertEqual(len(layout.data), 12 + len(W.lz77_compress(expected)))
        self.assertEqual((layout.offsets, layout.positions), ([0, 4], [12, 101]))

    def test_non_scrolling_region(self):
        topic = W.Topic("T", ["t"], [W.Paragraph().font(0).add("Title")], [W.Paragraph().font(0).add("Body")])
        f = hlpread.HelpFile(W.help_file("x", [topic], [W.Font("Arial", 10)]))
        t = f.topics()[0]
        self.assertEqual(t["non_scroll"], t["links"][1]["pos"])
        self.assertEqual(t["scroll"], t["links"][2]["pos"])
        self.assertEqual([hlpread.text_of(p) for p in t["paragraphs"]], ["Title", "Body"])

    def test_many_blocks(self):
        # Random letters compress poorly: 40 topics of 700 letters need several blocks.
        rng = random.Random(3)
        topics = []
        texts = []
        for n in range(40):
            words = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz ") for _ in range(700))
            texts.append(words)
            topics.append(W.Topic("Topic %d" % n, ["t%d" % n], [], [W.Paragraph().font(0).add(words)],
                                  keywords=["k%d" % (n % 7)]))
        f = hlpread.HelpFile(W.help_file("Many", topics, [W.Font("Arial", 10)]))
        blocks = f.topic_blocks()
        self.assertGreaterEqual(len(blocks), 5)
        links = f.links()
        got = f.topics()
        self.assertEqual([t["title"] for t in got], [t.title for t in topics])
        for b, (header, data) in enumerate(blocks):
            mine = [l for l in links if l["block"] == b]
            before = [l for l in links if l["block"] < b]
            heads = [l for l in before if l["kind"] == 2]
            with self.subTest(block=b):
                self.assertLessEqual(max(l["offset"] + l["size"] for l in mine), 16384 - 12)
                self.assertEqual(header, (before[-1]["pos"] if before else -1, 12 + 16384 * b,
                                          heads[-1]["pos"] if heads else 0))
        for n, t in enumerate(got):
            with self.subTest(topic=n):
                self.assertEqual(t["size"], sum(l["size"] for l in t["links"]))
                self.assertEqual(t["browse_back"], got[n - 1]["offset"] if n else -1)
                self.assertEqual(t["browse_next"], got[n + 1]["offset"] if n + 1 < len(got) else -1)
                self.assertEqual(t["next_topic"], got[n + 1]["pos"] if n + 1 < len(got) else -1)
                self.assertEqual((t["number"], t["non_scroll"], t["scroll"]), (n, -1, t["links"][1]["pos"]))
                self.assertEqual(hlpread.text_of(t["paragraphs"][0]), texts[n])
        # The trees lead to the same places as the chain.
        context = dict(f.context().entries)
        self.assertEqual([context[hlpread.hash_context("t%d" % n)] for n in range(40)], [t["offset"] for t in got])
        self.assertEqual(f.titles().entries, [(t["offset"], t["title"]) for t in got])
        tree, keywords = f.keywords()
        self.assertEqual(keywords["k3"], [got[n]["offset"] for n in (3, 10, 17, 24, 31, 38)])
        kwmap = f.files["|KWMAP"]
        self.assertEqual(kwmap, struct.pack("<H", 1) + struct.pack("<iH", 0, 0))

    def test_context_order_and_clashes(self):
        names = ["contents", "the_dial", "a", "zz", "moving_the_clock", "auto_hide"]
        signed = [W.signed32(W.context_hash(n)) for n in names]
        self.assertTrue(any(v < 0 for v in signed) and any(v > 0 for v in signed))
        tree = hlpread.BTree(W.context_file([(n, i) for i, n in enumerate(names)]),
                             lambda d, at: (struct.unpack_from("<iI", d, at), at + 8))
        # in order of the hash as a signed long
        self.assertEqual([k for k, _ in tree.entries], sorted(signed))
        self.assertEqual(tree.structure, "L4")
        with self.assertRaises(W.HelpFormatError):
            W.context_file([("same", 1), ("SAME", 2)])  # one hash, two places

    def test_keyword_files(self):
        tree, data, kwmap = W.keyword_files({"beta": [5], "Alpha": [1, 2]})
        self.assertEqual(data, struct.pack("<3I", 1, 2, 5))
        self.assertEqual(tree[38:38 + 8 + 23], struct.pack("<Hhhh", 2048 - 8 - 23, 2, -1, -1)
                         + b"Alpha\0" + h("0200 00000000") + b"beta\0" + h("0100 08000000"))
        self.assertEqual(tree[6:9], b"F24")
        self.assertEqual(kwmap, h("0100 00000000 0000"))

    def test_jump_to_nowhere(self):
        topic = W.Topic("T", ["t"], [], [W.Paragraph().font(0).jump("elsewhere").add("x").end_hotspot()])
        with self.assertRaises(W.HelpFormatError):
            W.help_file("x", [topic], [W.Font("Arial", 10)])


class ShippedHelp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(HELP_SOURCE, encoding="utf-8") as f:
            cls.source = f.read()
        cls.data = helphlp.build(cls.source)
        cls.file = hlpread.HelpFile(cls.data)
        cls.doc = helpsource.parse(cls.source)

    def test_committed_file_is_current(self):
        with open(SHIPPED, "rb") as f:
            self.assertEqual(f.read(), self.data, "run tools/art/regenerate.sh and commit resources/halvane.hlp")
        self.assertEqual(helphlp.build(self.source), self.data)

    def test_system_and_contents(self):
        s = self.file.system()
        self.assertEqual((s["minor"], s["major"], s["date"], s["flags"]), (21, 1, 0, 4))
        self.assertEqual(self.file.title(), self.doc.title + " Help")
        self.assertEqual(self.file.caption(), self.file.title())
        self.assertEqual(self.file.windows()["main"][1], "main")
        topics = self.file.topics()
        self.assertEqual(self.file.contents_offset(), topics[0]["offset"])
        self.assertEqual(topics[0]["offset"], 0)
        h2 = [b.text for b in self.doc.blocks if isinstance(b, helpsource.Heading) and b.level == 2]
        self.assertEqual([t["title"] for t in topics], [self.doc.title] + h2)
        self.assertEqual(hlpread.text_of(topics[0]["paragraphs"][0]), self.doc.title)

    def test_contents_jumps_lead_to_their_topics(self):
        topics = self.file.topics()
        by_offset = {t["offset"]: t for t in topics}
        context = dict(self.file.context().entries)
        jumps = []
        for para in topics[0]["paragraphs"]:
            steps = para["steps"]
            for i, (_, code, arg) in enumerate(steps):
                if code == 0xE3:
                    jumps.append((arg, steps[i + 1][0]))
        self.assertEqual([text for _, text in jumps], [t["title"] for t in topics[1:]])
        for value, text in jumps:
            with self.subTest(jump=text):
                self.assertEqual(by_offset[context[value]]["title"], text)
        self.assertEqual(context[hlpread.hash_context("contents")], 0)
        self.assertEqual(context[hlpread.hash_context("the_settings_panel")],
                         next(t["offset"] for t in topics if t["title"] == "The settings panel"))

    def test_no_text_lost(self):
        shown = " ".join(hlpread.text_of(p) for t in self.file.topics() for p in t["paragraphs"])
        for block in self.doc.blocks:
            pieces = [block.spans] if not isinstance(block, helpsource.BulletList) else block.items
            for spans in pieces:
                with self.subTest(text=helpsource.plain(spans)[:40]):
                    self.assertIn(helpsource.plain(spans), shown)

    def test_fonts_and_titles(self):
        fonts = self.file.fonts()
        self.assertEqual(len(fonts), len(helphlp.FONTS))
        used = {arg for t in self.file.topics() for p in t["paragraphs"] for _, code, arg in p["steps"] if code == 0x80}
        self.assertTrue(used <= set(range(len(fonts))))
        self.assertEqual(fonts[helphlp.STRONG]["attributes"], W.FONT_BOLD)
        self.assertEqual(self.file.titles().entries, [(t["offset"], t["title"]) for t in self.file.topics()])
        _, keywords = self.file.keywords()
        self.assertIn("Fly-back A", keywords)


class CommandLine(unittest.TestCase):
    def run_tool(self, *args):
        return subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "art", "helphlp.py"), *args],
                              capture_output=True, text=True, timeout=120)

    def test_usage_and_bad_sources(self):
        with tempfile.TemporaryDirectory() as tmp:
            bad = os.path.join(tmp, "bad.md")
            with open(bad, "w", encoding="utf-8") as f:
                f.write("# Title\n\nAn arrow \u2192 here.\n")
            out = os.path.join(tmp, "out.hlp")
            cases = [((), 2, "usage"), ((os.path.join(tmp, "missing.md"), out), 1, "helphlp:"),
                     ((bad, out), 1, "Windows-1252")]
            for args, code, message in cases:
                with self.subTest(args=args):
                    r = self.run_tool(*args)
                    self.assertEqual(r.returncode, code)
                    self.assertIn(message, r.stderr)
            self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
