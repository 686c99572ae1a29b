#!/usr/bin/env python3
"""Every `explicit` declaration of the public headers has its row in the departures of docs/classes.md.

    explicit_departures.py <classes.md> <classes.tsv> <header dir>...
    explicit_departures.py --self-test

The interface's definition marks no constructor or conversion `explicit`, so each one the headers
declare departs from it and stands in a row of the table "Declarations" whose library column says
`explicit`. A row names a declaration in backticks, `Class(<type> [name])` or
`Class<T>::operator bool() const` (compared by class and parameter types), or by the group it
belongs to, told by the phrase of its row:
  - a tool class (kind tool in registry/classes.tsv) from a `const VHandle&` or a `Vlong`:
    "the tool classes' constructors from a `VHandle` or a handle's integer";
  - a tool class from one text (`const VString&`, `const char*`, `const wchar_t*`): "the tool
    classes' constructors from one text", whose count "of the <n> classes that read one" is the
    number of tool classes that read a file (a text parameter FileName);
  - an exception class from a text or a code: "the exceptions' constructors from a text or a code".
The headers are every *.h and *.inc of each header dir's VeskarLib folder. Exits 1 naming each
explicit declaration no row covers, and each named declaration the headers do not declare explicit.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from header_cases import declarations_lines, run_header_cases  # noqa: E402

EXPLICIT_RE = re.compile(r"\bexplicit\s+(operator\s+\w+|\w+)\s*\(([^)]*)\)")
CLASS_RE = re.compile(r"^\s*(?:template\s*<[^>\n]*>\s*)?(?:class|struct)\s+(?:VLIB_API\s+)?(\w+)\b[^;\n]*\{", re.M)
NAMED_RE = re.compile(r"`(\w+)(?:<\w+>)?(?:::(operator \w+))?\(([^`)]*)\)(?: const)?`")
TYPE_WORDS = {"const", "volatile", "unsigned", "signed", "short", "long", "int", "char", "wchar_t",
              "double", "float", "bool", "void", "Vlong"}
TEXT_TYPES = {"const VString&", "const char*", "const wchar_t*"}
GROUP_HANDLE = "the tool classes' constructors from a `VHandle` or a handle's integer"
GROUP_TEXT = "the tool classes' constructors from one text"
GROUP_EXCEPTION = "the exceptions' constructors from a text or a code"
FILE_COUNT_RE = re.compile(r"of the (\d+) classes that read one")


def param_type(param):
    """'const VString& FileName' -> 'const VString&'; a parameter without a name is its type."""
    param = " ".join(param.replace("&", "& ").replace("*", "* ").split())
    words = param.split(" ")
    if len(words) > 1 and re.match(r"^[A-Za-z_]\w*$", words[-1]) and words[-1] not in TYPE_WORDS:
        words = words[:-1]
    return " ".join(words).replace(" &", "&").replace(" *", "*")


def param_types(params):
    params = params.strip()
    return tuple(param_type(p) for p in params.split(",")) if params and params != "void" else ()


def header_declarations(dirs):
    """(class, name, parameter types, file, line) of every explicit declaration."""
    out = []
    for top in dirs:
        folder = os.path.join(top, "VeskarLib") if os.path.isdir(os.path.join(top, "VeskarLib")) else top
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".inc")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for m in EXPLICIT_RE.finditer(text):
                line = text.count("\n", 0, m.start()) + 1
                if text[text.rfind("\n", 0, m.start()) + 1:m.start()].lstrip().startswith("//"):
                    continue
                name_ = " ".join(m.group(1).split())
                if name_.startswith("operator"):
                    owners = CLASS_RE.findall(text[:m.start()])
                    cls = owners[-1] if owners else ""
                else:
                    cls = name_
                out.append((cls, name_, param_types(m.group(2)), path, line))
    return out


def table_rows(page):
    """The rows of the table "Declarations" whose library column says `explicit`."""
    rows = []
    for line in declarations_lines(page):
        cells = line.split("|")[1:-1]
        if len(cells) == 4 and "`explicit`" in cells[2]:
            rows.append(cells[0])
    return rows


def tool_classes(classes_tsv):
    with open(classes_tsv, encoding="utf-8") as f:
        return {r.split("\t")[0] for r in f if not r.startswith("#") and r.count("\t") > 2 and r.split("\t")[1] == "tool"}


def faults(page, tools, decls):
    rows = table_rows(page)
    text = "\n".join(rows)
    named = set()
    for row in rows:
        for m in NAMED_RE.finditer(row):
            named.add((m.group(1), m.group(2) or m.group(1), param_types(m.group(3))))
    out = []
    seen = set()
    readers = set()
    for cls, name, types, path, line in decls:
        key = (cls, name, types)
        seen.add(key)
        one = types[0] if len(types) == 1 else None
        if cls in tools and one in ("const VHandle&", "Vlong"):
            group = GROUP_HANDLE
        elif cls in tools and one in TEXT_TYPES:
            group = GROUP_TEXT
        elif cls.endswith("Exception") and one in TEXT_TYPES | {"unsigned int", "const VTuple&"} and key not in named:
            group = GROUP_EXCEPTION
        else:
            group = None
        if group == GROUP_TEXT and re.search(r"\b%s\(const char\* FileName\)" % re.escape(cls), open(path, encoding="utf-8").read()):
            readers.add(cls)
        if key in named or (group and group in text):
            continue
        out.append("%s:%d: explicit %s(%s) of %s has no row in the departures' table \"Declarations\"" % (
            path, line, name, ", ".join(types), cls))
    for key in sorted(named - seen):
        out.append("the departures' table names explicit %s(%s) of %s, which no header declares explicit" % (
            key[1], ", ".join(key[2]), key[0]))
    m = FILE_COUNT_RE.search(text)
    if GROUP_TEXT in text and (not m or int(m.group(1)) != len(readers)):
        out.append("the table counts %s classes that read a file; the headers have %d" % (
            m.group(1) if m else "no", len(readers)))
    return out


PAGE = """# Classes
### Declarations

| declaration | the interface's definition | this library | why |
|---|---|---|---|
| `VOne(Vlong n)`, `VSmartPtr<T>::operator bool() const`, %s | not marked `explicit` | `explicit` | because |
| `VTwo(int n)` | not const | const | because |
"""


def self_test():
    """Each kind of fault on a small tree of its own fails; the sound tree passes."""
    header = """class VLIB_API VOne {
  explicit VOne(Vlong n);
};
class VLIB_API VTool : public VHandle {
  explicit VTool(const VHandle& handle);
  explicit VTool(Vlong handle);
  explicit VTool(const VString& FileName);
  explicit VTool(const char* FileName);
};
class VLIB_API VBadException : public VException {
  explicit VBadException(const char* message);
};
template <class T> class VSmartPtr {
  // explicit VComment(int n) is only a comment
  explicit operator bool() const;
};
"""
    groups = "%s, %s of the 1 classes that read one, %s" % (GROUP_HANDLE, GROUP_TEXT, GROUP_EXCEPTION)
    cases = [
        ("sound", header, PAGE % groups, 0),
        ("a new explicit constructor", header + "class VNew {\n  explicit VNew(double d);\n};\n", PAGE % groups, 1),
        ("a named one that is not explicit", header.replace("explicit VOne", "VOne"), PAGE % groups, 1),
        ("a named one of other types", header.replace("VOne(Vlong n)", "VOne(double n)"), PAGE % groups, 2),
        ("the handle group's row missing", header, PAGE % groups.replace(GROUP_HANDLE, ""), 2),
        ("the text group's row missing", header, PAGE % groups.replace(GROUP_TEXT, ""), 2),
        ("the exception group's row missing", header, PAGE % groups.replace(GROUP_EXCEPTION, ""), 1),
        ("a wrong count of readers", header, PAGE % groups.replace("the 1 classes", "the 2 classes"), 1),
        ("a conversion outside the table", header, PAGE.replace("`VSmartPtr<T>::operator bool() const`, ", "") % groups, 1),
        ("a row that says const, not explicit", header + "class VTwo {\n  explicit VTwo(int n);\n};\n", PAGE % groups, 1),
    ]
    return run_header_cases([(what, h, want, (page,)) for what, h, page, want in cases],
                            lambda folder, page: faults(page, {"VTool"}, header_declarations([folder])))


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        page = f.read()
    found = faults(page, tool_classes(argv[2]), header_declarations(argv[3:]))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
