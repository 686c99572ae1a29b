#!/usr/bin/env python3
"""Every public name the interface's definition does not give stands among the departures.

    unnamed_members.py <defined_names.txt> <classes.md> <header dir>...
    unnamed_members.py --self-test

defined_names.txt lists, for a few scopes, the names the definition gives (see its head). For each
scope this reads the public headers (*.h and *.inc of each header dir's VeskarLib folder) and takes
the names of the public and protected member functions of the class (for '{data arrays}': of every
class derived from VDataArray; for '<header>.h': the classes, functions and namespaces the header
declares in namespace VeskarLib beside its classes' bodies, and the namespaces it opens). Constructors,
destructors and operators are not names. Each name that is neither listed for its scope nor named
in backticks in the table "Declarations" of docs/classes.md is a fault; so is a listed scope that no
header declares. Exits 1 naming each.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from header_cases import declarations_lines, run_header_cases  # noqa: E402

COMMENT_RE = re.compile(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\])*\"|'(?:\\.|[^'\\])*'", re.S)
PREPROCESSOR_RE = re.compile(r"^\s*#[^\n]*", re.M)
CLASS_HEAD_RE = re.compile(r"\b(?:class|struct)\s+(?:VLIB_API\s+)?(\w+)\s*(?::\s*([^{;]*))?$")
NAME_RE = re.compile(r"(~?\w+)\s*\($")
DATA_ARRAYS = "{data arrays}"


def clean(text):
    text = COMMENT_RE.sub(lambda m: "" if m.group(0).startswith("/") else '""', text)
    return PREPROCESSOR_RE.sub("", text)


def statement_name(stmt):
    """The name a declaration statement declares a function of, or None."""
    head = stmt.split("(")[0] + "(" if "(" in stmt else ""
    m = NAME_RE.search(" ".join(head.split()))
    if not m:
        return None
    name = m.group(1)
    if name.startswith("~") or name == "operator" or re.search(r"\boperator\s*\S*\s*\($", head):
        return None
    return name


def at_namespace_level(stack):
    """True inside namespace VeskarLib itself (not inside a class, a body or a nested namespace)."""
    return [s[:2] for s in stack] == [("namespace", "VeskarLib")]


def scan(text, out_classes, out_scope, header):
    """Fills out_classes[name] = (bases, {public and protected member names}) and out_scope[header]
    with the names one header declares in namespace VeskarLib beside its classes' bodies."""
    text = clean(text)
    names = out_scope.setdefault(header, set())
    stmt = ""
    stack = []  # ('namespace', name) | ['class', name, access] | ('block',)
    for i, c in enumerate(text):
        if c == "{":
            head = " ".join(stmt.split())
            m = CLASS_HEAD_RE.search(head)
            ns = re.search(r"\bnamespace\s+(\w+)$", head)
            if ns:
                if not stack or at_namespace_level(stack):
                    names.add(ns.group(1))
                stack.append(("namespace", ns.group(1)))
            elif m and "(" not in head:
                if at_namespace_level(stack):
                    names.add(m.group(1))
                out_classes.setdefault(m.group(1), (m.group(2) or "", set()))
                stack.append(["class", m.group(1), "private" if re.search(r"\bclass\b", head) else "public"])
            else:
                record(stack, statement_name(head), out_classes, names)
                stack.append(("block",))
            stmt = ""
        elif c == "}":
            if stack:
                stack.pop()
            stmt = ""
        elif c == ";":
            head = " ".join(stmt.split())
            if not re.search(r"\b(class|struct)\s+(?:VLIB_API\s+)?\w+$", head):  # a forward declaration
                record(stack, statement_name(head), out_classes, names)
            stmt = ""
        elif (c == ":" and stack and stack[-1][0] == "class" and text[i + 1:i + 2] != ":"
              and text[i - 1:i] != ":" and re.search(r"(?:^|[\s;{}])(public|protected|private)\s*$", stmt)):
            stack[-1][2] = re.search(r"(public|protected|private)\s*$", stmt).group(1)
            stmt = ""
        else:
            stmt += c


def record(stack, name, out_classes, names):
    if not name:
        return
    if stack and stack[-1][0] == "class":
        cls, access = stack[-1][1], stack[-1][2]
        if name != cls and access in ("public", "protected"):
            out_classes[cls][1].add(name)
    elif at_namespace_level(stack):
        names.add(name)


def read_headers(dirs):
    classes, scopes = {}, {}
    for top in dirs:
        folder = os.path.join(top, "VeskarLib") if os.path.isdir(os.path.join(top, "VeskarLib")) else top
        for name in sorted(os.listdir(folder)):
            if name.endswith((".h", ".inc")):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    scan(f.read(), classes, scopes, name)
    return classes, scopes


def read_defined(text):
    defined = {}
    for line in text.splitlines():
        if line.strip() and not line.startswith("#"):
            scope, name = line.split("\t")
            defined.setdefault(scope, set()).add(name)
    return defined


def declarations_names(page):
    return set(re.findall(r"`(?:[\w:]*::)?(~?\w+)", "\n".join(declarations_lines(page))))


def faults(defined, page, classes, scopes):
    named = declarations_names(page)
    out = []
    for scope in sorted(defined):
        if scope == DATA_ARRAYS:
            members = [(c, classes[c][1]) for c in sorted(classes) if re.search(r"\bVDataArray\b", classes[c][0])]
        elif scope.endswith(".h"):
            members = [(scope, scopes.get(scope))] if scope in scopes else []
        else:
            members = [(scope, classes[scope][1])] if scope in classes else []
        if not members:
            out.append("%s: no header declares it" % scope)
        for owner, names in members:
            for name in sorted(names - defined[scope] - named):
                out.append("%s::%s is no name of the definition and stands in no departure of docs/classes.md" % (
                    owner, name))
    return out


SELF_HEADER = """namespace VeskarLib {
class VLIB_API VeskarAPI {
 public:
  static void PreCall(int i);
  static void InitOutp(void* p, int i);
  static bool IsOpen(void* p) noexcept;
 private:
  static void Hidden();
};
class VDataArray {
 public:
  Vlong Length() const { return 0; }
};
class VLIB_API VPoseArray : public VDataArray {
 public:
  const VPose* Tools() const { return nullptr; }
 protected:
  int GetFixedSize() override;
};
class VCall {
 public:
  explicit VCall(int i) : p_(VeskarAPI::PreCall(i)) {}
  ~VCall() {}
  VCall& operator=(const VCall&) = delete;
};
template <class Body>
inline void VRun(int i, Body&& body) {
  if (i) body();
}
namespace Detail {
inline int Helper() { return 1; }
}  // namespace Detail
}  // namespace VeskarLib
"""

SELF_DEFINED = "VeskarAPI\tPreCall\nVeskarAPI\tInitOutp\nVDataArray\tLength\n{data arrays}\tCreateArray\n{data arrays}\tGetFixedSize\nV.h\tVeskarLib\nV.h\tVeskarAPI\nV.h\tVDataArray\nV.h\tVPoseArray\n"

SELF_PAGE = """### Declarations

| declaration | the interface's definition | this library | why |
|---|---|---|---|
| public members: `VeskarAPI::IsOpen`, `Tools()` of the data arrays, `VCall`, `VRun`, the namespace `Detail` | not there | declared | because |

## Next
`Hidden`
"""


def self_test():
    cases = [
        ("sound", SELF_HEADER, SELF_DEFINED, SELF_PAGE, 0),
        ("a public static without a row", SELF_HEADER.replace(" private:\n", "  static void Extra();\n private:\n"),
         SELF_DEFINED, SELF_PAGE, 1),
        ("a private one named only outside the table", SELF_HEADER, SELF_DEFINED, SELF_PAGE, 0),
        ("a data array's member without a row", SELF_HEADER, SELF_DEFINED, SELF_PAGE.replace("`Tools()` of the data arrays, ", ""), 1),
        ("a helper beside the classes without a row", SELF_HEADER, SELF_DEFINED, SELF_PAGE.replace("`VRun`, ", ""), 1),
        ("a class beside them without a row", SELF_HEADER, SELF_DEFINED, SELF_PAGE.replace("`VCall`, ", ""), 1),
        ("a namespace without a row", SELF_HEADER, SELF_DEFINED, SELF_PAGE.replace("the namespace `Detail`", ""), 1),
        ("a defined name left out of the list", SELF_HEADER, SELF_DEFINED.replace("VeskarAPI\tPreCall\n", ""), SELF_PAGE, 1),
        ("a protected member without a row", SELF_HEADER, SELF_DEFINED.replace("{data arrays}\tGetFixedSize\n", ""), SELF_PAGE, 1),
        ("a scope no header declares", SELF_HEADER, SELF_DEFINED + "VGone\tX\n", SELF_PAGE, 1),
        ("the row below the table", SELF_HEADER, SELF_DEFINED, SELF_PAGE.replace("`VeskarAPI::IsOpen`, ", "") + "`IsOpen`\n", 1),
    ]
    return run_header_cases([(what, header, want, (defined, page)) for what, header, defined, page, want in cases],
                            lambda folder, defined, page: faults(read_defined(defined), page, *read_headers([folder])))


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        defined = read_defined(f.read())
    with open(argv[2], encoding="utf-8") as f:
        page = f.read()
    classes, scopes = read_headers(argv[3:])
    found = faults(defined, page, classes, scopes)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
