#!/usr/bin/env python3
"""The library imports from the core exactly what registry/core_imports.tsv lists.

    core_imports.py <core_imports.tsv> <libVeskarLib.so> <libveskarcore.so>
    core_imports.py --exports-only <core_imports.tsv> <libveskarcore.so> [<README.md>]
    core_imports.py --self-test

Reads the dynamic symbols of both libraries with nm. A strong import from the core is an undefined
symbol of the library (nm's "U") that the core defines; the core's functions beyond the table are
imported weakly ("w"), so that the library loads against a core that offers only the table's. Fails
with a line for each name imported strongly but not listed, each listed name not imported, and each
listed name that the core does not export. With --exports-only it checks the interface-only core
(veskarcore_interface_only) instead: it exports the listed names, its test control (namespace
vcore_test) and nothing else; given the README, the number of its "<n> test-control functions"
is the number of test-control functions the core exports.
"""
import os
import re
import subprocess
import sys

# The table's one reader is the generator's, which writes the interface-only core's version script.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from gen_core_exports import read_core_imports as read_table  # noqa: E402

def read_symbols(nm_text):
    """(undefined: name -> nm type letter, defined: set of names) of `nm -D` output."""
    undefined, defined = {}, set()
    for line in nm_text.splitlines():
        fields = line.split()
        if len(fields) == 2:
            undefined[fields[1]] = fields[0]
        elif len(fields) == 3:
            defined.add(fields[2])
    return undefined, defined


def differences(listed, library_nm, core_nm):
    """The lines of every difference; empty when the library imports exactly the listed names."""
    imported, _ = read_symbols(library_nm)
    _, exported = read_symbols(core_nm)
    strong = {name for name, kind in imported.items() if kind == "U" and name in exported}
    lines = [f"{name}: imported from the core but not listed" for name in sorted(strong - set(listed))]
    lines += [f"{name}: listed but the core does not export it" for name in listed if name not in exported]
    lines += [f"{name}: listed but not imported strongly (nm: {imported.get(name, 'none')})"
              for name in listed if name in exported and name not in strong]
    return lines


def extra_exports(listed, core_nm_demangled):
    """The names a core exports beyond the listed ones and its test control (`nm -D -C` output)."""
    extra = []
    for line in core_nm_demangled.splitlines():
        fields = line.split(maxsplit=2)
        if len(fields) == 3 and fields[2] not in listed and not fields[2].startswith("vcore_test::"):
            extra.append(f"{fields[2]}: exported beyond the interface")
    return extra


def readme_count(readme_text, core_nm_demangled):
    """The line of a README whose count of test-control functions is not the core's; empty when it is."""
    exported = {line.split(maxsplit=2)[2] for line in core_nm_demangled.splitlines()
                if len(line.split(maxsplit=2)) == 3 and line.split(maxsplit=2)[2].startswith("vcore_test::")}
    m = re.search(r"\b(\d+) test-control functions", " ".join(readme_text.split()))
    if not m:
        return ["the README gives no count of test-control functions"]
    if int(m.group(1)) != len(exported):
        return [f"the README counts {m.group(1)} test-control functions; the core exports {len(exported)}"]
    return []


def nm(path, *options):
    return subprocess.run(["nm", "-D", *options, path], check=True, capture_output=True, text=True).stdout


def self_test():
    """The check refuses each kind of difference and a malformed table."""
    table = "# comment\nVXAlloc\tfunction\tmemory\nVTraceMemory\tdata\tmemory\n"
    core = "0000000000001000 T VXAlloc\n0000000000002000 B VTraceMemory\n0000000000003000 T VLIExtra\n"
    cases = [
        ("exactly the list", "                 U VXAlloc\n                 U VTraceMemory\n                 U malloc\n"
         "                 w VLIExtra\n", core, []),
        ("an extra imported strongly", "                 U VXAlloc\n                 U VTraceMemory\n"
         "                 U VLIExtra\n", core, ["VLIExtra: imported from the core but not listed"]),
        ("a listed name imported weakly", "                 w VXAlloc\n                 U VTraceMemory\n", core,
         ["VXAlloc: listed but not imported strongly (nm: w)"]),
        ("a listed name not imported", "                 U VTraceMemory\n", core,
         ["VXAlloc: listed but not imported strongly (nm: none)"]),
        ("a listed name the core lacks", "                 U VXAlloc\n                 U VTraceMemory\n",
         "0000000000001000 T VXAlloc\n", ["VTraceMemory: listed but the core does not export it"]),
    ]
    failed = 0
    for what, library, core_text, expected in cases:
        got = differences(read_table(table), library, core_text)
        if got != expected:
            print(f"self-test '{what}': expected {expected}, got {got}")
            failed += 1
    exports = ("0000000000001000 T VXAlloc\n0000000000002000 B VTraceMemory\n"
               "0000000000003000 T vcore_test::reset()\n")
    for what, core_text, expected in (
            ("only the interface", exports, []),
            ("a function beyond it", exports + "0000000000004000 T VLIExtra\n",
             ["VLIExtra: exported beyond the interface"]),
            ("an internal function", exports + "0000000000005000 T vcore::fail(int)\n",
             ["vcore::fail(int): exported beyond the interface"])):
        got = extra_exports(read_table(table), core_text)
        if got != expected:
            print(f"self-test '{what}': expected {expected}, got {got}")
            failed += 1
    for what, readme, expected in (
            ("the README's count", "exports those and its 1\ntest-control functions", []),
            ("a wrong count", "its 2 test-control functions",
             ["the README counts 2 test-control functions; the core exports 1"]),
            ("no count", "its test-control functions", ["the README gives no count of test-control functions"])):
        got = readme_count(readme, exports)
        if got != expected:
            print(f"self-test '{what}': expected {expected}, got {got}")
            failed += 1
    for what, bad in (("a row without its family", "VXAlloc\tfunction\n"),
                      ("an empty family cell", "VXAlloc\tfunction\t\n"),
                      ("an empty name cell", "\tfunction\tmemory\n"),
                      ("an unknown kind", "VXAlloc\tvariable\tmemory\n"),
                      ("a name twice", "VXAlloc\tfunction\tmemory\nVXAlloc\tfunction\tmemory\n")):
        try:
            read_table(bad)
            print(f"self-test '{what}': the table was accepted")
            failed += 1
        except ValueError:
            pass
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) in (4, 5) and argv[1] == "--exports-only":
        with open(argv[2], encoding="utf-8") as f:
            listed = read_table(f.read())
        demangled = nm(argv[3], "-C", "--defined-only")
        lines = extra_exports(listed, demangled)
        if len(argv) == 5:
            with open(argv[4], encoding="utf-8") as f:
                lines += readme_count(f.read(), demangled)
        lines += differences(listed, "".join(f"U {name}\n" for name in listed), nm(argv[3]))
        for line in lines:
            print(line)
        if not lines:
            print(f"{argv[3]} exports the {len(listed)} names of {argv[2]} and its test control only")
        return 1 if lines else 0
    if len(argv) != 4:
        print(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        listed = read_table(f.read())
    lines = differences(listed, nm(argv[2]), nm(argv[3]))
    for line in lines:
        print(line)
    if lines:
        print(f"{len(lines)} differences between the library's core imports and {argv[1]}")
        return 1
    print(f"the library imports the {len(listed)} names of {argv[1]} from the core, and no other strongly")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
