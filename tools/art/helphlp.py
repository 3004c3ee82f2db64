"""Lays the help source out as a Windows Help file, halvane.hlp, for the viewer the program
opens with WinHelp (HELP_CONTENTS). The level-1 heading and the text before the first level-2
heading make the contents topic, which lists the other topics as jumps; each level-2 heading
starts a topic of its own, its level-3 headings become subheadings in it. Every topic is
named by its heading (context string: its words joined by '_', e.g. the_settings_panel, and
"contents" for the first) and found in the Search list under its heading and subheadings.

Usage: helphlp.py SOURCE.md OUT.hlp
"""
import sys

import helpsource
import winhelp as W

INK = 0x3A3328
STRONG_INK = 0x2C261D
GOLD = 0xA8842C
PAPER = 0xFBF7EE  # behind the topic titles

# Descriptor numbers of the |FONT file, in this order.
BODY, STRONG, EMPHASIS, STRONG_EMPHASIS, CODE, TITLE, SUBHEADING = range(7)
FONTS = [
    W.Font("Arial", 10, W.FAMILY_SWISS, 0, INK),
    W.Font("Arial", 10, W.FAMILY_SWISS, W.FONT_BOLD, STRONG_INK),
    W.Font("Arial", 10, W.FAMILY_SWISS, W.FONT_ITALIC, INK),
    W.Font("Arial", 10, W.FAMILY_SWISS, W.FONT_BOLD | W.FONT_ITALIC, STRONG_INK),
    W.Font("Courier New", 10, W.FAMILY_MODERN, 0, INK),
    W.Font("Arial", 14, W.FAMILY_SWISS, W.FONT_BOLD, GOLD),
    W.Font("Arial", 11, W.FAMILY_SWISS, W.FONT_BOLD, INK),
]

# Distances in half points.
BULLET_INDENT = 28  # 14 pt
PARAGRAPH_GAP = 12
ITEM_GAP = 6
SUBHEADING_GAP = 20
BULLET = "\u2022"
TOPICS_HEADING = "Topics"


def span_font(span):
    if span.code:
        return CODE
    if span.strong and span.emphasis:
        return STRONG_EMPHASIS
    if span.strong:
        return STRONG
    if span.emphasis:
        return EMPHASIS
    return BODY


def styled(para, spans):
    font = None
    for s in spans:
        f = span_font(s)
        if f != font:
            para.font(f)
            font = f
        para.add(s.text)
    return para


def heading(spans, font, space_above=0, space_below=0):
    return W.Paragraph(space_above=space_above, space_below=space_below).font(font).add(helpsource.plain(spans))


def body_paragraphs(blocks):
    """The paragraphs of a run of blocks inside a topic (no level-1 or level-2 headings)."""
    out = []
    for block in blocks:
        gap = PARAGRAPH_GAP if out else 0
        if isinstance(block, helpsource.Heading):
            out.append(heading(block.spans, SUBHEADING, SUBHEADING_GAP if out else 0))
        elif isinstance(block, helpsource.Paragraph):
            out.append(styled(W.Paragraph(space_above=gap), block.spans))
        else:
            for n, item in enumerate(block.items):
                para = W.Paragraph(space_above=gap if n == 0 else ITEM_GAP, left_indent=BULLET_INDENT,
                                   first_indent=-BULLET_INDENT, tabs=(BULLET_INDENT,))
                para.font(BODY).add(BULLET).tab()
                out.append(styled(para, item))
    return out


def context_name(anchor):
    return anchor.replace("-", "_")


def layout(doc):
    """The topics of the help file, the contents topic first."""
    sections = []  # (level-2 heading, blocks under it)
    intro = []
    for block in doc.blocks:
        if isinstance(block, helpsource.Heading) and block.level == 1:
            if block.text != doc.title:
                raise ValueError("a second level-1 heading: " + block.text)
            if sections or intro:
                raise ValueError("the level-1 heading must come first")
            continue
        if isinstance(block, helpsource.Heading) and block.level == 2:
            sections.append((block, []))
        elif sections:
            sections[-1][1].append(block)
        else:
            intro.append(block)
    if any(isinstance(b, helpsource.Heading) for b in intro):
        raise ValueError("a level-3 heading before the first level-2 heading")
    title_spans = [helpsource.Span(doc.title)]
    contents_scroll = body_paragraphs(intro)
    if sections:
        contents_scroll.append(heading([helpsource.Span(TOPICS_HEADING)], SUBHEADING,
                                       SUBHEADING_GAP if contents_scroll else 0))
        for h, _ in sections:
            para = W.Paragraph(space_above=ITEM_GAP, left_indent=BULLET_INDENT).font(BODY)
            para.jump(context_name(h.anchor)).add(helpsource.plain(h.spans)).end_hotspot()
            contents_scroll.append(para)
    contexts = ["contents"]
    if context_name(helpsource.anchor(doc.title)) != "contents":
        contexts.append(context_name(helpsource.anchor(doc.title)))
    topics = [W.Topic(doc.title, contexts, [heading(title_spans, TITLE, 0, 4)], contents_scroll,
                      keywords=[doc.title])]
    for h, blocks in sections:
        subheadings = [helpsource.plain(b.spans) for b in blocks if isinstance(b, helpsource.Heading)]
        topics.append(W.Topic(helpsource.plain(h.spans), [context_name(h.anchor)],
                              [heading(h.spans, TITLE, 0, 4)], body_paragraphs(blocks),
                              keywords=[helpsource.plain(h.spans)] + subheadings))
    return topics


def build(source):
    doc = helpsource.parse(source)
    title = doc.title + " Help"
    # The main window named like the file: a viewer started through WinHelp captions its window
    # from this record, not from the title.
    main = W.Window(caption=title, non_scrolling_colour=PAPER)
    return W.help_file(title, layout(doc), FONTS, windows=[main])


def main(argv):
    if len(argv) != 3:
        print("usage: helphlp.py SOURCE.md OUT.hlp", file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            data = build(f.read())
    except (OSError, ValueError) as e:
        print("helphlp: %s" % e, file=sys.stderr)
        return 1
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
