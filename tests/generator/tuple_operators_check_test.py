"""The check of registry/tuple_operators.tsv (tools/gen_tuple_operators.py): the registry's own table
passes, and a table with one row made wrong is refused with a message naming the row, so no wrong
row becomes a free operator.
Usage: tuple_operators_check_test.py <source dir>"""
import os
import sys
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "tools"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import gen_tuple_operators  # noqa: E402
from registry import RegistryError  # noqa: E402
from table_cases import assert_refused, load_table  # noqa: E402

with open(os.path.join(SOURCE, "registry", "tuple_operators.tsv"), encoding="utf-8") as table:
    REGISTRY = [line.rstrip("\n") for line in table if line.strip() and not line.startswith("#")]
OPERATORS = [line for line in REGISTRY if line.startswith("operator\t")]
FORMS = [line for line in REGISTRY if line.startswith("form\t")]


def replaced(lines, old, new):
    """The lines with the first one that is old replaced by new (None drops it)."""
    k = lines.index(old)
    return lines[:k] + ([] if new is None else [new]) + lines[k + 1:]


class TupleOperatorsCheck(unittest.TestCase):
    def test_the_registry_table_passes(self):
        ops, forms = load_table(REGISTRY, gen_tuple_operators.load_table)
        self.assertEqual(len(OPERATORS), len(ops))
        self.assertEqual(gen_tuple_operators.FORM_COUNT, len(forms))

    def test_a_table_with_a_wrong_row_is_refused_naming_it(self):
        first, second = OPERATORS[0], OPERATORS[1]  # == and != of kind compare
        row = len(OPERATORS) + 1  # the first form's line in a table of operators, then forms
        cases = [
            ("a symbol given twice", OPERATORS + [second.replace("TupleNotEqual", "TupleOther")] + FORMS,
             f":{row}: operator != also given at"),
            ("a member given twice", [first, second.replace("TupleNotEqual", "TupleEqual")] + OPERATORS[2:] + FORMS,
             ":2: member TupleEqual also used at"),
            ("an unknown symbol", [first.replace("\t==\t", "\t<=>\t")] + OPERATORS[1:] + FORMS,
             ":1: '<=>' is not a two-operand operator"),
            ("an unknown kind", [first.replace("compare", "ordering")] + OPERATORS[1:] + FORMS,
             ":1: kind 'ordering' is not one of"),
            ("a logical kind on another symbol", [first.replace("compare", "logical")] + OPERATORS[1:] + FORMS,
             ":1: only && and || are logical"),
            ("a form out of order", OPERATORS + [FORMS[1], FORMS[0]] + FORMS[2:], f":{row}: form 2 out of order"),
            ("a form without a tuple operand", OPERATORS + replaced(FORMS, FORMS[1], "form\t2\tint\tdouble"),
             f":{row + 1}: form 2 has no tuple or tuple element operand"),
            ("an unknown operand kind", OPERATORS + replaced(FORMS, FORMS[1], "form\t2\tT\tshort"),
             f":{row + 1}: operand kind 'short' is not one of"),
            ("a form missing", OPERATORS + FORMS[:-1], f"{len(FORMS) - 1} forms, expected {len(FORMS)}"),
            ("no operator rows", FORMS, "no operator rows"),
            ("a row of another kind", OPERATORS + FORMS + ["formula\t1\tT\tT"], "row kind 'formula' is neither"),
        ]
        assert_refused(self, cases, gen_tuple_operators.load_table, RegistryError)


if __name__ == "__main__":
    unittest.main()
