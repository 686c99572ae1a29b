"""The check of registry/errors.tsv (tools/gen_error_codes.py): the registry's own table passes, and
a table with a repeated code, codes out of order, a repeated name or an empty text is refused with
a message naming the row, so no two names can stand for one code in the generated headers.
Usage: error_codes_check_test.py <source dir>"""
import os
import sys
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "tools"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import gen_error_codes  # noqa: E402
from registry import RegistryError  # noqa: E402
from table_cases import assert_refused, load_table  # noqa: E402

GOOD = ["2\tkOk\tNo error", "9001\tkErrFirst\tThe first", "9002\tkErrSecond\tThe second"]


def load(lines):
    return load_table(lines, gen_error_codes.load_errors)


class ErrorCodesCheck(unittest.TestCase):
    def test_registry_table_and_a_good_table_pass(self):
        rows = gen_error_codes.load_errors(os.path.join(SOURCE, "registry", "errors.tsv"))
        self.assertEqual(len({r.code for r in rows}), len(rows))
        self.assertEqual([(r.code, r.name) for r in load(GOOD)], [(2, "kOk"), (9001, "kErrFirst"), (9002, "kErrSecond")])

    def test_bad_tables_are_refused_naming_the_row(self):
        cases = [
            ("a repeated code", GOOD + ["9002\tkErrThird\tThe third"], ":4: code 9002 follows 9002"),
            ("a repeated code between others", GOOD[:2] + ["9001\tkErrAgain\tAgain"] + GOOD[2:], ":3: code 9001 follows 9001"),
            ("a code out of order", GOOD + ["9000\tkErrThird\tThe third"], ":4: code 9000 follows 9002"),
            ("a repeated name", GOOD + ["9003\tkErrFirst\tThe third"], ":4: name kErrFirst is given twice"),
            ("an empty text", GOOD + ["9003\tkErrThird\t "], ":4: text of 9003 is empty"),
            ("a code in the user range", GOOD + ["30000\tkErrUser\tUser"], ":4: code 30000 lies in the user-defined range"),
        ]
        assert_refused(self, cases, gen_error_codes.load_errors, RegistryError)


if __name__ == "__main__":
    unittest.main()
