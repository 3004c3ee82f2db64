"""Renders the help source (the Markdown subset helpsource.py reads) to one self-contained HTML
page with its own style sheet.

Usage: helpdoc.py SOURCE.md [--sections PLATFORM.md] OUT.html

With --sections, each ## section of PLATFORM.md takes the place of the section of SOURCE.md
with the same heading, or, when SOURCE.md has none, comes right after the section before it
(the Linux page says where the Linux program keeps its files; the Windows help keeps its own).
"""
import html
import sys

import helpsource

STYLE = """
:root { --ink: #3a3328; --muted: #6f6553; --gold: #a8842c; --paper: #fbf7ee; --card: #fffdf8; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--paper); color: var(--ink);
       font: 16px/1.6 "Palatino Linotype", Palatino, "P052", "Book Antiqua", Georgia, serif; }
main { max-width: 46em; margin: 2.5em auto; padding: 2em 2.6em 2.4em; background: var(--card);
       border: 1px solid #e4d9bf; border-radius: 14px;
       box-shadow: 0 1px 0 #fff inset, 0 8px 28px rgba(90, 70, 20, 0.10); }
h1 { font-size: 2.1em; font-weight: normal; letter-spacing: 0.04em; margin: 0 0 0.3em;
     color: var(--gold); border-bottom: 1px solid #e6d7ac; padding-bottom: 0.2em; }
h1::before { content: ""; display: inline-block; width: 0.8em; height: 0.8em; margin-right: 0.4em;
     border-radius: 50%; background: radial-gradient(circle at 35% 35%, #fff8dc, #f0e4c2 55%, #b8942f 58%, #8a6a1c 100%);
     vertical-align: -0.05em; }
h2 { font-size: 1.35em; font-weight: normal; color: var(--gold); margin: 1.6em 0 0.4em;
     letter-spacing: 0.03em; }
h3 { font-size: 1.05em; margin: 1.3em 0 0.3em; color: var(--ink); font-variant: small-caps;
     letter-spacing: 0.05em; }
p { margin: 0.5em 0 0.8em; }
ul { margin: 0.4em 0 0.9em; padding-left: 1.3em; }
li { margin: 0.25em 0; }
li::marker { color: var(--gold); }
strong { color: #2c261d; }
code { font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 0.9em;
       background: #f4ecd8; padding: 0.05em 0.3em; border-radius: 4px; }
footer { text-align: center; color: var(--muted); font-size: 0.85em; margin: 1.5em 0 2em; }
"""


def inline(span_list):
    """The spans as HTML: an emphasis run holds any strong run inside it."""
    out = []
    open_tags = []  # "em" and/or "strong", outermost first
    for s in span_list:
        if s.code:
            want = []
        else:
            want = (["em"] if s.emphasis else []) + (["strong"] if s.strong else [])
        while open_tags and open_tags != want[:len(open_tags)]:
            out.append("</%s>" % open_tags.pop())
        for tag in want[len(open_tags):]:
            out.append("<%s>" % tag)
            open_tags.append(tag)
        if s.code:
            out.append("<code>" + html.escape(s.text) + "</code>")
        else:
            out.append(html.escape(s.text, quote=False))
    out.extend("</%s>" % t for t in reversed(open_tags))
    return "".join(out)


def _sections(text):
    """The text before the first ## heading, then (heading, text) for each ## section."""
    head, sections, current = [], [], None
    for line in text.splitlines(keepends=True):
        if line.startswith("## "):
            current = [line.strip(), [line]]
            sections.append(current)
        elif current is None:
            head.append(line)
        else:
            current[1].append(line)
    return "".join(head), [(h, "".join(body)) for h, body in sections]


def with_sections(source, platform):
    """SOURCE with PLATFORM's ## sections put in (see the module's note)."""
    head, sections = _sections(source)
    extra_head, extra = _sections(platform)
    if extra_head.strip():
        raise ValueError("the platform sections have text before their first ## heading")
    headings = [h for h, _ in sections]
    after = None
    for heading, body in extra:
        if not body.endswith("\n\n"):
            body = body.rstrip("\n") + "\n\n"
        if heading in headings:
            at = headings.index(heading)
            sections[at] = (heading, body)
        else:
            at = (headings.index(after) + 1) if after else len(sections)
            sections.insert(at, (heading, body))
            headings.insert(at, heading)
        after = heading
    text = head + "".join(body for _, body in sections)
    return text.rstrip("\n") + "\n"


def render(source):
    doc = helpsource.parse(source)
    body = []
    for block in doc.blocks:
        if isinstance(block, helpsource.Heading):
            body.append('<h%d id="%s">%s</h%d>' % (block.level, block.anchor, inline(block.spans), block.level))
        elif isinstance(block, helpsource.Paragraph):
            body.append("<p>" + inline(block.spans) + "</p>")
        else:
            body.append("<ul>\n" + "\n".join("  <li>" + inline(i) + "</li>" for i in block.items) + "\n</ul>")
    return (
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" + html.escape(doc.title) + " help</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n<main>\n"
        + "\n".join(body)
        + "\n</main>\n<footer>Halvane help</footer>\n</body>\n</html>\n"
    )


def main(argv):
    if len(argv) == 5 and argv[2] == "--sections":
        argv = [argv[0], argv[1], argv[4], argv[3]]
    elif len(argv) != 3:
        print("usage: helpdoc.py SOURCE.md [--sections PLATFORM.md] OUT.html", file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            source = f.read()
        if len(argv) == 4:
            with open(argv[3], encoding="utf-8") as f:
                source = with_sections(source, f.read())
        page = render(source)
    except (OSError, ValueError) as e:
        print("helpdoc: %s" % e, file=sys.stderr)
        return 1
    with open(argv[2], "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
