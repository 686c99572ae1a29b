"""The checks of the class generator's registry readers on small tables written for each case: the
stated counts of a member table, the parameter description (one description per operator across
files, its positions, types and names) and the member codes derived from it. Run by ctest with the
tools directory and the repository root as arguments."""
import os
import sys
import tempfile
import unittest

TOOLS = os.environ.get("VESKAR_TOOLS") or os.path.join(os.path.dirname(__file__), "..", "..", "tools")
ROOT = os.environ.get("VESKAR_ROOT") or os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, TOOLS)

from registry import RegistryError, load_operators  # noqa: E402
from classes import load_classes, param_types  # noqa: E402
from members import load_member_table  # noqa: E402
from params import load_params  # noqa: E402

OPS = load_operators(os.path.join(ROOT, "registry", "operators.tsv"))
TYPES = param_types(load_classes(os.path.join(ROOT, "registry", "classes.tsv"), OPS))

THRESHOLD = "threshold\ti1=Image:VImage:1,q1=Region:VRegion:1,c0=MinGray:d:n,c1=MaxGray:d:n\n"
COMPLEMENT = "complement\ti1=Region:VRegion:1,q1=Complement:VRegion:1\n"
GEN_CIRCLE = "gen_circle\tq1=Circle:VRegion:1,c0=Row:d:n,c1=Column:d:n,c2=Radius:d:n\n"


class Tables(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.params = os.path.join(self.dir.name, "params")
        os.mkdir(self.params)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def descriptions(self, **files):
        for name, text in files.items():
            self.write(os.path.join("params", name + ".tsv"), text)
        return load_params(self.params, OPS, TYPES)

    def members(self, text, desc=None):
        path = self.write("VRegion.tsv", text)
        return load_member_table(path, OPS, TYPES, desc if desc is not None else
                                 self.descriptions(region=COMPLEMENT + GEN_CIRCLE))


ROWS = ("VRegion\tComplement\tcomplement\tin:i1\tVRegion@q1\t=\t-\t=\t-\n"
        "VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\t=\t=\t=\t-\n")


class StatedCounts(Tables):
    def test_matching_counts_pass(self):
        # complement: one form; gen_circle: general and scalar form.
        rows = self.members("#@ part shapes operators=2 members=2 functions=3\n"
                            "#@ group sets operators=1\n" + ROWS.splitlines(True)[0] +
                            "#@ group makers members=1 functions=2\n" + ROWS.splitlines(True)[1])
        self.assertEqual(["Complement", "GenCircle"], [r.name for r in rows])

    def test_a_wrong_count_stops_with_file_line_stated_and_counted(self):
        cases = [
            ("#@ part shapes functions=4\n" + ROWS, 1, "functions=4", "give 3"),
            ("#@ part shapes members=2\n#@ group first operators=1\n" + ROWS, 2, "operators=1", "give 2"),
            # a group ends at the next part line: the second row is not the group's
            ("#@ group first members=2\n" + ROWS.splitlines(True)[0] + "#@ part rest\n" + ROWS.splitlines(True)[1],
             1, "members=2", "give 1"),
        ]
        for text, line, stated, counted in cases:
            with self.subTest(text=text):
                with self.assertRaises(RegistryError) as e:
                    self.members(text)
                msg = str(e.exception)
                self.assertIn(f"VRegion.tsv:{line}:", msg)
                self.assertIn(stated, msg)
                self.assertIn(counted, msg)

    def test_malformed_directives_are_refused(self):
        for line in ("#@ part 10.102 members=1\n", "#@ part shapes rows=1\n", "#@ section shapes\n",
                     "#@ part shapes members=x\n"):
            with self.subTest(line=line):
                with self.assertRaises(RegistryError) as e:
                    self.members(line + ROWS)
                self.assertIn("VRegion.tsv:1:", str(e.exception))


class Descriptions(Tables):
    def test_a_second_description_names_both_places(self):
        with self.assertRaises(RegistryError) as e:
            self.descriptions(image=THRESHOLD, region="# other\n" + THRESHOLD)
        msg = str(e.exception)
        self.assertIn("region.tsv:2", msg)
        self.assertIn("image.tsv:1", msg)

    def test_codes_follow_type_and_mult(self):
        d = self.descriptions(x="find_data_code_2d\ti1=Image:VImage:1,q1=Symbols:VXLDCont:1,"
                                "c0=Reader:VDataCode2D:1,c1=Names:s:n,c2=Values:m:n,r0=Handles:l:t,r1=Results:s:n\n"
                                "vector_to_hom_mat2d\tc0=Px:d:n,c1=Py:d:n,c2=Qx:d:n,c3=Qy:d:n,"
                                "r0=HomMat2D:VHomMat2D:n\n")
        fd = d["find_data_code_2d"]
        self.assertEqual({"i1": "VImage", "q1": "VXLDCont*", "c0": "VDataCode2D", "c1": "T", "c2": "T",
                          "r0": "T*", "r1": "T*"}, fd.general)
        self.assertEqual({"i1": "VImage", "q1": "VXLDCont*", "c0": "VDataCode2D", "c1": "s", "c2": "T",
                          "r0": "T*", "r1": "s*"}, fd.scalar)
        vh = d["vector_to_hom_mat2d"]
        self.assertEqual("VHomMat2DArray*", vh.general["r0"])
        self.assertEqual("VHomMat2D*", vh.scalar["r0"])

    def test_no_scalar_form_without_a_one_or_several_parameter(self):
        d = self.descriptions(x=COMPLEMENT + "get_system\tc0=Query:m:n,r0=Information:m:t\n")
        self.assertIsNone(d["complement"].scalar)
        self.assertIsNone(d["get_system"].scalar)

    def test_bad_descriptions_are_refused(self):
        cases = [
            ("threshold\ti1=Image:VImage:1,q1=Region:VRegion:1,c0=MinGray:d:n\n", "describes the positions"),
            ("threshold\tq1=Region:VRegion:1,i1=Image:VImage:1,c0=MinGray:d:n,c1=MaxGray:d:n\n", "in that order"),
            ("threshold\ti1=Image:VImage:1,q1=Image:VRegion:1,c0=MinGray:d:n,c1=MaxGray:d:n\n", "names both"),
            ("threshold\ti1=Image:VImage:1,q1=Region:VRegion:1,c0=minGray:d:n,c1=MaxGray:d:n\n", "CamelCase"),
            ("threshold\ti1=Image:VImage:1,q1=Region:VRegion:1,c0=VTuple:d:n,c1=MaxGray:d:n\n", "CamelCase"),
            ("threshold\ti1=Image:VImage:n,q1=Region:VRegion:1,c0=MinGray:d:n,c1=MaxGray:d:n\n", "mult 1"),
            ("threshold\ti1=Image:l:1,q1=Region:VRegion:1,c0=MinGray:d:n,c1=MaxGray:d:n\n", "iconic class"),
            ("threshold\ti1=Image:VImage:1,q1=Region:VRegion:1,c0=MinGray:VImage:1,c1=MaxGray:d:n\n",
             "data or tool class"),
            ("threshold\ti1=Image:VImage:1,q1=Region:VRegion:1,c0=MinGray:VCamPar:n,c1=MaxGray:d:n\n",
             "no array class"),
            ("threshold\ti1=Image:VImage:1,q1=Region:VRegion:1,c0=MinGray:d:2,c1=MaxGray:d:n\n", "mult '2'"),
            ("no_such_operator\tnone\n", "no operator"),
        ]
        for text, fragment in cases:
            with self.subTest(text=text):
                with self.assertRaises(RegistryError) as e:
                    self.descriptions(x=text)
                self.assertIn("x.tsv:1", str(e.exception))
                self.assertIn(fragment, str(e.exception))


class MemberRowsAgainstDescriptions(Tables):
    def test_equal_cells_take_codes_and_names(self):
        rows = self.members(ROWS)
        circle = rows[1]
        self.assertEqual(["d", "d", "d"], [p.code for p in circle.forms[1].params])
        self.assertEqual(["T", "T", "T"], [p.code for p in circle.forms[0].params])
        self.assertEqual(["Row", "Column", "Radius"], [p.name for p in circle.forms[0].params])

    def test_a_row_disagreeing_with_its_description_is_refused(self):
        with self.assertRaises(RegistryError) as e:
            self.members("VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\tT,T,l\td,d,l\t-\t-\n")
        self.assertIn("VRegion.tsv:1", str(e.exception))
        self.assertIn("c2", str(e.exception))

    def test_constructor_rows(self):
        rows = self.members("VRegion\tVRegion\tgen_circle\tinto:q1\tvoid\t=\t=\t=\tctor\n")
        self.assertTrue(rows[0].ctor)
        self.assertEqual(2, len(rows[0].forms))
        for text in ("VRegion\tCircle\tgen_circle\tinto:q1\tvoid\t=\t=\t=\tctor\n",
                     "VRegion\tVRegion\tcomplement\tin:i1\tVRegion@q1\t=\t-\t=\tctor\n"):
            with self.subTest(text=text):
                with self.assertRaises(RegistryError) as e:
                    self.members(text)
                self.assertIn("a ctor row", str(e.exception))

    def test_own_codes_with_described_names(self):
        # desc=names: codes that narrow the description on purpose keep the described names; the
        # option needs codes of the row's own.
        rows = self.members("VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\td,d,d\t-\t=\tdesc=names\n")
        self.assertEqual(["Row", "Column", "Radius"], [p.name for p in rows[0].forms[0].params])
        self.assertEqual(1, len(rows[0].forms))
        with self.assertRaises(RegistryError) as e:
            self.members("VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\t=\t=\t=\tdesc=names\n")
        self.assertIn("desc=names", str(e.exception))

    def test_a_static_and_an_instance_member_may_share_name_and_operator(self):
        rows = self.members("VRegion\tComplement\tcomplement\tin:i1\tVRegion@q1\t=\t-\t=\t-\n"
                            "VRegion\tComplement\tcomplement\tstatic\tVRegion@q1\tVRegion\t-\t=\t-\n")
        self.assertEqual(2, len(rows))
        with self.assertRaises(RegistryError) as e:
            self.members("VRegion\tComplement\tcomplement\tin:i1\tVRegion@q1\t=\t-\t=\t-\n" * 2)
        self.assertIn("also at", str(e.exception))

    def test_tuplector_belongs_to_data_classes(self):
        head = "VFunction1D\tdata\tVDataBase\t-\t-\t-\t-\t-\thand\ttuplector\n"
        rows = load_classes(self.write("classes.tsv", head), OPS)
        self.assertTrue(rows[0].tuplector)
        with self.assertRaises(RegistryError) as e:
            load_classes(self.write("classes.tsv", "VMatrix\ttool\tVHandle\tmatrix\t-\t-\t-\t-\town\ttuplector\n"), OPS)
        self.assertIn("tuplector", str(e.exception))

    def test_scalar_equal_cell_needs_a_single_value_form(self):
        with self.assertRaises(RegistryError) as e:
            self.members("VRegion\tComplement\tcomplement\tin:i1\tVRegion@q1\t=\t=\t=\t-\n")
        self.assertIn("no single-value form", str(e.exception))


if __name__ == "__main__":
    unittest.main()
