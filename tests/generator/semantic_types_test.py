"""The header of semantic types that tools/gen_semantic_types.py writes from a class table: one
constant for each tool class's type, holding the type's text, and a table whose types would not give
one constant each refused with both rows named. Run by ctest, which names the tools directory and the
repository root in VESKAR_TOOLS and VESKAR_ROOT (both default to the places beside this file)."""
import os
import re
import sys
import tempfile
import unittest

TOOLS = os.environ.get("VESKAR_TOOLS") or os.path.join(os.path.dirname(__file__), "..", "..", "tools")
ROOT = os.environ.get("VESKAR_ROOT") or os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, TOOLS)

from registry import RegistryError, load_operators  # noqa: E402
from classes import load_classes  # noqa: E402
from gen_semantic_types import header  # noqa: E402

OPS = load_operators(os.path.join(ROOT, "registry", "operators.tsv"))


def tool(name, sem_type):
    return f"{name}\ttool\tVHandle\t{sem_type}\t-\t-\t-\t-\town\n"


class SemanticTypes(unittest.TestCase):
    def classes(self, text):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "classes.tsv")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return load_classes(path, OPS)

    def test_each_tool_type_of_the_registry_is_one_constant_holding_its_text(self):
        rows = load_classes(os.path.join(ROOT, "registry", "classes.tsv"), OPS)
        got = dict(re.findall(r'inline constexpr char (k\w+)\[\] = "([a-z0-9_]+)";', header(rows)))
        want = {c.type for c in rows if c.kind == "tool" and c.type != "-"}
        self.assertEqual(want, set(got.values()))
        self.assertEqual(len(want), len(got))
        self.assertEqual("message_queue", got["kMessageQueue"])
        self.assertEqual("object_model_3d", got["kObjectModel3d"])

    def test_iconic_and_data_rows_give_no_constant(self):
        text = header(self.classes("VObject\ticonic\tVObjectBase\tany\t-\t-\t-\t-\town\n" +
                                   "VPose\tdata\tVDataBase\t-\t-\t-\t-\t-\thand\n" + tool("VDict", "dict")))
        self.assertEqual(["kDict"], re.findall(r"char (k\w+)\[\]", text))

    def test_a_table_without_a_tool_type_is_refused(self):
        for what, text in (("empty", ""), ("only comments", "# class kind base type\n"),
                           ("no tool row", "VObject\ticonic\tVObjectBase\tany\t-\t-\t-\t-\town\n")):
            with self.subTest(what):
                with self.assertRaises(RegistryError) as e:
                    header(self.classes(text))
                self.assertIn("no tool class with a semantic type", str(e.exception))

    def test_types_that_do_not_give_one_constant_each_are_refused(self):
        for text, fragment in (
                (tool("VDict", "dict") + tool("VOther", "dict"), "also the type of VDict"),
                (tool("VAb", "ab_3d") + tool("VAbc", "ab3d"), "gives the constant kAb3d")):
            with self.subTest(fragment=fragment):
                with self.assertRaises(RegistryError) as e:
                    header(self.classes(text))
                self.assertIn("classes.tsv:2", str(e.exception))
                self.assertIn("classes.tsv:1", str(e.exception))
                self.assertIn(fragment, str(e.exception))


if __name__ == "__main__":
    unittest.main()
