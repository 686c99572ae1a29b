#!/usr/bin/env python3
"""The linker version script of a core that exports only what the library imports.

    gen_core_exports.py <registry/core_imports.tsv> <out.map>

Every name of the table is exported, and the core's test control (namespace vcore_test, which the
tests drive the core with); everything else of the core is local. The core linked again with it
(veskarcore_interface_only, core/CMakeLists.txt) offers only its interface, as another core would.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from registry import write_if_changed  # noqa: E402

KINDS = ("function", "data")


def read_core_imports(text):
    """The table's names, in its order: one row a name, tab-separated name, kind (function or data)
    and family; '#' starts a comment line. Raises ValueError for a malformed or repeated row."""
    names = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if len(cells) != 3 or not cells[0] or cells[1] not in KINDS or not cells[2]:
            raise ValueError(f"line {number}: expected name, kind ({' or '.join(KINDS)}) and family: {line!r}")
        if cells[0] in names:
            raise ValueError(f"line {number}: {cells[0]} listed twice")
        names.append(cells[0])
    return names


def version_script(names, source):
    lines = [f"/* Written by tools/gen_core_exports.py from {source}; do not edit. */", "{", "  global:"]
    lines += [f"    {name};" for name in names]
    lines += ['    extern "C++" {', "      vcore_test::*;", "    };", "  local:", "    *;", "};"]
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        names = read_core_imports(f.read())
    write_if_changed(argv[2], version_script(names, "registry/" + os.path.basename(argv[1])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
