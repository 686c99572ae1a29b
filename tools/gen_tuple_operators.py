"""Writes the free tuple operators of namespace VeskarLib from registry/tuple_operators.tsv.

  gen_tuple_operators.py <operators.tsv> <classes.tsv> <params dir> <tuple_members.tsv>
                         <tuple_operators.tsv> <include out dir> <source out dir> <units>

Outputs (each rewritten only when its content changes):
  <include out>/VTupleOperators.decl.inc      every operator in every form, included by VTupleOperators.h
  <source out>/tuple_operators_NN.cpp         the definitions, the operator rows split over <units> units

Each definition is one line that hands its operands to the templates of VTupleOperators.h and
source/operators/VTupleOperatorForms.h: those convert the operands (left, then right), try the
in-place answer of the comparisons and run the VTuple member otherwise. What differs per operator is
written here as a small policy struct: the in-place test uses the C++ operator of the same symbol on
two Vlong or two double values, which is exactly the signed 64-bit and the IEEE 754 comparison. The
two-tuple forms of the comparisons and of && / || are defined inline in the header, so that their
in-place answer costs no call; the units take their addresses, which emits and exports them."""
import os
import sys
import textwrap

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from registry import RegistryError, load_operators, main_guard, read_rows, write_if_changed  # noqa: E402
from classes import load_classes, param_types  # noqa: E402
from members import load_tuple_members  # noqa: E402
from params import load_params  # noqa: E402

KINDS = ("compare", "logical", "arith")
SYMBOLS = ("==", "!=", "<", ">", "<=", ">=", "&&", "||", "+", "-", "*", "/", "%", "|", "&", "^", "<<", ">>")
# Operand kinds of a form and their parameter types.
OPERAND_TYPES = {
    "T": "const VTuple&",
    "E": "const VTupleElement&",
    "int": "int",
    "Vlong": "Vlong",
    "float": "float",
    "double": "double",
    "VString": "const VString&",
    "char": "const char*",
    "wchar": "const wchar_t*",
    "VHandle": "const VHandle&",
}
FORM_COUNT = 36


class OperatorRow:
    def __init__(self, symbol, kind, member, core, where):
        self.symbol, self.kind, self.member, self.core, self.where = symbol, kind, member, core, where

    @property
    def policy(self) -> str:
        """Name of the unit's policy struct, from the member (TupleLess -> LessPolicy)."""
        return self.member[len("Tuple"):] + "Policy"


def load_table(path):
    """Answers (operator rows, forms) after checking every row; a form is (number, left, right)."""
    ops, forms = [], []
    seen_symbols, seen_members = {}, {}
    for where, cells in read_rows(path, ()):
        if cells[0] == "operator":
            if len(cells) != 5:
                raise RegistryError(f"{where}: an operator row has 5 tab-separated columns, found {len(cells)}")
            _, symbol, kind, member, core = cells
            if symbol not in SYMBOLS:
                raise RegistryError(f"{where}: '{symbol}' is not a two-operand operator of these tuples")
            if kind not in KINDS:
                raise RegistryError(f"{where}: kind '{kind}' is not one of {', '.join(KINDS)}")
            if kind == "logical" and symbol not in ("&&", "||"):
                raise RegistryError(f"{where}: only && and || are logical")
            if symbol in seen_symbols:
                raise RegistryError(f"{where}: operator {symbol} also given at {seen_symbols[symbol]}")
            if member in seen_members:
                raise RegistryError(f"{where}: member {member} also used at {seen_members[member]}")
            if not member.startswith("Tuple") or len(member) == len("Tuple"):
                raise RegistryError(f"{where}: member '{member}' is not a VTuple tuple-operator member")
            seen_symbols[symbol] = seen_members[member] = where
            ops.append(OperatorRow(symbol, kind, member, core, where))
        elif cells[0] == "form":
            if len(cells) != 4:
                raise RegistryError(f"{where}: a form row has 4 tab-separated columns, found {len(cells)}")
            try:
                number = int(cells[1])
            except ValueError:
                raise RegistryError(f"{where}: form number '{cells[1]}' is not an integer")
            left, right = cells[2], cells[3]
            for side in (left, right):
                if side not in OPERAND_TYPES:
                    raise RegistryError(f"{where}: operand kind '{side}' is not one of {', '.join(OPERAND_TYPES)}")
            if left not in ("T", "E") and right not in ("T", "E"):
                raise RegistryError(f"{where}: form {number} has no tuple or tuple element operand")
            if number != len(forms) + 1:
                raise RegistryError(f"{where}: form {number} out of order, expected {len(forms) + 1}")
            if any((left, right) == (l, r) for _, l, r, _ in forms):
                raise RegistryError(f"{where}: form ({left}, {right}) given twice")
            forms.append((number, left, right, where))
        else:
            raise RegistryError(f"{where}: row kind '{cells[0]}' is neither operator nor form")
    if len(forms) != FORM_COUNT:
        raise RegistryError(f"{path}: {len(forms)} forms, expected {FORM_COUNT}")
    if forms[0][1:3] != ("T", "T"):
        raise RegistryError(f"{forms[0][3]}: form 1 must be (T, T), the form without temporaries")
    if not ops:
        raise RegistryError(f"{path}: no operator rows")
    return ops, forms


def check_members(ops, rows):
    """Each row's member must be a generated const VTuple member that runs the row's core operator with
    *this as input 0, its one argument as input 1 and the answer from output 0."""
    by_name = {m.name: m for m in rows if m.cls == "VTuple"}
    for op in ops:
        m = by_name.get(op.member)
        if m is None:
            raise RegistryError(f"{op.where}: VTuple has no generated member {op.member}")
        if not m.const:
            raise RegistryError(f"{op.where}: {op.member} ({m.where}) is not a generated const member")
        if m.op.name != op.core:
            raise RegistryError(f"{op.where}: {op.member} runs '{m.op.name}' ({m.where}), not '{op.core}'")
        f = m.forms[0]
        if m.this != ("in", "c", 0) or [(p.kind, p.index, p.code) for p in f.params] != [("c", 1, "T")] or \
                f.result is None or (f.result.kind, f.result.index, f.result.code) != ("r", 0, "VTuple"):
            raise RegistryError(f"{op.where}: {op.member} ({m.where}) must take *this as input 0 and its "
                                f"argument as input 1 and answer output 0 as a VTuple")


def declaration(op, left, right) -> str:
    ret = "VTuple" if op.kind == "arith" else "bool"
    return f"{ret} operator{op.symbol}({OPERAND_TYPES[left]} left, {OPERAND_TYPES[right]} right)"


def forms_of(op, forms):
    return forms[:1] if op.kind == "logical" else forms


DOC = {
    "compare": "a {s} b: in place for two single inline integers or reals, else element 0 of the core's "
               "{c} is not 0; conversion and core failures throw, an empty core result throws "
               "VTupleAccessException \"Index out of range\".",
    "logical": "a {s} b on two tuples (no short circuit): in place for two single inline integers, else "
               "element 0 of the core's {c} is not 0; failures throw as for the comparisons.",
    "arith": "a {s} b: the core's {c} of the two operands as tuples (left operand input 0); conversion and "
             "core failures throw.",
}


def inline_form(op, left, right) -> bool:
    """The two-tuple form of a bool operator is defined in the header, so that its in-place answer is
    inlined into the caller; it is still exported (the units take its address)."""
    return op.kind != "arith" and (left, right) == ("T", "T")


def policy(op) -> str:
    if op.kind == "compare":
        tests = (f"  static bool Ints(Vlong a, Vlong b) {{ return a {op.symbol} b; }}\n"
                 f"  static bool Reals(double a, double b) {{ return a {op.symbol} b; }}\n")
    else:
        tests = f"  static bool Ints(Vlong a, Vlong b) {{ return (a != 0) {op.symbol} (b != 0); }}\n"
    return (f"// operator{op.symbol}: the in-place answer and the member of the core path.\n"
            f"struct {op.policy} {{\n{tests}"
            f"  static constexpr CoreMember kMember = &VTuple::{op.member};\n"
            f"}};\n")


def body(op, left, right) -> str:
    tuples = (left, right) == ("T", "T")
    if op.kind == "arith":
        return f"left.{op.member}(right)" if tuples else \
            f"TupleOpsDetail::ArithForm<&VTuple::{op.member}>(left, right)"
    if op.kind == "logical":
        return f"TupleOpsDetail::Combine<TupleOpsDetail::{op.policy}>(left, right)"
    return f"TupleOpsDetail::{'Compare' if tuples else 'CompareForm'}<TupleOpsDetail::{op.policy}>(left, right)"


def header(ops, forms, banner) -> str:
    out = [banner,
           "// The free tuple operators in every operand form.\n\n",
           "namespace TupleOpsDetail {\n\n"]
    out += [policy(op) + "\n" for op in ops if op.kind != "arith"]
    out.append("}  // namespace TupleOpsDetail\n")
    for op in ops:
        doc = textwrap.wrap(DOC[op.kind].format(s=op.symbol, c=op.core), 105)
        out.append("\n" + "".join(f"// {line}\n" for line in doc))
        for _, l, r, _ in forms_of(op, forms):
            if inline_form(op, l, r):
                out.append(f"VLIB_API inline {declaration(op, l, r)} {{ return {body(op, l, r)}; }}\n")
            else:
                out.append(f"VLIB_API {declaration(op, l, r)};\n")
    return "".join(out)


def definition(op, left, right) -> str:
    return f"{declaration(op, left, right)} {{ return {body(op, left, right)}; }}\n"


def unit(ops, forms, banner) -> str:
    out = [banner,
           "// Free tuple operators: " + ", ".join(f"operator{op.symbol} ({op.core})" for op in ops) + ".\n",
           "#include \"VTupleOperatorForms.h\"\n\nnamespace VeskarLib {\n"]
    inline = [(op, l, r) for op in ops for _, l, r, _ in forms_of(op, forms) if inline_form(op, l, r)]
    if inline:
        out.append("\n// The inline two-tuple forms of VTupleOperators.h, emitted and exported here.\nnamespace {\n"
                   "__attribute__((used)) bool (*const kInlineForms[])(const VTuple&, const VTuple&) = {\n")
        out += [f"    static_cast<bool (*)(const VTuple&, const VTuple&)>(&operator{op.symbol}),\n"
                for op, _, _ in inline]
        out.append("};\n}  // namespace\n")
    for op in ops:
        defs = [definition(op, l, r) for _, l, r, _ in forms_of(op, forms) if not inline_form(op, l, r)]
        if defs:
            out.append("\n")
            out += defs
    out.append("\n}  // namespace VeskarLib\n")
    return "".join(out)


def main():
    if len(sys.argv) != 9:
        sys.exit(__doc__)
    registry, class_table, params_dir, members, table, inc_dir, src_dir = sys.argv[1:8]
    try:
        units = int(sys.argv[8])
    except ValueError:
        sys.exit(__doc__)
    operators = load_operators(registry)
    ops, forms = load_table(table)
    types = param_types(load_classes(class_table, operators))
    rows, _ = load_tuple_members(members, operators, types, load_params(params_dir, operators, types))
    check_members(ops, rows)
    banner = f"// Generated by tools/gen_tuple_operators.py from registry/{os.path.basename(table)}; do not edit.\n"
    os.makedirs(inc_dir, exist_ok=True)
    os.makedirs(src_dir, exist_ok=True)
    write_if_changed(os.path.join(inc_dir, "VTupleOperators.decl.inc"), header(ops, forms, banner))
    if not 1 <= units <= len(ops):
        raise RegistryError(f"{table}: {units} units for {len(ops)} operator rows")
    for n in range(units):
        part = [op for i, op in enumerate(ops) if i * units // len(ops) == n]
        write_if_changed(os.path.join(src_dir, f"tuple_operators_{n:02d}.cpp"), unit(part, forms, banner))


if __name__ == "__main__":
    main_guard(main)
