#!/usr/bin/env python3
"""Fails when a file includes a header from a folder above its own layer.

The layers, lowest first; a folder may include its own headers and those of lower layers.
"""
import os
import re
import sys

LAYERS = [
    {"base", "engine", "settings", "render", "resources", "sound"},
    {"dial"},
    {"platform"},
    {"app"},
    {"shell/posix", "shell/sim", "shell/win32", "shell/x11"},
    {"tools/png", "tools/sim", "tools/contact_sheet", "tools", "tests", "bench", "fuzz"},
]
# Within the lowest layer the pure parts may use one another only downwards as well.
PURE_ALLOWED = {
    "base": {"base"},
    "engine": {"base", "engine"},
    "settings": {"base", "engine", "settings"},
    "render": {"base", "engine", "render"},
    "resources": {"base", "resources"},
    "sound": {"base", "sound"},
}
# What several backends share of one kind of system; a backend of that kind may use it, and it
# uses no backend itself.
SHARED_BY = {"shell/posix": {"shell/sim", "shell/x11"}}
# A backend's own program (its main) may use the program; the backend library may not.
MAINS = {"shell/win32/win32_main.cpp", "shell/x11/x11_main.cpp"}


def folder_of(path):
    parts = path.split("/")
    if parts[0] in ("shell", "tools") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def layer_of(folder):
    for i, layer in enumerate(LAYERS):
        if folder in layer:
            return i
    return None


def main(root):
    bad = []
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir.startswith(("build", ".git")):
            dirnames[:] = []
            continue
        for name in filenames:
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, name))
            src = folder_of(rel)
            src_layer = layer_of(src)
            if src_layer is None:
                continue
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    target = folder_of(m.group(1))
                    target_layer = layer_of(target)
                    if target_layer is None:
                        continue
                    wrong = target_layer > src_layer
                    if src_layer == target_layer == 0:
                        wrong = target not in PURE_ALLOWED[src]
                    if target == "app" and rel in MAINS:
                        wrong = False
                    if src_layer == target_layer == 4 and src != target:
                        wrong = src not in SHARED_BY.get(target, set())  # one backend never uses another
                    if wrong:
                        bad.append(f"{rel}:{number}: includes {m.group(1)} from a higher layer")
    for line in bad:
        print(line, file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
