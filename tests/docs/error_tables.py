"""Checks the docs' tables of error codes against registry/errors.tsv, the codes' one home: every
row of a table headed `| code | meaning |` names a code of the table and begins its meaning with
that code's short text (in any case; what follows explains it). Fails when no page has such a
table, so that a renamed header cannot silence the check.
Usage: error_tables.py <registry/errors.tsv> <page.md>..."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from gen_error_codes import load_errors  # noqa: E402
from registry import RegistryError  # noqa: E402


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def tables(path):
    """Yields (line number, code cell, meaning cell) for every row of the page's code tables."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i].startswith("|") and [c.lower() for c in cells(lines[i])] == ["code", "meaning"]:
            i += 2  # the header and its separator
            while i < len(lines) and lines[i].startswith("|"):
                row = cells(lines[i])
                yield i + 1, row[0], " | ".join(row[1:])
                i += 1
        i += 1


def check(errors, pages):
    texts = {e.code: e.text for e in errors}
    faults, rows = [], 0
    for page in pages:
        for lineno, code_cell, meaning in tables(page):
            rows += 1
            where = f"{page}:{lineno}"
            code = int(code_cell) if re.fullmatch(r"[0-9]+", code_cell) else None
            if code not in texts:
                faults.append(f"{where}: '{code_cell}' is no code of registry/errors.tsv")
                continue
            text = texts[code]
            rest = meaning[len(text):]
            if not meaning.casefold().startswith(text.casefold()) or (rest and rest[0] not in " :;,("):
                faults.append(f"{where}: {code} is stated as '{meaning}'; its text is '{text}'")
    if not rows:
        faults.append("no table headed '| code | meaning |' in " + ", ".join(pages))
    return faults


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    try:
        errors = load_errors(sys.argv[1])
    except RegistryError as e:
        sys.exit(f"registry error: {e}")
    faults = check(errors, sys.argv[2:])
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"error-code tables of {len(sys.argv) - 2} pages agree with {sys.argv[1]}")


if __name__ == "__main__":
    main()
