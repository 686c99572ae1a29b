#!/usr/bin/env python3
"""Checks that the installed pages name only what the package installs.

  installed_paths.py <prefix>

Reads the README and the pages of docs/ as installed in <prefix>/share/doc/VeskarLib/ and finds
every path they name: a word in backticks that ends in a file name extension or in "/" or starts
with one of the source tree's folders (core/, tests/, registry/, ...), and a bare word that starts
with such a folder. Each must be installed, looked up from the prefix, its include/ and
include/VeskarLib/ folders, the documentation folder and the page's own folder (a bare file name:
an installed file of that name anywhere), unless the page says that the path is the source
tree's: the paragraph it stands in says "source tree", or the page is one for those who work on the
source tree (its first paragraph says "the paths it names are the source tree's"). Absolute paths,
placeholders ("/some/prefix/...", "$HOME/...", "path/to/...") and URLs are not paths of the package.
Every path at fault is printed with its page and line; the exit code is 1 when there is one.
"""
import os
import re
import sys

SOURCE_FOLDERS = ("core", "tests", "registry", "source", "tools", "bench", "examples", "build",
                  "cmake", ".ci", "runtime", "include", "docs", "share", "lib")
EXTENSIONS = (".h", ".hpp", ".inc", ".cpp", ".py", ".sh", ".tsv", ".md", ".png", ".txt",
              ".cmake", ".pc", ".so")
MAINTAINERS_MARK = "the paths it names are the source tree's"
SOURCE_MARK = "source tree"

BACKTICKED = re.compile(r"`([^`\s]+)`")
BARE = re.compile(r"(?<![\w`/.$~-])((?:%s)/[\w./-]*)" % "|".join(re.escape(f) for f in SOURCE_FOLDERS))


def paragraphs(lines):
    """(first line number, lines) of each paragraph; a fenced block is one paragraph."""
    out, current, start, fenced = [], [], 0, False
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            fenced = not fenced
        if not line.strip() and not fenced:
            if current:
                out.append((start, current))
            current = []
            continue
        if not current:
            start = number
        current.append(line)
    if current:
        out.append((start, current))
    return out


def looks_like_path(word):
    word = word.rstrip(".,;:)")
    if not word or "://" in word or word.startswith(("/", "$", "~", "-", "path/to/")):
        return None
    if any(c in word for c in "()<>*=,\"'{}[]|&"):
        return None
    if word.endswith(EXTENSIONS) or word.endswith("/") or word.split("/")[0] in SOURCE_FOLDERS:
        return word
    return None


def installed(prefix, names, page_dir, word):
    """A path is looked up from the prefix and the folders a page's reader starts from; a bare
    file name (no folder) stands for an installed file of that name wherever it is."""
    if "/" not in word:
        return word in names
    bases = [prefix, os.path.join(prefix, "include"), os.path.join(prefix, "include", "VeskarLib"),
             os.path.join(prefix, "share", "doc", "VeskarLib"), page_dir]
    return any(os.path.exists(os.path.join(base, word)) for base in bases)


def check_page(prefix, names, path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    paras = paragraphs(lines)
    if paras and MAINTAINERS_MARK in " ".join(paras[0][1] + (paras[1][1] if len(paras) > 1 else [])):
        return []
    faults = []
    for start, para in paras:
        marked = SOURCE_MARK in " ".join(para)
        if para[0].startswith(("```", "    ")):
            continue  # programs and commands: what they name is checked by running them
        for offset, line in enumerate(para):
            words = [m.group(1) for m in BACKTICKED.finditer(line)]
            words += [m.group(1) for m in BARE.finditer(BACKTICKED.sub(" ", line))]
            for word in words:
                candidate = looks_like_path(word)
                if candidate is None or marked:
                    continue
                if not installed(prefix, names, os.path.dirname(path), candidate):
                    faults.append(f"{path}:{start + offset}: {candidate}")
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    prefix = sys.argv[1]
    docdir = os.path.join(prefix, "share", "doc", "VeskarLib")
    pages = [os.path.join(docdir, "README.md")]
    pages += sorted(os.path.join(docdir, "docs", p) for p in os.listdir(os.path.join(docdir, "docs"))
                    if p.endswith(".md"))
    names = {name for _, _, files in os.walk(prefix) for name in files}
    faults = []
    for page in pages:
        faults += check_page(prefix, names, page)
    for fault in faults:
        print(f"names a path the package does not install (say so if it is the source tree's): {fault}")
    print(f"{len(pages)} installed pages read, {len(faults)} paths at fault")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
