"""Writes the class layer from the registry: the frames of the classes of registry/classes.tsv and
the operator members of registry/members/<class>.tsv.

  gen_classes.py <operators.tsv> <classes.tsv> <members dir> <params dir>
                 <include out dir> <source out dir> <member units> <frame units>

It writes (each file only when its content changes):
  <include out>/VClasses.fwd.inc      forward declarations of every class and array class
  <include out>/VClasses.headers.inc  the includes of every class header, for the umbrella header
  <include out>/<C>.h                 whole header of a class with header 'gen'
  <include out>/<C>.frame.inc         frame declarations inside a hand-written class body ('hand')
  <include out>/<C>.after.inc         what follows that class (its array class), 'hand' classes
  <include out>/<C>.members.inc       member declarations, every class
  <include out>/<C>.uses.inc          the headers of the classes its members answer or take, for a
                                      hand-written header ('hand', 'own'), which includes it last
  <source out>/class_frames_NN.cpp    frame definitions
  <source out>/class_members_NN.cpp   member definitions, split over <member units> units
The row table of the member conformance test is written by gen_member_conformance.py."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from registry import RegistryError, main_guard, write_if_changed  # noqa: E402
from members import RESULT_SCALARS, cxx_result_type, form_this, text_load, text_store  # noqa: E402
from classes import semantic_type_constant  # noqa: E402
from class_model import BANNER, form_signature, header_of, load, output_order  # noqa: E402

# ---------------------------------------------------------------------------------------------------
# Member declarations and definitions

def _load_call(p, target, row, types, form):
    """The load of output p into target (an expression of a pointer)."""
    code = p.code
    if p.kind == "q":
        return f"VeskarAPI::Load(p, {p.index}, static_cast<VObjectBase*>({target}));"
    scalar = RESULT_SCALARS.get(code, code.rstrip("*"))
    if scalar in ("T", "VTuple"):
        how = "LoadEnc" if text_load(row, form, p.kind, p.index) == "enc" else "Load"
        return f"VeskarAPI::{how}(p, {p.index}, {target});"
    if scalar in ("d", "l", "P"):
        return f"VeskarAPI::Load(p, {p.index}, {target});"
    if scalar == "s":
        return f"VeskarAPI::LoadEnc(p, {p.index}, {target});"
    base = {"data": "VDataBase", "tool": "VHandle", "dataarray": "VDataArray",
            "toolarray": "VHandleBaseArray"}[types[code.rstrip("*")].kind]
    if base == "VHandle" and p.kind == "r" and p.index in row.may_empty:
        # An output the mode may not ask for: empty, it leaves the target without a handle.
        return f"VeskarAPI::LoadIfAny(p, {p.index}, static_cast<VHandle*>({target}));"
    return f"VeskarAPI::Load(p, {p.index}, static_cast<{base}*>({target}));"


def _store_call(p, row, form):
    c, i = p.code, p.index
    if p.kind == "i":
        return [f"VeskarAPI::Store(p, {i}, {p.name});"]
    how = text_store(row, form, p)
    if c == "T":
        return [f"VeskarAPI::{'StoreEnc' if how == 'enc' else 'Store'}(p, {i}, {p.name});"]
    if c in ("d", "l", "P"):
        return [f"VeskarAPI::Store(p, {i}, {p.name});"]
    if c == "s":
        return [f"VeskarAPI::{'StoreEnc' if how == 'enc' else 'Store'}(p, {i}, {p.name});"]
    kind = p.ptype.kind
    if kind == "tool":
        return [f"VeskarAPI::Store(p, {i}, static_cast<const VHandle&>({p.name}));"]
    if how == "enc":
        # A data value whose text the core converts: its tuple, kept to the end, passed transcoded.
        return [f"const VTuple k{i} = {p.name};", f"VeskarAPI::StoreEnc(p, {i}, k{i});"]
    # Data values and arrays: the converted tuple is what the input slot refers to; it lives to the end.
    return [f"const VTuple k{i} = VeskarAPI::StoreKA(p, {i}, {p.name});"]


def _this_store(row, types, this=None):
    kind, idx = (this or row.this)[1], (this or row.this)[2]
    if kind == "i":
        return f"VeskarAPI::Store(p, {idx}, *this);"
    if types[row.cls].kind == "tool":
        return f"VeskarAPI::Store(p, {idx}, static_cast<const VHandle&>(*this));"
    return f"const VTuple k{idx} = VeskarAPI::StoreKA(p, {idx}, *this);"


def _this_load(row, types, this=None, target="this"):
    kind, idx = (this or row.this)[1], (this or row.this)[2]
    if kind == "q":
        return f"VeskarAPI::Load(p, {idx}, static_cast<VObjectBase*>({target}));"
    base = {"data": "VDataBase", "tool": "VHandle"}[types[row.cls].kind]
    return f"VeskarAPI::Load(p, {idx}, static_cast<{base}*>({target}));"


HIDDEN_LOCALS = {"T*": "VTuple {n};", "P*": "void* {n} = nullptr;", "l*": "Vlong {n} = 0;",
                 "d*": "double {n} = 0;", "s*": "VString {n};"}


def _hidden_store(p, row, form):
    """The store of an input that a hide= row leaves out of the signature: its empty value."""
    i = p.index
    if p.code == "P":
        return f"VeskarAPI::Store(p, {i}, static_cast<void*>(nullptr));"
    if p.code == "l":
        return f"VeskarAPI::Store(p, {i}, Vlong{{0}});"
    if p.code == "d":
        return f"VeskarAPI::Store(p, {i}, 0.0);"
    if form.strings == "wchar":
        return f"VeskarAPI::Store(p, {i}, L\"\");"
    return f"VeskarAPI::{'StoreEnc' if text_store(row, form, p) == 'enc' else 'Store'}(p, {i}, \"\");"


def _result_decl(form):
    ret = cxx_result_type(form.result)
    if ret in ("double", "Vlong"):
        return f"{ret} res = 0;"
    if ret == "void*":
        return "void* res = nullptr;"
    return f"{ret} res;"


def _held_load(row, res):
    """A new tool answered by its integer form: loaded into an object of its class (type-checked),
    then held by the core under its external ownership, so that it outlives that object until the
    integer is taken over (constructor or SetHandle from a Vlong) or its type's clear_all runs."""
    return [f"  Vlong res = 0;", "  {",
            f"    {row.held} made{{VHandle()}};",
            f"    VeskarAPI::Load(p, {res.index}, static_cast<VHandle*>(&made));",
            f"    res = HoldForInteger(\"{row.op.name}\", made);",
            "  }"]


def _loads_one_value(form):
    """Whether a form loads one value (double, Vlong or VString) from a control output."""
    outs = form.params + form.hidden + ([form.result] if form.result is not None else [])
    return any(p.kind == "r" and RESULT_SCALARS.get(p.code, p.code.rstrip("*")) in ("d", "l", "s") for p in outs)


def _single_form(row, form):
    """The form argument of VCall for a form that loads one value from a control output (double,
    Vlong or VString): the member's tuple form, then the name of each control output of the operator
    from its parameter description, each after a zero byte, and an empty name that ends the list (so
    a reader never passes the end, whatever output it looks for); None for any other form."""
    if not _loads_one_value(form) or row.desc is None:
        return None
    general = [f for f in row.forms if f.tag == "G" and not _loads_one_value(f)]
    # The member's own tuple form, else the global function of the operator (every output a VTuple).
    tuple_form = form_signature(row, general[0], True) if general else f"{row.op.camel} (VOperators.h)"
    names = row.desc.names()
    parts = [tuple_form] + [names.get(f"r{k}", "") for k in range(row.op.control_out)] + [""]
    return ' "\\0" '.join(f'"{s}"' for s in parts)


def definition(row, form, types):
    op = row.op
    single = _single_form(row, form)
    call = f"  VCall c({op.index}, {single});" if single else f"  VCall c({op.index});"
    lines = [f"{form_signature(row, form, True)} {{", call, "  void* p = c.proc();"]
    own = form_this(row, form)
    if own and own[0] == "in":
        lines.append("  " + _this_store(row, types, own))
    by_pos = {(p.kind, p.index): p for p in form.params}
    for p in sorted((p for p in form.params if p.kind == "i"), key=lambda p: p.index):
        lines += ["  " + s for s in _store_call(p, row, form)]
    hidden = {(p.kind, p.index): p for p in form.hidden}
    for p in sorted((p for p in form.params + form.hidden if p.kind == "c"), key=lambda p: p.index):
        if (p.kind, p.index) in hidden:
            lines.append("  " + _hidden_store(p, row, form))
        else:
            lines += ["  " + s for s in _store_call(p, row, form)]
    order = output_order(row, form)
    lines += [f"  VeskarAPI::InitOutp(p, {i});" for _, i in order]
    lines.append("  VeskarAPI::CallProcedure(p);")
    res = form.result
    for pos in order:
        if pos in hidden:
            # An output the member does not hand back: loaded into a local of its type, then dropped.
            h = hidden[pos]
            lines.append("  " + HIDDEN_LOCALS[h.code].format(n=f"h{h.index}"))
            lines.append("  " + _load_call(h, f"&h{h.index}", row, types, form))
        elif own and (own[1], own[2]) == pos and own[0] == "into":
            lines.append("  " + _this_load(row, types, own, "&made" if row.temp else "this"))
        elif res is not None and (res.kind, res.index) == pos and row.held:
            lines += _held_load(row, res)
        elif res is not None and (res.kind, res.index) == pos:
            # The result is built only now, after the call and just before its own load; a result
            # whose default constructor runs an operator makes that call here.
            if form.tag != "G" and res.kind == "r" and res.index in row.single:
                # The single-value form takes one value: several are refused before the result is
                # built, never cut to the first (the general form answers them all).
                if row.requeue:
                    lines += _requeue_assert(row, res.index)
                else:
                    lines.append(f"  VeskarAPI::AssertSingleOutput(p, {res.index});")
            lines.append("  " + _result_decl(form))
            lines.append("  " + _load_call(res, "&res", row, types, form))
        else:
            p = by_pos[pos]
            lines.append("  " + _load_call(p, p.name, row, types, form))
    lines.append("  c.Finish();")
    if res is not None:
        lines.append("  return res;")
    if row.temp:
        # The call runs into a temporary in its own scope; the temporary is then assigned (type check,
        # a new reference) and released, so the new object ends with the only reference.
        body = ["  " + ln for ln in lines[1:]]
        lines = [lines[0], f"  {row.cls} made;", "  {"] + body + ["  }", "  *this = made;"]
    lines.append("}\n")
    return "\n".join(lines)


def _requeue_assert(row, index):
    """The single-value check of a requeue= row: several values go back to *this by the row's requeue
    operator (its own call, while this one is still open) before the refusal."""
    back = row.requeue
    lines = [f"  VeskarAPI::AssertSingleOutput(p, {index}, [this](const VTuple& several) {{",
             "    const VTuple none;",
             f"    VRun({back.index}, [&](void* q) {{  // {back.name}",
             "      VeskarAPI::Store(q, 0, static_cast<const VHandle&>(*this));",
             "      VeskarAPI::Store(q, 1, several);"]
    lines += [f"      VeskarAPI::Store(q, {k}, none);" for k in range(2, back.control_in)]
    lines += ["      VeskarAPI::CallProcedure(q);", "    });", "  });"]
    return lines


def _held_comment(row):
    h = row.held
    return (f"// {row.name} answers the new {h} by its integer form. The core keeps that tool alive\n"
            f"// under its external ownership until the integer is taken over once: {h}(Vlong) or\n"
            f"// SetHandle adopts it, and the tool then lives as long as that object. Taking the same\n"
            f"// integer over again gives a further reference to the live tool and never frees it twice;\n"
            f"// an integer never taken over stays counted among the core's live handles until\n"
            f"// the clear_all operator of its type frees it.\n"
            f"//   {h} owner(n);  // n answered by {row.name}: owner holds the tool from here on\n")


def members_inc(cls, rows):
    out = [BANNER, f"// Operator members of {cls}, included in its class body. A single-value form (double,\n"
           "// Vlong, VString parameters and results) answers the first value of each output unless its\n"
           "// comment says otherwise; the VTuple form answers them all.\n"]
    for r in rows:
        out.append(f"// operator {r.op.index} {r.op.name}\n")
        if r.held:
            out.append(_held_comment(r))
        if r.single and r.requeue:
            out.append(f"// The single-value forms of {r.name} take exactly one value of output {r.single[0]} of "
                       f"{r.op.name}:\n// when the core answers several, they load none and lose none: all of "
                       f"them go back to\n// *this by {r.requeue.name}, in the order received (behind what "
                       f"waits there already),\n// then the form throws VException \"AssertSingleOutput\". "
                       f"The general form answers every one.\n")
        elif r.single:
            out.append(f"// The single-value forms of {r.name} take exactly one value of output {r.single[0]} of "
                       f"{r.op.name}:\n// when the core answers several, they throw VException "
                       f"\"AssertSingleOutput\" and load none,\n// rather than keep the first and drop the "
                       f"others; the general form answers every one.\n")
        if r.doc:
            out.append(f"// {r.doc}\n")
        for f in r.forms:
            out.append(f"{form_signature(r, f)};\n")
    return "".join(out)


def _used_classes(rows, types):
    used = set()
    for r in rows:
        used.add(r.cls)
        if r.held:
            used.add(r.held)
        for f in r.forms:
            for p in f.params + ([f.result] if f.result else []):
                base = p.code.rstrip("*")
                if base in types:
                    used.add(base)
    return used


def member_units(rows, types, units):
    forms = [(r, f) for r in rows for f in r.forms]
    out = []
    for n in range(units):
        part = forms[n * len(forms) // units:(n + 1) * len(forms) // units]
        used = _used_classes([r for r, _ in part], types)
        incs = sorted({header_of(c, types) for c in used})
        text = (BANNER + f"// Class members, unit {n + 1} of {units}.\n" +
                "".join(f"#include \"{h}\"\n" for h in incs) +
                "#include \"VeskarLib/VeskarAPI.h\"\n#include \"internal/CallLayer.h\"\n\nnamespace VeskarLib {\n\n" +
                "\n".join(definition(r, f, types) for r, f in part) + "\n}  // namespace VeskarLib\n")
        out.append(text)
    return out


# ---------------------------------------------------------------------------------------------------
# Frames

def _tool_decls(c):
    """The frame of a tool class: its constructors, assignment, destructor and Clone (public)."""
    n = c.name
    lines = []
    if c.default_op:
        lines.append(f"  // A new, empty tool made by {c.default_op.name}; throws VOperatorException.\n  {n}();\n")
    else:
        lines.append(f"  // An empty object (no handle); no core call.\n  {n}() = default;\n")
    lines.append(f"  // A new reference to the other's handle; no type check.\n  {n}(const {n}& other) = default;\n")
    lines.append(f"  // A new reference to the handle, then the check of the semantic type \"{c.type}\"; a mismatch\n"
                 f"  // throws VException and releases the reference. An empty handle gives an empty object.\n"
                 f"  explicit {n}(const VHandle& handle);\n")
    if not c.novlong:
        lines.append(f"  // The handle of an integer form (0: empty), then the same check; its external ownership\n"
                     f"  // passes to the object only after the check.\n"
                     f"  explicit {n}(Vlong handle);\n")
    lines.append(f"  // Checks the other's handle against \"{c.type}\", then holds a new reference.\n"
                 f"  {n}& operator=(const {n}& other) = default;\n  ~{n}() override = default;\n")
    if c.clone:
        lines.append(f"  // An independent copy of the tool, made by {c.clone[0].name} and {c.clone[1].name}.\n"
                     f"  {n} Clone() const;\n")
    return "".join(lines)


def uses_includes(c, mine, types):
    """The headers of the other classes that c's members answer or take: included after c's own
    declarations, so that the header alone lets every member be called. Headers that include one
    another do so after their classes are complete, so either may be included first."""
    own = header_of(c.name, types)
    heads = sorted({header_of(u, types) for u in _used_classes(mine, types)} - {own})
    return "".join(f"#include \"{h}\"\n" for h in heads)


def tool_header(c, uses=""):
    n = c.name
    guard = f"VESKARLIB_{n.upper()}_H"
    return (BANNER +
            f"// {n}: the tool class of core handles of semantic type \"{c.type}\", and {c.array}, its array\n"
            f"// class whose copies share one element store.\n"
            f"#ifndef {guard}\n#define {guard}\n\n#include \"VeskarLib/VHandleBaseArray.h\"\n\n"
            "namespace VeskarLib {\n\n#include \"VeskarLib/VClasses.fwd.inc\"\n\n"
            f"class VLIB_API {n} : public VHandle {{\n public:\n" + _tool_decls(c) +
            f"\n#include \"VeskarLib/{n}.members.inc\"\n\n" + _TYPE_CHECK_DECL + "};\n\n" + tool_array_decl(c) +
            f"\n}}  // namespace VeskarLib\n\n{uses}\n#endif  // {guard}\n")


_TYPE_CHECK_DECL = " protected:\n  using VHandle::AssertType;\n  void AssertType(_Vhandle* h) const override;\n"


def tool_frame_inc(c):
    """The frame of a tool class whose header is written by hand, included at the start of its class
    body: the frame's members, then the protected type check, then 'public:' again."""
    return (BANNER + f"// Frame of {c.name}, included in its class body.\n" + _tool_decls(c) + "\n" +
            _TYPE_CHECK_DECL + "\n public:\n")


def tool_array_decl(c):
    """The array class of a tool class. Every member is declared here and defined out of line, so
    that each array class exports its own; the bodies are the template's."""
    n, a = c.name, c.array
    tools, count = c.array_params
    return (f"class VLIB_API {a} : public VHandleArrayT<{n}> {{\n public:\n"
            f"  // An empty array (a new element store without elements); no core call.\n  {a}();\n"
            f"  // {count} elements, element i assigned from {tools}[i] (the check of \"{c.type}\", a new\n"
            f"  // reference); a negative {count}, or no {tools} for a positive {count}, throws VException.\n"
            f"  {a}({n}* {tools}, Vlong {count});\n"
            f"  // Shares the other array's element store.\n  {a}(const {a}& other);\n"
            f"  // Shares the other array's element store from now on.\n  {a}& operator=(const {a}& other);\n"
            f"  ~{a}() override;\n"
            f"  void Clear() override;\n  Vlong Length() const override;\n"
            f"  // The elements (null for an empty array); valid until the store's elements change.\n"
            f"  const {n}* Tools() const;\n"
            f"  void SetFromTuple(const VTuple& t) override;\n  VTuple ConvertToTuple() const override;\n}};\n")


def tool_array_definitions(c):
    n, a = c.name, c.array
    base = f"VHandleArrayT<{n}>"
    return (f"{a}::{a}() = default;\n"
            f"{a}::{a}({n}* tools, Vlong n) : {base}(tools, n) {{}}\n"
            f"{a}::{a}(const {a}& other) = default;\n"
            f"{a}& {a}::operator=(const {a}& other) = default;\n"
            f"{a}::~{a}() = default;\n"
            f"void {a}::Clear() {{ {base}::Clear(); }}\n"
            f"Vlong {a}::Length() const {{ return {base}::Length(); }}\n"
            f"const {n}* {a}::Tools() const {{ return {base}::Tools(); }}\n"
            f"void {a}::SetFromTuple(const VTuple& t) {{ {base}::SetFromTuple(t); }}\n"
            f"VTuple {a}::ConvertToTuple() const {{ return {base}::ConvertToTuple(); }}\n")


def static_header(c, uses=""):
    """A class of static members only: no field, no virtual table, no constructor of its own; the
    exported copy assignment changes nothing."""
    n = c.name
    guard = f"VESKARLIB_{n.upper()}_H"
    return (BANNER +
            f"// {n}: static members that run core operators taking no tool of their own; objects of the\n"
            f"// class hold nothing.\n"
            f"#ifndef {guard}\n#define {guard}\n\n#include \"VeskarLib/VHandleBaseArray.h\"\n\n"
            "namespace VeskarLib {\n\n#include \"VeskarLib/VClasses.fwd.inc\"\n\n"
            f"class VLIB_API {n} {{\n public:\n"
            f"  // Nothing to copy: answers the object unchanged.\n  {n}& operator=(const {n}& other);\n\n"
            f"#include \"VeskarLib/{n}.members.inc\"\n}};\n\n"
            f"}}  // namespace VeskarLib\n\n{uses}\n#endif  // {guard}\n")


def iconic_frame_inc(c):
    n = c.name
    text = [BANNER, f"// Frame of {n}, included in its class body.\n",
            f"// The special members, defined out of line so that the class exports them: the empty object,\n"
            f"// a new reference to the other's key (no class test), and the release of the key.\n"
            f"{n}();\n{n}(const {n}& other);\n{n}& operator=(const {n}& other);\n~{n}() override;\n",
            f"// A new reference to the object's key, then the class test against \"{c.type}\" (VException\n"
            f"// \"AssertObjectClass\" on a mismatch, the reference released).\n"
            f"{n}(const VObject& {c.object_param});\n",
            f"// The key with a new reference (copy) or adopted, then the same test; a key that fails it is\n"
            f"// released.\n{n}(long* key, bool copy);\n",
            f"// The object at index (as the core counts it) with a reference of its own, class-tested.\n"
            f"const {n} operator[](Vlong index) const;\n"]
    if c.clone:
        text.append(f"// A copy that shares no core object with this one ({c.clone[0].name}, then "
                    f"{c.clone[1].name}).\n{n} Clone() const;\n")
    text.append(" private:\n// The class test of the object's own key.\nvoid AssertObjectClass() const;\n\n public:\n")
    return "".join(text)


def data_frame_inc(c):
    n = c.name
    text = [BANNER, f"// Frame of {n}, included in its class body.\n"]
    if c.default_op:
        text.append(f"// The value that {c.default_op.name} answers; throws VOperatorException.\n{n}();\n")
    else:
        text.append(f"// An empty value; no core call.\n{n}() = default;\n")
    if not c.tuplector:
        text.append(f"// The given tuple, unchanged; no core call.\n{n}(const VTuple& tuple) : VDataBase(tuple) {{}}\n")
    text.append(f"{n}(const {n}& other) = default;\n{n}& operator=(const {n}& other) = default;\n"
                f"~{n}() = default;\n")
    if c.clone:
        text.append(f"// An independent copy made by the core ({c.clone[0].name}, then {c.clone[1].name}).\n"
                    f"{n} Clone() const;\n")
    return "".join(text)


def data_after_inc(c):
    if not c.array:
        return BANNER + f"// {c.name} has no array class.\n"
    n, a = c.name, c.array
    return (BANNER +
            f"// {a}: values of {n}, {c.fixed} values per element when rebuilt from one tuple (SetFromTuple,\n"
            f"// the load of an output); a length that is no multiple of {c.fixed} throws VException.\n"
            f"class VLIB_API {a} : public VDataArray {{\n public:\n"
            f"  {a}() = default;\n"
            f"  // n elements, element i a copy of values[i]'s tuple (not regrouped).\n"
            f"  {a}({n}* values, Vlong n);\n"
            f"  // A copy with elements of its own: element by element, each with its own values.\n"
            f"  {a}(const {a}& other);\n"
            f"  {a}& operator=(const {a}& other);\n"
            f"  ~{a}() override;\n"
            f"  const {n}* Tools() const {{ return static_cast<const {n}*>(Data()); }}\n\n"
            f" protected:\n  void CreateArray(Vlong n) override;\n"
            f"  int GetFixedSize() override;\n}};\n")


def _create_body(op):
    return (f"  VCall c({op.index});\n  void* p = c.proc();\n  VeskarAPI::InitOutp(p, 0);\n"
            "  VeskarAPI::CallProcedure(p);\n")


# What Clone stores as the serialising operator's input, and the base through which the
# deserialising operator's output is loaded, by class kind.
_CLONE_SELF = {"tool": "VeskarAPI::Store(p, 0, static_cast<const VHandle&>(*this));",
               "iconic": "VeskarAPI::Store(p, 1, *this);",
               "data": "const VTuple self = VeskarAPI::StoreKA(p, 0, *this);"}
_CLONE_BASE = {"tool": "VHandle", "iconic": "VObjectBase", "data": "VDataBase"}


def clone_definition(c):
    """Clone of every kind: the serialising operator's item, loaded into a local VSerializedItem that
    releases it at the end, given to the deserialising operator, whose output is the copy (or, in
    place, which fills a copy made by the default constructor)."""
    n = c.name
    ser, des, in_place = c.clone
    out = 1 if c.kind == "iconic" else 0
    text = (f"{n} {n}::Clone() const {{\n  VSerializedItem item;\n  {{\n    VCall c({ser.index});\n"
            f"    void* p = c.proc();\n    {_CLONE_SELF[c.kind]}\n    VeskarAPI::InitOutp(p, 0);\n"
            f"    VeskarAPI::CallProcedure(p);\n    VeskarAPI::Load(p, 0, static_cast<VHandle*>(&item));\n"
            f"    c.Finish();\n  }}\n  {n} result;\n  {{\n    VCall c({des.index});\n    void* p = c.proc();\n")
    if in_place:
        text += ("    VeskarAPI::Store(p, 0, static_cast<const VHandle&>(result));\n"
                 "    VeskarAPI::Store(p, 1, static_cast<const VHandle&>(item));\n    VeskarAPI::CallProcedure(p);\n")
    else:
        text += (f"    VeskarAPI::Store(p, 0, static_cast<const VHandle&>(item));\n    VeskarAPI::InitOutp(p, {out});\n"
                 f"    VeskarAPI::CallProcedure(p);\n"
                 f"    VeskarAPI::Load(p, {out}, static_cast<{_CLONE_BASE[c.kind]}*>(&result));\n")
    return text + "    c.Finish();\n  }\n  return result;\n}\n"


def frame_definitions(c, classes):
    n = c.name
    out = []
    if c.kind == "tool":
        sem = semantic_type_constant(c.type)
        out.append(f"void {n}::AssertType(_Vhandle* h) const {{ VeskarAPI::AssertHandleType(h, vsem::{sem}); }}\n")
        out.append(f"{n}::{n}(const VHandle& handle) : VHandle(handle) {{ AssertType(); }}\n")
        if not c.novlong:
            # SetHandle checks the type before the handle's external ownership passes to the object,
            # so a mismatch leaves the caller's share of a detached integer where it was.
            out.append(f"{n}::{n}(Vlong handle) {{ SetHandle(handle); }}\n")
        if c.default_op:
            out.append(f"{n}::{n}() {{\n" + _create_body(c.default_op) +
                       "  VeskarAPI::Load(p, 0, static_cast<VHandle*>(this));\n  c.Finish();\n}\n")
        if c.array:
            out.append(tool_array_definitions(c))
    elif c.kind == "static":
        out.append(f"{n}& {n}::operator=(const {n}&) {{ return *this; }}\n")
    elif c.kind == "iconic":
        chain_base = c.base
        checks = f"AssertObjectClass();"
        out.append(f"{n}::{n}() = default;\n{n}::{n}(const {n}& other) = default;\n"
                   f"{n}& {n}::operator=(const {n}& other) = default;\n{n}::~{n}() = default;\n")
        out.append(f"void {n}::AssertObjectClass() const {{ VeskarAPI::AssertObjectClass(key_, \"{c.type}\"); }}\n")
        out.append(f"{n}::{n}(const VObject& {c.object_param}) : {chain_base}({c.object_param}) {{ {checks} }}\n")
        out.append(f"{n}::{n}(long* key, bool copy) : {chain_base}(key, copy) {{ {checks} }}\n")
        # The core answers the selected key as a new reference, which the result adopts.
        out.append(f"const {n} {n}::operator[](Vlong index) const {{\n"
                   f"  return {n}(SelectObjectForMember(\"VeskarLib::{n}::operator[]\", key_, index), false);\n}}\n")
    else:
        if c.default_op:
            out.append(f"{n}::{n}() {{\n" + _create_body(c.default_op) +
                       "  VeskarAPI::Load(p, 0, static_cast<VDataBase*>(this));\n  c.Finish();\n}\n")
        if c.array:
            a = c.array
            out.append(f"{a}::{a}({n}* values, Vlong n) {{ InitFromArray(values, n); }}\n"
                       f"{a}::{a}(const {a}& other) : VDataArray() {{ VDataArray::operator=(other); }}\n"
                       f"{a}& {a}::operator=(const {a}& other) {{\n  VDataArray::operator=(other);\n  return *this;\n}}\n"
                       f"{a}::~{a}() = default;\n"
                       f"int {a}::GetFixedSize() {{ return {c.fixed}; }}\n"
                       f"void {a}::CreateArray(Vlong n) {{\n  try {{\n    MakeArray<{n}>(n);\n"
                       f"  }} catch (const std::bad_alloc&) {{\n"
                       f"    internal::OutOfMemory(\"{n} array creation\");\n  }}\n}}\n")
    if c.clone and c.kind != "static":
        out.append(clone_definition(c))
    return "".join(out)


def frame_units(classes, units):
    gen = [c for c in classes if c.header != "own"]
    out = []
    for n in range(units):
        part = gen[n * len(gen) // units:(n + 1) * len(gen) // units]
        incs = sorted({f"VeskarLib/{c.name}.h" for c in part})
        text = (BANNER + f"// Class frames, unit {n + 1} of {units}.\n#include <new>\n\n" +
                "".join(f"#include \"{h}\"\n" for h in incs) +
                "#include \"VeskarLib/VSerializedItem.h\"\n#include \"VeskarLib/VeskarAPI.h\"\n#include \"internal/CallLayer.h\"\n"
                "#include \"internal/OutOfMemory.h\"\n"
                "#include \"semantic_types.h\"\n\nnamespace VeskarLib {\n\n" +
                "\n".join(frame_definitions(c, classes) for c in part) +
                "\n}  // namespace VeskarLib\n")
        out.append(text)
    return out


def forward_inc(classes):
    names = []
    for c in classes:
        names.append(c.name)
        if c.array:
            names.append(c.array)
    return BANNER + "// Every class of the class table, declared; included inside namespace VeskarLib.\n" + \
        "".join(f"class {n};\n" for n in names)


def main_code(argv):
    ops, classes, types, rows = load(argv[:4])
    inc_dir, src_dir, munits, funits = argv[4], argv[5], int(argv[6]), int(argv[7])
    os.makedirs(inc_dir, exist_ok=True)
    os.makedirs(src_dir, exist_ok=True)
    write_if_changed(os.path.join(inc_dir, "VClasses.fwd.inc"), forward_inc(classes))
    headers = sorted({header_of(c.name, types) for c in classes})
    write_if_changed(os.path.join(inc_dir, "VClasses.headers.inc"),
                     BANNER + "// The header of every class of the class table; included by VeskarLib.h.\n" +
                     "".join(f"#include \"{h}\"\n" for h in headers))
    for c in classes:
        mine = [r for r in rows if r.cls == c.name]
        write_if_changed(os.path.join(inc_dir, f"{c.name}.members.inc"), members_inc(c.name, mine))
        uses = uses_includes(c, mine, types)
        if c.header != "gen":
            write_if_changed(os.path.join(inc_dir, f"{c.name}.uses.inc"),
                             BANNER + f"// The headers of the classes that the members of {c.name} answer or take, included\n"
                             f"// at the end of its header, outside its namespace.\n" + uses)
        if c.header == "gen":
            if c.kind not in ("tool", "static"):
                raise RegistryError(f"{c.where}: only tool and static class headers are generated whole")
            write_if_changed(os.path.join(inc_dir, f"{c.name}.h"),
                             static_header(c, uses) if c.kind == "static" else tool_header(c, uses))
        elif c.header == "hand":
            frame = {"iconic": iconic_frame_inc, "data": data_frame_inc, "tool": tool_frame_inc}[c.kind](c)
            if c.kind == "data":
                after = data_after_inc(c)
            elif c.kind == "tool" and c.array:
                after = BANNER + f"// {c.array}, the array class of {c.name}.\n" + tool_array_decl(c)
            else:
                after = BANNER + f"// Nothing follows {c.name}.\n"
            write_if_changed(os.path.join(inc_dir, f"{c.name}.frame.inc"), frame)
            write_if_changed(os.path.join(inc_dir, f"{c.name}.after.inc"), after)
    for n, text in enumerate(member_units(rows, types, munits)):
        write_if_changed(os.path.join(src_dir, f"class_members_{n:02d}.cpp"), text)
    for n, text in enumerate(frame_units(classes, funits)):
        write_if_changed(os.path.join(src_dir, f"class_frames_{n:02d}.cpp"), text)


def main():
    if len(sys.argv) == 9:
        main_code(sys.argv[1:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main_guard(main)
