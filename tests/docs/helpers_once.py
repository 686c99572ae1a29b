#!/usr/bin/env python3
"""Checks that each test helper is written once, as docs/architecture.md says.

  helpers_once.py <source tree>

A helper is a function or a constant (a name k<Upper>...) defined at namespace scope (at the start
of a line) in a source of tests/. The check answers, each as a line:
  - a helper of tests/support/ defined again elsewhere in tests/ (in a test file, or in a second
    file of tests/support/): the same function name with the same parameter types (namespaces
    and the place of const aside), or the same constant name;
  - a helper defined in two test files outside tests/support/ with the same body: the same function
    name, parameter types and body (spacing, comments and parameter names aside), or the same
    constant name with the same value. Such a helper belongs in tests/support/.
Two test files may each keep a helper of one name that does another thing (their own fixture
image, their own width). The exit code is 1 when a line is printed.
"""
import os
import re
import sys

SUFFIXES = (".h", ".cpp", ".inc")
SUPPORT = "tests/support/"
KEYWORDS = {"if", "for", "while", "switch", "return", "catch", "sizeof", "TEST", "TEST_F", "TEST_P",
            "TYPED_TEST", "TYPED_TEST_P", "INSTANTIATE_TEST_SUITE_P", "main"}
# A definition at the start of a line: a return type, a name, a parameter list without ; { },
# qualifiers, then the opening brace of the body.
FUNCTION = re.compile(
    r"^(?:template\s*<[^;{}]*?>\s*)?(?:(?:static|inline|constexpr|\[\[nodiscard\]\])\s+)*"
    r"(?!return\b|else\b|using\b|typedef\b|namespace\b|struct\b|class\b|enum\b)"
    r"[A-Za-z_][\w:<>,\s\*&]*?[\s\*&](\w+)\s*\(([^;{}]*?)\)\s*(?:const\s*)?(?:noexcept\s*(?:\([^;{}()]*\)\s*)?)?"
    r"(?:->\s*[\w:<>\*&\s]+?)?\{", re.M)
CONSTANT = re.compile(
    r"^(?:static\s+)?(?:inline\s+)?(?:constexpr|const)\s+[\w:<>,\s\*]*?\b(k[A-Z]\w*)\s*(\[[^\]]*\])?\s*"
    r"(=\s*[^;]*|\{[^;]*\})\s*;", re.M)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def sources(root):
    out = []
    for base, dirs, names in os.walk(os.path.join(root, "tests")):
        dirs.sort()
        for name in sorted(names):
            if name.endswith(SUFFIXES):
                out.append(os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/"))
    return out


def squeeze(text):
    return re.sub(r"\s+", " ", COMMENT.sub(" ", text)).strip()


def parameter_types(params):
    """The types of a parameter list, without names, default values and namespaces: (const VTuple&, int)."""
    params = squeeze(params)
    if params in ("", "void"):
        return (), []
    types, names = [], []
    depth, start, parts = 0, 0, []
    for i, ch in enumerate(params):
        depth += ch in "<(["
        depth -= ch in ">)]"
        if ch == "," and depth == 0:
            parts.append(params[start:i])
            start = i + 1
    parts.append(params[start:])
    for part in parts:
        part = re.sub(r"\s*=.*$", "", part.strip())
        m = re.match(r"^(.*?[\w\*&>\]])\s*\b(\w+)$", part)
        if m and m.group(1).strip() not in ("const", "unsigned", "signed", "long", "short", "struct"):
            part, name = m.group(1), m.group(2)
            names.append(name)
        # const after the type aside: VTuple const& and const VTuple& name one type
        part = re.sub(r"^((?:\w+::)*\w+(?:<[^&\*]*>)?)\s+const\b", r"const \1", part.strip())
        # namespaces aside: VeskarLib::VTuple and VTuple name one type
        types.append(re.sub(r"\b\w+::", "", re.sub(r"\s*([\*&<>,])\s*", r"\1", part.strip())))
    return tuple(types), names


def body_at(text, brace):
    """The text of the block whose opening brace is at `brace`."""
    depth = 0
    for i in range(brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[brace:i + 1]
    return text[brace:]


def helpers(root, path, text):
    """(key, body, line) of each helper the file defines."""
    found = []
    for m in FUNCTION.finditer(text):
        name = m.group(1)
        if name in KEYWORDS or name.isupper():
            continue
        types, names = parameter_types(m.group(2))
        body = squeeze(body_at(text, m.end() - 1))
        for k, n in enumerate(names):  # parameter names aside
            body = re.sub(r"\b%s\b" % re.escape(n), "$%d" % k, body)
        found.append((("function", name, types), body, text.count("\n", 0, m.start()) + 1))
    for m in CONSTANT.finditer(text):
        found.append((("constant", m.group(1), ()), squeeze(m.group(3)), text.count("\n", 0, m.start()) + 1))
    return found


def describe(key):
    kind, name, types = key
    return "%s(%s)" % (name, ", ".join(types)) if kind == "function" else name


def duplicates(root):
    defined = {}  # key -> [(path, line, body)]
    for path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        for key, body, line in helpers(root, path, text):
            defined.setdefault(key, []).append((path, line, body))
    faults = []
    for key, places in sorted(defined.items()):
        support = [p for p in places if p[0].startswith(SUPPORT)]
        if support:
            first = support[0]
            for path, line, _body in places:
                if (path, line) != first[:2] and path != first[0]:
                    faults.append("%s:%d defines %s again, a helper of %s:%d" % (
                        path, line, describe(key), first[0], first[1]))
            continue
        by_body = {}
        for path, line, body in places:
            by_body.setdefault(body, []).append((path, line))
        for same in by_body.values():
            files = sorted({p for p, _l in same})
            if len(files) > 1:
                where = ", ".join("%s:%d" % pl for pl in same)
                faults.append("%s is written %d times (%s): it belongs in tests/support/" % (
                    describe(key), len(same), where))
    return faults


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    faults = duplicates(argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
