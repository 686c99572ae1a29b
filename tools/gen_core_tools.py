"""Writes the stand-in core's table of tool-record operators from registry/tool_types.tsv, after
checking every row against the operator registry and the class table.
Usage: gen_core_tools.py <tool_types.tsv> <operators.tsv> <classes.tsv> <output .inc>
       gen_core_tools.py --check <tool_types.tsv> <operators.tsv> <classes.tsv>
       gen_core_tools.py --list <tool_types.tsv> <operators.tsv> <classes.tsv>   (operator names)"""
import os
import re
import sys
from dataclasses import dataclass
from typing import List, Optional

sys.path.insert(0, os.path.dirname(__file__))
from registry import RegistryError, load_operators, main_guard, read_rows, write_if_changed  # noqa: E402

ROLES = ("create", "clear", "clear_all", "serialize", "deserialize", "write", "read", "copy", "set", "get")
POS_RE = re.compile(r"^([cr])(\d+)$")
VALUE_NAME_RE = re.compile(r"^[a-z][a-z0-9_]*$")
PAIR_NAMES, PAIR_VALUES = "@names", "@values"


@dataclass
class Row:
    type: str
    role: str
    op: object            # registry.Operator
    handle: Optional[tuple]   # ('c'|'r', k) or None
    name_at: Optional[int]
    value: Optional[tuple]
    names: List[str]
    in_place: bool
    where: str


def _pos(cell, where, what):
    if cell == "-":
        return None
    m = POS_RE.match(cell)
    if not m:
        raise RegistryError(f"{where}: {what} '{cell}' is not c<k>, r<k> or '-'")
    return m.group(1), int(m.group(2))


def _shape(row):
    """The (handle, name, value, control in, control out) a row's role asks of its operator, or a
    message why the row does not fit its role."""
    r, h, v, n = row.role, row.handle, row.value, len(row.names)
    generic = row.name_at is not None
    if r == "create":
        return h == ("r", 0) and v is None and not generic, n, 1
    if r == "clear":
        return h == ("c", 0) and v is None and not generic and not n, 1, 0
    if r == "clear_all":
        return h is None and v is None and not generic and not n, 0, 0
    if r == "serialize":
        return h == ("c", 0) and v == ("r", 0) and not generic and not n, 1, 1
    if r in ("deserialize", "read"):
        if row.in_place:
            return v == ("c", 1) and not generic and not n, 2, 0
        return h == ("r", 0) and v == ("c", 0) and not generic and not n, 1, 1
    if r == "write":
        return h == ("c", 0) and v == ("c", 1) and not generic and not n, 2, 0
    if r == "copy":
        return h == ("c", 0) and v == ("c", 1) and not generic and not n, 2, 1
    if r == "set":
        if generic:
            return h == ("c", 0) and row.name_at == 1 and v == ("c", 2), 3, 0
        return h == ("c", 0) and v == ("c", 1) and n > 0, 1 + n, 0
    if generic:  # get
        return h == ("c", 0) and row.name_at == 1 and v == ("r", 0), 2, 1
    return h == ("c", 0) and v == ("r", 0) and n > 0, 1, n


def load_tool_rows(path, operators, tool_types) -> List[Row]:
    by_name = {op.name: op for op in operators}
    rows, used = [], {}
    for where, cells in read_rows(path, 7):
        type_, role, opname, handle, name, value, names = cells
        if type_ not in tool_types:
            raise RegistryError(f"{where}: '{type_}' is not the semantic type of a tool class in classes.tsv")
        if role not in ROLES:
            raise RegistryError(f"{where}: unknown role '{role}'")
        op = by_name.get(opname)
        if op is None:
            raise RegistryError(f"{where}: no operator '{opname}' in the operator registry")
        if opname in used:
            raise RegistryError(f"{where}: operator '{opname}' is also at {used[opname]}")
        used[opname] = where
        h = _pos(handle, where, "handle")
        nm = _pos(name, where, "name")
        if nm is not None and nm[0] != "c":
            raise RegistryError(f"{where}: the names of a set or get are an input, not '{name}'")
        if role == "create" and names == "*":
            values = [f"c{k}" for k in range(op.control_in)]
        else:
            values = [] if names == "-" else names.split(",")
        for v in values:
            if not VALUE_NAME_RE.match(v) and not (role == "create" and v in (PAIR_NAMES, PAIR_VALUES)):
                raise RegistryError(f"{where}: value name '{v}' is not lower case with underscores")
        if len(set(values)) != len(values):
            raise RegistryError(f"{where}: a value name is given twice")
        if role == "create" and (PAIR_NAMES in values) != (PAIR_VALUES in values):
            raise RegistryError(f"{where}: '@names' and '@values' come together")
        in_place = role in ("deserialize", "read") and h == ("c", 0)
        row = Row(type_, role, op, h, nm[1] if nm else None, _pos(value, where, "value"),
                  values, in_place, where)
        fits, want_in, want_out = _shape(row)
        if not fits:
            raise RegistryError(f"{where}: the handle, name, value and names columns do not fit a {role} row")
        icon_ok = op.iconic_out == 0 and (op.iconic_in == 0 or role == "create")
        if not icon_ok or op.control_in != want_in or op.control_out != want_out:
            raise RegistryError(
                f"{where}: a {role} row of {len(values)} names needs {'any' if role == 'create' else 0} iconic "
                f"inputs, no iconic output, {want_in} control inputs and {want_out} outputs; '{opname}' "
                f"({op.where}) has {op.iconic_in}, {op.iconic_out}, {op.control_in} and {op.control_out}")
        rows.append(row)
    _check_types(rows)
    return rows


def _check_types(rows):
    by_type = {}
    for r in rows:
        by_type.setdefault(r.type, []).append(r)
    for t, rs in by_type.items():
        roles = [r.role for r in rs]
        first = rs[0].where
        if "create" not in roles:
            raise RegistryError(f"{first}: type '{t}' has no create row, so no record of it can exist")
        for single in ("clear", "clear_all", "serialize", "deserialize", "write", "read", "copy"):
            if roles.count(single) > 1:
                raise RegistryError(f"{first}: type '{t}' has {roles.count(single)} {single} rows")
        for a, b in (("serialize", "deserialize"), ("write", "read")):
            if (a in roles) != (b in roles):
                raise RegistryError(f"{first}: type '{t}' has a {a if a in roles else b} row without its "
                                    f"{b if a in roles else a} row")
        # A fixed get answers only what some create or set can give.
        given = {n for r in rs if r.role in ("create", "set") for n in r.names}
        for r in rs:
            if r.role == "get" and r.name_at is None:
                for n in r.names:
                    if n not in given:
                        raise RegistryError(f"{r.where}: no create or set of '{t}' gives '{n}'")


def tool_types_of(classes_path):
    types = set()
    for where, cells in read_rows(classes_path, (9, 10)):
        if cells[1] == "tool" and cells[3] != "-":
            types.add(cells[3])
    return types


def main():
    mode = None
    args = sys.argv[1:]
    if args and args[0] in ("--check", "--list"):
        mode, args = args[0], args[1:]
    rows = load_tool_rows(args[0], load_operators(args[1]), tool_types_of(args[2]))
    if mode == "--check":
        return
    if mode == "--list":
        for r in rows:
            print(f"{r.type}\t{r.op.name}")
        return
    lines = ["// Generated from registry/tool_types.tsv; do not edit.",
             "// { semantic type, role, operator index, operator name, handle at, names at, values at, in place,",
             "//   value names (comma-separated) }"]
    for r in rows:
        h = r.handle[1] if r.handle else -1
        n = -1 if r.name_at is None else r.name_at
        v = r.value[1] if r.value else -1
        lines.append(f'{{"{r.type}", "{r.role}", {r.op.index}, "{r.op.name}", {h}, {n}, {v}, '
                     f'{"true" if r.in_place else "false"}, "{",".join(r.names)}"}},')
    write_if_changed(args[3], "\n".join(lines) + "\n")


if __name__ == "__main__":
    main_guard(main)
