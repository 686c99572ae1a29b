"""The check of registry/tool_types.tsv (tools/gen_core_tools.py): the registry's own table passes,
so every record operator exists in the operator catalogue with the parameter counts its role
needs, and each kind of bad row is refused with a message that names it.
Usage: tool_types_check_test.py <source dir>"""
import os
import sys
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "tools"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import gen_core_tools  # noqa: E402
from registry import RegistryError, load_operators  # noqa: E402
from table_cases import assert_refused, load_table  # noqa: E402

OPERATORS = load_operators(os.path.join(SOURCE, "registry", "operators.tsv"))
TYPES = gen_core_tools.tool_types_of(os.path.join(SOURCE, "registry", "classes.tsv"))
GOOD = [
    "ncc_model\tcreate\tcreate_ncc_model\tr0\t-\t-\t*",
    "ncc_model\tclear\tclear_ncc_model\tc0\t-\t-\t-",
    "ncc_model\tget\tget_ncc_model_params\tc0\t-\tr0\tc0,c1,c2,c3,c4",
]


def load_rows(path):
    return gen_core_tools.load_tool_rows(path, OPERATORS, TYPES)


class ToolTypesCheck(unittest.TestCase):
    def test_registry_table_passes_and_covers_its_types(self):
        with open(os.path.join(SOURCE, "registry", "tool_types.tsv"), encoding="utf-8") as f:
            rows = load_table(f.read().splitlines(), load_rows)
        types = {r.type for r in rows}
        self.assertIn("shape_model", types)
        self.assertNotIn("object_model_3d", types)
        for r in rows:
            # Every creation value of a create row stands for one control input of its operator.
            if r.role == "create":
                self.assertEqual(len(r.names), r.op.control_in, r.op.name)

    def test_bad_rows_are_refused(self):
        cases = [
            ("unknown operator", GOOD + ["ncc_model\tclear_all\tclear_every_ncc_model\t-\t-\t-\t-"],
             "no operator 'clear_every_ncc_model'"),
            ("type without a class", ["nothing\tcreate\tcreate_ncc_model\tr0\t-\t-\t*"],
             "'nothing' is not the semantic type"),
            ("too few creation names", ["ncc_model\tcreate\tcreate_ncc_model\tr0\t-\t-\tc0,c1"],
             "2 control inputs and 1 outputs; 'create_ncc_model'"),
            ("get answers more than the operator", GOOD[:2] + ["ncc_model\tget\tget_ncc_model_params\tc0\t-\tr0\tc0,c1"],
             "2 outputs"),
            ("generic get of a fixed operator", GOOD[:2] + ["ncc_model\tget\tget_ncc_model_params\tc0\tc1\tr0\t-"],
             "2 control inputs and 1 outputs"),
            ("handle in the wrong place", GOOD[:1] + ["ncc_model\tclear\tclear_ncc_model\tr0\t-\t-\t-"],
             "do not fit a clear row"),
            ("no create", GOOD[1:2], "has no create row"),
            ("write without read", GOOD + ["ncc_model\twrite\twrite_ncc_model\tc0\t-\tc1\t-"],
             "write row without its read row"),
            ("get of a name nothing gives", GOOD[:2] + ["ncc_model\tget\tget_ncc_model_origin\tc0\t-\tr0\trow,col"],
             "gives 'row'"),
            ("operator twice", GOOD + [GOOD[1]], "is also at"),
            ("pair half", ["barcode\tcreate\tcreate_bar_code_model\tr0\t-\t-\t@names,x"], "come together"),
        ]
        assert_refused(self, cases, load_rows, RegistryError)


if __name__ == "__main__":
    unittest.main()
