#!/usr/bin/env python3
"""The headers declare every signature of declared_signatures.txt as it stands there.

  declared_signatures_test.py [--operator-names <params dir>] <declared_signatures.txt> <header dir>...

declared_signatures.txt holds every declaration that the library's interface documentation names
with parameter names, one a line: '<access> <scope> <declaration> [<note>]' (tab-separated). The
scope is a class, '-' for namespace VeskarLib or '::' for the global namespace (the core's
functions); the declaration is 'Name(<type> <name>, ...)' with ' const' after it for a const
member; a parameter without a name is checked by its type alone. The note is 'not const' (the
member must not be const) or 'departure: <reason>': the line states what the headers declare where
it departs from the documented declaration, and why.
A scope '{C} : <Base>' or '{C} : <Base><{X}>' makes the line one of a family: it stands for every
class of the headers that derives directly from <Base> (from an instance of the template <Base>,
whose argument is {X}), with {C} and {X} in the declaration replaced by the class and the argument,
except where a line of its own states the same declaration for that class. A family of no class is
a fault.

This reads the headers with a parser of its own (no generator, no registry): every *.h of each
header dir (of its VeskarLib folder where it has one), with each '#include "VeskarLib/<x>.inc"'
replaced by the generated file, as the compiler sees it. A declaration matches a line when scope,
name, parameter types and constness agree (a line without ' const' matches the const and the
non-const member alike, unless its note says 'not const'); then its parameter names and its access
(public, protected, private) must be the line's.
Every parameter of every declaration has a real name besides: none is a positional placeholder, a
name of letters followed by digits (v0, P1, x12, a10, arg0, in1), unless it is the name of an
operator's parameter that the parameter descriptions (the --operator-names dir) give (M20, PSI1,
Row1; compared without regard to case, as hand-written members spell row1) or ends in a word of
DIGIT_WORDS (utf8), nor a single letter (l, r) where a line names that parameter of an overload of
the same scope, name and parameter count with a word.
Exits 1 naming each line that no header declares, each declaration whose names, access or
constness differ and each placeholder, with the header and line.
"""
import os
import re
import sys
from collections import defaultdict

NUMBERED_RE = re.compile(r"^[A-Za-z_]+\d+$")
# Words that end in a digit and are no number of a position.
DIGIT_WORDS = ("utf8",)
# A family scope: every class that derives from Base (or from an instance of the template Base).
FAMILY_RE = re.compile(r"^\{C\} : ([A-Za-z_]\w*)(<\{X\}>)?$")
PARAM_NAME_RE = re.compile(r"=([A-Za-z_]\w*):")
NOTE_RE = re.compile(r"^(not const|departure: \S.*)$")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"VeskarLib/([^"]+\.inc)"\s*$')
TOKEN_RE = re.compile(r"\s+|(//[^\n]*)|(/\*.*?\*/)|(\"(?:\\.|[^\"\\])*\")|('(?:\\.|[^'\\])*')|"
                      r"(::|->|\.\.\.|[=!<]=|&&|\|\||<<=?|[-+*/%&|^]=|\+\+|--|[A-Za-z_]\w*|\d[\w.]*|.)", re.S)
# Words that belong to a parameter's type, never its name.
TYPE_WORDS = {"const", "volatile", "unsigned", "signed", "short", "long", "int", "char", "wchar_t",
              "double", "float", "bool", "void", "size_t", "struct", "class", "typename"}
# Words before a declaration that say nothing about its signature.
SPECIFIERS = {"VLIB_API", "inline", "static", "virtual", "explicit", "constexpr", "friend", "extern"}


def read_source(path, inc_dirs, seen=()):
    """The header's lines with every VeskarLib/<x>.inc include replaced by that file, each line
    tagged with the file and line it comes from."""
    out = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE_RE.match(line)
            if m:
                for d in inc_dirs:
                    inc = os.path.join(d, m.group(1))
                    if os.path.exists(inc) and inc not in seen:
                        out.extend(read_source(inc, inc_dirs, seen + (inc,)))
                        break
                else:
                    raise SystemExit(f"{path}:{number}: {m.group(1)} is in neither include dir")
                continue
            out.append((line, f"{os.path.basename(path)}:{number}"))
    return out


def tokens(lines):
    """(token, where) pairs; comments and preprocessor lines dropped, strings kept as '""'."""
    kept = [(line, where) for line, where in lines if not line.lstrip().startswith("#")]
    text = "\n".join(line for line, _ in kept)
    starts, pos = [], 0
    for line, where in kept:
        starts.append((pos, where))
        pos += len(line) + 1
    result, k = [], 0
    for m in TOKEN_RE.finditer(text):
        tok = m.group(5)
        if tok is None:
            if not (m.group(3) or m.group(4)):
                continue
            tok = '""'
        while k + 1 < len(starts) and starts[k + 1][0] <= m.start():
            k += 1
        result.append((tok, starts[k][1]))
    return result


def join_type(toks):
    text = ""
    for t in toks:
        if text and (re.match(r"\w", t) and re.search(r"\w$", text)):
            text += " "
        elif text and t == "const" and text[-1] in "*&>":
            text += " "
        text += t
    return text.replace(" ::", "::").replace(":: ", "::")


def split_params(toks):
    """Top-level comma split of the tokens between a declaration's parentheses."""
    parts, cur, depth = [], [], 0
    for t in toks:
        if t in "(<[{":
            depth += 1
        elif t in ")>]}":
            depth -= 1
        if t == "," and depth == 0:
            parts.append(cur)
            cur = []
        else:
            cur.append(t)
    if cur:
        parts.append(cur)
    return parts


def parse_param(toks):
    """(type, name or '') of one parameter; a default value dropped."""
    depth = 0
    for i, t in enumerate(toks):
        if t in "(<[{":
            depth += 1
        elif t in ")>]}":
            depth -= 1
        elif t == "=" and depth == 0:
            toks = toks[:i]
            break
    name = ""
    if len(toks) > 1 and re.match(r"^[A-Za-z_]\w*$", toks[-1]) and toks[-1] not in TYPE_WORDS \
            and toks[-2] != "::":
        name = toks[-1]
        toks = toks[:-1]
    return join_type(toks), name


class Decl:
    def __init__(self, scope, name, params, const, access, where):
        self.scope, self.name, self.params, self.const = scope, name, params, const
        self.access, self.where = access, where

    def key(self):
        return (self.scope, self.name, tuple(t for t, _ in self.params))


def closing(words, i, open_t, close_t):
    """The index of the token that closes the one at i, or None."""
    depth = 0
    for j in range(i, len(words)):
        if words[j] == open_t:
            depth += 1
        elif words[j] == close_t:
            depth -= 1
            if depth == 0:
                return j
    return None


def matching(toks, i, open_t, close_t):
    j = closing([t for t, _ in toks], i, open_t, close_t)
    if j is None:
        raise SystemExit(f"{toks[i][1]}: unbalanced {open_t}")
    return j


def declaration(stmt, scope, access):
    """The function declared by one statement's tokens (up to ';' or a body's '{'), or None."""
    words = [t for t, _ in stmt]
    # template <...> prefixes
    while words[:1] == ["template"]:
        j = closing(words, 1, "<", ">") or len(words)
        words = words[j + 1:]
        stmt = stmt[j + 1:]
    if not words or words[0] in ("using", "typedef", "enum", "return") or "(" not in words:
        return None
    # the name is the word just before the first '(' outside <...>, or an operator name
    depth = 0
    for p, w in enumerate(words):
        if p and words[p - 1] == "operator" and w in "<>":
            continue  # operator< and operator>: a name, not a template's bracket
        if w == "<":
            depth += 1
        elif w == ">":
            depth -= 1
        elif w == "(" and depth <= 0:
            break
    if "operator" in words[:p]:
        o = words.index("operator")
        if words[o + 1:o + 3] == ["(", ")"]:
            name, p = "operator()", o + 3  # the call operator: its parameters follow its own '()'
        else:
            name = "operator" + join_type(words[o + 1:p]).replace(" ", "")
        head = words[:o]
    else:
        if p == 0:
            return None
        name = words[p - 1]
        head = words[:p - 1]
        if p >= 2 and words[p - 2] == "~":
            name, head = "~" + name, words[:p - 2]
        if not re.match(r"^~?[A-Za-z_]\w*$", name):
            return None
    if "=" in head or any(h in (".", "->") for h in head):
        return None
    q = closing(words, p, "(", ")")
    if q is None:
        return None
    inner = words[p + 1:q]
    rest = words[q + 1:]
    params = [] if inner in ([], ["void"]) else [parse_param(x) for x in split_params(inner)]
    const = rest[:1] == ["const"]
    qual = None
    if len(head) >= 2 and head[-1] == "::":
        qual = head[-2]
    if qual is not None:
        return None  # a definition of a member outside its class: the class declares it
    return Decl(scope, name, params, const, access, stmt[0][1])


def is_function(words):
    """Whether a statement that meets '{' is a function with its body (not an initialiser)."""
    if "(" not in words:
        return False
    head = words[:words.index("(")]
    return "operator" in head or "=" not in head


def class_bases(words):
    """(name, template argument or None) of each direct base in the tokens after a class's ':'."""
    bases = []
    for part in split_params(words):
        part = [w for w in part if w not in ("public", "protected", "private", "virtual")]
        if not part:
            continue
        args = None
        if "<" in part:
            k = part.index("<")
            j = closing(part, k, "<", ">") or len(part)
            args = join_type(part[k + 1:j])
            part = part[:k]
        bases.append((part[-1], args))
    return bases


def parse_header(path, inc_dirs, bases=None):
    """The declarations of one header; the direct bases of each class it defines go into `bases`
    (class name to [(base, template argument or None)]) when it is given."""
    toks = tokens(read_source(path, inc_dirs))
    decls = []
    # stack of (kind, scope name, access)
    stack = [("namespace", "::", "public")]
    stmt = []
    i = 0
    while i < len(toks):
        t, where = toks[i]
        kind, scope, access = stack[-1]
        if t in ("public", "protected", "private") and i + 1 < len(toks) and toks[i + 1][0] == ":" \
                and kind == "class":
            stack[-1] = (kind, scope, t)
            stmt = []
            i += 2
            continue
        if t == "{":
            words = [w for w, _ in stmt]
            if words[:1] == ["namespace"]:
                stack.append(("namespace", "-", "public"))
                stmt = []
            elif words == ['""']:
                # extern "C" { ... } (extern itself is dropped as a specifier): the scope goes on
                stack.append(("linkage", scope, "public"))
                stmt = []
            elif ("class" in words or "struct" in words) and "(" not in words and "enum" not in words:
                key = "class" if "class" in words else "struct"
                k = words.index(key)
                rest = [w for w in words[k + 1:] if w not in SPECIFIERS]
                # the class name: the word before ':' or '{' or 'final'
                cut = rest.index(":") if ":" in rest else len(rest)
                names = [w for w in rest[:cut] if w != "final" and re.match(r"^\w+$", w)]
                cname = names[-1] if names else "?"
                if bases is not None and ":" in rest:
                    bases.setdefault(cname, []).extend(class_bases(rest[cut + 1:]))
                stack.append(("class", cname, "private" if key == "class" else "public"))
                stmt = []
            elif is_function(words):
                d = declaration(stmt, scope, access)
                if d:
                    decls.append(d)
                # skip the body (or a constructor's initialiser list already in stmt)
                j = matching(toks, i, "{", "}")
                i = j + 1
                stmt = []
                if i < len(toks) and toks[i][0] == ";":
                    i += 1
                continue
            else:
                # an initialiser, an enum or a brace of a default value: part of the statement
                j = matching(toks, i, "{", "}")
                stmt.extend(toks[i:j + 1])
                i = j + 1
                continue
            i += 1
            continue
        if t == "}":
            stack.pop()
            stmt = []
            i += 1
            if i < len(toks) and toks[i][0] == ";":
                i += 1
            continue
        if t == ";":
            if stmt:
                d = declaration(stmt, scope, access)
                if d:
                    decls.append(d)
            stmt = []
            i += 1
            continue
        if t == ":" and stmt and kind == "class" and ")" in [w for w, _ in stmt]:
            # a constructor's initialiser list: the declaration ends here, the body follows
            d = declaration(stmt, scope, access)
            if d:
                decls.append(d)
            while i < len(toks) and toks[i][0] != "{":
                if toks[i][0] == "(":
                    i = matching(toks, i, "(", ")")
                i += 1
            j = matching(toks, i, "{", "}")
            i = j + 1
            stmt = []
            continue
        if t in SPECIFIERS and not stmt:
            i += 1
            continue
        stmt.append((t, where))
        i += 1
    return decls


def parse_line(text, scope, access, where):
    toks = [t for t, _ in tokens([(text, "")])]
    return declaration([(t, where) for t in toks], scope, access)


def read_declared(path):
    """The lines of the file: (declaration, where, text) of each line of one class or namespace, and
    (base, templated, access, text, note, where) of each family line."""
    want, families = [], []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cells = line.split("\t")
            if len(cells) not in (3, 4) or (len(cells) == 4 and not NOTE_RE.match(cells[3])):
                raise SystemExit(f"{path}:{number}: not '<access> <scope> <declaration> [not const | "
                                 f"departure: <reason>]'")
            access, scope, text = cells[:3]
            note = cells[3] if len(cells) == 4 else ""
            where = f"{os.path.basename(path)}:{number}"
            family = FAMILY_RE.match(scope)
            if family:
                templated = family.group(2) is not None
                if "{X}" in text and not templated:
                    raise SystemExit(f"{path}:{number}: {{X}} in a family of no template")
                families.append((family.group(1), templated, access, text, note, where))
                continue
            if "{" in scope:
                raise SystemExit(f"{path}:{number}: a family scope is '{{C}} : <Base>' or '{{C}} : <Base><{{X}}>'")
            d = parse_line(text, scope, access, f"{path}:{number}")
            if d is None:
                raise SystemExit(f"{path}:{number}: no declaration in '{text}'")
            d.not_const = note == "not const"
            want.append((d, where, text))
    return want, families


def family_lines(families, bases, declared):
    """The lines of each family, one for each class of it that no line of its own states the same
    declaration for, and a fault for each family of no class."""
    stated = {want.key() for want, _, _ in declared}
    lines, faults = [], []
    for base, templated, access, text, note, where in families:
        members = sorted((cls, arg) for cls, of in bases.items() for b, arg in of
                         if b == base and (arg is not None) == templated)
        if not members:
            faults.append(f"{where}: {text}: no class derives from {base}{'<...>' if templated else ''}")
        for cls, arg in members:
            own = text.replace("{C}", cls).replace("{X}", arg or "")
            d = parse_line(own, cls, access, where)
            if d is None:
                raise SystemExit(f"{where}: no declaration in '{own}'")
            if d.key() in stated:
                continue
            d.not_const = note == "not const"
            lines.append((d, f"{where} ({cls})", own))
    return lines, faults


def operator_names(params_dir):
    """The parameter names of the operators' parameter descriptions, in lower case."""
    names = set()
    for name in sorted(os.listdir(params_dir)):
        if name.endswith(".tsv"):
            with open(os.path.join(params_dir, name), encoding="utf-8") as f:
                for line in f:
                    if not line.startswith("#"):
                        names.update(n.lower() for n in PARAM_NAME_RE.findall(line))
    return names


def numbered(name, allowed):
    """Whether a parameter name is a positional placeholder: letters followed by digits that are
    neither an operator's parameter name nor end in a word of DIGIT_WORDS."""
    if not NUMBERED_RE.match(name) or name.lower() in allowed:
        return False
    return not any(name.lower().endswith(w) for w in DIGIT_WORDS)


def header_decls(dirs):
    """Every declaration of the headers of each dir: its VeskarLib folder where it has one (the
    includes of .inc fragments resolved in every dir's VeskarLib folder), else the dir itself."""
    folders = [os.path.join(d, "VeskarLib") if os.path.isdir(os.path.join(d, "VeskarLib")) else d for d in dirs]
    inc = [f for f in folders if f.endswith("VeskarLib")]
    decls, bases = [], {}
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if name.endswith(".h"):
                decls.extend(parse_header(os.path.join(folder, name), [folder] + inc, bases))
    return decls, bases


def single_letter_faults(declared, decls):
    """A single-letter name in a declaration that no line states, at a parameter that the lines of
    the same scope, name and parameter count name with a word and never with that letter."""
    worded, letters, stated = defaultdict(set), defaultdict(set), set()
    for want, _, _ in declared:
        stated.add(want.key())
        for k, (_, n) in enumerate(want.params):
            group = (want.scope, want.name, len(want.params), k)
            (worded if len(n) > 1 else letters)[group].add(n)
    faults = []
    for d in decls:
        if d.key() in stated:
            continue
        bad = []
        for k, (_, n) in enumerate(d.params):
            group = (d.scope, d.name, len(d.params), k)
            if len(n) == 1 and worded[group] and n not in letters[group]:
                bad.append(f"{n} (documented as {' or '.join(sorted(worded[group]))})")
        if bad:
            faults.append(f"{d.where}: {d.scope} {d.name}: single-letter parameter names {', '.join(bad)}")
    return faults


def main():
    args = sys.argv[1:]
    allowed = set()
    if args[:1] == ["--operator-names"] and len(args) > 1:
        allowed = operator_names(args[1])
        args = args[2:]
    if len(args) < 2:
        sys.exit(__doc__)
    declared, families = read_declared(args[0])
    decls, bases = header_decls(args[1:])
    declared_of_families, faults = family_lines(families, bases, declared)
    declared += declared_of_families
    by_key = defaultdict(list)
    for d in decls:
        by_key[d.key()].append(d)
    for want, where, text in declared:
        found = by_key.get(want.key(), [])
        if want.const:
            found = [d for d in found if d.const]
        if not found:
            same_name = [d for d in decls if d.scope == want.scope and d.name == want.name]
            seen = "; ".join(f"{d.where} ({', '.join(t for t, _ in d.params)}){' const' if d.const else ''}"
                             for d in same_name[:4]) or "no declaration of that name"
            faults.append(f"{where}: {want.scope} {text}: no header declares it ({seen})")
            continue
        for d in found:
            names = [n for _, n in d.params]
            expected = [n for _, n in want.params]
            differ = [f"{e} (header: {n or 'unnamed'})" for e, n in zip(expected, names) if e and e != n]
            if differ:
                faults.append(f"{where}: {want.scope} {text}: {d.where} names {', '.join(differ)}")
            if d.access != want.access:
                faults.append(f"{where}: {want.scope} {text}: {d.where} declares it {d.access}, not {want.access}")
            if want.not_const and d.const:
                faults.append(f"{where}: {want.scope} {text}: {d.where} declares it const")
    for d in decls:
        placeholders = [n for _, n in d.params if numbered(n, allowed)]
        if placeholders:
            faults.append(f"{d.where}: {d.scope} {d.name}: positional parameter names {', '.join(placeholders)}")
    faults += single_letter_faults(declared, decls)
    for f in faults:
        print(f)
    print(f"{len(declared)} declared signatures, {len(decls)} header declarations, {len(faults)} mismatches")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
