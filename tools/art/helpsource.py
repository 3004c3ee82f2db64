"""Reads the help source, the small subset of Markdown both help files are made from: headings
(#, ##, ###), paragraphs, bullet lists with indented continuation lines, and the inline forms
**strong**, *emphasis* and `code`. Anything outside that subset is an error, so neither help
file ever silently loses text.

parse() gives the document as blocks; each piece of text in them is a list of spans.
"""
import re
from dataclasses import dataclass

@dataclass(frozen=True)
class Span:
    text: str
    strong: bool = False
    emphasis: bool = False
    code: bool = False


@dataclass
class Heading:
    level: int  # 1, 2 or 3
    text: str  # the source text, markers and all
    spans: list
    anchor: str  # lower-case words joined by '-': the HTML id and the base of a help context


@dataclass
class Paragraph:
    spans: list


@dataclass
class BulletList:
    items: list  # a list of span lists


@dataclass
class Document:
    title: str
    blocks: list


def spans(text):
    """The inline forms of one piece of text as spans. `code` is taken first and is literal;
    in the rest **strong** pairs are found before *emphasis* pairs (so an emphasis may hold a
    strong run, never the other way round); a marker left unpaired is an error."""
    out = []
    pos = 0
    for m in re.finditer(r"`([^`]+)`", text):
        out.extend(_emphasis(text[pos:m.start()], text))
        out.append(Span(m.group(1), code=True))
        pos = m.end()
    out.extend(_emphasis(text[pos:], text))
    return [s for s in out if s.text]


def _emphasis(segment, whole):
    # Per character: (char, strong, emphasis), the markers removed pass by pass.
    chars = []
    pos = 0
    for m in re.finditer(r"\*\*([^*]+)\*\*", segment):
        chars.extend((c, False) for c in segment[pos:m.start()])
        chars.extend((c, True) for c in m.group(1))
        pos = m.end()
    chars.extend((c, False) for c in segment[pos:])
    flat = "".join(c for c, _ in chars)
    marked = [(c, strong, False) for c, strong in chars]
    result = []
    pos = 0
    for m in re.finditer(r"\*([^*]+)\*", flat):
        result.extend(marked[pos:m.start()])
        result.extend((c, strong, True) for c, strong, _ in marked[m.start() + 1:m.end() - 1])
        pos = m.end()
    result.extend(marked[pos:])
    if any(c in "*`" for c, _, _ in result):
        raise ValueError("unpaired inline marker in: " + whole)
    runs = []
    for c, strong, emph in result:
        if runs and runs[-1][1:] == (strong, emph):
            runs[-1][0].append(c)
        else:
            runs.append(([c], strong, emph))
    return [Span("".join(cs), strong=strong, emphasis=emph) for cs, strong, emph in runs]


def anchor(text):
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")


def parse(source):
    blocks = []
    para = []
    items = None  # bullet texts while inside a list
    title = None

    def flush():
        nonlocal para, items
        if para:
            blocks.append(Paragraph(spans(" ".join(para))))
            para = []
        if items is not None:
            blocks.append(BulletList([spans(i) for i in items]))
            items = None

    for number, line in enumerate(source.splitlines(), 1):
        if not line.strip():
            flush()
            continue
        heading = re.match(r"^(#{1,3}) (.+)$", line)
        if heading:
            flush()
            level = len(heading.group(1))
            text = heading.group(2).strip()
            if level == 1 and title is None:
                title = text
            blocks.append(Heading(level, text, spans(text), anchor(text)))
            continue
        if line.startswith("- "):
            if para:
                flush()
            if items is None:
                items = []
            items.append(line[2:].strip())
            continue
        if line.startswith("  ") and items is not None:
            items[-1] += " " + line.strip()
            continue
        if line.startswith((" ", "\t", ">", "|", "```", "*", "+", "1.")):
            raise ValueError("line %d: not in the supported subset: %r" % (number, line))
        if items is not None:
            flush()
        para.append(line.strip())
    flush()
    if title is None:
        raise ValueError("the help source needs a level-1 heading")
    return Document(title, blocks)


def plain(span_list):
    return "".join(s.text for s in span_list)
