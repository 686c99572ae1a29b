"""Reads and checks the class member tables (registry/members/<class>.tsv) and the VTuple member
table (registry/tuple_members.tsv, load_tuple_members: rows of the same form beside aliases) and
expands each member group into its overloads, each with its parameters and the store and load kind
of every text position (text_store, text_load: the rule of docs/classes.md, from the operator's row
and the parameter description). The member generators (gen_classes.py, gen_members.py for VTuple)
read this model; the member conformance table (gen_member_conformance.py) reads the tables on its
own.

A member row (tab-separated):

  class  member  operator  form  result  general  scalar  options

form     in:i<k>   *this is iconic input k (const)     in:c<k>  *this is control input k (const)
         into:q<k> iconic output k is loaded into *this into:r<k> control output k into *this
         static    no *this
result   void, or <Type>@q<k> / <Type>@r<k>: the returned output and its type
general  the parameter codes of the general form, in the order iconic inputs, iconic outputs, control
         inputs, control outputs (*this and the result left out): T T* d d* l l* s s* P P*, class
         names (a trailing * for an output); 'none' for no parameter; '=' takes the codes of the
         operator's parameter description (registry/params/, tools/params.py)
scalar   the codes of the single-value form, '-' for none, '=' from the parameter description
options  '-' or ';'-separated: sret (the single-value form answers the single value the description
         gives the result), sret=<Type> (another type: a departure), order=<q1,r0,...>
         (initialisation and load order of the outputs; the result is the first of them not loaded
         into *this), also=global (the same operation as a global function), ctor (the forms are
         constructors: the member is named after the class and its into output fills the new
         object; a constructor of one parameter is explicit), sthis=c<k> (a static row over the
         class's array at control input k whose single-value forms are const members with *this
         at input k in place of the array), sinto=r<k> (a static row with the class's array as
         output k whose single-value forms are non-const members that load output k into *this,
         initialised and loaded first), held=<Class> (the returned Vlong is a new tool of that
         class, answered by its integer form, which the core keeps under its external ownership
         until an object takes the integer over), notwins (the string form has no const char* and
         const wchar_t* twins), single=r<i> (the single-value forms refuse an output r<i> of
         several values with VException instead of loading the first and dropping the rest; the
         header says so above the member), hide=<c4,r0,...> (the listed control parameters leave
         the signature: an input passes its empty value (a null pointer, 0, 0.0, the empty
         string), an output is loaded into a local and dropped; the row gives one form, its
         string form (the scalar form where there is one) less those parameters, with its twins),
         temp (a ctor row that runs its operator into a temporary object of the class and then
         assigns the temporary to the new object),
         requeue=<operator> (with single=r<i>: when the core answers several values, the
         single-value forms hand them back to *this through that operator, *this at its control
         input 0, the values at input 1 and an empty tuple at every further input, before they
         throw; for the dequeue of a queue, whose values would otherwise be lost),
         mayempty=<r0,r2,...> (tool outputs that the operator leaves empty in the modes that do not
         ask for them: an empty one leaves its target without a handle, by LoadIfAny, instead of
         failing with 7001),
         doc=<text> (a one-line comment the header puts before the member's declarations; the
         text holds no ';')
Codes and result types that differ from the description stand only where registry/departures.tsv
lists them (check_departures), which also lists the text stores that depart from their form's rule.
A static row and a non-static row of one member and operator may stand side by side (a static
member over an array beside the member on *this).
A class of kind static (registry/classes.tsv) has static rows only.

Directive lines '#@ table|part|group <label> operators=N members=M functions=F' state the counts of
the rows they cover (registry.read_counts, check_counts); a mismatch stops the build.
"""
import glob
import os
import re
from dataclasses import dataclass, field
from typing import Dict, List, Optional

from registry import Operator, RegistryError, check_stated_counts, read_rows
from classes import ParamType

SCALAR_CODES = {"T", "d", "l", "s", "P"}
SCALAR_FOR_TUPLE = {"d", "l", "s", "P", "T"}
RESULT_SCALARS = {"VTuple": "T", "double": "d", "Vlong": "l", "VString": "s", "void*": "P"}
SCALAR_RESULTS = {v: k for k, v in RESULT_SCALARS.items()}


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
    this: Optional[tuple] = None  # sthis=: the form's own *this, in place of the row's
    hidden: List[Param] = field(default_factory=list)  # parameters of a hide= row left out of the signature


@dataclass
class MemberRow:
    cls: str
    name: str
    op: Operator
    this: Optional[tuple]     # ('in'|'into', kind, index) or None for static
    result: Optional[tuple]   # (type, kind, index)
    general: List[str]
    scalar: Optional[List[str]]
    sret: Optional[str]       # the single-value result type ('' while the description gives it)
    order: Optional[List[tuple]]
    also_global: bool
    where: str
    forms: List[Form] = field(default_factory=list)
    ctor: bool = False        # the forms are constructors of the class, the output into the new object
    sinto: Optional[int] = None  # the scalar forms of a static row load this control output into *this
    sthis: Optional[int] = None  # the scalar forms of a static row are const, *this at this control input
    held: Optional[str] = None  # the tool class of a Vlong result held for its integer form
    notwins: bool = False     # no const char* / const wchar_t* twins of the string form
    single: List[int] = field(default_factory=list)  # outputs the single-value forms take one value of
    hide: List[tuple] = field(default_factory=list)  # (kind, index) of the parameters a hide= row leaves out
    temp: bool = False        # a ctor row that runs into a temporary, then assigns it
    may_empty: List[int] = field(default_factory=list)  # tool outputs an unasked mode leaves empty
    requeue: Optional[Operator] = None  # the operator that takes several values of a single form back
    doc: Optional[str] = None  # a one-line comment before the member's declarations
    desc: Optional[object] = None  # the operator's parameter description (params.OpDesc)
    departs: list = field(default_factory=list)  # (form, position, code) where the row departs from desc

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


def load_member_tables(directory: str, operators: List[Operator], types: Dict[str, ParamType],
                       op_params: Dict[str, dict], departures=None) -> List[MemberRow]:
    rows = []
    for path in sorted(glob.glob(os.path.join(directory, "*.tsv"))):
        rows += load_member_table(path, operators, types, op_params)
    if departures is not None:
        check_departures(rows, departures)
    return rows


def load_member_table(path, operators, types, op_params) -> List[MemberRow]:
    return _read_member_table(path, os.path.splitext(os.path.basename(path))[0], operators, types, op_params)


def _read_member_table(path, cls_of_file, operators, types, op_params, aliases=None) -> List[MemberRow]:
    """The member rows of one table, each checked; with `aliases` (a list), alias rows are read too and
    appended to it, resolved against the table's rows."""
    by_name = {op.name: op for op in operators}
    rows, seen, alias_cells = [], {}, []
    for where, cells in read_rows(path, 8):
        cls, name, opname, form, result, general, scalar, options = cells
        if form == "alias" and aliases is not None:
            alias_cells.append((where, cells))
            continue
        if cls != cls_of_file:
            raise RegistryError(f"{where}: a row of {cls} in the table of {cls_of_file}")
        if cls not in types:
            raise RegistryError(f"{where}: class {cls} is not in the class table")
        if not re.match(r"^[A-Z][A-Za-z0-9]*$", name):
            raise RegistryError(f"{where}: member name '{name}' is not well formed")
        op = by_name.get(opname)
        if op is None:
            raise RegistryError(f"{where}: no operator '{opname}' in the operator registry")
        # A const member and its static twin on the class's array share name and operator, and a
        # hide= row is a member group of its own beside the plain row of the same operator.
        hides = tuple(o for o in options.split(";") if o.startswith("hide="))
        key = (name, opname, hides, form == "static")
        if key in seen:
            raise RegistryError(f"{where}: {cls}::{name} of '{opname}' with form {form} also at {seen[key]}")
        seen[key] = where
        row = _parse_row(where, cls, name, op, form, result, general, scalar, options, types, op_params)
        if row.requeue:
            back = by_name.get(row.requeue)
            if back is None or back.control_in < 2 or back.control_out or back.iconic_in or back.iconic_out:
                raise RegistryError(f"{where}: requeue={row.requeue} names no operator of control inputs only "
                                    f"(at least two) and no output")
            row.requeue = back
        rows.append(row)
    if aliases is not None:
        aliases += [_parse_alias(where, cells, rows, by_name) for where, cells in alias_cells]
    _check_overloads(rows, aliases or [])
    check_counts(path, rows, aliases or [])
    return rows


def check_counts(path, rows, aliases=()):
    """The stated counts of a member table against its rows (registry.check_stated_counts): operators
    are distinct operators, members the rows, functions every overload the rows give (one an alias)."""
    check_stated_counts(path, [(int(r.where.rsplit(":", 1)[1]), r.op.name, len(r.forms)) for r in rows] +
                        [(int(a.where.rsplit(":", 1)[1]), a.op.name, 1) for a in aliases])


# ---------------------------------------------------------------------------------------------------
# The generated members of VTuple (registry/tuple_members.tsv): rows of the class member tables, on
# a class that is no row of the class table, beside inline forwarders under other names (aliases).

TUPLE_CLASS = "VTuple"


@dataclass
class Alias:
    """An inline forwarder to the one member row of the same operator. *this fills the target's
    arguments this_args; an argument of first_args takes a tuple and passes the one-value tuple of its
    element 0 read as a string."""
    cls: str
    name: str
    op: Operator
    target: MemberRow
    this_args: List[int]
    first_args: List[int]
    nonconst: bool
    where: str
    names: List[str] = field(default_factory=list)  # names of its own arguments, where they are not the target's

    @property
    def static(self) -> bool:
        return self.target.static and not self.this_args

    @property
    def const(self) -> bool:
        return not self.nonconst and not self.static and self.target.const

    @property
    def params(self) -> List[Param]:
        """The alias's own parameters: the target's, less those that receive *this, under the alias's
        own names where it gives them."""
        own = [p for n, p in enumerate(self.target.forms[0].params) if n not in self.this_args]
        return [Param(p.kind, p.index, p.code, p.ptype, name) for p, name in zip(own, self.names)] + own[len(self.names):]

    def param_of(self, target_arg: int) -> Param:
        """The alias's parameter that feeds the target's argument target_arg (not one of this_args)."""
        return self.params[target_arg - sum(1 for a in self.this_args if a < target_arg)]


def load_tuple_members(path, operators, types, op_params):
    """The member rows and the aliases of the VTuple member table, each checked as the class member
    tables are: answers (rows, aliases)."""
    types = dict(types)
    types.setdefault(TUPLE_CLASS, ParamType(TUPLE_CLASS, "data"))
    aliases: List[Alias] = []
    rows = _read_member_table(path, TUPLE_CLASS, operators, types, op_params, aliases)
    for r in rows:
        if r.scalar is not None or len(r.forms) != 1 or (r.this is not None and r.this != ("in", "c", 0)):
            raise RegistryError(f"{r.where}: a VTuple member has one form, *this (if any) at control input 0")
    return rows, aliases


def _parse_alias(where, cells, rows, by_name) -> Alias:
    cls, name, opname, _, result, general, scalar, options = cells
    if not re.match(r"^([A-Z][A-Za-z0-9]*|operator(\(\)|~))$", name):
        raise RegistryError(f"{where}: alias name '{name}' is not well formed")
    if (result, general, scalar) != ("-", "-", "-"):
        raise RegistryError(f"{where}: an alias takes its signature from its target; result, general and "
                            f"scalar are '-'")
    op = by_name.get(opname)
    targets = [r for r in rows if op is not None and r.op is op and r.cls == cls]
    if len(targets) != 1:
        raise RegistryError(f"{where}: alias {name} needs exactly one member row of '{opname}', found "
                            f"{len(targets)}")
    target = targets[0]
    this_args, first_args, nonconst, names = [], [], False, []
    for o in ([] if options == "-" else options.split(";")):
        m = re.match(r"^(this|first)=a(\d+)$", o)
        if o == "nonconst":
            nonconst = True
        elif re.match(r"^names=[a-z][A-Za-z0-9]*(,[a-z][A-Za-z0-9]*)*$", o) and not names:
            names = o[6:].split(",")
        elif m and int(m.group(2)) < len(target.forms[0].params) and \
                int(m.group(2)) not in this_args + first_args:
            (this_args if m.group(1) == "this" else first_args).append(int(m.group(2)))
        else:
            raise RegistryError(f"{where}: unknown or misplaced alias option '{o}' (this=a<k>, first=a<k> "
                                f"naming an argument of {target.name}, nonconst, names=<name>,...)")
    for a in first_args:
        p = target.forms[0].params[a]
        if p.kind != "c" or p.code != "T":
            raise RegistryError(f"{where}: alias {name} passes element 0 of a tuple to argument a{a}, which "
                                f"is no tuple input of {target.name}")
    alias = Alias(cls, name, op, target, this_args, first_args, nonconst, where, names)
    if len(names) > len(alias.params) or len(set(names)) != len(names):
        raise RegistryError(f"{where}: names= gives {len(names)} names for the {len(alias.params)} arguments of "
                            f"alias {name}, each once")
    return alias


def _parse_row(where, cls, name, op, form, result, general, scalar, options, types, op_params):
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
    if types[cls].kind == "static" and form != "static":
        raise RegistryError(f"{where}: {cls} is a static class: its members are static")
    res = None
    if result != "void":
        m = re.match(r"^([A-Za-z][A-Za-z0-9]*\*?)@([qr])(\d+)$", result)
        if not m:
            raise RegistryError(f"{where}: result '{result}' is not void or <Type>@q<k>/@r<k>")
        res = (m.group(1), m.group(2), int(m.group(3)))
    opts = [] if options == "-" else options.split(";")
    sinto = None
    sret, order, also, ctor, sthis, held = None, None, False, False, None, None
    notwins = False
    single = []
    hide, temp = [], False
    may_empty = []
    requeue = None
    doc = None
    for o in opts:
        if o == "notwins":
            notwins = True
        elif o == "sret":
            sret = ""
        elif o.startswith("sret="):
            sret = o[5:]
        elif o.startswith("order="):
            order = []
            for e in o[6:].split(","):
                mm = re.match(r"^([qr])(\d+)$", e)
                if not mm:
                    raise RegistryError(f"{where}: bad output '{e}' in '{o}'")
                order.append((mm.group(1), int(mm.group(2))))
        elif o == "also=global":
            also = True
        elif o == "ctor":
            ctor = True
        elif re.match(r"^sthis=c\d+$", o):
            sthis = int(o[7:])
        elif re.match(r"^sinto=r\d+$", o):
            sinto = int(o[7:])
        elif o.startswith("held="):
            held = o[5:]
            ht = types.get(held)
            if ht is None or ht.kind != "tool" or res is None or res[0] != "Vlong" or res[1] != "r":
                raise RegistryError(f"{where}: held=<tool class> needs a Vlong control output as the result "
                                    f"and a tool class of the class table, not '{held}'")
        elif re.match(r"^single=r\d+$", o):
            single.append(int(o[8:]))
        elif o.startswith("hide="):
            for e in o[5:].split(","):
                mm = re.match(r"^([cr])(\d+)$", e)
                if not mm or (mm.group(1), int(mm.group(2))) in hide:
                    raise RegistryError(f"{where}: bad or repeated control parameter '{e}' in '{o}'")
                hide.append((mm.group(1), int(mm.group(2))))
        elif o.startswith("doc=") and len(o) > 4:
            doc = o[4:].strip()
        elif o == "temp":
            temp = True
        elif o.startswith("requeue=") and len(o) > 8:
            requeue = o[8:]
        elif re.match(r"^mayempty=r\d+(,r\d+)*$", o):
            may_empty.extend(int(e[1:]) for e in o[9:].split(","))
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
    row = MemberRow(cls, name, op, this, res, g or [], s, sret, order, also, where)
    row.desc = desc
    row.ctor = ctor
    row.doc = doc
    row.sthis = sthis
    row.sinto = sinto
    if sinto is not None and (this is not None or scalar == "-" or sthis is not None):
        raise RegistryError(f"{where}: sinto=r{sinto} needs a static row with a scalar form and no sthis")
    if sthis is not None and (this is not None or scalar == "-"):
        raise RegistryError(f"{where}: sthis=c{sthis} needs a static row with a scalar form")
    row.held = held
    row.notwins = notwins
    row.single = single
    if single and (s is None and scalar != "=" or not res or res[1] != "r" or single != [res[2]]):
        raise RegistryError(f"{where}: single=r<i> names the returned control output of a row with a "
                            f"single-value form")
    row.hide, row.temp = hide, temp
    row.may_empty = may_empty
    row.requeue = requeue  # the operator's name; resolved by the table reader
    if requeue and not single:
        raise RegistryError(f"{where}: requeue= belongs to a row with single=r<i>")
    if temp and not ctor:
        raise RegistryError(f"{where}: temp belongs to a ctor row")
    if ctor and (name != cls or not this or this[0] != "into" or res is not None or also):
        raise RegistryError(f"{where}: a ctor row is named after its class ({cls}), loads an output into the "
                            f"new object (into:...), returns nothing and is no global function")
    if general == "=" or scalar == "=":
        _fill_from_description(row, desc, general == "=", scalar == "=")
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
    # The returned output is the first output that does not go into *this: the first in operator
    # order, or the first of an order= list (a member that answers a later output and takes the
    # earlier ones through pointers loads the answer first).
    if res:
        outs = [("q", k) for k in range(1, op.iconic_out + 1)] + [("r", k) for k in range(op.control_out)]
        if row.order is not None and sorted(row.order) == sorted(outs):
            outs = list(row.order)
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
    if row.sret is not None:
        if row.scalar is None or not res or res[1] != "r":
            raise RegistryError(f"{where}: sret needs a scalar form and a control result")
        if row.sret == "":
            # The single-value form answers the single value the description gives the output.
            if desc is None:
                raise RegistryError(f"{where}: sret without a type needs a description of '{op.name}'")
            code = desc.by_pos[f"r{res[2]}"].scalar.rstrip("*")
            row.sret = SCALAR_RESULTS.get(code, code)
            if row.sret == res[0]:
                raise RegistryError(f"{where}: sret: the description gives the single-value form no other "
                                    f"result than {res[0]}")
        gt = types.get(res[0])
        if not (res[0] == "VTuple" and row.sret in RESULT_SCALARS) and not (
                gt is not None and gt.kind in ("dataarray", "toolarray") and row.sret == gt.element):
            raise RegistryError(f"{where}: the scalar form cannot return {row.sret} for {res[0]}")
    # A string input only ever stands where the operator transcodes.
    for codes in [row.general] + ([row.scalar] if row.scalar else []):
        for p, c in zip(params, codes):
            if c == "s" and p.kind == "c" and p.index not in op.store_enc:
                raise RegistryError(f"{where}: string input c{p.index} at a position '{op.name}' does not transcode")
    if row.order is not None:
        want = sorted([("q", k) for k in range(1, op.iconic_out + 1)] + [("r", k) for k in range(op.control_out)])
        if sorted(row.order) != want:
            raise RegistryError(f"{where}: order must name every output once")
    row.departs = _departures_from_description(row, params, desc, types) if desc is not None else []
    if row.sthis is not None:
        # The array parameter of the general form becomes *this of the single-value forms.
        arr = [(p, g, s) for p, g, s in zip(params, row.general, row.scalar)
               if p.kind == "c" and p.index == row.sthis]
        t = types.get(arr[0][1]) if arr else None
        if not arr or t is None or t.kind != "toolarray" or t.element != row.cls or arr[0][2] != row.cls:
            raise RegistryError(f"{where}: sthis=c{row.sthis} names no {row.cls} array input whose "
                                f"single-value form is {row.cls}")
    if row.sinto is not None:
        # The array output of the general form becomes the output loaded into *this of the
        # single-value forms.
        arr = [(p, g, s) for p, g, s in zip(params, row.general, row.scalar)
               if p.kind == "r" and p.index == row.sinto]
        t = types.get(arr[0][1].rstrip("*")) if arr else None
        if not arr or t is None or t.kind != "toolarray" or t.element != row.cls or arr[0][2] != row.cls + "*":
            raise RegistryError(f"{where}: sinto=r{row.sinto} names no {row.cls} array output whose "
                                f"single-value form is {row.cls}*")
    row.forms = _expand(row, params, types)
    for i in row.may_empty:
        # Only a tool output has a 7001 to spare: every other kind already takes an empty output.
        outs = [p for f in row.forms for p in f.params + ([f.result] if f.result else [])
                if p.kind == "r" and p.index == i]
        if not outs or any(types.get(p.code.rstrip("*")) is None or types[p.code.rstrip("*")].kind != "tool"
                           for p in outs):
            raise RegistryError(f"{where}: mayempty=r{i} names no tool output of {row.cls}::{row.name}")


def _departures_from_description(row, params, desc, types):
    """Where the row's own codes and result types differ from the operator's description on the control
    parameters: (form, position, the member's code) with form G or S. Each must stand in the departure
    table (check_departures)."""
    out = []
    for tag, codes in (("G", row.general), ("S", row.scalar)):
        if codes is None:
            continue
        d = desc.general if tag == "G" else (desc.scalar or desc.general)
        for p, c in zip(params, codes):
            if p.kind in "cr" and d[f"{p.kind}{p.index}"] != c:
                out.append((tag, f"{p.kind}{p.index}", c))
    res = row.result
    if res and res[1] == "r" and not row.held:
        dp = desc.by_pos[f"r{res[2]}"]
        if _result_name(dp.general) != res[0]:
            out.append(("G", f"r{res[2]}", res[0]))
        if row.sret is not None and _result_name(dp.scalar) != row.sret:
            out.append(("S", f"r{res[2]}", row.sret))
    return out


def _result_name(code):
    base = code.rstrip("*")
    return SCALAR_RESULTS.get(base, base)


@dataclass
class Departure:
    cls: str
    member: str
    op: str
    on: str         # the member row's form column: static, in:c<k>, into:r<k>, ...
    form: str       # G, S, W
    pos: str        # c<i>, r<i>
    kind: str       # text, type
    expected: str   # StoreEnc for text; the member's code or result type for type
    where: str

    @property
    def key(self):
        return (self.cls, self.member, self.op, self.on, self.form, self.pos, self.kind, self.expected)


def load_departures(path) -> List[Departure]:
    """The departure table (registry/departures.tsv): class, member, operator, the row's form column,
    form, position, kind, expected."""
    out, seen = [], {}
    for where, cells in read_rows(path, 8):
        d = Departure(*cells, where)
        if d.form not in ("G", "S", "W") or not re.match(r"^[cr]\d+$", d.pos) or d.kind not in ("text", "type"):
            raise RegistryError(f"{where}: a departure is <class> <member> <operator> <row form> G|S|W c<i>|r<i> "
                                f"text|type <expected>")
        if d.kind == "text" and d.expected != "StoreEnc":
            raise RegistryError(f"{where}: a text departure expects StoreEnc")
        if d.key in seen:
            raise RegistryError(f"{where}: the same departure stands at {seen[d.key]}")
        seen[d.key] = where
        out.append(d)
    return out


def text_departures(row):
    """The text positions where the row's forms store with the interface encoding although the rule of
    their form stores plainly: tuples of a wide twin and data-class values of kind text."""
    out = []
    for f in row.forms:
        tag = "W" if f.strings == "wchar" else ("G" if f.tag == "G" else "S")
        for p in f.params + f.hidden:
            if p.kind != "c" or p.index not in row.op.store_enc or text_kind(row, "c", p.index) != "text":
                continue
            data = p.ptype is not None and p.ptype.kind in ("data", "dataarray")
            if (p.code == "T" and f.strings == "wchar") or data:
                key = (tag, f"c{p.index}", "text", "StoreEnc")
                if key not in out:
                    out.append(key)
    return out


def check_departures(rows, departures):
    """Every departure of a row from its description (codes, result types) and every text store that
    departs from its form's rule must stand in the departure table, and every row of the table must
    name one."""
    listed = {d.key: d for d in departures}
    found = set()
    for r in rows:
        on = "static" if r.this is None else f"{r.this[0]}:{r.this[1]}{r.this[2]}"
        for tag, pos, code in r.departs:
            key = (r.cls, r.name, r.op.name, on, tag, pos, "type", code)
            if key not in listed:
                raise RegistryError(f"{r.where}: {r.cls}::{r.name} types {pos} of its {tag} form as {code}, which "
                                    f"departs from the description of '{r.op.name}' ({r.desc.where}) and stands in "
                                    f"no row of the departure table")
            found.add(key)
        for tag, pos, kind, exp in text_departures(r):
            key = (r.cls, r.name, r.op.name, on, tag, pos, kind, exp)
            if key not in listed:
                raise RegistryError(f"{r.where}: {r.cls}::{r.name} stores text {pos} of its {tag} form with the "
                                    f"interface encoding, which its form's rule does not, and the departure table "
                                    f"lists no such row")
            found.add(key)
    for key, d in listed.items():
        if key not in found:
            raise RegistryError(f"{d.where}: the departure table names {d.cls}::{d.member} ({d.on}) {d.form} {d.pos} "
                                f"{d.kind} {d.expected}, which no member row departs by")


def text_kind(row, kind, index) -> str:
    """The text kind of a control parameter (word, raw, text, device) from the operator's description;
    word where the operator has none."""
    if row.desc is None:
        return "word"
    return row.desc.by_pos[f"{kind}{index}"].text


def string_form_tags(row):
    """The tags of the form whose strings are single values (the scalar form, else the general form)
    and of its const char* twin."""
    return ("S", "C") if row.scalar is not None else ("G", "C")


def text_store(row, form, p) -> str:
    """How a form stores control input p: 'enc' (with the interface encoding), 'plain' (a tuple, a
    data value's tuple, or a raw string), 'wide' (a wide string). At a position the operator does not
    transcode: tuples and data values plain (a string stands only at transcoded positions). At one it
    does, by the parameter's text kind: a word as the operator does in the general, VString and char*
    forms (raw in the VString and char* forms of the string form for a raw word), plainly in the wide
    twin's tuples and as a data value; a text with the encoding everywhere, wide strings wide; device
    data raw in a member on one object, as the operator elsewhere."""
    c = p.code
    data = p.ptype is not None and p.ptype.kind in ("data", "dataarray")
    if p.index not in row.op.store_enc:
        return "enc" if c == "s" and form.strings != "wchar" else "wide" if c == "s" else "plain"
    k = text_kind(row, "c", p.index)
    on_one = form_this(row, form) is not None
    if data:
        return "enc" if k == "text" else "plain"
    if c == "s":
        if form.strings == "wchar":
            return "wide"
        if k == "raw" and form.tag in string_form_tags(row):
            return "plain"
        return "plain" if k == "device" and on_one else "enc"
    if c == "T":
        if form.strings == "wchar":
            return "enc" if k == "text" else "plain"
        return "plain" if k == "device" and on_one else "enc"
    return "plain"


def text_load(row, form, kind, index) -> str:
    """How a form loads tuple output r<index>: 'enc' at a position the operator transcodes (raw for
    device data in a member on one object), else 'plain'."""
    if index not in row.op.load_enc:
        return "plain"
    if text_kind(row, kind, index) == "device" and form_this(row, form) is not None:
        return "plain"
    return "enc"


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


HIDDEN_INPUTS = {"P", "l", "d", "s"}
HIDDEN_OUTPUTS = {"T*", "P*", "l*", "d*", "s*"}


def _expand_hidden(row, params, types) -> List[Form]:
    """The one form of a hide= row: its string form less the hidden parameters, with its twins."""
    tag, codes, sret = ("S", row.scalar, row.sret) if row.scalar is not None else ("G", row.general, None)
    typed = _typed(params, codes, types)
    by_pos = {(p.kind, p.index): p for p in typed}
    for pos in row.hide:
        p = by_pos.get(pos)
        if p is None:
            raise RegistryError(f"{row.where}: hide names {pos[0]}{pos[1]}, which is no parameter of the member")
        if p.code not in (HIDDEN_INPUTS if p.kind == "c" else HIDDEN_OUTPUTS):
            raise RegistryError(f"{row.where}: hide cannot leave out {pos[0]}{pos[1]} of code {p.code}")
    kept = [p for p in typed if (p.kind, p.index) not in row.hide]
    hidden = [p for p in typed if (p.kind, p.index) in row.hide]
    result = _result_param(row, sret, types)
    forms = [Form(tag, kept, result, "VString", hidden=hidden)]
    if any(p.code == "s" for p in kept):
        forms += [Form(t, kept, result, strings, hidden=hidden) for t, strings in (("C", "char"), ("W", "wchar"))]
    return forms


def _expand(row, params, types) -> List[Form]:
    if row.hide:
        return _expand_hidden(row, params, types)
    forms = [Form("G", _typed(params, row.general, types), _result_param(row, None, types), "VString")]
    string_form = forms[0]
    if row.scalar is not None:
        sparams = _typed(params, row.scalar, types)
        sthis = None
        if row.sthis is not None:
            sparams = [p for p in sparams if not (p.kind == "c" and p.index == row.sthis)]
            sthis = ("in", "c", row.sthis)
        if row.sinto is not None:
            sparams = [p for p in sparams if not (p.kind == "r" and p.index == row.sinto)]
            sthis = ("into", "r", row.sinto)
        forms.append(Form("S", sparams, _result_param(row, row.sret, types), "VString", sthis))
        string_form = forms[1]
    if any(p.code == "s" for p in string_form.params) and not row.notwins:
        for tag, strings in (("C", "char"), ("W", "wchar")):
            forms.append(Form(tag, string_form.params, string_form.result, strings, string_form.this))
    return forms


def form_this(row: MemberRow, form: Form) -> Optional[tuple]:
    """Where *this goes in this overload: the form's own place (sthis=), else the row's."""
    return form.this if form.this is not None else row.this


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


def _check_overloads(rows, aliases=()):
    seen = {}
    sigs = [(r, f.params, f.strings) for r in rows for f in r.forms] + [(a, a.params, "VString") for a in aliases]
    for r, params, strings in sigs:
        sig = (r.cls, r.name, tuple(cxx_param_type(p, strings) for p in params))
        if sig in seen:
            raise RegistryError(f"{r.where}: overload {r.cls}::{r.name}({', '.join(sig[2])}) also at {seen[sig]}")
        seen[sig] = r.where
