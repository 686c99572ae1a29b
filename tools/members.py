"""Reads and checks the class member tables (registry/members/<class>.tsv) and expands each member
group into its overloads, each with its parameters and the exact store, load and construction steps
of its call. Both the member generator (gen_classes.py) and the member conformance table read this
model, so the code and the expectations of the generated test come from one derivation.

A member row (tab-separated):

  class  member  operator  form  result  general  scalar  enc  options

form     in:i<k>   *this is iconic input k (const)     in:c<k>  *this is control input k (const)
         into:q<k> iconic output k is loaded into *this into:r<k> control output k into *this
         static    no *this
result   void, or <Type>@q<k> / <Type>@r<k>: the returned output and its type
general  the parameter codes of the general form, in the order iconic inputs, iconic outputs, control
         inputs, control outputs (*this and the result left out): T T* d d* l l* s s* P P*, class
         names (a trailing * for an output); 'none' for no parameter; '=' takes the codes of the
         operator's parameter description (registry/params/, tools/params.py)
scalar   the codes of the single-value form, '-' for none, '=' from the parameter description
enc      in=<control inputs>;out=<control outputs> the general form passes with the interface
         encoding ('-' for none); must equal the operator's sets less the data-class positions
options  '-' or ';'-separated: sret=<Type> (the scalar form's result type), raw=c<i> (the string
         input i is stored raw in the VString and char overloads of the string form),
         order=<q1,r0,...> (initialisation and load order of the outputs), also=global (the same
         operation as a global function), deferred (checked, not generated yet), ctor (the forms
         are constructors: the member is named after the class and its into output fills the new
         object; a constructor of one parameter is explicit), desc=names (the parameters take the
         described names, but the row's own codes are not held to the description: a member form
         that departs from the operator's typing, as a single-value member beside a static over
         arrays)

Directive lines '#@ part <label> operators=N members=M functions=F' and '#@ group ...' state the
counts of the rows that follow (read_counts, check_counts); a mismatch stops the build.
"""
import glob
import os
import re
from dataclasses import dataclass, field
from typing import Dict, List, Optional

from registry import Operator, RegistryError, read_rows
from classes import ParamType

SCALAR_CODES = {"T", "d", "l", "s", "P"}
SCALAR_FOR_TUPLE = {"d", "l", "s", "P", "T"}
RESULT_SCALARS = {"VTuple": "T", "double": "d", "Vlong": "l", "VString": "s", "void*": "P"}


@dataclass
class Param:
    kind: str          # i, q, c, r (operator parameter kind)
    index: int         # operator parameter number
    code: str          # T, d, l, s, P (with * for outputs) or a class name (with *)
    ptype: Optional[ParamType] = None  # class-typed parameters
    label: Optional[str] = None        # the name the parameter description gives it

    @property
    def short(self) -> str:
        """The positional name (x1 iconic input 1, y1 iconic output 1, t0 control input 0, r0 output 0)."""
        return {"i": "x", "q": "y", "c": "t", "r": "r"}[self.kind] + str(self.index)

    @property
    def name(self) -> str:
        """The name in the generated code: the described one, else the positional one."""
        return self.label or self.short

    @property
    def base(self) -> str:
        return self.code.rstrip("*")


@dataclass
class Form:
    """One overload of a member group."""
    tag: str                  # G, S, C, W
    params: List[Param]
    result: Optional[Param]   # the returned output, typed
    strings: str              # how const VString& inputs appear: VString, char, wchar


@dataclass
class MemberRow:
    cls: str
    name: str
    op: Operator
    this: Optional[tuple]     # ('in'|'into', kind, index) or None for static
    result: Optional[tuple]   # (type, kind, index)
    general: List[str]
    scalar: Optional[List[str]]
    enc_in: List[int]
    enc_out: List[int]
    sret: Optional[str]
    raw: List[int]
    order: Optional[List[tuple]]
    also_global: bool
    deferred: bool
    where: str
    forms: List[Form] = field(default_factory=list)
    ctor: bool = False        # the forms are constructors of the class, the output into the new object
    names_only: bool = False  # desc=names: the row's codes depart from the description on purpose

    @property
    def static(self) -> bool:
        return self.this is None

    @property
    def const(self) -> bool:
        return self.this is not None and self.this[0] == "in"


def _split_codes(cell, where):
    if cell == "none":
        return []
    codes = [c.strip() for c in cell.split(",")]
    for c in codes:
        if not re.match(r"^(T|d|l|s|P|V[A-Za-z0-9]+)\*?$", c):
            raise RegistryError(f"{where}: parameter code '{c}' is not one of T d l s P or a class name")
    return codes


def _int_list(text, where):
    try:
        vals = [int(x) for x in text.split(",")]
    except ValueError:
        raise RegistryError(f"{where}: bad index list '{text}'")
    if vals != sorted(set(vals)):
        raise RegistryError(f"{where}: index list '{text}' must be ascending without repeats")
    return vals


def load_member_tables(directory: str, operators: List[Operator], types: Dict[str, ParamType],
                       op_params: Dict[str, dict]) -> List[MemberRow]:
    rows = []
    for path in sorted(glob.glob(os.path.join(directory, "*.tsv"))):
        rows += load_member_table(path, operators, types, op_params)
    return rows


def load_member_table(path, operators, types, op_params) -> List[MemberRow]:
    by_name = {op.name: op for op in operators}
    rows, seen = [], {}
    cls_of_file = os.path.splitext(os.path.basename(path))[0]
    for where, cells in read_rows(path, 9):
        cls, name, opname, form, result, general, scalar, enc, options = cells
        if cls != cls_of_file:
            raise RegistryError(f"{where}: a row of {cls} in the table of {cls_of_file}")
        if cls not in types:
            raise RegistryError(f"{where}: class {cls} is not in the class table")
        if not re.match(r"^[A-Z][A-Za-z0-9]*$", name):
            raise RegistryError(f"{where}: member name '{name}' is not well formed")
        op = by_name.get(opname)
        if op is None:
            raise RegistryError(f"{where}: no operator '{opname}' in the operator registry")
        # A static member over arrays and an instance member may share name and operator.
        key = (name, opname, form == "static")
        if key in seen:
            raise RegistryError(f"{where}: {cls}::{name} of '{opname}' also at {seen[key]}")
        seen[key] = where
        row = _parse_row(where, cls, name, op, form, result, general, scalar, enc, options, types, op_params)
        rows.append(row)
    _check_overloads(rows)
    check_counts(path, rows)
    return rows


COUNT_RE = re.compile(r"^#@\s*(part|group)\s+(\S+)((?:\s+\S+)*)\s*$")
COUNT_KEYS = ("operators", "members", "functions")
LABEL_RE = re.compile(r"^[a-z][a-z0-9]*(-[a-z0-9]+)*$")


def read_counts(path):
    """The count directives of a member table: (line, kind, label, {key: stated}) in file order.

      #@ part <label> operators=<N> members=<M> functions=<F>
      #@ group <label> ...

    any subset of the three keys; labels are plain lower-case words joined by '-'."""
    out = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            if not line.startswith("#@"):
                continue
            where = f"{path}:{lineno}"
            m = COUNT_RE.match(line.rstrip("\n"))
            if not m:
                raise RegistryError(f"{where}: a count directive is '#@ part|group <label> operators=N "
                                    f"members=M functions=F'")
            kind, label, rest = m.group(1), m.group(2), m.group(3).split()
            if not LABEL_RE.match(label):
                raise RegistryError(f"{where}: label '{label}' is not a plain word (lower-case, '-' between words)")
            stated = {}
            for item in rest:
                k, _, v = item.partition("=")
                if k not in COUNT_KEYS or not v.isdigit() or k in stated:
                    raise RegistryError(f"{where}: '{item}' is not one of operators=N, members=M, functions=F "
                                        f"(each at most once)")
                stated[k] = int(v)
            out.append((lineno, kind, label, stated))
    return out


def check_counts(path, rows):
    """Compares every stated count of a member table with the rows it covers: a part runs to the next
    part or the end of the file, a group to the next group or part. Operators are distinct operators,
    members the rows, functions the member functions of the rows (every overload; deferred rows count
    with the functions they will have)."""
    directives = read_counts(path)
    if not directives:
        return
    line_of = [(int(r.where.rsplit(":", 1)[1]), r) for r in rows]
    parts = [d for d in directives if d[1] == "part"]
    for lineno, kind, label, stated in directives:
        if kind == "part":
            later = [d[0] for d in parts if d[0] > lineno]
        else:
            later = [d[0] for d in directives if d[0] > lineno]
        end = later[0] if later else float("inf")
        covered = [r for ln, r in line_of if lineno < ln < end]
        counted = {"operators": len({r.op.name for r in covered}), "members": len(covered),
                   "functions": sum(len(r.forms) for r in covered)}
        for key, want in stated.items():
            if counted[key] != want:
                raise RegistryError(f"{path}:{lineno}: {kind} '{label}' states {key}={want}, the rows give "
                                    f"{counted[key]}")


def _parse_row(where, cls, name, op, form, result, general, scalar, enc, options, types, op_params):
    this = None
    if form != "static":
        m = re.match(r"^(in|into):([iqcr])(\d+)$", form)
        if not m or (m.group(1) == "in") != (m.group(2) in "ic"):
            raise RegistryError(f"{where}: form '{form}' is none of in:i<k>, in:c<k>, into:q<k>, into:r<k>, static")
        this = (m.group(1), m.group(2), int(m.group(3)))
        own_kind = types[cls].kind
        if (this[1] in "iq") != (own_kind == "iconic"):
            raise RegistryError(f"{where}: *this of the {own_kind} class {cls} cannot be "
                                f"{'an iconic' if this[1] in 'iq' else 'a control'} parameter")
    res = None
    if result != "void":
        m = re.match(r"^([A-Za-z][A-Za-z0-9]*\*?)@([qr])(\d+)$", result)
        if not m:
            raise RegistryError(f"{where}: result '{result}' is not void or <Type>@q<k>/@r<k>")
        res = (m.group(1), m.group(2), int(m.group(3)))
    opts = [] if options == "-" else options.split(";")
    sret, raw, order, also, deferred, ctor = None, [], None, False, False, False
    names_only = False
    for o in opts:
        if o.startswith("sret="):
            sret = o[5:]
        elif re.match(r"^raw=c\d+$", o):
            raw.append(int(o[5:]))
        elif o.startswith("order="):
            order = []
            for e in o[6:].split(","):
                mm = re.match(r"^([qr])(\d+)$", e)
                if not mm:
                    raise RegistryError(f"{where}: bad output '{e}' in '{o}'")
                order.append((mm.group(1), int(mm.group(2))))
        elif o == "also=global":
            also = True
        elif o == "deferred":
            deferred = True
        elif o == "ctor":
            ctor = True
        elif o == "desc=names":
            names_only = True
        else:
            raise RegistryError(f"{where}: unknown option '{o}'")
    desc = op_params.get(op.name)

    def from_desc(which):
        if desc is None:
            raise RegistryError(f"{where}: '=' needs a description of '{op.name}' in registry/params/")
        if which == "scalar" and desc.scalar is None:
            raise RegistryError(f"{where}: '=' in the scalar column, but the description of '{op.name}' "
                                f"({desc.where}) gives it no single-value form (no parameter of mult n)")
        return None

    g = _split_codes(general, where) if general != "=" else from_desc("general")
    s = None
    if scalar == "=":
        from_desc("scalar")
    elif scalar != "-":
        s = _split_codes(scalar, where)
    enc_in, enc_out = [], []
    if enc != "-" and enc != "=":
        for part in enc.split(";"):
            m = re.match(r"^(in|out)=([\d,]+)$", part)
            if not m:
                raise RegistryError(f"{where}: bad enc entry '{part}' (in=<list>;out=<list>)")
            (enc_in if m.group(1) == "in" else enc_out).extend(_int_list(m.group(2), where))
    row = MemberRow(cls, name, op, this, res, g or [], s, enc_in, enc_out, sret, raw, order, also, deferred, where)
    row.ctor = ctor
    row.names_only = names_only
    if names_only and (general == "=" or scalar == "="):
        raise RegistryError(f"{where}: desc=names belongs to a row with codes of its own, not '='")
    if ctor and (name != cls or not this or this[0] != "into" or res is not None or also):
        raise RegistryError(f"{where}: a ctor row is named after its class ({cls}), loads an output into the "
                            f"new object (into:...), returns nothing and is no global function")
    if general == "=" or scalar == "=":
        _fill_from_description(row, desc, general == "=", scalar == "=")
    if enc == "=":
        row.enc_in, row.enc_out = None, None
    _check_row(row, types, desc)
    return row


def _positions(row):
    """Operator positions of the member's own parameters, in parameter order."""
    op, this, res = row.op, row.this, row.result
    taken = set()
    if this:
        taken.add((this[1], this[2]))
    if res:
        taken.add((res[1], res[2]))
    pos = [("i", k) for k in range(1, op.iconic_in + 1)] + [("q", k) for k in range(1, op.iconic_out + 1)]
    pos += [("c", k) for k in range(op.control_in)] + [("r", k) for k in range(op.control_out)]
    return [p for p in pos if p not in taken]


def _fill_from_description(row, desc, general, scalar):
    pos = _positions(row)
    if general:
        row.general = [desc.general[f"{k}{i}"] for k, i in pos]
    if scalar:
        row.scalar = [desc.scalar[f"{k}{i}"] for k, i in pos]


def _kind_of(code, types, where):
    base = code.rstrip("*")
    out = code.endswith("*")
    if base in SCALAR_CODES:
        return "r" if out else "c"
    t = types.get(base)
    if t is None:
        raise RegistryError(f"{where}: parameter type {base} is not in the class table")
    if t.kind == "iconic":
        return "q" if out else "i"
    return "r" if out else "c"


def _check_row(row, types, desc):
    where, op = row.where, row.op
    this, res = row.this, row.result
    counts = {"i": op.iconic_in, "q": op.iconic_out, "c": op.control_in, "r": op.control_out}
    have = {"i": 0, "q": 0, "c": 0, "r": 0}
    if this:
        have[this[1]] += 1
    if res:
        have[res[1]] += 1
    order = "iqcr"
    kinds = [_kind_of(c, types, where) for c in row.general]
    for a, b in zip(kinds, kinds[1:]):
        if order.index(a) > order.index(b):
            raise RegistryError(f"{where}: {row.cls}::{row.name}: general parameters must come as iconic inputs, "
                                f"iconic outputs, control inputs, control outputs")
    for k in kinds:
        have[k] += 1
    for k, name in (("i", "iconic inputs"), ("q", "iconic outputs"), ("c", "control inputs"), ("r", "control outputs")):
        if have[k] != counts[k]:
            raise RegistryError(f"{where}: {row.cls}::{row.name} has {have[k]} {name} (with *this and the result) "
                                f"but '{op.name}' ({op.where}) has {counts[k]}")
    for kind, idx in ([(this[1], this[2])] if this else []) + ([(res[1], res[2])] if res else []):
        lo = 1 if kind in "iq" else 0
        if not lo <= idx < lo + counts[kind]:
            raise RegistryError(f"{where}: {row.cls}::{row.name} names {kind}{idx}, which '{op.name}' lacks")
    if this and res and (this[1], this[2]) == (res[1], res[2]):
        raise RegistryError(f"{where}: the result cannot be the output loaded into *this")
    # The returned output is the first output that does not go into *this.
    if res:
        outs = [("q", k) for k in range(1, op.iconic_out + 1)] + [("r", k) for k in range(op.control_out)]
        first = next(p for p in outs if not (this and (this[1], this[2]) == p))
        if (res[1], res[2]) != first:
            raise RegistryError(f"{where}: {row.cls}::{row.name} returns {res[1]}{res[2]}, but the first output "
                                f"not loaded into *this is {first[0]}{first[1]}")
        rtype = res[0]
        rt = types.get(rtype)
        if res[1] == "q" and (rt is None or rt.kind != "iconic"):
            raise RegistryError(f"{where}: iconic output {res[2]} returned as {rtype}, which is no iconic class")
        if res[1] == "r" and rtype not in RESULT_SCALARS and (rt is None or rt.kind == "iconic"):
            raise RegistryError(f"{where}: control output {res[2]} returned as {rtype}")
    pos = _positions(row)
    params = [Param(k, i, c, types.get(c.rstrip("*"))) for (k, i), c in zip(pos, row.general)]
    if desc is not None:
        _name_params(params, desc)
    # Scalar form: same kinds, single-value substitutions only.
    if row.scalar is not None:
        if len(row.scalar) != len(row.general):
            raise RegistryError(f"{where}: the scalar form has {len(row.scalar)} parameters, the general form "
                                f"{len(row.general)}")
        for g, s in zip(row.general, row.scalar):
            if g == s:
                continue
            gb, sb, out = g.rstrip("*"), s.rstrip("*"), g.endswith("*")
            if out != s.endswith("*"):
                raise RegistryError(f"{where}: scalar code {s} does not fit general code {g}")
            ok = gb == "T" and sb in SCALAR_FOR_TUPLE
            gt = types.get(gb)
            ok = ok or (gt is not None and gt.kind in ("dataarray", "toolarray") and sb == gt.element)
            if not ok:
                raise RegistryError(f"{where}: scalar code {s} may not stand for general code {g}")
        if row.scalar == row.general and not row.sret:
            raise RegistryError(f"{where}: the scalar form equals the general form")
    if row.sret:
        if row.scalar is None or not res:
            raise RegistryError(f"{where}: sret needs a scalar form and a result")
        gt = types.get(res[0])
        if not (res[0] == "VTuple" and row.sret in RESULT_SCALARS) and not (
                gt is not None and gt.kind == "dataarray" and row.sret == gt.element):
            raise RegistryError(f"{where}: the scalar form cannot return {row.sret} for {res[0]}")
    # Transcoding: the row's sets must be the operator's less the data-class positions.
    data = {"data", "dataarray"}
    data_in = {p.index for p in params if p.kind == "c" and p.ptype and p.ptype.kind in data}
    data_out = {p.index for p in params if p.kind == "r" and p.ptype and p.ptype.kind in data}
    if this and this[1] == "c" and types[row.cls].kind == "data":
        data_in.add(this[2])
    if this and this[1] == "r" and types[row.cls].kind == "data":
        data_out.add(this[2])
    if res and res[1] == "r" and types.get(res[0]) and types[res[0]].kind in data:
        data_out.add(res[2])
    want_in = [i for i in op.store_enc if i not in data_in]
    want_out = [i for i in op.load_enc if i not in data_out]
    if row.enc_in is None:
        row.enc_in, row.enc_out = want_in, want_out
    if row.enc_in != want_in or row.enc_out != want_out:
        raise RegistryError(f"{where}: {row.cls}::{row.name} transcodes in={row.enc_in or '-'} out={row.enc_out or '-'}"
                            f", '{op.name}' ({op.where}) less its data-class positions gives in={want_in or '-'} "
                            f"out={want_out or '-'}")
    # A string input only ever stands where the general form transcodes; a raw one is in the string form.
    for codes in [row.general] + ([row.scalar] if row.scalar else []):
        for p, c in zip(params, codes):
            if c == "s" and p.kind == "c" and p.index not in row.enc_in:
                raise RegistryError(f"{where}: string input c{p.index} at a position '{op.name}' does not transcode")
    string_form = row.scalar if row.scalar is not None else row.general
    for i in row.raw:
        if not any(p.kind == "c" and p.index == i and c == "s" for p, c in zip(params, string_form)):
            raise RegistryError(f"{where}: raw=c{i} names no string input of the string form")
    if row.order is not None:
        want = sorted([("q", k) for k in range(1, op.iconic_out + 1)] + [("r", k) for k in range(op.control_out)])
        if sorted(row.order) != want:
            raise RegistryError(f"{where}: order must name every output once")
    if desc is not None and not row.names_only:
        _check_against_description(row, params, desc)
    row.forms = _expand(row, params, types)


def _check_against_description(row, params, desc):
    """A row with its own codes must agree with the operator's description on the control parameters."""
    for which, codes in (("general", row.general), ("scalar", row.scalar)):
        d = desc.general if which == "general" else desc.scalar
        if d is None or codes is None:
            continue
        for p, c in zip(params, codes):
            if p.kind in "cr":
                want = d.get(f"{p.kind}{p.index}")
                if want is not None and want != c:
                    raise RegistryError(f"{row.where}: {which} code {c} of {p.kind}{p.index} disagrees with the "
                                        f"description of '{row.op.name}' ({desc.where}): {want}")


def _name_params(params, desc):
    """Gives the member's parameters the described names. They are unique within the operator, so
    within the member too; a name that would still repeat (never from one description) gets its
    position appended rather than a signature that does not compile."""
    names = desc.names()
    taken = set()
    for p in params:
        label = names[f"{p.kind}{p.index}"]
        if label in taken:
            label = f"{label}{p.kind.upper()}{p.index}"
        taken.add(label)
        p.label = label


def _typed(params, codes, types):
    return [Param(p.kind, p.index, c, types.get(c.rstrip("*")), p.label) for p, c in zip(params, codes)]


def _result_param(row, code, types):
    if not row.result:
        return None
    t, k, i = row.result
    t = code or t
    return Param(k, i, t, types.get(t))


def _expand(row, params, types) -> List[Form]:
    forms = [Form("G", _typed(params, row.general, types), _result_param(row, None, types), "VString")]
    string_form = forms[0]
    if row.scalar is not None:
        forms.append(Form("S", _typed(params, row.scalar, types), _result_param(row, row.sret, types), "VString"))
        string_form = forms[1]
    if any(p.code == "s" for p in string_form.params):
        for tag, strings in (("C", "char"), ("W", "wchar")):
            forms.append(Form(tag, string_form.params, string_form.result, strings))
    return forms


def cxx_param_type(p: Param, strings: str) -> str:
    c = p.code
    if c == "T":
        return "const VTuple&"
    if c == "T*":
        return "VTuple*"
    if c in ("d", "l", "P"):
        return {"d": "double", "l": "Vlong", "P": "void*"}[c]
    if c in ("d*", "l*", "P*"):
        return {"d*": "double*", "l*": "Vlong*", "P*": "void**"}[c]
    if c == "s":
        return {"VString": "const VString&", "char": "const char*", "wchar": "const wchar_t*"}[strings]
    if c == "s*":
        return "VString*"
    if c.endswith("*"):
        return c
    return f"const {c}&"


def cxx_result_type(p: Optional[Param]) -> str:
    if p is None:
        return "void"
    return {"T": "VTuple", "d": "double", "l": "Vlong", "s": "VString", "P": "void*"}.get(
        RESULT_SCALARS.get(p.code, "-"), p.code)


def _check_overloads(rows):
    seen = {}
    for r in rows:
        for f in r.forms:
            sig = (r.cls, r.name, tuple(cxx_param_type(p, f.strings) for p in f.params))
            if sig in seen:
                raise RegistryError(f"{r.where}: overload {r.cls}::{r.name}({', '.join(sig[2])}) also at {seen[sig]}")
            seen[sig] = r.where
