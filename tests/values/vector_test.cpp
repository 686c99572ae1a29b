// Nested vectors: growth through operator[], Remove, Insert, Clear, assignment, the block constructor,
// the flattening into one tuple, the text form, and equality through the core's tuple_equal and
// test_equal_obj (scripted where the test fixes the core's answer).
#include <gtest/gtest.h>

#include "operator_ids.h"
#include "support.h"
#include "VeskarLib/VVector.h"

using namespace VeskarLib;
using namespace values_test;

namespace {

using values_test::kRange;
// In the form Outcome returns: the "!" is its prefix, and with no bracketed mark after it the
// exception must have an empty procedure name and the code 2.
const char* const kMismatch = "!Vector dimension mismatch";

std::string Len(Vlong n) { return std::to_string(n); }

TEST(Vector, GrowthAndMisuse) {
  VTupleVector v(2);
  EXPECT_EQ(v.Length(), 0);
  // The subscript alone, with its result dropped, already grows a non-const vector and leaves an
  // empty child of dimension 1 there.
  v[0];
  EXPECT_EQ(v.Length(), 1);
  EXPECT_EQ(v[0].Dimension(), 1);
  EXPECT_EQ(v[0].Length(), 0);
  v[2];
  EXPECT_EQ(v.Length(), 3);
  // Both levels grow in one expression: the outer vector to 4 elements, its new last child to 2,
  // whose position 0 is filled with an empty leaf.
  v[3][1].T() = VTuple(Vlong(7));
  EXPECT_EQ(v.Length(), 4);
  EXPECT_EQ(v[3].Length(), 2);
  EXPECT_EQ(v[3][0].T().Length(), 0);
  EXPECT_EQ(v[3][1].T().L(), 7);
  // The const reference selects the subscript that does not grow, so c[4] on four elements is an
  // error where v[4] would add a fifth.
  const VTupleVector& c = v;
  // Wrapping the number in VTuple makes a leaf holding 1; a bare number, as in v(2), sets the
  // dimension.
  VTupleVector leaf(VTuple(Vlong(1)));
  struct Case {
    const char* what;
    std::function<std::string()> f;
    std::string expected;
  } cases[] = {
      {"negative index", [&] { return Len(v[-1].Length()); }, kRange},
      {"index on a leaf", [&] { return Len(leaf[0].Length()); }, kRange},
      {"const index at the length", [&] { return Len(c[4].Length()); }, kRange},
      {"const negative index", [&] { return Len(c[-1].Length()); }, kRange},
      {"leaf value of a vector", [&] { return Len(v.T().Length()); }, kMismatch},
      {"remove on a leaf", [&] { return Len(leaf.Remove(0).Length()); }, kMismatch},
      {"clear on a leaf", [&] { return Len(leaf.Clear().Length()); }, kMismatch},
      {"insert of a wrong dimension", [&] { return Len(v.Insert(0, VTupleVector(2)).Length()); }, kMismatch},
      {"insert into a leaf", [&] { return Len(leaf.Insert(0, VTupleVector(Vlong(-1))).Length()); }, kMismatch},
      {"insert at a negative index", [&] { return Len(v.Insert(-1, VTupleVector(1)).Length()); }, kRange},
      {"assertion of another dimension", [&] { v.AssertDimension(1); return std::string("ok"); }, kMismatch},
      {"assertion of the dimension", [&] { v.AssertDimension(2); return std::string("ok"); }, "ok"},
      {"object leaf of a vector", [] { return std::to_string(VObjectVector(1).O().IsInitialized()); }, kMismatch},
  };
  for (const Case& k : cases) EXPECT_EQ(Outcome(k.f), k.expected) << k.what;
  // The rows share v, so this also shows that the refused inserts and v[-1] left it alone.
  EXPECT_EQ(v.Length(), 4) << "const access never grows";
}

TEST(Vector, RemoveInsertClear) {
  VTupleVector v(1);
  v[0].T() = VTuple(Vlong(0));
  v[1].T() = VTuple(Vlong(1));
  VTupleVector w(VTuple(Vlong(9)));
  // Inserting past the end pads first: with two elements, index 5 adds empty leaves at 2, 3 and 4,
  // then the copy at 5.
  v.Insert(5, w);
  ASSERT_EQ(v.Length(), 6);
  for (Vlong i = 2; i < 5; ++i) EXPECT_EQ(v[i].T().Length(), 0) << i;
  EXPECT_EQ(v[5].T().L(), 9);
  v.Insert(0, w);
  EXPECT_EQ(v.Length(), 7);
  EXPECT_EQ(v[0].T().L(), 9);
  EXPECT_EQ(v[1].T().L(), 0);
  // The argument refers into the vector being changed, so its value must survive the shifting of
  // elements. The values 9, 0, 1 at the front become 9, 1, 0, 1.
  v.Insert(1, v[2]);  // a clone of one of its own children
  EXPECT_EQ(v[1].T().L(), 1);
  // Remove ignores an index outside the vector, on either side, whereas Insert throws on a
  // negative one.
  v.Remove(70);
  v.Remove(-1);
  EXPECT_EQ(v.Length(), 8);
  v.Remove(0);
  EXPECT_EQ(v[0].T().L(), 1);
  EXPECT_EQ(v.Length(), 7);
  VTupleVector deep(2);
  deep[1][1];
  // Clear drops the children but keeps the dimension, so the vector can be filled again with the
  // same shape.
  deep.Clear();
  EXPECT_EQ(deep.Length(), 0);
  EXPECT_EQ(deep.Dimension(), 2);
}

TEST(Vector, CopiesAreDeepAndAssignmentNeedsTheSameShape) {
  VTupleVector v(2);
  v[0][0].T() = VTuple(Vlong(1));
  VTupleVector copy(v);
  v[0][0].T() = VTuple(Vlong(2));
  EXPECT_EQ(copy[0][0].T().L(), 1);
  VTupleVector target(2);
  // Grows the target to four elements, so the length of 1 after the assignment proves that the old
  // elements are replaced, not merged.
  target[3];
  target = v;
  EXPECT_EQ(target.Length(), 1);
  EXPECT_EQ(target[0][0].T().L(), 2);
  VTupleVector one(1);
  one[0];
  EXPECT_EQ(Outcome([&] {
              // Dimension 1 into dimension 2 is refused, and the target keeps its single element.
              target = one;
              return std::string("assigned");
            }),
            kMismatch);
  EXPECT_EQ(target.Length(), 1);
  VTupleVector leaf(VTuple(Vlong(4)));
  VTupleVector other_leaf(VTuple(Vlong(5)));
  leaf = other_leaf;
  EXPECT_EQ(leaf.T().L(), 5);
  // Vectors of another class are refused by the base-class operations too.
  VObjectVector objects(1);
  // Through a VVector reference the base class's assignment and Insert are chosen. Both vectors
  // have dimension 1, so only the difference of class can cause the refusal.
  VVector& as_base = one;
  EXPECT_EQ(Outcome([&] {
              as_base = objects;
              return std::string("assigned");
            }),
            kMismatch);
  // An object leaf has the right dimension for a child of `one`; again only its class is wrong.
  EXPECT_EQ(Outcome([&] { return Len(as_base.Insert(0, VObjectVector(Vlong(0))).Length()); }), kMismatch);
  EXPECT_EQ(one.Length(), 1);
}

TEST(Vector, ObjectLeavesAreEmptyObjectsOfTheCore) {
  VObjectVector leaf(Vlong(0));
  EXPECT_TRUE(leaf.O().IsInitialized());
  EXPECT_EQ(leaf.O().CountObj(), 0);
  VObjectVector v(2);
  // Creates v[0] as an empty child and v[1] with three object leaves, which is why joining the two
  // below gives 3.
  v[1][2];
  EXPECT_EQ(v[1].Length(), 3);
  EXPECT_TRUE(v[1][2].O().IsInitialized());
  VObjectVector copy(v[1][0]);
  EXPECT_EQ(copy.O().Key(), v[1][0].O().Key());  // a new reference to the same key
  VObjectVector joined = v[1].Concat(v[0]);
  EXPECT_EQ(joined.Length(), 3);
}

TEST(Vector, ComparisonThroughTheCore) {
  // test_equal_obj answers 1 here whatever the objects are; the class test comes first.
  vcore_test::Script equal;
  // One output tuple holding the single value 1, which the comparison reads as equal.
  equal.control_out = {{vcore_test::Value::L(1)}};
  vcore_test::script(vop::kTestEqualObj, equal);
  VObjectVector a(1), b(1);
  a[0];
  b[0];
  // Recording starts after both vectors are built, so the list holds only what the comparisons
  // call: one core call for == and one for !=.
  vcore_test::record(true);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_EQ(CreatedOperators(), (std::vector<int>{vop::kTestEqualObj, vop::kTestEqualObj}));
  // Without this, the two calls above would still be listed when the check below expects none.
  vcore_test::clear_recorded();
  VTupleVector t(1);
  t[0];
  const VVector& ta = t;
  const VVector& oa = a;
  EXPECT_FALSE(ta == oa);
  EXPECT_TRUE(ta != oa);
  EXPECT_TRUE(CreatedOperators().empty()) << "different classes are unequal without a core call";
  // The script still answers 1 here, so the false result can only come from the lengths, 1 against
  // 2.
  b[1];
  EXPECT_FALSE(a == b) << "different lengths";
  vcore_test::Script unequal;
  unequal.control_out = {{vcore_test::Value::L(0)}};
  vcore_test::script(vop::kTestEqualObj, unequal);
  // Brings the lengths back to 2 and 2, so that the core's new answer of 0 decides.
  a[1];
  EXPECT_FALSE(a == b);
  // A leaf compared with a vector throws; the other way round answers false.
  VTupleVector leaf(VTuple(Vlong(1)));
  VTupleVector vec(1);
  // The order of the operands matters: with the leaf on the left the mismatch is an error, not an
  // inequality.
  EXPECT_EQ(Outcome([&] { return std::to_string(leaf == vec); }), kMismatch);
  EXPECT_FALSE(vec == leaf);
}

TEST(Vector, TupleLeavesCompareByTupleEqual) {
  vcore_test::record(true);
  VTupleVector a(VTuple(Vlong(3)));
  VTupleVector b(VTuple(Vlong(3)));
  VTupleVector c(VTuple(Vlong(4)));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a != c);
  // The inequality also goes through tuple_equal, so three comparisons make three calls of the
  // same operator.
  EXPECT_EQ(CreatedOperators(), (std::vector<int>{vop::kTupleEqual, vop::kTupleEqual, vop::kTupleEqual}));
}

TEST(Vector, BlockConstructorAndFlattening) {
  const VTuple seven = TupleOfLongs({0, 1, 2, 3, 4, 5, 6});
  // Seven values in blocks of three give 3, 3 and 1: the last block is shorter and is not padded.
  VTupleVector blocks(seven, 3);
  ASSERT_EQ(blocks.Length(), 3);
  EXPECT_EQ(RecordText(blocks[0].T()), "(0, 1, 2)");
  EXPECT_EQ(RecordText(blocks[1].T()), "(3, 4, 5)");
  EXPECT_EQ(RecordText(blocks[2].T()), "(6)");
  EXPECT_EQ(RecordText(blocks.ConvertVectorToTuple()), RecordText(seven));
  // An empty tuple yields no blocks at all, not one empty block.
  EXPECT_EQ(VTupleVector(VTuple(), 2).Length(), 0);
  EXPECT_EQ(VTupleVector(seven, 7).Length(), 1);
  EXPECT_EQ(Outcome([&] { return Len(VTupleVector(seven, 0).Length()); }),
            "!Invalid block size in vector constructor");
  // The second vector has two blocks of one value, so 3 + 2 gives 5. Concat returns a new vector
  // and leaves `blocks` with its three.
  VTupleVector joined = blocks.Concat(VTupleVector(TupleOfLongs({7, 8}), 1));
  EXPECT_EQ(joined.Length(), 5);
  EXPECT_EQ(blocks.Length(), 3);
  EXPECT_EQ(RecordText(joined.ConvertVectorToTuple()), "(0, 1, 2, 3, 4, 5, 6, 7, 8)");
  EXPECT_EQ(Outcome([&] { return Len(blocks.Concat(VTupleVector(2)).Length()); }), kMismatch);
  VTupleVector leaf(VTuple(Vlong(1)));
  // Two leaves match in dimension, yet Concat refuses them because a leaf has no elements to join.
  EXPECT_EQ(Outcome([&] { return Len(leaf.Concat(leaf).Length()); }), kMismatch);
}

TEST(Vector, TextForms) {
  // tuple_string answers "7" for every value here: the test fixes the structure, not the core's text.
  vcore_test::Script text;
  text.control_out = {{vcore_test::Value::S("7")}};
  vcore_test::script(vop::kTupleString, text);
  VTupleVector v(2);
  v[1][1].T() = VTuple(Vlong(7));
  // The first child is an empty vector, "{}", and the filler before the 7 is an empty leaf, "[]".
  // That text cannot come from the scripted operator, which would have answered "7".
  EXPECT_STREQ(v.ToString().Text(), "{{}, {[], 7}}");
  EXPECT_STREQ(VTupleVector(1).ToString().Text(), "{}");
  VObjectVector objects(1);
  objects[0];
  // Copied into a std::string at once, because the temporary that ToString returns is gone after
  // this statement.
  std::string text_of_key = objects.ToString().Text();
  EXPECT_EQ(text_of_key, "{7}");
}

}  // namespace
