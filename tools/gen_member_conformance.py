"""Writes the row table of the class member conformance test (tests/classes/member_conformance_test.cpp):
one row per generated overload, with an adapter that builds its arguments, starts the recording and
calls the overload, the scripted control outputs, and the step list the call must record, derived
from the same member model (tools/members.py) that the member generator reads.

Usage: gen_member_conformance.py <operators.tsv> <classes.tsv> <members dir> <params dir> <out> <units>"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from registry import RegistryError, main_guard, write_if_changed  # noqa: E402
from members import RESULT_SCALARS, form_this, text_load, text_store  # noqa: E402
from class_model import BANNER, form_signature, header_of, load, output_order  # noqa: E402

IDENTITY = 288  # hom_mat2d_identity, run by every VHomMat2D() the member builds as its result

# Tool classes whose default constructor creates a tool (filled by main_tests): their *this is built
# empty from the empty handle, so that no create runs (or fails, where the row scripts that very
# operator) before the recording starts.
CREATING_TOOLS = set()


def _scalar(code):
    return RESULT_SCALARS.get(code, code.rstrip("*"))


def _out_kind(code, types):
    """How an output of this type is loaded: T, D, L, S (single values), K (data), A (array), H (tool)."""
    s = _scalar(code)
    if s in ("T", "VTuple"):
        return "T"
    if s == "d":
        return "D"
    if s in ("l", "P"):
        return "L"
    if s == "s":
        return "S"
    t = types[code.rstrip("*")]
    # A tool array takes an empty output (cleared, no element): a scripted number is no handle.
    return {"data": "K", "dataarray": "A", "tool": "H", "toolarray": "X"}[t.kind]


def expected(row, form, types):
    """Steps of one successful call, the script of its control outputs, and whether the call must fail
    with 7001 at a tool load (then only the steps up to the call are compared)."""
    op = row.op
    steps = [("Create", op.index, 0)]
    own = form_this(row, form)
    if own and own[0] == "in":
        steps.append(("StoreIconic", own[2], 0) if own[1] == "i" else
                     (("StoreSingle", own[2], 16) if types[row.cls].kind == "tool" else ("StoreTuple", own[2], 0)))
    for p in sorted((p for p in form.params if p.kind == "i"), key=lambda p: p.index):
        steps.append(("StoreIconic", p.index, 0))
    for p in sorted((p for p in form.params + form.hidden if p.kind == "c"), key=lambda p: p.index):
        c = p.code
        if c == "T":
            steps.append(("StoreEnc", p.index, 1) if text_store(row, form, p) == "enc" else ("StoreTuple", p.index, 0))
        elif c == "d":
            steps.append(("StoreSingle", p.index, 2))
        elif c in ("l", "P"):
            steps.append(("StoreSingle", p.index, 1))
        elif c == "s":
            if form.strings == "wchar":
                steps.append(("StoreWide", p.index, 0))
            elif text_store(row, form, p) == "plain":
                steps.append(("StoreSingle", p.index, 4))
            else:
                steps.append(("StoreEnc", p.index, 1))
        elif p.ptype.kind == "tool":
            steps.append(("StoreSingle", p.index, 16))
        elif text_store(row, form, p) == "enc":
            steps.append(("StoreEnc", p.index, 1))
        else:
            steps.append(("StoreTuple", p.index, 0))
    order = output_order(row, form)
    steps += [("InitOutp", i, 0) for _, i in order]
    steps.append(("Call", 0, 0))
    script = ["E"] * op.control_out
    by_pos = {(p.kind, p.index): p for p in form.params + form.hidden}
    fails = False
    res = form.result
    for kind, i in order:
        if own and own[0] == "into" and (own[1], own[2]) == (kind, i):
            code = row.cls + "*"
        elif res is not None and (res.kind, res.index) == (kind, i):
            code = res.code
            if code == "VHomMat2D" or code in _DEFAULT_INDEX:
                # The result's default constructor runs its operator (the identity of a 2D or 3D matrix).
                steps += [("Create", _DEFAULT_INDEX.get(code, IDENTITY), 0), ("InitOutp", 0, 0), ("Call", 0, 0),
                          ("LoadTuple", 0, 0), ("Delete", 0, 2)]
        else:
            code = by_pos[(kind, i)].code
        if kind == "q":
            steps.append(("LoadIconic", i, 0))
            continue
        k = _out_kind(code, types)
        if row.held and res is not None and (res.kind, res.index) == (kind, i):
            k = "H"  # a held tool is loaded as a handle, which the scripted integer is not
        if k == "H" and kind == "r" and i in row.may_empty:
            # The scripted output is empty, which an output of a mode that did not ask for it may be.
            steps.append(("LoadSingle", i, 0))
            continue
        if k == "H":
            fails = True
            break
        script[i] = {"T": "L", "D": "D", "L": "L", "S": "S", "K": "D", "A": "D", "X": "E"}[k]
        steps.append({"T": ("LoadEnc" if text_load(row, form, "r", i) == "enc" else "LoadTuple", i, 0), "D": ("LoadSingle", i, 0),
                      "L": ("LoadSingle", i, 0), "S": ("LoadString", i, 0), "K": ("LoadTuple", i, 0),
                      "A": ("LoadTuple", i, 0), "X": ("LoadTuple", i, 0)}[k])
    if not fails:
        steps.append(("Delete", 0, 2))
    return steps, "".join(script), fails


def _arg(p, form, types, decls):
    """The argument expression for parameter p; declarations of locals go to decls."""
    c = p.code
    if p.kind in "ic":
        if c == "T":
            decls.append(f"VTuple {p.short}(Vlong{{1}});")
            return p.short
        if c == "d":
            return "1.5"
        if c == "l":
            return "Vlong{2}"
        if c == "P":
            return "static_cast<void*>(nullptr)"
        if c == "s":
            return {"VString": "VString(\"a\")", "char": "\"a\"", "wchar": "L\"a\""}[form.strings]
        if p.ptype.kind == "iconic":
            # The core refuses an undefined key as an iconic input: give every one a key of its own.
            decls.append(f"{c} {p.short}(vcore_test::new_test_key(), false);")
        elif p.ptype.kind == "tool":
            # Built empty from the empty handle, so that no creating default constructor runs.
            decls.append(f"{c} {p.short}{{VHandle()}};")
        else:
            decls.append(f"{c} {p.short};")
        return p.short
    s = _scalar(c)
    if s == "T":
        decls.append(f"VTuple {p.short};")
    elif s in ("d", "l"):
        decls.append(f"{ {'d': 'double', 'l': 'Vlong'}[s]} {p.short} = 0;")
    elif s == "P":
        decls.append(f"void* {p.short} = nullptr;")
    elif s == "s":
        decls.append(f"VString {p.short};")
    else:
        decls.append(f"{c.rstrip('*')} {p.short};")
    return f"&{p.short}"


def adapter(row, form, types):
    decls = []
    args = [_arg(p, form, types, decls) for p in form.params]
    if row.ctor:
        call = f"{row.cls} made({', '.join(args)}); (void)made"
    elif form_this(row, form) is None:
        call = f"{row.cls}::{row.name}({', '.join(args)})"
    else:
        own = "(vcore_test::new_test_key(), false)" if types[row.cls].kind == "iconic" else ""
        this = form_this(row, form)
        if row.cls in CREATING_TOOLS or (types[row.cls].kind == "tool" and this[0] == "into"):
            # An object whose default constructor creates a tool, and the object of a creating member,
            # start empty: no create runs before the recording, and none meets the row's script first.
            own = "{VHandle()}"
        if types[row.cls].kind == "data" and _DEFAULT_OPS.get(row.cls) == row.op.name:
            # The member runs the operator of the class's default constructor (HomMat2dIdentity): the
            # object is built from a tuple, so that a failing script reaches the member's own call.
            own = "{VTuple()}"
        decls.insert(0, f"{row.cls} self{own};")
        call = f"self.{row.name}({', '.join(args)})"
    body = " ".join(decls) + f" ctl.Start(); {'(void)' if form.result else ''}{call};"
    return f"[](Control& ctl) {{ {body} }}"


def _c_string(text):
    return text.replace("\\", "\\\\").replace("\"", "\\\"")


# Data class name -> the operator its default constructor runs, and that operator's index (set by
# main_tests).
_DEFAULT_OPS = {}
_DEFAULT_INDEX = {}


def main_tests(argv):
    ops, classes, types, rows = load(argv[:4])
    _DEFAULT_OPS.update({c.name: c.default_op.name for c in classes if c.default_op})
    _DEFAULT_INDEX.update({c.name: c.default_op.index for c in classes if c.default_op and c.kind == "data"})
    out_dir, units = argv[4], int(argv[5])
    CREATING_TOOLS.update(c.name for c in classes if c.kind == "tool" and c.default_op)
    forms = [(r, f) for r in rows for f in r.forms]
    if not 1 <= units <= len(forms):
        raise RegistryError(f"{units} parts for {len(forms)} member forms")
    os.makedirs(out_dir, exist_ok=True)
    for n in range(units):
        part = forms[n * len(forms) // units:(n + 1) * len(forms) // units]
        used = set()
        for r, f in part:
            used.add(r.cls)
            used.update(p.code.rstrip("*") for p in f.params + ([f.result] if f.result else [])
                        if p.code.rstrip("*") in types)
        incs = sorted({header_of(c, types) for c in used})
        lines = []
        for k, (r, f) in enumerate(part):
            steps, script, fails = expected(r, f, types)
            arr = ", ".join(f"{{Step::{s[0]}, {s[1]}, {s[2]}, 0}}" for s in steps)
            lines.append(f"const Step kS{k}[] = {{{arr}}};\n")
        rows_text = []
        for k, (r, f) in enumerate(part):
            steps, script, fails = expected(r, f, types)
            label = _c_string(form_signature(r, f, True))
            rows_text.append(f"    {{\"{label}\", {r.op.index}, \"{script}\", {'true' if fails else 'false'}, "
                             f"kS{k}, {len(steps)}, {adapter(r, f, types)}}},\n")
        text = (BANNER + "#include \"member_conformance.h\"\n\n" +
                "".join(f"#include \"{h}\"\n" for h in incs) +
                "\nnamespace member_conformance {\n\nusing namespace VeskarLib;\nusing vcore_test::Step;\n\n"
                "namespace {\n" + "".join(lines) + "}  // namespace\n\n"
                f"extern const Row kRows{n:02d}[] = {{\n" + "".join(rows_text) + "};\n"
                f"extern const int kCount{n:02d} = {len(part)};\n\n}}  // namespace member_conformance\n")
        write_if_changed(os.path.join(out_dir, f"member_rows_{n:02d}.cpp"), text)
    decls = "".join(f"extern const Row kRows{n:02d}[];\nextern const int kCount{n:02d};\n" for n in range(units))
    entries = "".join(f"    {{kRows{n:02d}, kCount{n:02d}}},\n" for n in range(units))
    text = (BANNER + "#include \"member_conformance.h\"\n\nnamespace member_conformance {\n\n" + decls +
            "\nconst Part kParts[] = {\n" + entries + "};\n"
            f"const int kPartCount = {units};\n\n}}  // namespace member_conformance\n")
    write_if_changed(os.path.join(out_dir, "member_parts.cpp"), text)


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main_tests(sys.argv[1:])


if __name__ == "__main__":
    main_guard(main)
