"""The declared-signatures check (declared_signatures_test.py) on small headers and lines of its own:
a header that agrees passes, and each kind of difference fails the check naming its place. Run by
ctest; the check is run as ctest runs it, in a process of its own."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "declared_signatures_test.py")

# An array class of the family of the template, written as the generator writes one.
ARRAY = """
template <class T> class VHandleArrayT {};
class VDictArray : public VHandleArrayT<VDict> {
 public:
  VDictArray(VDict* tools, Vlong n);
  void SetFromTuple(const VTuple& %s) override;
};
"""


def run(lines, header, params=""):
    """(exit code, output) of the check over one header and the given lines."""
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "params"))
        with open(os.path.join(d, "params", "ops.tsv"), "w", encoding="utf-8") as f:
            f.write("# name params\n" + params + "\n")
        with open(os.path.join(d, "declared.txt"), "w", encoding="utf-8") as f:
            f.write("# lines\n" + "".join("\t".join(cells) + "\n" for cells in lines))
        with open(os.path.join(d, "a.h"), "w", encoding="utf-8") as f:
            f.write("namespace VeskarLib {\n" + header + "\n}\n")
        done = subprocess.run([sys.executable, CHECK, "--operator-names", os.path.join(d, "params"),
                               os.path.join(d, "declared.txt"), d], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout + done.stderr


class DeclaredSignaturesCheck(unittest.TestCase):
    def test_a_header_that_agrees_passes(self):
        code, out = run([("public", "VPose", "SetPose(double row, double column)"),
                         ("protected", "VPose", "Fixed()", "not const")],
                        "class VPose {\n public:\n  void SetPose(double row, double column);\n"
                        " protected:\n  int Fixed();\n};")
        self.assertEqual(0, code, out)

    def test_each_difference_from_a_line_fails_naming_it(self):
        cases = [
            ("another access", ("public", "VPose", "SetPose(double row)"),
             "class VPose {\n protected:\n  void SetPose(double row);\n};", "declares it protected, not public"),
            ("another name", ("public", "VPose", "SetPose(double row)"),
             "class VPose {\n public:\n  void SetPose(double line);\n};", "names row (header: line)"),
            ("const where the line says not", ("protected", "VPose", "Fixed()", "not const"),
             "class VPose {\n protected:\n  int Fixed() const;\n};", "declares it const"),
            ("no declaration", ("public", "VPose", "SetPose(double row)"),
             "class VPose {\n public:\n  void SetPose(int row);\n};", "no header declares it"),
        ]
        for what, line, header, fault in cases:
            with self.subTest(what):
                code, out = run([line], header)
                self.assertEqual(1, code, out)
                self.assertIn(fault, out)

    def test_numbered_names_are_refused_unless_an_operator_gives_them(self):
        params = "moments\tc0=M20:d:1,c1=PSI1:d:1,c2=Row1:d:1"
        # An underscore is a letter of the placeholder (arg_1); a word of DIGIT_WORDS inside a name
        # is no word at its end (from_utf82: from_utf and a number).
        for name in ("x1", "y2", "X12", "a10", "p12", "arg0", "in1", "v0", "t0", "arg_1", "from_utf82", "utf81"):
            with self.subTest(name):
                code, out = run([], f"void Moments(double {name});", params)
                self.assertEqual(1, code, out)
                self.assertIn(f"positional parameter names {name}", out)
        for name in ("M20", "PSI1", "Row1", "row1", "isUtf8", "from_utf8", "x", "row"):
            with self.subTest(name):
                code, out = run([], f"void Moments(double {name});", params)
                self.assertEqual(0, code, out)

    def test_a_family_line_holds_for_every_class_of_the_family(self):
        family = ("public", "{C} : VHandleArrayT<{X}>", "SetFromTuple(const VTuple& t)")
        code, out = run([family], ARRAY % "t")
        self.assertEqual(0, code, out)
        # The generator naming the parameter otherwise fails the class's own array.
        code, out = run([family], ARRAY % "handles")
        self.assertEqual(1, code, out)
        self.assertIn("VDictArray SetFromTuple(const VTuple& t)", out)
        self.assertIn("names t (header: handles)", out)
        # {C} and {X} stand for the class and the template's argument.
        code, out = run([("public", "{C} : VHandleArrayT<{X}>", "{C}({X}* values, Vlong n)")], ARRAY % "t")
        self.assertEqual(1, code, out)
        self.assertIn("names values (header: tools)", out)

    def test_a_line_of_its_own_stands_for_its_class_instead_of_the_family_line(self):
        own = ("public", "VDictArray", "VDictArray(VDict* tools, Vlong n)")
        family = ("public", "{C} : VHandleArrayT<{X}>", "{C}({X}* items, Vlong count)")
        code, out = run([own, family], ARRAY % "t")
        self.assertEqual(0, code, out)

    def test_a_family_of_no_class_fails(self):
        code, out = run([("public", "{C} : VDataArray", "CreateArray(Vlong n)")], ARRAY % "t")
        self.assertEqual(1, code, out)
        self.assertIn("no class derives from VDataArray", out)


if __name__ == "__main__":
    unittest.main()
