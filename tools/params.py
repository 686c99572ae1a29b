"""Reads and checks the parameter description of the operators (registry/params/*.tsv): for every
described operator the name, the value type and the multiplicity of each parameter, in operator
order. The class generator derives the member codes of '=' cells from it and checks every member
row against it, the operator generator names the parameters of the global functions after it, and
the core's operator information is generated from it.

A row (tab-separated; '#' lines are comments):

  operator  parameters  [spelling]

parameters  'none', or comma-separated entries <pos>=<Name>:<type>:<mult>[:<text>] in operator
            order: iconic inputs i1.., iconic outputs q1.., control inputs c0.., control outputs
            r0.., every position exactly once
text        at a position the operator transcodes, how the member forms pass it: none (a word),
            raw, text or device (TEXT_KINDS below)
Name        a CamelCase identifier, unique within the operator
type        l integer, d real, s string, m mixed, P pointer, H a handle of any semantic type, or a
            class of registry/classes.tsv: an iconic class at iconic positions, a data or tool class
            at control positions
mult        1 exactly one value, n one or several, t several always; iconic positions take 1
spelling    how the global functions spell the parameter names: 'lower' for the description's names
            with a lower-case first letter (Left -> left), where the library's interface declares
            the functions so; without the column they take the names as they stand. The names of
            the description (the core's texts, the comments, the members) stay as written.

Codes of the member tables (general / scalar form), outputs adding '*':
  l:1 -> l/l   l:n -> T/l   l:t -> T/T   (the same for d, s, P)
  m, H -> T/T whatever the mult
  C:1 -> C/C   C:n -> CArray/C   C:t -> CArray/CArray   (data and tool classes C with an array class)
  iconic class C:1 -> C/C
An operator has a single-value (scalar) form exactly when some parameter's two codes differ, that is
when some parameter of a type other than m and H has mult n.

Each operator is described at most once across all files; a second description stops the build
naming both places."""
import glob
import os
import re
from dataclasses import dataclass, field
from typing import Dict, List, Optional

from registry import CXX_KEYWORDS, Operator, RegistryError, read_rows

PLAIN_TYPES = {"l": "integer", "d": "real", "s": "string", "m": "mixed", "P": "pointer", "H": "handle"}
MULTS = {"1": "one value", "n": "one or several", "t": "several"}
NAME_RE = re.compile(r"^[A-Z][A-Za-z0-9]*$")
ENTRY_RE = re.compile(r"^([iqcr])(\d+)=([^:]+):([^:]+):([^:]+)(?::([^:]+))?$")
# How the member forms store and load a control parameter at a position the operator transcodes
# (docs/classes.md, "Text in member forms"): word (no field: every valid value is ASCII; stored as
# the operator does in the general, VString and char* forms, plainly in the wide form's tuples and
# as a data-class value), raw (a word that the VString and char* forms of the string form store
# raw), text (anything a person writes or names: transcoded in every form, the wide form's tuples
# and data-class values included), device (device data: raw in the members on one device object,
# as the operator elsewhere).
TEXT_KINDS = ("word", "raw", "text", "device")


@dataclass
class ParamDesc:
    kind: str       # i, q, c, r
    index: int
    name: str
    type: str       # l d s m P H or a class name
    mult: str       # 1 n t
    general: str    # member code of the general form (with '*' for an output)
    scalar: str     # member code of the single-value form
    text: str = "word"  # store and load kind of the member forms at a transcoded position (TEXT_KINDS)

    @property
    def pos(self) -> str:
        return f"{self.kind}{self.index}"

    @property
    def output(self) -> bool:
        return self.kind in "qr"

    def summary(self) -> str:
        """'<Name>: <kind>' for the one-line comment of a global function."""
        if self.kind in "iq":
            return f"{self.name}: {self.type} {'out' if self.output else 'in'}"
        text = f"{self.name}: {PLAIN_TYPES.get(self.type, self.type)}"
        if self.output:
            text += " out"
        if self.mult != "1":
            text += f", {MULTS[self.mult]}"
        return text


@dataclass
class OpDesc:
    op: Operator
    params: List[ParamDesc]
    where: str
    by_pos: Dict[str, ParamDesc] = field(default_factory=dict)
    spelling: str = ""  # '' the names as they stand, 'lower' a lower-case first letter

    @property
    def general(self) -> Dict[str, str]:
        return {p.pos: p.general for p in self.params}

    @property
    def scalar(self) -> Optional[Dict[str, str]]:
        if all(p.general == p.scalar for p in self.params):
            return None
        return {p.pos: p.scalar for p in self.params}

    def names(self) -> Dict[str, str]:
        return {p.pos: p.name for p in self.params}

    def function_names(self) -> Dict[str, str]:
        """The parameter names of the global functions, spelt as the row's spelling column says."""
        if self.spelling == "lower":
            return {p.pos: lower_first(p.name) for p in self.params}
        return self.names()


def lower_first(name: str) -> str:
    return name[:1].lower() + name[1:]


def positions(op: Operator) -> List[str]:
    """Every parameter position of an operator, in operator order."""
    return ([f"i{k}" for k in range(1, op.iconic_in + 1)] + [f"q{k}" for k in range(1, op.iconic_out + 1)] +
            [f"c{k}" for k in range(op.control_in)] + [f"r{k}" for k in range(op.control_out)])


def _array_of(cls: str, types) -> Optional[str]:
    for t in types.values():
        if t.kind in ("dataarray", "toolarray") and t.element == cls:
            return t.name
    return None


def _codes(kind, typ, mult, types, where, entry):
    """The (general, scalar) member codes of one described parameter."""
    star = "*" if kind in "qr" else ""
    if kind in "iq":
        t = types.get(typ)
        if t is None or t.kind != "iconic":
            raise RegistryError(f"{where}: '{entry}': an iconic position takes an iconic class, not {typ}")
        if mult != "1":
            raise RegistryError(f"{where}: '{entry}': iconic positions take mult 1")
        return typ + star, typ + star
    if typ in ("m", "H"):
        return "T" + star, "T" + star
    if typ in PLAIN_TYPES:
        scalar = {"1": typ, "n": typ, "t": "T"}[mult]
        return ("T" if mult != "1" else typ) + star, scalar + star
    t = types.get(typ)
    if t is None:
        raise RegistryError(f"{where}: '{entry}': type {typ} is none of l d s m P H nor a class of the class table")
    if t.kind not in ("data", "tool"):
        raise RegistryError(f"{where}: '{entry}': a control position takes a data or tool class, not the "
                            f"{t.kind} class {typ} (an array is the element class with mult n or t)")
    if mult == "1":
        return typ + star, typ + star
    array = _array_of(typ, types)
    if array is None:
        raise RegistryError(f"{where}: '{entry}': {typ} has no array class, so it cannot take mult {mult}")
    return array + star, (typ if mult == "n" else array) + star


def parse_description(where: str, op: Operator, cell: str, types) -> OpDesc:
    params = []
    if cell != "none":
        for entry in cell.split(","):
            m = ENTRY_RE.match(entry.strip())
            if not m:
                raise RegistryError(f"{where}: bad parameter entry '{entry}' (<pos>=<Name>:<type>:<mult>)")
            kind, index, name, typ, mult = m.group(1), int(m.group(2)), m.group(3), m.group(4), m.group(5)
            text = m.group(6) or "word"
            if m.group(6) is not None and text not in TEXT_KINDS[1:]:
                raise RegistryError(f"{where}: '{entry}': text kind '{text}' is none of raw, text, device")
            if m.group(6) is not None:
                enc = op.store_enc if kind == "c" else op.load_enc if kind == "r" else []
                if index not in enc:
                    raise RegistryError(f"{where}: '{entry}': a text kind belongs to a position that "
                                        f"'{op.name}' ({op.where}) transcodes")
                if text == "raw" and (kind != "c" or typ != "s" or mult == "t"):
                    raise RegistryError(f"{where}: '{entry}': raw belongs to a string input that a form "
                                        f"takes as one string")
            if not NAME_RE.match(name) or re.match(r"^V([A-Z]|long$)", name):
                raise RegistryError(f"{where}: '{entry}': name '{name}' is not a CamelCase identifier "
                                    f"(or reads as a type of the library)")
            if mult not in MULTS:
                raise RegistryError(f"{where}: '{entry}': mult '{mult}' is none of 1 n t")
            g, s = _codes(kind, typ, mult, types, where, entry)
            params.append(ParamDesc(kind, index, name, typ, mult, g, s, text))
    got = [p.pos for p in params]
    want = positions(op)
    if got != want:
        raise RegistryError(f"{where}: '{op.name}' describes the positions {','.join(got) or 'none'}, its row "
                            f"({op.where}) has {','.join(want) or 'none'} (in that order)")
    seen = {}
    for p in params:
        if p.name in seen:
            raise RegistryError(f"{where}: '{op.name}' names both {seen[p.name]} and {p.pos} '{p.name}'")
        seen[p.name] = p.pos
    return OpDesc(op, params, where, {p.pos: p for p in params})


def load_params(directory: str, operators: List[Operator], types) -> Dict[str, OpDesc]:
    """Every operator description of the directory's *.tsv files, by operator name."""
    by_name = {op.name: op for op in operators}
    table: Dict[str, OpDesc] = {}
    for path in sorted(glob.glob(os.path.join(directory, "*.tsv"))):
        for where, cells in read_rows(path, (2, 3)):
            name, cell = cells[0], cells[1]
            spelling = cells[2] if len(cells) == 3 else ""
            if spelling not in ("", "lower"):
                raise RegistryError(f"{where}: spelling '{spelling}' is not 'lower' (or no third column)")
            op = by_name.get(name)
            if op is None:
                raise RegistryError(f"{where}: no operator '{name}' in the operator registry")
            if name in table:
                raise RegistryError(f"{where}: '{name}' is described a second time; the first description "
                                    f"is at {table[name].where}")
            table[name] = parse_description(where, op, cell, types)
            table[name].spelling = spelling
            if spelling:
                for p in table[name].params:
                    if lower_first(p.name) in CXX_KEYWORDS:
                        raise RegistryError(f"{where}: '{p.name}' spelt '{lower_first(p.name)}' is a C++ keyword")
    return table
