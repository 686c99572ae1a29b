#!/usr/bin/env python3
"""Every generated member group and global function pair names the operator it runs.

  operator_comments_test.py <operators.tsv> <generated include dir>

In each <Class>.members.inc, every member declaration belongs to a group headed by the line
"// operator <index> <name>" whose declarations are the forms of one member, and in VOperators.decl.inc every function pair follows the line
"// <index> <name>(...)" or "// <index> <name>"; the index and the name must be a row of the
operator registry, and a global pair's functions must be the CamelCase and the lower-case name of
that operator. Exits 1 with the file and line of each declaration that breaks this.
"""
import glob
import os
import re
import sys


def load_operators(path):
    ops = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cells = line.rstrip("\n").split("\t")
            ops[int(cells[0])] = cells[1]
    return ops


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ops = load_operators(sys.argv[1])
    inc = sys.argv[2]
    faults = []
    member_files = sorted(glob.glob(os.path.join(inc, "VeskarLib", "*.members.inc")))
    if not member_files:
        sys.exit(f"no *.members.inc under {inc}")
    declaration = re.compile(r"^(?!//)(?!#)\S.*\)( const)?;$|^(?!//)\S.*\) const \{|^(?!//)\S.*\) \{ ")
    for path in member_files:
        current = None
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                head = re.match(r"^// operator (\d+) (\w+)$", line)
                if head:
                    index, name = int(head.group(1)), head.group(2)
                    if ops.get(index) != name:
                        faults.append(f"{path}:{number}: '{line}' names no operator of the registry")
                    current, member = name, None
                elif line.startswith("// Short names") or line.startswith("// Not generated yet"):
                    current, member = "aliases", None
                elif declaration.match(line):
                    called = line.split("(")[0].split()[-1]
                    if current is None:
                        faults.append(f"{path}:{number}: a member before any operator line: {line[:80]}")
                    elif current != "aliases" and member not in (None, called):
                        # One group is the forms of one member: another name means a missing line.
                        faults.append(f"{path}:{number}: {called} in the group of {member} ({current})")
                    member = called
    decl = os.path.join(inc, "VeskarLib", "VOperators.decl.inc")
    pending = None
    with open(decl, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            head = re.match(r"^// (\d+) (\w+)(\(.*\))?$", line.rstrip("\n"))
            if head:
                index, name = int(head.group(1)), head.group(2)
                if ops.get(index) != name:
                    faults.append(f"{decl}:{number}: '{line.strip()[:60]}' names no operator of the registry")
                pending = [name, "".join(w[:1].upper() + w[1:] for w in name.split("_"))]
                continue
            fn = re.match(r"^VLIB_API (?:void|unsigned int) (\w+)\(", line)
            if fn:
                if pending is None or fn.group(1) not in pending:
                    faults.append(f"{decl}:{number}: {fn.group(1)} does not follow its operator's line")
                else:
                    pending.remove(fn.group(1))
                    if len(pending) == 0:
                        pending = None
    for fault in faults[:40]:
        print(fault)
    if faults:
        sys.exit(1)


if __name__ == "__main__":
    main()
