"""The check of the generated operator lines (operator_comments_test.py) on small generated files of
its own: files that agree pass, and each kind of wrong or missing line fails the check naming its
file and line. Run by ctest; the check runs in a process of its own, as ctest runs it."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "operator_comments_test.py")
OPERATORS = "# index name\n7\tcopy_dict\t0\t0\t1\t1\t-\t-\n8\tclear_dict\t0\t0\t1\t0\t-\t-\n"
MEMBERS = ["// operator 7 copy_dict", "VDict CopyDict(const VTuple& GenParamName) const;",
           "VDict CopyDict(const VString& GenParamName) const;", "// operator 8 clear_dict", "void ClearDict() const;"]
GLOBALS = ["// 7 copy_dict(DictHandle: dict)", "VLIB_API void CopyDict(const VTuple& DictHandle);",
           "VLIB_API unsigned int copy_dict(const VTuple& DictHandle);", "// 8 clear_dict",
           "VLIB_API void ClearDict(const VTuple& DictHandle);", "VLIB_API unsigned int clear_dict(const VTuple& DictHandle);"]


def run(members, globals_):
    """(exit code, output) of the check over one member file and the global functions' file."""
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "VeskarLib"))
        for name, lines in (("operators.tsv", None), ("VDict.members.inc", members), ("VOperators.decl.inc", globals_)):
            path = os.path.join(d, name) if lines is None else os.path.join(d, "VeskarLib", name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(OPERATORS if lines is None else "\n".join(lines) + "\n")
        done = subprocess.run([sys.executable, CHECK, os.path.join(d, "operators.tsv"), d],
                              capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout + done.stderr


def replaced(lines, k, new):
    return lines[:k] + ([] if new is None else [new]) + lines[k + 1:]


class OperatorCommentsCheck(unittest.TestCase):
    def test_lines_that_name_their_operators_pass(self):
        code, out = run(MEMBERS, GLOBALS)
        self.assertEqual(0, code, out)

    def test_each_wrong_or_missing_line_fails_naming_it(self):
        cases = [
            ("a member line naming another operator's index", replaced(MEMBERS, 3, "// operator 7 clear_dict"), GLOBALS,
             "VDict.members.inc:4: '// operator 7 clear_dict' names no operator"),
            ("a member before any operator line", MEMBERS[1:], GLOBALS, "VDict.members.inc:1: a member before any"),
            ("two members in one group", replaced(MEMBERS, 3, None), GLOBALS,
             "VDict.members.inc:4: ClearDict in the group of CopyDict"),
            ("a global line naming no operator", MEMBERS, replaced(GLOBALS, 3, "// 9 clear_dict"),
             "VOperators.decl.inc:4: '// 9 clear_dict' names no operator"),
            ("a global function without its line", MEMBERS, replaced(GLOBALS, 3, None),
             "VOperators.decl.inc:4: ClearDict does not follow its operator's line"),
            ("a global function of another name", MEMBERS,
             replaced(GLOBALS, 2, "VLIB_API unsigned int copy_dicts(const VTuple& DictHandle);"),
             "VOperators.decl.inc:3: copy_dicts does not follow"),
        ]
        for what, members, globals_, fault in cases:
            with self.subTest(what):
                code, out = run(members, globals_)
                self.assertEqual(1, code, out)
                self.assertIn(fault, out)


if __name__ == "__main__":
    unittest.main()
