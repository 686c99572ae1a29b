"""The operator registry's reader and the generators' one writer: the operator count is the count
of rows, whose indices run from 0 up to it, each once (a gap or an index beyond the rows is
refused, naming the row); docs/generator.md states the range the rows give; a generated file is
written whole under a name of its own and renamed over the target, and left untouched when its
content is the same. Run by ctest, which names the tools directory and the repository root in
VESKAR_TOOLS and VESKAR_ROOT (both default to the places beside this file)."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.environ.get("VESKAR_TOOLS") or os.path.join(os.path.dirname(__file__), "..", "..", "tools")
ROOT = os.environ.get("VESKAR_ROOT") or os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, TOOLS)

from registry import RegistryError, load_operators, write_if_changed  # noqa: E402


def row(index, name):
    return f"{index}\t{name}\t0\t0\t1\t0\t-\t-\n"


class OperatorRows(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def table(self, indices):
        path = os.path.join(self.dir.name, "operators.tsv")
        with open(path, "w", encoding="utf-8") as f:
            f.write("# a comment\n" + "".join(row(i, f"op_{k}") for k, i in enumerate(indices)))
        return path

    def test_the_rows_give_the_count(self):
        for indices in ([0], [2, 0, 1], list(range(7))):
            with self.subTest(indices=indices):
                ops = load_operators(self.table(indices))
                self.assertEqual([op.index for op in ops], list(range(len(indices))))

    def test_indices_that_leave_a_gap_are_refused_naming_the_row(self):
        cases = [([0, 1, 3], ":4:", "index 3 beyond the 3 rows", "missing: [2]"),
                 ([1], ":2:", "index 1 beyond the 1 rows", "missing: [0]"),
                 ([0, -1], ":3:", "index -1 is negative", "")]
        for indices, line, reason, missing in cases:
            with self.subTest(indices=indices):
                with self.assertRaises(RegistryError) as e:
                    load_operators(self.table(indices))
                self.assertIn(line, str(e.exception))
                self.assertIn(reason, str(e.exception))
                self.assertIn(missing, str(e.exception))

    def test_the_docs_state_the_range_of_the_rows(self):
        ops = load_operators(os.path.join(ROOT, "registry", "operators.tsv"))
        with open(os.path.join(ROOT, "docs", "generator.md"), encoding="utf-8") as f:
            stated = re.search(r"\| `index` +\| the core's operator index, 0\.\.(\d+),", f.read())
        self.assertIsNotNone(stated, "docs/generator.md states no index range")
        self.assertEqual(int(stated.group(1)), len(ops) - 1)


class WriteIfChanged(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "out.inc")

    def tearDown(self):
        self.dir.cleanup()

    def test_writes_new_and_changed_content_and_keeps_the_same(self):
        write_if_changed(self.path, "one\n")
        with open(self.path, encoding="utf-8") as f:
            self.assertEqual(f.read(), "one\n")
        os.utime(self.path, (1, 1))
        write_if_changed(self.path, "one\n")
        self.assertEqual(os.stat(self.path).st_mtime, 1, "the same content was written again")
        inode = os.stat(self.path).st_ino
        write_if_changed(self.path, "two\n")
        with open(self.path, encoding="utf-8") as f:
            self.assertEqual(f.read(), "two\n")
        self.assertNotEqual(os.stat(self.path).st_ino, inode, "changed content was written in place")
        self.assertEqual(os.listdir(self.dir.name), ["out.inc"], "a temporary file was left")

    def test_takes_the_mode_an_ordinary_write_gives(self):
        old = os.umask(0o027)
        try:
            write_if_changed(self.path, "text\n")
        finally:
            os.umask(old)
        self.assertEqual(os.stat(self.path).st_mode & 0o777, 0o640)

    def test_a_failed_write_leaves_the_target_and_no_temporary_file(self):
        write_if_changed(self.path, "old\n")
        with self.assertRaises(TypeError):
            write_if_changed(self.path, b"not text")
        with open(self.path, encoding="utf-8") as f:
            self.assertEqual(f.read(), "old\n")
        self.assertEqual(os.listdir(self.dir.name), ["out.inc"])

    def test_the_core_table_generator_writes_through_it(self):
        table = os.path.join(self.dir.name, "operators.tsv")
        for name in ("first", "second"):
            with open(table, "w", encoding="utf-8") as f:
                f.write(row(0, name))
            inode = os.stat(self.path).st_ino if os.path.exists(self.path) else None
            done = subprocess.run([sys.executable, "-B", os.path.join(TOOLS, "gen_core_table.py"), table, self.path])
            self.assertEqual(done.returncode, 0)
            with open(self.path, encoding="utf-8") as f:
                self.assertIn(f'"{name}"', f.read())
            self.assertNotEqual(os.stat(self.path).st_ino, inode, "the table was written in place")


if __name__ == "__main__":
    unittest.main()
