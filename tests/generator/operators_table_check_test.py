"""The check of the operator registry (registry/operators.tsv, read by tools/registry.py for every
generator): the registry's own table passes, and the table with one row made wrong is refused with a
message naming the row, so no generator builds from it.
Usage: operators_table_check_test.py <source dir>"""
import os
import sys
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "tools"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from registry import RegistryError, load_operators  # noqa: E402
from table_cases import assert_refused, load_table  # noqa: E402

with open(os.path.join(SOURCE, "registry", "operators.tsv"), encoding="utf-8") as table:
    ROWS = [line.rstrip("\n") for line in table if line.strip() and not line.startswith("#")]


def with_row(k, *cells):
    """The table with row k's cells replaced where given (None keeps a cell); the row is line k + 1."""
    old = ROWS[k].split("\t")
    new = [c if c is not None else o for c, o in zip(cells + (None,) * (len(old) - len(cells)), old)]
    return ROWS[:k] + ["\t".join(new)] + ROWS[k + 1:]


class OperatorsTableCheck(unittest.TestCase):
    def test_the_registry_table_passes(self):
        ops = load_table(ROWS, load_operators)
        self.assertEqual(len(ROWS), len(ops))
        self.assertEqual(list(range(len(ROWS))), [op.index for op in ops])

    def test_a_table_with_a_wrong_row_is_refused_naming_it(self):
        first, second = ROWS[0].split("\t"), ROWS[1].split("\t")
        cases = [
            ("an index given twice", with_row(1, first[0]), f":2: index {first[0]} given twice"),
            ("a name given twice", with_row(1, None, first[1]), f":2: name '{first[1]}' also used by index"),
            ("a name not well formed", with_row(1, None, "Copy-Dict"), ":2: operator name 'Copy-Dict' is not well formed"),
            ("an index that is no number", with_row(1, "two"), ":2: index and counts must be integers"),
            ("a negative count", with_row(1, None, None, "-1"), ":2: parameter counts out of range"),
            ("a column missing", ROWS[:1] + ["\t".join(second[:7])] + ROWS[2:], ":2: expected 8 tab-separated columns"),
            ("a StoreEnc input beyond the inputs", with_row(1, None, None, None, None, "1", None, "1"),
             ":2: StoreEnc input number not below the control input count 1"),
            ("a LoadEnc output beyond the outputs", with_row(1, None, None, None, None, None, "0", "-", "0"),
             ":2: LoadEnc output number not below the control output count 0"),
            ("an index list out of order", with_row(1, None, None, None, None, "3", None, "2,1"),
             ":2: index list '2,1' must be ascending"),
        ]
        assert_refused(self, cases, load_operators, RegistryError)


if __name__ == "__main__":
    unittest.main()
