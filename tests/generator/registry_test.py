"""The checks of the class generator's registry readers on small tables written for each case: the
stated counts of a member table, the parameter description (one description per operator across
files, its positions, types and names) and the member codes derived from it. Run by ctest, which
names the tools directory and the repository root in VESKAR_TOOLS and VESKAR_ROOT (both default to
the places beside this file)."""
import os
import sys
import tempfile
import unittest

TOOLS = os.environ.get("VESKAR_TOOLS") or os.path.join(os.path.dirname(__file__), "..", "..", "tools")
ROOT = os.environ.get("VESKAR_ROOT") or os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, TOOLS)

from registry import RegistryError, load_operators  # noqa: E402
from classes import load_classes, param_types  # noqa: E402
from members import (Departure, check_departures, load_departures, form_this, load_member_table,  # noqa: E402
                     load_tuple_members, text_load, text_store)
from class_model import output_order  # noqa: E402
from params import load_params  # noqa: E402
from gen_operators import check_described, declarations  # noqa: E402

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

    def assert_descriptions_refused(self, cases):
        """Each (text, fragment): a description table x.tsv of that text is refused at its line 1, with
        the fragment in the reason."""
        for text, fragment in cases:
            with self.subTest(text=text):
                with self.assertRaises(RegistryError) as e:
                    self.descriptions(x=text)
                self.assertIn("x.tsv:1", str(e.exception))
                self.assertIn(fragment, str(e.exception))

    def members(self, text, desc=None):
        path = self.write("VRegion.tsv", text)
        return load_member_table(path, OPS, TYPES, desc if desc is not None else
                                 self.descriptions(region=COMPLEMENT + GEN_CIRCLE))


ROWS = ("VRegion\tComplement\tcomplement\tin:i1\tVRegion@q1\t=\t-\t-\n"
        "VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\t=\t=\t-\n")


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
            # a table line covers every row, before and after it, across parts
            (ROWS.splitlines(True)[0] + "#@ table all functions=2\n#@ part rest\n" + ROWS.splitlines(True)[1],
             2, "functions=2", "give 3"),
        ]
        for text, line, stated, counted in cases:
            with self.subTest(text=text):
                with self.assertRaises(RegistryError) as e:
                    self.members(text)
                msg = str(e.exception)
                self.assertIn(f"VRegion.tsv:{line}:", msg)
                self.assertIn(stated, msg)
                self.assertIn(counted, msg)

    def tuple_members(self, text):
        return load_tuple_members(self.write("tuple_members.tsv", text), OPS, TYPES, {})

    def test_the_tuple_member_table_checks_its_counts(self):
        rows = ("VTuple\tTupleAdd\ttuple_add\tin:c0\tVTuple@r0\tT\t-\t-\n"
                "VTuple\tAdd\ttuple_add\talias\t-\t-\t-\t-\n")
        members, aliases = self.tuple_members("#@ part members operators=1 members=2\n" + rows)
        self.assertEqual((1, 1), (len(members), len(aliases)))
        with self.assertRaises(RegistryError) as e:
            self.tuple_members("#@ part members members=1\n" + rows)
        self.assertIn("tuple_members.tsv:1:", str(e.exception))

    def test_tuple_members_store_and_load_as_their_operators_rows_say(self):
        # tuple_add transcodes both inputs and its output, tuple_sub none, tuple_select_range input 0.
        rows, _ = self.tuple_members("VTuple\tTupleAdd\ttuple_add\tin:c0\tVTuple@r0\tT\t-\t-\n"
                                     "VTuple\tTupleSub\ttuple_sub\tin:c0\tVTuple@r0\tT\t-\t-\n"
                                     "VTuple\tTupleSelectRange\ttuple_select_range\tin:c0\tVTuple@r0\tT,T\t-\t-\n")
        got = {r.name: ([text_store(r, r.forms[0], p) for p in r.forms[0].params],
                        text_load(r, r.forms[0], "r", 0)) for r in rows}
        self.assertEqual({"TupleAdd": (["enc"], "enc"), "TupleSub": (["plain"], "plain"),
                          "TupleSelectRange": (["plain", "plain"], "enc")}, got)

    def test_tuple_members_take_the_described_names_and_an_alias_its_own(self):
        descs = self.descriptions(x="tuple_string\tc0=Tuple:m:n,c1=Format:m:n,r0=String:m:n\n")
        rows, aliases = load_tuple_members(self.write(
            "tuple_members.tsv", "VTuple\tTupleString\ttuple_string\tin:c0\tVTuple@r0\tT\t-\t-\n"
                                 "VTuple\tString\ttuple_string\talias\t-\t-\t-\t-\n"
                                 "VTuple\tToString\ttuple_string\talias\t-\t-\t-\tfirst=a0;names=format\n"),
            OPS, TYPES, descs)
        self.assertEqual(["Format"], [p.name for p in rows[0].forms[0].params])
        self.assertEqual([["Format"], ["format"]], [[p.name for p in a.params] for a in aliases])
        self.assertEqual(rows[0].forms[0].params[0].index, aliases[1].param_of(0).index)

    def test_tuple_rows_that_do_not_fit_their_operator_are_refused(self):
        cases = [
            ("an argument too many", "VTuple\tTupleAdd\ttuple_add\tin:c0\tVTuple@r0\tT,T\t-\t-\n"),
            ("*this elsewhere than input 0", "VTuple\tTupleAdd\ttuple_add\tin:c1\tVTuple@r0\tT\t-\t-\n"),
            ("an alias without its member", "VTuple\tAdd\ttuple_add\talias\t-\t-\t-\t-\n"),
            ("an alias passing *this to no argument",
             "VTuple\tTupleRand\ttuple_rand\tstatic\tVTuple@r0\tT\t-\t-\n"
             "VTuple\tRand\ttuple_rand\talias\t-\t-\t-\tthis=a1\n"),
        ]
        for what, text in cases:
            with self.subTest(what):
                with self.assertRaises(RegistryError):
                    self.tuple_members(text)

    def test_malformed_directives_are_refused(self):
        for line in ("#@ part Shapes members=1\n", "#@ part shapes rows=1\n", "#@ section shapes\n",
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
        self.assert_descriptions_refused(cases)


class FunctionSpelling(Tables):
    def test_lower_spells_the_global_functions_and_keeps_the_description(self):
        d = self.descriptions(x="tuple_add\tc0=Left:m:n,c1=Right:m:n,r0=Result:m:n\tlower\n" + THRESHOLD)
        self.assertEqual({"c0": "left", "c1": "right", "r0": "result"}, d["tuple_add"].function_names())
        self.assertEqual({"c0": "Left", "c1": "Right", "r0": "Result"}, d["tuple_add"].names())
        text = declarations([op for op in OPS if op.name in ("tuple_add", "threshold")], d)
        self.assertIn("void TupleAdd(const VTuple& left, const VTuple& right, VTuple* result);", text)
        self.assertIn("// 216 tuple_add(Left: mixed, one or several; Right: mixed, one or several; "
                      "Result: mixed out, one or several)", text)
        self.assertIn("void Threshold(const VObject& Image, VObject* Region, const VTuple& MinGray, "
                      "const VTuple& MaxGray);", text)

    def test_bad_spellings_are_refused(self):
        self.assert_descriptions_refused([
            ("tuple_add\tc0=Left:m:n,c1=Right:m:n,r0=Result:m:n\tupper\n", "spelling 'upper'"),
            ("get_obj_class\ti1=Object:VObject:1,r0=Class:s:n\tlower\n", "keyword"),
        ])

    def test_an_operator_with_parameters_needs_a_description(self):
        d = self.descriptions(x=THRESHOLD)
        chosen = [op for op in OPS if op.name in ("threshold", "clear_all_variation_models")]
        check_described(chosen, d, "params")  # no parameters: no description needed
        with self.assertRaises(RegistryError) as e:
            check_described([op for op in OPS if op.name == "complement"], d, "params")
        self.assertIn("'complement' has parameters but no description", str(e.exception))


class TextKinds(Tables):
    def test_a_text_kind_belongs_to_a_position_the_operator_transcodes(self):
        # threshold transcodes nothing; copy_metrology_model transcodes control input 1.
        cases = [
            ("threshold\ti1=Image:VImage:1,q1=Region:VRegion:1,c0=MinGray:d:n:text,c1=MaxGray:d:n\n",
             "transcodes"),
            ("copy_metrology_model\tc0=MetrologyModel:VMetrologyModel:1,c1=Index:s:n:loud,r0=CopiedModel:l:1\n",
             "none of raw, text, device"),
            ("copy_metrology_model\tc0=MetrologyModel:VMetrologyModel:1,c1=Index:s:t:raw,r0=CopiedModel:l:1\n",
             "one string"),
        ]
        self.assert_descriptions_refused(cases)
        desc = self.descriptions(x="copy_metrology_model\tc0=MetrologyModel:VMetrologyModel:1,c1=Index:s:n:raw,"
                                   "r0=CopiedModel:l:1\n")
        self.assertEqual(["word", "raw", "word"], [p.text for p in desc["copy_metrology_model"].params])


class MemberRowsAgainstDescriptions(Tables):
    def test_equal_cells_take_codes_and_names(self):
        rows = self.members(ROWS)
        circle = rows[1]
        self.assertEqual(["d", "d", "d"], [p.code for p in circle.forms[1].params])
        self.assertEqual(["T", "T", "T"], [p.code for p in circle.forms[0].params])
        self.assertEqual(["Row", "Column", "Radius"], [p.name for p in circle.forms[0].params])

    def test_a_row_disagreeing_with_its_description_is_refused(self):
        rows = self.members("VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\tT,T,l\td,d,l\t-\n")
        self.assertEqual([("G", "c2", "l"), ("S", "c2", "l")], rows[0].departs)
        with self.assertRaises(RegistryError) as e:
            check_departures(rows, [])
        self.assertIn("VRegion.tsv:1", str(e.exception))
        self.assertIn("c2", str(e.exception))

    def test_constructor_rows(self):
        rows = self.members("VRegion\tVRegion\tgen_circle\tinto:q1\tvoid\t=\t=\tctor\n")
        self.assertTrue(rows[0].ctor)
        self.assertEqual(2, len(rows[0].forms))
        for text in ("VRegion\tCircle\tgen_circle\tinto:q1\tvoid\t=\t=\tctor\n",
                     "VRegion\tVRegion\tcomplement\tin:i1\tVRegion@q1\t=\t-\tctor\n"):
            with self.subTest(text=text):
                with self.assertRaises(RegistryError) as e:
                    self.members(text)
                self.assertIn("a ctor row", str(e.exception))

    def test_held_integer_rows(self):
        desc = self.descriptions(metrology="copy_metrology_model\tc0=MetrologyModel:VMetrologyModel:1,"
                                           "c1=Index:s:n:raw,r0=CopiedModel:l:1\n"
                                           "clear_metrology_model\tc0=MetrologyModel:VMetrologyModel:n\n")
        row = "VMetrologyModel\tCopyMetrologyModel\tcopy_metrology_model\tin:c0\tVlong@r0\t=\t=\t{}\n"
        path = self.write("VMetrologyModel.tsv", row.format("held=VMetrologyModel"))
        rows = load_member_table(path, OPS, TYPES, desc)
        self.assertEqual("VMetrologyModel", rows[0].held)
        self.assertEqual(4, len(rows[0].forms))
        bad = [row.format("held=VRegion"), row.format("held=VNoSuchClass"),
               row.replace("Vlong@r0", "VTuple@r0").format("held=VMetrologyModel")]
        for text in bad:
            with self.subTest(text=text):
                with self.assertRaises(RegistryError) as e:
                    load_member_table(self.write("VMetrologyModel.tsv", text), OPS, TYPES, desc)
                self.assertIn("held=<tool class>", str(e.exception))
        # A const member and its static twin on the array share their name and operator.
        twins = ("VMetrologyModel\tClearMetrologyModel\tclear_metrology_model\tin:c0\tvoid\t=\t-\t-\n"
                 "VMetrologyModel\tClearMetrologyModel\tclear_metrology_model\tstatic\tvoid\t=\t-\t-\n")
        rows = load_member_table(self.write("VMetrologyModel.tsv", twins), OPS, TYPES, desc)
        self.assertEqual(["VMetrologyModelArray"], [p.code for p in rows[1].forms[0].params])
        with self.assertRaises(RegistryError):
            load_member_table(self.write("VMetrologyModel.tsv", twins.splitlines(True)[0] * 2), OPS, TYPES, desc)

    def test_single_value_results_and_static_twins(self):
        desc = self.descriptions(system="dequeue_message\tc0=QueueHandle:VMessageQueue:1,c1=GenParamName:s:n,"
                                        "c2=GenParamValue:m:n,r0=MessageHandle:VMessage:n\n"
                                        "clear_message_queue\tc0=QueueHandle:VMessageQueue:n\n")
        path = self.write("VMessageQueue.tsv",
                          "VMessageQueue\tDequeueMessage\tdequeue_message\tin:c0\tVMessageArray@r0\t=\t=\t"
                          "sret=VMessage;single=r0\n"
                          "VMessageQueue\tClearMessageQueue\tclear_message_queue\tstatic\tvoid\t=\t-\t-\n"
                          "VMessageQueue\tClearMessageQueue\tclear_message_queue\tin:c0\tvoid\t=\t-\t-\n")
        rows = load_member_table(path, OPS, TYPES, desc)
        self.assertEqual([0], rows[0].single)
        self.assertEqual("VMessage", rows[0].forms[1].result.code)  # a tool array narrows to its element
        self.assertEqual(["G", "G"], [r.forms[0].tag for r in rows[1:]])
        # single= needs a single-value form that returns the output it names.
        for options in ("single=r0", "sret=VMessage;single=r1"):
            path = self.write("VMessageQueue.tsv",
                              "VMessageQueue\tDequeueMessage\tdequeue_message\tin:c0\tVMessageArray@r0\t=\t"
                              + ("-" if options == "single=r0" else "=") + "\t" + options + "\n")
            with self.subTest(options=options), self.assertRaises(RegistryError) as e:
                load_member_table(path, OPS, TYPES, desc)
            self.assertIn("single=r<i>", str(e.exception))
    def test_hidden_parameters_leave_the_signature(self):
        # Beside the plain row; one form, the scalar one less the radius, which stays a hidden input.
        rows = self.members("VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\t=\t=\t-\n"
                            "VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\t=\t=\thide=c2\n")
        hidden = rows[1]
        self.assertEqual(1, len(hidden.forms))
        self.assertEqual(["Row", "Column"], [p.name for p in hidden.forms[0].params])
        self.assertEqual([("c", 2, "d")], [(p.kind, p.index, p.code) for p in hidden.forms[0].hidden])
        for text, message in (
                ("VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\t=\t=\thide=c5\n", "no parameter"),
                ("VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\t=\t-\thide=c2\n", "cannot leave out"),
                ("VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\t=\t=\thide=c1,c1\n", "repeated"),
                ("VRegion\tGenCircle\tgen_circle\tinto:q1\tvoid\t=\t=\ttemp\n", "ctor row")):
            with self.subTest(text=text):
                with self.assertRaises(RegistryError) as e:
                    self.members(text)
                self.assertIn(message, str(e.exception))

    def test_scalar_equal_cell_needs_a_single_value_form(self):
        with self.assertRaises(RegistryError) as e:
            self.members("VRegion\tComplement\tcomplement\tin:i1\tVRegion@q1\t=\t=\t-\n")
        self.assertIn("no single-value form", str(e.exception))


CLEAR_DEFORMABLE = "clear_deformable_model\tc0=ModelID:VDeformableModel:n\n"
FIND_SURFACE = ("find_surface_model\tc0=Model:VSurfaceModel:1,c1=Object:VObjectModel3D:1,c2=A:d:1,c3=B:d:1,"
                "c4=C:d:n,c5=D:s:1,c6=E:m:t,c7=F:m:t,r0=Pose:VPose:n,r1=Score:m:t,"
                "r2=Result:VSurfaceMatchingResult:n\n")
LOCAL_XLD = ("create_local_deformable_model_xld\ti1=Contours:VXLDCont:1,c0=N:l:n,c1=A:d:1,c2=B:d:1,c3=C:d:n,"
             "c4=D:d:1,c5=E:d:1,c6=F:d:n,c7=G:d:1,c8=H:d:1,c9=I:d:n,c10=J:s:n,c11=K:s:1,c12=L:l:1,"
             "c13=M:s:t,c14=O:m:t,r0=Model:VDeformableModel:1\n")


class PerFormPlaceOfThis(Tables):
    """sthis/sinto give the single-value forms of a static row their own *this; codes that differ from
    the description stand where the departure table lists them."""

    def table(self, cls, text, desc):
        path = self.write(cls + ".tsv", text)
        return load_member_table(path, OPS, TYPES, self.descriptions(matching=desc))

    def test_the_array_input_becomes_this_of_the_single_value_form(self):
        row = self.table("VDeformableModel", "VDeformableModel\tClearDeformableModel\tclear_deformable_model\t"
                         "static\tvoid\t=\t=\tsthis=c0\n", CLEAR_DEFORMABLE)[0]
        general, single = row.forms
        self.assertIsNone(form_this(row, general))
        self.assertEqual(["VDeformableModelArray"], [p.code for p in general.params])
        self.assertEqual(("in", "c", 0), form_this(row, single))
        self.assertEqual([], single.params)

    def test_the_array_output_becomes_the_output_loaded_into_this(self):
        row = self.table("VSurfaceMatchingResult", "VSurfaceMatchingResult\tFindSurfaceModel\tfind_surface_model\t"
                         "static\tVPoseArray@r0\t=\t=\tsret=VPose;sinto=r2\n", FIND_SURFACE)[0]
        single = row.forms[1]
        self.assertEqual(("into", "r", 2), form_this(row, single))
        self.assertNotIn(("r", 2), [(p.kind, p.index) for p in single.params])
        self.assertEqual("VPose", single.result.code)
        self.assertEqual([("r", 2), ("r", 0), ("r", 1)], output_order(row, single))
        self.assertEqual([("r", 0), ("r", 1), ("r", 2)], output_order(row, row.forms[0]))

    def test_misplaced_options_are_refused(self):
        cases = [
            ("VDeformableModel", "VDeformableModel\tClearDeformableModel\tclear_deformable_model\tin:c0\tvoid\t"
             "none\t-\tsthis=c0\n", CLEAR_DEFORMABLE, "needs a static row"),
            ("VSurfaceMatchingResult", "VSurfaceMatchingResult\tFindSurfaceModel\tfind_surface_model\tstatic\t"
             "VPoseArray@r0\t=\t=\tsret=VPose;sinto=r1\n", FIND_SURFACE, "names no"),
            ("VDeformableModel", "VDeformableModel\tCreateLocalDeformableModelXld\tcreate_local_deformable_model_xld\t"
             "into:r0\tvoid\t=\t=\towncodes\n", LOCAL_XLD, "unknown option 'owncodes'"),
        ]
        for cls, text, desc, msg in cases:
            with self.subTest(msg=msg):
                with self.assertRaises(RegistryError) as e:
                    self.table(cls, text, desc)
                self.assertIn(msg, str(e.exception))

    def test_own_codes_stand_only_where_the_departure_table_lists_them(self):
        text = ("VDeformableModel\tCreateLocalDeformableModelXld\tcreate_local_deformable_model_xld\tinto:r0\tvoid\t"
                "VXLDCont,T,T,T,T,d,T,T,d,T,T,T,s,l,T,T\tVXLDCont,l,T,T,d,d,T,d,d,T,d,s,s,l,T,T\t-\n")
        rows = self.table("VDeformableModel", text, LOCAL_XLD)
        with self.assertRaises(RegistryError) as e:
            check_departures(rows, [])
        self.assertIn("departure table", str(e.exception))
        listed = [Departure("VDeformableModel", "CreateLocalDeformableModelXld", "create_local_deformable_model_xld", "into:r0",
                            form, pos, "type", "T", "t:1") for form in "GS" for pos in ("c1", "c2", "c5", "c8")]
        check_departures(rows, listed)
        self.assertEqual("T", rows[0].forms[0].params[2].code)
        self.assertEqual("A", rows[0].forms[0].params[2].name)
        # A row of the table that names no departure is refused too.
        with self.assertRaises(RegistryError) as e:
            check_departures(rows, listed + [Departure("VDeformableModel", "CreateLocalDeformableModelXld",
                                                       "create_local_deformable_model_xld", "into:r0", "G", "c3", "type", "d",
                                                       "t:2")])
        self.assertIn("t:2", str(e.exception))
INFO = ("get_param_types\tc0=OperatorName:s:1:raw,r0=InputTypes:s:t,r1=OutputTypes:s:t\n"
        "get_operator_name\tc0=Pattern:m:1,r0=OperatorNames:s:t\n")
CHANNEL = ("control_io_channel\tc0=IOChannelHandle:VIOChannel:n,c1=ParamAction:s:1,c2=ParamArgument:m:t,"
           "r0=Result:m:t\n")


class RowOptions(Tables):
    def rows(self, cls, text, desc):
        path = self.write(cls + ".tsv", text)
        return load_member_table(path, OPS, TYPES, self.descriptions(x=desc))

    def refused(self, cls, text, desc, fragment):
        with self.assertRaises(RegistryError) as e:
            self.rows(cls, text, desc)
        self.assertIn(cls + ".tsv:1", str(e.exception))
        self.assertIn(fragment, str(e.exception))

    def test_a_static_class_takes_static_rows_only(self):
        self.refused("VInfo", "VInfo\tGetParamTypes\tget_param_types\tin:c0\tVTuple@r0\t=\t-\t-\n", INFO,
                     "static class")
        self.assertTrue(self.rows("VInfo", "VInfo\tGetParamTypes\tget_param_types\tstatic\tVTuple@r0\t=\t-\t-\n",
                                  INFO)[0].static)

    def test_raw_names_the_general_form_of_a_row_without_a_scalar_form(self):
        row = self.rows("VInfo", "VInfo\tGetParamTypes\tget_param_types\tstatic\tVTuple@r0\t=\t-\t-\n",
                        INFO)[0]
        self.assertEqual([("G", "plain"), ("C", "plain"), ("W", "wide")],
                         [(f.tag, text_store(row, f, f.params[0])) for f in row.forms])

    def test_a_listed_departure_lets_the_row_take_an_input_in_another_form(self):
        rows = self.rows("VInfo", "VInfo\tGetOperatorName\tget_operator_name\tstatic\tVTuple@r0\ts\t-\t-\n", INFO)
        self.assertEqual(["G", "C", "W"], [f.tag for f in rows[0].forms])
        with self.assertRaises(RegistryError):
            check_departures(rows, [])
        check_departures(rows, [Departure("VInfo", "GetOperatorName", "get_operator_name", "static", "G", "c0", "type", "s", "t:1")])

    def test_notwins_drops_the_twins_and_a_static_row_stands_beside_the_member(self):
        rows = self.rows("VIOChannel", "VIOChannel\tControlIoChannel\tcontrol_io_channel\tstatic\tVTuple@r0\t=\t-\t"
                         "notwins\nVIOChannel\tControlIoChannel\tcontrol_io_channel\tin:c0\tVTuple@r0\t=\t-\t-\n",
                         CHANNEL)
        self.assertEqual([1, 3], [len(r.forms) for r in rows])


    def test_an_order_list_names_the_returned_output(self):
        # A static member that answers output 1 and takes output 0 through a pointer: only with an
        # order= list that puts output 1 first; that list is then the order of the loads.
        desc = "get_line_of_sight\tc0=Row:d:t,c1=Column:d:t,c2=Cam:VCamPar:1,r0=PX:d:t,r1=PY:d:t,r2=PZ:d:t," \
               "r3=QX:d:t,r4=QY:d:t,r5=QZ:d:t\n"
        text = "VCamPar\tGetLineOfSight\tget_line_of_sight\tstatic\tVTuple@r1\t=\t-\t{}\n"
        self.refused("VCamPar", text.format("-"), desc, "first output")
        self.refused("VCamPar", text.format("order=r0,r1,r2,r3,r4,r5"), desc, "first output")
        row = self.rows("VCamPar", text.format("order=r1,r0,r2,r3,r4,r5"), desc)[0]
        self.assertEqual(("r", 1), (row.forms[0].result.kind, row.forms[0].result.index))
        self.assertEqual(["Row", "Column", "Cam", "PX", "PZ", "QX", "QY", "QZ"], [p.name for p in row.forms[0].params])
        self.assertEqual([("r", 1), ("r", 0)], output_order(row)[:2])

class ClassOptions(Tables):
    def test_tuplector_belongs_to_data_classes(self):
        head = "VFunction1D\tdata\tVDataBase\t-\t-\t-\t-\t-\thand\ttuplector\n"
        rows = load_classes(self.write("classes.tsv", head), OPS)
        self.assertTrue(rows[0].tuplector)
        with self.assertRaises(RegistryError) as e:
            load_classes(self.write("classes.tsv", "VMatrix\ttool\tVHandle\tmatrix\t-\t-\t-\t-\town\ttuplector\n"), OPS)
        self.assertIn("tuplector", str(e.exception))

    def test_object_names_the_parameter_of_an_iconic_frame(self):
        base = "VObject\ticonic\tVObjectBase\tany\t-\t-\t-\t-\town\n"
        region = "VRegion\ticonic\tVObject\tregion\t-\t-\t-\t-\thand\t"
        rows = load_classes(self.write("classes.tsv", base + region + "object=obj\n"), OPS)
        self.assertEqual(["object", "obj"], [r.object_param for r in rows])
        for row, fragment in (("VMatrix\ttool\tVHandle\tmatrix\t-\t-\t-\t-\town\tobject=obj\n", "object=<name>"),
                              (region + "object=Obj\n", "object=<name>"),
                              (region + "name=obj\n", "unknown option")):
            with self.subTest(row=row), self.assertRaises(RegistryError) as e:
                load_classes(self.write("classes.tsv", base + row), OPS)
            self.assertIn(fragment, str(e.exception))


class DepartureTable(unittest.TestCase):
    def test_the_page_lists_the_text_departures_of_the_table(self):
        table = load_departures(os.path.join(ROOT, "registry", "departures.tsv"))
        want = sorted((f"{d.cls}::{d.member}", d.op, d.form, d.pos) for d in table if d.kind == "text")
        with open(os.path.join(ROOT, "docs", "generator.md"), encoding="utf-8") as f:
            page = [line.split("|")[1:-1] for line in f if line.startswith("| `V") and "| 2 text |" in line]
        got = sorted((c[0].strip().strip("`"), c[1].strip().strip("`"), c[2].strip(), c[3].strip()) for c in page)
        self.assertEqual(want, got)


if __name__ == "__main__":
    unittest.main()
