"""Reads and checks the class table (registry/classes.tsv): every iconic, data and tool class with a
frame, its object class or semantic type, its array class, the operator its default constructor runs
and the operators of its Clone. The member generator takes its table of parameter types from here."""
import re
from dataclasses import dataclass
from typing import Dict, List, Optional

from registry import Operator, RegistryError, read_rows

KINDS = ("iconic", "data", "tool", "static")
HEADERS = ("gen", "hand", "own")


@dataclass
class ClassRow:
    name: str
    kind: str
    base: str
    type: str                 # object class, semantic type or '-'
    array: Optional[str]
    fixed: Optional[int]
    default_op: Optional[Operator]
    clone: Optional[tuple]    # (serialize op, deserialize op, in_place)
    header: str
    novlong: bool
    where: str
    tuplector: bool = False   # the constructor from a VTuple runs an operator (a ctor row of its members)
    object_param: str = "object"  # iconic: the parameter name of the frame's constructor from a VObject
    array_params: tuple = ("tools", "n")  # tool: the parameter names of the array's (X*, Vlong) constructor


@dataclass
class ParamType:
    """What a class name stands for as a member parameter."""
    name: str
    kind: str                 # iconic, data, tool, dataarray, toolarray
    element: Optional[str] = None


def load_classes(path: str, operators: List[Operator]) -> List[ClassRow]:
    by_name = {op.name: op for op in operators}
    rows, seen = [], {}
    for where, cells in read_rows(path, (9, 10)):
        name, kind, base, typ, array, fixed, default, clone, header = cells[:9]
        options = cells[9].split(",") if len(cells) == 10 and cells[9] != "-" else []
        if not re.match(r"^V[A-Za-z0-9]+$", name):
            raise RegistryError(f"{where}: class name '{name}' is not well formed")
        if name in seen:
            raise RegistryError(f"{where}: class {name} also at {seen[name]}")
        if kind not in KINDS:
            raise RegistryError(f"{where}: kind '{kind}' is none of {', '.join(KINDS)}")
        if header not in HEADERS:
            raise RegistryError(f"{where}: header '{header}' is none of {', '.join(HEADERS)}")
        named = dict(o.split("=", 1) for o in options if "=" in o)
        options = [o for o in options if "=" not in o]
        if any(o not in ("novlong", "tuplector") for o in options) or \
                any(k not in ("object", "elements") for k in named):
            raise RegistryError(f"{where}: unknown option in '{cells[9]}'")
        if "object" in named and (kind != "iconic" or not re.match(r"^[a-z][A-Za-z0-9]*$", named["object"])):
            raise RegistryError(f"{where}: object=<name> names the parameter of an iconic class's constructor "
                                f"from a VObject (a lower-case identifier)")
        if "elements" in named and (kind != "tool" or array == "-" or
                                    not re.match(r"^[a-z][A-Za-z0-9]*:[a-z][A-Za-z0-9]*$", named["elements"])):
            raise RegistryError(f"{where}: elements=<objects>:<count> names the parameters of a tool array's "
                                f"constructor from objects (two lower-case identifiers)")
        if kind == "static" and (typ, array, fixed, default, clone, header) != ("-", "-", "-", "-", "-", "gen"):
            raise RegistryError(f"{where}: a static class has no type, array, default operator or Clone, and a "
                                f"generated header")
        if kind == "data" and typ != "-":
            raise RegistryError(f"{where}: a data class has no object class or semantic type")
        if kind != "data" and typ != "-" and not re.match(r"^[a-z][a-z0-9_]*$", typ):
            raise RegistryError(f"{where}: type '{typ}' is not a lower-case name")
        if kind == "iconic" and array != "-":
            raise RegistryError(f"{where}: iconic classes have no array class")
        if array != "-" and array != name + "Array":
            raise RegistryError(f"{where}: the array class of {name} is {name}Array, not {array}")
        if (fixed != "-") != (kind == "data" and array != "-"):
            raise RegistryError(f"{where}: a fixed size belongs to data classes with an array class")
        dop = None
        if default != "-":
            dop = by_name.get(default)
            if dop is None:
                raise RegistryError(f"{where}: no operator '{default}' in the operator registry")
            if (dop.iconic_in, dop.iconic_out, dop.control_in, dop.control_out) != (0, 0, 0, 1):
                raise RegistryError(f"{where}: default constructor operator '{default}' ({dop.where}) must "
                                    f"take no input and have exactly one control output")
        cl = None
        if clone != "-":
            m = re.match(r"^([a-z0-9_]+),([a-z0-9_]+)(@in)?$", clone)
            if not m:
                raise RegistryError(f"{where}: clone '{clone}' is not '<serialize>,<deserialize>[@in]'")
            ser, des = by_name.get(m.group(1)), by_name.get(m.group(2))
            if ser is None or des is None:
                raise RegistryError(f"{where}: clone operator missing from the operator registry: '{clone}'")
            in_place = bool(m.group(3))
            _check_clone(where, kind, ser, des, in_place, dop)
            cl = (ser, des, in_place)
        seen[name] = where
        rows.append(ClassRow(name, kind, base, typ, None if array == "-" else array,
                             None if fixed == "-" else int(fixed), dop, cl, header, "novlong" in options, where))
        if "tuplector" in options:
            if kind != "data":
                raise RegistryError(f"{where}: tuplector belongs to data classes")
            rows[-1].tuplector = True
        if "object" in named:
            rows[-1].object_param = named["object"]
        if "elements" in named:
            rows[-1].array_params = tuple(named["elements"].split(":"))
    names = {r.name for r in rows}
    for r in rows:
        if r.kind == "iconic" and r.base not in names | {"VObjectBase"}:
            raise RegistryError(f"{r.where}: base {r.base} of {r.name} is not in the class table")
    return rows


def _check_clone(where, kind, ser, des, in_place, dop):
    def counts(op):
        return (op.iconic_in, op.iconic_out, op.control_in, op.control_out)
    if kind == "iconic":
        want_s, want_d = (1, 0, 0, 1), (0, 1, 1, 0)
    else:
        want_s, want_d = (0, 0, 1, 1), ((0, 0, 2, 0) if in_place else (0, 0, 1, 1))
    if counts(ser) != want_s:
        raise RegistryError(f"{where}: serialise operator '{ser.name}' ({ser.where}) has counts {counts(ser)}, "
                            f"a {kind} Clone needs {want_s}")
    if counts(des) != want_d:
        raise RegistryError(f"{where}: deserialise operator '{des.name}' ({des.where}) has counts {counts(des)}, "
                            f"a {kind} Clone needs {want_d}")
    if in_place and dop is None:
        raise RegistryError(f"{where}: an in-place Clone needs a default constructor that creates the target")


def semantic_type_constant(sem_type: str) -> str:
    """The name of a semantic type's constant in semantic_types.h (namespace vsem): k + the type in
    CamelCase."""
    return "k" + "".join(part[:1].upper() + part[1:] for part in sem_type.split("_"))


def semantic_types(classes: List[ClassRow]) -> List[ClassRow]:
    """The tool rows with a semantic type, in table order: each type belongs to one class, and no two
    types give the same constant."""
    out, by_constant = [], {}
    for c in classes:
        if c.kind != "tool" or c.type == "-":
            continue
        name = semantic_type_constant(c.type)
        seen = by_constant.get(name)
        if seen is not None and seen.type == c.type:
            raise RegistryError(f"{c.where}: semantic type '{c.type}' is also the type of {seen.name} ({seen.where})")
        if seen is not None:
            raise RegistryError(f"{c.where}: semantic type '{c.type}' gives the constant {name}, as '{seen.type}' "
                                f"of {seen.name} does ({seen.where})")
        by_constant[name] = c
        out.append(c)
    return out


def param_types(classes: List[ClassRow]) -> Dict[str, ParamType]:
    """The table of class-typed parameters: every class and every array class."""
    table = {}
    for c in classes:
        table[c.name] = ParamType(c.name, c.kind)
        if c.array:
            table[c.array] = ParamType(c.array, "dataarray" if c.kind == "data" else "toolarray", c.name)
    return table
