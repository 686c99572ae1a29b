#!/usr/bin/env python3
"""Writes a translation unit that includes one public header alone and calls what it declares.

    header_alone.py HEADER OUT.cpp INCLUDE_DIR...

The header's own declarations (with the .inc files it includes from the include directories) are
read: every public member function of its classes and every function at namespace level is called
once, with arguments of exactly the declared parameter types, so the unit compiles only when each
class returned or taken by value is complete with this header alone. Declarations whose return or
parameter types name a class by value come first; at most MAX calls are written. A header that
declares nothing callable is an error: each unit must call something of its own header.
"""
import os
import re
import sys

MAX = 80
SKIP_WORDS = {"typedef", "using", "friend", "template", "enum", "return", "static_assert", "operator"}
DROP_WORDS = ["inline", "virtual", "explicit", "constexpr", "VLIB_API", "VCORE_API", "[[noreturn]]",
              "[[nodiscard]]", "extern"]
VALUE_CLASS = re.compile(r"\bV[A-Z]\w*\b")


def strip_code(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r'"(?:\\.|[^"\\])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\])*'", "' '", text)
    return text


def inline_incs(path, dirs, seen=None):
    seen = seen if seen is not None else set()
    out = []
    for line in open(path, encoding="utf-8"):
        m = re.match(r'\s*#\s*include\s*"([^"]+\.inc)"', line)
        if m:
            for d in dirs:
                p = os.path.join(d, m.group(1))
                if os.path.exists(p) and p not in seen:
                    seen.add(p)
                    out.append(inline_incs(p, dirs, seen))
                    break
            continue
        out.append(" " if line.lstrip().startswith("#") else line)
    return "".join(out)


def split_params(text):
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "<([":
            depth += 1
        elif ch in ">)]":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur)
    return [p.strip() for p in parts]


def param_type(p):
    """The declared type of one parameter, or None when it cannot be given as a type alone."""
    p = re.split(r"=", p, maxsplit=1)[0].strip()
    if not p or "(" in p or "[" in p or "..." in p:
        return None
    m = re.match(r"^(.*?[\w*&>\s])\s*\b([A-Za-z_]\w*)$", p)
    if m and m.group(1).strip() and m.group(1).strip() not in ("const", "unsigned", "signed", "struct", "class"):
        p = m.group(1).strip()
    return p


def declaration(stmt):
    """(static, return type, name, [param types], const) of a function declaration, else None."""
    s = " ".join(stmt.split())
    if not s or "(" not in s:
        return None
    first = s.split()[0]
    op = re.match(r"^(?P<pre>[^()]*?)\boperator\s*(?P<sym>[-+*/%^&|!<>=~]+)\s*\((?P<params>.*)\)\s*(?P<post>[^()]*)$", s)
    if op and first not in SKIP_WORDS:
        params = split_params(op.group("params"))
        types = [param_type(p) for p in params]
        if any(t is None for t in types) or not 1 <= len(types) <= 2 or "=" in op.group("post"):
            return None
        return False, "operator", op.group("sym"), types, False
    if first in SKIP_WORDS or "operator" in s.split("(")[0]:
        return None
    m = re.match(r"^(?P<pre>.*?)\b(?P<name>~?[A-Za-z_]\w*)\s*\((?P<params>.*)\)\s*(?P<post>[^()]*)$", s)
    if not m or m.group("pre").rstrip().endswith("::"):
        return None
    post = m.group("post")
    if re.search(r"=\s*(delete|default)", post) or ":" in post:
        return None
    pre = m.group("pre")
    static = bool(re.search(r"\bstatic\b", pre))
    pre = re.sub(r"\bstatic\b", " ", pre)
    for w in DROP_WORDS:
        pre = pre.replace(w, " ")
    pre = " ".join(pre.split())
    if not pre or m.group("name").startswith("~"):
        return None
    params = [] if m.group("params").strip() in ("", "void") else split_params(m.group("params"))
    types = [param_type(p) for p in params]
    if any(t is None for t in types):
        return None
    return static, pre, m.group("name"), types, "const" in post


def by_value_class(t):
    return bool(VALUE_CLASS.search(t)) and not t.rstrip().endswith(("&", "*"))


def scan(text, nested):
    """The callable declarations: (class or None, static, return type, name, param types); the
    types each class declares inside it go to nested."""
    found = []
    stack = []  # ("ns"|"class"|"skip", name, access)
    buf = ""
    i = 0
    while i < len(text):
        ch = text[i]
        if ch not in ";{}":
            buf += ch
            i += 1
            continue
        stmt = buf
        buf = ""
        top = stack[-1] if stack else ("ns", None, "public")
        # access labels at the head of a statement
        if top[0] == "class":
            while True:
                m = re.match(r"^\s*(public|protected|private)\s*:(?!:)", stmt)
                if not m:
                    break
                stack[-1] = (top[0], top[1], m.group(1))
                top = stack[-1]
                stmt = stmt[m.end():]
        if ch == "}":
            if stack:
                stack.pop()
            i += 1
            continue
        head = " ".join(stmt.split())
        if ch == "{":
            if top[0] == "skip":
                stack.append(("skip", None, None))
            elif head.startswith("namespace"):
                # VeskarLib's own namespace; a nested one holds the library's details
                inner = top[0] == "ns" and top[2] == "detail" or (head != "namespace VeskarLib" and stack)
                stack.append(("ns", None, "detail" if inner else "public"))
            elif head == 'extern ""':
                stack.append(("ns", None, "public"))
            elif re.match(r"^(template\s*<.*>\s*)?(class|struct)\b", head) and "(" not in head:
                m = re.match(r"^(template\s*<.*>\s*)?(class|struct)\s+(?:VLIB_API\s+|VCORE_API\s+)?(\w+)", head)
                inner_class = top[0] == "class"
                if m and not m.group(1) and not inner_class and top[2] != "detail":
                    stack.append(("class", m.group(3), "private" if m.group(2) == "class" else "public"))
                else:
                    stack.append(("skip", None, None))
            else:
                d = declaration(stmt) if top[0] in ("ns", "class") else None
                if d and top[2] != "detail" and (top[0] == "ns" or top[2] == "public") and not (top[0] == "class" and d[2] == top[1]):
                    found.append((top[1],) + d)
                stack.append(("skip", None, None))
            i += 1
            continue
        # ';'
        if top[0] == "class":
            m = re.match(r"^\s*(?:typedef\b.*?\(\s*\*\s*(\w+)\s*\)|typedef\b.*\b(\w+)\s*$|using\s+(\w+)\s*=)", head)
            if m:
                nested.setdefault(top[1], set()).add(next(g for g in m.groups() if g))
        if top[0] in ("ns", "class") and top[2] != "detail":
            d = declaration(stmt)
            if d and (top[0] == "ns" or top[2] == "public") and not (top[0] == "class" and d[2] == top[1]):
                found.append((top[1],) + d)
        i += 1
    return found


def main():
    header, out, dirs = sys.argv[1], sys.argv[2], sys.argv[3:]
    text = strip_code(inline_incs(header, dirs))
    nested = {}
    decls = scan(text, nested)
    if not decls and not re.search(r"\b(class|struct|constexpr|define)\b", strip_code(open(header).read()).split("#define", 1)[-1]):
        # An umbrella header: what the headers it includes declare.
        for m in re.finditer(r'#\s*include\s*"(VeskarLib/[^"]+\.h)"', open(header, encoding="utf-8").read()):
            for d in dirs:
                p = os.path.join(d, m.group(1))
                if os.path.exists(p):
                    decls += scan(strip_code(inline_incs(p, dirs)), nested)
                    break
    decls.sort(key=lambda d: not (by_value_class(d[2]) or any(by_value_class(t) for t in d[4])))
    seen, calls = set(), []
    for cls, static, ret, name, types, _const in decls:
        def qualified(t):
            for n in nested.get(cls, ()):
                t = re.sub(rf"(?<!::)\b{n}\b", f"{cls}::{n}", t)
            return t[:-1].rstrip() if t.endswith("&") else t
        args = ", ".join(f"any<{qualified(t)}>()" for t in types)
        if ret == "operator":
            if cls is not None:
                continue
            a = [f"any<{qualified(t)}>()" for t in types]
            call = f"  (void)({a[0]} {name} {a[1]});" if len(a) == 2 else f"  (void)({name}{a[0]});"
            if call not in seen:
                seen.add(call)
                calls.append(call)
            continue
        if cls is None:
            target = f"{name}"
        elif static:
            target = f"{cls}::{name}"
        else:
            target = f"any<{cls}>().{name}"
        call = f"  (void){target}({args});"
        if call not in seen:
            seen.add(call)
            calls.append(call)
        if len(calls) >= MAX:
            break
    if not calls:
        # A header of classes without members of their own: each class copied (its copy
        # constructor called); of constants and macros: each one used.
        raw = strip_code(open(header, encoding="utf-8").read())
        for m in re.finditer(r"^(?:class|struct)\s+(?:VLIB_API\s+)?(\w+)\s*(?::[^{;]*)?\{", text, re.M):
            calls.append(f"  {{ {m.group(1)} copy(any<const {m.group(1)}>()); (void)copy; }}")
        for m in re.finditer(r"\bconstexpr\s+[\w:\s]+?\s+(\w+)\s*=", text):
            calls.append(f"  (void){m.group(1)};")
        for m in re.finditer(r"^\s*#\s*define\s+(\w+)\s+\S", raw, re.M):
            if not m.group(1).endswith(("_H", "_API")):
                calls.append(f"  (void)({m.group(1)});")
    if not calls:
        sys.exit(f"{header}: no function declared that a unit could call")
    rel = os.path.basename(header)
    stem = re.sub(r"\W", "_", rel)
    text = (f"// Generated by tests/interface/header_alone.py: {rel} alone, and calls of what it declares.\n"
            f"#include \"{'veskarcore' if rel == 'veskarcore.h' else 'VeskarLib'}/{rel}\"\n\n"
            "namespace veskar_header_alone {\n"
            "// Never defined: the unit is compiled, not linked, and nothing runs.\n"
            "template <class T>\nT& any();\n"
            f"void Call_{stem}();\n}}  // namespace veskar_header_alone\n\n"
            "namespace VeskarLib {}\nusing namespace VeskarLib;\n"
            "using veskar_header_alone::any;\n\n"
            f"void veskar_header_alone::Call_{stem}() {{\n" + "\n".join(calls) + "\n}\n")
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
