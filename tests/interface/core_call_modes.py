#!/usr/bin/env python3
"""Every call of the library to a core tuple function that takes a mode passes the mode the
interface gives that function.

    core_call_modes.py <folder>...
    core_call_modes.py --self-test

The core's setters and copiers of tuple records take a mode as their last argument: 4 for a write
or a fill that copies what it is given (texts copied, handles referenced anew), 1 for
VctSetElemCPar, which takes over the cell array it is given and what its cells own. The stand-in
core reads no mode, so only this check sees a call that passes another: the closed core would
take over what the library still owns, or copy what it hands over. Reads every source and header
below the folders (the hand-written sources, the public headers and the generated code; comments and
strings left out), finds each call however its arguments are laid out, and fails with a line for
each call whose last argument is not its mode, and for each other use of such a function's name (its
address taken, a macro or alias naming it), whose calls this check cannot read.
"""
import os
import re
import sys
import tempfile

# The mode of each function, as the interface gives it.
MODES = {
    "VctSetL": "4",
    "VctSetD": "4",
    "VctSetS": "4",
    "VctSetH": "4",
    "VctSetCPar": "4",
    "VctCopyElem": "4",
    "VctCopyElemL": "4",
    "VctCopyElemD": "4",
    "VctCopyElemCPar": "4",
    "VctSetElemCPar": "1",
}

NAME = re.compile(r"\b(" + "|".join(sorted(MODES, key=len, reverse=True)) + r")\b(\s*\()?")
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".inc")
OTHER_USE = "used other than in a call"  # a use of a name whose calls this check cannot read


def without_comments(text):
    """The text with comments, strings and character literals blanked (newlines kept). A backslash
    that ends a line joins it to the next as the compiler does (the newline stays for the count)."""
    text = text.replace("\\\n", "\n")
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                         or re.search(r"(?<![\w])(u8|u|U|L)$", text[max(0, i - 2):i])):
            # A raw string runs to its own closing delimiter, whatever quotes it holds.
            open_at = text.find("(", i)
            end = ")" + text[i + 2:open_at] + '"'
            close = text.find(end, open_at) if open_at >= 0 else -1
            j = n if close < 0 else close + len(end)
            out.append('R""' + "\n" * text.count("\n", i, j))
            i = j
        elif text[i] == "'" and re.search(r"(?<![\w.])\.?\d[\w.']*$", text[max(0, i - 64):i]):
            # A digit separator inside a number, not a character literal.
            out.append(text[i])
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif text[i] in "\"'":
            quote, j = text[i], i + 1
            while j < n and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            out.append(quote + quote)
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def last_argument(text, open_at):
    """The last argument of the call whose "(" is at open_at, stripped; None for a declaration
    (a last argument that names a parameter type)."""
    depth, start, args = 0, open_at + 1, []
    for k in range(open_at, len(text)):
        c = text[k]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[start:k])
                break
        elif c == "," and depth == 1:
            args.append(text[start:k])
            start = k + 1
    last = args[-1].strip() if args else ""
    if re.fullmatch(r"(?:unsigned\s+)?(?:int|unsigned)(?:\s+[A-Za-z_]\w*)?", last):
        return None
    while last.startswith("(") and last.endswith(")") and last_argument_closes_at_end(last):
        last = last[1:-1].strip()
    return last


def last_argument_closes_at_end(text):
    """Whether the "(" that opens text is closed by its last character."""
    depth = 0
    for k, c in enumerate(text):
        depth += c == "("
        depth -= c == ")"
        if depth == 0:
            return k == len(text) - 1
    return False


def wrong_modes(folder):
    """(a line for each call below `folder` whose mode is not its function's and for each other use
    of such a name, the calls seen)."""
    lines, calls = [], 0
    for root, _, files in sorted(os.walk(folder)):
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                text = without_comments(f.read())
            for m in NAME.finditer(text):
                where = f"{os.path.relpath(path, folder)}:{text.count(chr(10), 0, m.start()) + 1}: {m.group(1)}"
                if not m.group(2):
                    lines.append(f"{where} {OTHER_USE}: its calls cannot be read for their mode")
                    continue
                mode = last_argument(text, m.end() - 1)
                calls += mode is not None
                if mode is not None and mode != MODES[m.group(1)]:
                    lines.append(f"{where} with mode {mode or '(none)'}, not {MODES[m.group(1)]}")
    return lines, calls


def self_test():
    """Each kind of wrong call is found; right ones, declarations and mentions are not."""
    good = ("void f() {\n  Check(VctSetS(nullptr, &r, 0, text ? text : \"\", 4));\n"
            "  VctSetElemCPar(nullptr, &r,\n      cells, n, 1);  // VctSetL(x, 0)\n"
            "  VctSetCPar(nullptr, &r, at[k], &Cell{k, 2}.cell, 4);\n"
            "  /* VctSetD(nullptr, &r, 0, 1.0, 0) */ const char* s = \"VctSetH(0)\";\n}\n"
            "unsigned int VctSetH(void* ph, VCTUPLE* t, Vlong index, Vlong handle, int mode);\n")
    cases = [
        ("a right call, a call over two lines, a declaration and mentions", good, 0),
        ("a setter with another mode", "void f() { VctSetL(nullptr, &r, r.length, v, 0); }\n", 1),
        ("a copy with another mode", "void f() { CheckCore(VctCopyElem(nullptr, &a, &b, 5)); }\n", 1),
        ("a take-over with the copy mode", "void f() { VctSetElemCPar(nullptr, &r, c, n, 4); }\n", 1),
        ("a call over lines with a nested call", "void f() {\n  VctSetH(nullptr, &r, p,\n  Value(h(1, 2)), 2);\n}\n", 1),
        ("a mode named, not written", "void f() { VctSetD(nullptr, &r, 0, d, kMode); }\n", 1),
        ("a mode cast to int", "void f() { VctSetL(nullptr, &r, 0, v, int(0)); }\n", 1),
        ("a mode built as unsigned", "void f() { VctSetL(nullptr, &r, 0, v, unsigned{0}); }\n", 1),
        ("a setter through a function pointer", "auto set = &VctSetL;\nvoid f(int mode) { set(nullptr, &r, 0, v, mode); }\n",
         OTHER_USE),
        ("a setter through a macro", "#define SET VctSetS\nvoid f() { SET(nullptr, &r, 0, s, 0); }\n", OTHER_USE),
        ("a setter handed to a template", "void f() { Call<VctSetH>(nullptr, &r, 0, h, 0); }\n", OTHER_USE),
        ("a name joined to its call over a line end", "void f() { VctSetH \\\n (nullptr, &r, 0, h, 0); }\n", 1),
        ("a wrong call after a digit separator", "Vlong k = 1'000;\nvoid f() { VctSetL(nullptr, &r, 0, v, 0); }\n", 1),
        ("a wrong call after a raw string with a quote", "auto s = R\"x(\")x\";\nvoid f() { VctSetL(nullptr, &r, 0, v, 0); }\n",
         1),
        ("right calls over a line end, in parentheses, after character literals",
         "#define S(r, v) VctSetL(nullptr, &r, 0, v, \\\n 4)\nchar c = u8'a', d = L'\\'';\n"
         "void f() { VctSetL(nullptr, &r, 0x1'F, v, (4)); }\nauto s = R\"(VctSetL(0))\";\n", 0),
    ]
    failed = 0
    for what, text, expected in cases:
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "a.cpp"), "w", encoding="utf-8") as f:
                f.write(text)
            found, _ = wrong_modes(folder)
        if expected == OTHER_USE:
            expected = 1 if len(found) == 1 and OTHER_USE in found[0] else f"1 saying '{OTHER_USE}'"
        if len(found) != expected:
            print(f"self-test: {what}: {len(found)} found, {expected} expected: {found}")
            failed += 1
    # A folder that is not there (the generated code not made yet) reads as no calls, not as right ones.
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "a.cpp"), "w", encoding="utf-8") as f:
            f.write(good)
        if main(["core_call_modes.py", folder, os.path.join(folder, "missing")]) == 0:
            print("self-test: a missing folder passed")
            failed += 1
    return failed


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    if len(argv) < 2:
        print(__doc__)
        return 2
    lines, calls = [], 0
    for folder in argv[1:]:
        if not os.path.isdir(folder):
            print(f"{folder}: no such folder")
            return 1
        found, seen = wrong_modes(folder)
        lines += [f"{folder}/{line}" for line in found]
        calls += seen
    for line in lines:
        print(line)
    if not calls:
        print(f"no call of a tuple setter or copier below {' '.join(argv[1:])}: the wrong folders")
        return 1
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
