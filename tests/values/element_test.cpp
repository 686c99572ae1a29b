// Tuple elements: indexing (single positions and index tuples), the typed reads of each tuple type
// with their refusals, writes with copy-on-write, type replacement and conversion to mixed, the
// arithmetic assignments, ToTuple, standalone elements and elements outliving their tuple's data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "operator_ids.h"
#include "support.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VTupleElement.h"
#include "VeskarLib/VeskarAPI.h"
#include "support/handles.h"
#include "semantic_types.h"

using namespace VeskarLib;
using namespace values_test;

namespace {

// A count of values that fits neither one nor the number of indices: the fixed text, and both counts.
std::string Count(const char* counts) {
  return std::string(
             "!Input parameter 2 ('Value') must have one element or the same number of elements as parameter 1 ('Index') | ") +
         counts;
}
// A read the value's type refuses: what was read and what the value is.
std::string Illegal(const char* read, const char* held) {
  return std::string("!Illegal operation on tuple | ") + read + ", the value is " + held;
}
using values_test::kRange;
// The text of a position test that fails: the index and the tuple's length.
std::string Range(Vlong index, Vlong length) {
  return "!Index out of range | index " + std::to_string(index) + ", tuple length " + std::to_string(length);
}
// A selection position outside the selection: the fixed text, the position and the count.
std::string Undefined(const char* where) {
  return std::string("!Unexpected tuple state: access to undefined index | ") + where;
}

std::string Num(Vlong v) { return std::to_string(v); }
std::string Num(double v) { return RecordText(VTuple(v)); }

TEST(Element, ReadsOfEachTupleType) {
  const VTuple empty;
  const VTuple longs = TupleOfLongs({4, -3, 6});
  const VTuple reals = TupleOfReals({2.0, 0.5});
  const VTuple texts = [] {
    VTuple t;
    t[0] = "ab";
    t[1] = "cd";
    return t;
  }();
  const VTuple mixed = Mixed({CellL(1), CellD(2.5), CellS("x")});
  struct Case {
    const char* what;
    std::function<std::string()> read;
    std::string expected;
  } cases[] = {
      {"long L", [&] { return Num(longs[1].L()); }, "-3"},
      {"long D converts", [&] { return Num(longs[1].D()); }, "(-3.0)"},
      {"long S refused", [&] { return std::string(longs[0].S().Text()); }, Illegal("S() reads a string", "an integer")},
      {"long C refused", [&] { return std::string(longs[0].C()); }, Illegal("C() reads a string", "an integer")},
      {"double D", [&] { return Num(reals[1].D()); }, "(0.5)"},
      {"double L is never truncated", [&] { return Num(reals[0].L()); }, Illegal("L() reads an integer", "a real")},
      {"string S", [&] { return std::string(texts[1].S().Text()); }, "cd"},
      {"string C", [&] { return std::string(texts[0].C()); }, "ab"},
      {"string D refused", [&] { return Num(texts[0].D()); }, Illegal("D() reads a real", "a string")},
      {"mixed L of integer", [&] { return Num(mixed[0].L()); }, "1"},
      {"mixed D of integer", [&] { return Num(mixed[0].D()); }, "(1.0)"},
      {"mixed D of real", [&] { return Num(mixed[1].D()); }, "(2.5)"},
      {"mixed S of string", [&] { return std::string(mixed[2].S().Text()); }, "x"},
      {"mixed C is refused even for a string", [&] { return std::string(mixed[2].C()); }, Illegal("C() reads a string", "in a tuple of mixed types")},
      {"mixed L of real refused", [&] { return Num(mixed[1].L()); }, Illegal("L() reads an integer", "a real")},
      {"mixed S of integer refused", [&] { return std::string(mixed[0].S().Text()); }, Illegal("S() reads a string", "an integer")},
      {"empty tuple", [&] { return Num(empty[0].L()); }, Range(0, 0)},
      {"past the end", [&] { return Num(longs[3].L()); }, Range(3, 3)},
      {"negative index", [&] { return Num(longs[-1].L()); }, Range(-1, 3)},
      {"negative index through an index tuple", [&] { return Num(longs[VTuple(Vlong(-1))].L()); }, Range(-1, 3)},
      {"index tuple past the end", [&] { return Num(longs[VTuple(Vlong(3))].D()); }, Range(3, 3)},
      {"selection position outside", [&] { return Num(longs[TupleOfLongs({0, 1})].L(2)); }, Undefined("selection position 2, 2 selected")},
      {"selection position negative", [&] { return Num(longs[TupleOfLongs({0, 1})].L(-1)); }, Undefined("selection position -1, 2 selected")},
      {"selected position outside", [&] { return Num(longs[TupleOfLongs({0, 7})].L(1)); }, Range(7, 3)},
      {"second selected value", [&] { return Num(longs[TupleOfLongs({2, 0})].L(0)); }, "6"},
      {"I keeps the low 32 bits", [] { return Num(Vlong(VTuple(Vlong((Vlong(1) << 32) + 5))[0].I())); }, "5"},
      {"I of a negative value", [] { return Num(Vlong(VTuple(Vlong(-7))[0].I())); }, "-7"},
      {"mixed type of a selection of equal cells", [&] { return Num(Vlong(mixed[TupleOfLongs({0, 0, 0})].Type())); }, "1"},
      {"mixed type of differing cells", [&] { return Num(Vlong(mixed[TupleOfLongs({0, 1})].Type())); }, "8"},
      {"mixed type of an empty selection", [&] { return Num(Vlong(mixed[VTuple()].Type())); }, "0"},
      {"mixed type tests positions", [&] { return Num(Vlong(mixed[TupleOfLongs({0, 9})].Type())); }, Range(9, 3)},
      {"type of a cell", [&] { return Num(Vlong(mixed[TupleOfLongs({0, 2})].Type(1))); }, "4"},
      {"empty data type", [&] { return Num(Vlong(empty[5].Type())); }, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(c.read), c.expected) << c.what;
}

TEST(Element, FloatConversionsAndStatus) {
  VTuple t(0.1);
  EXPECT_EQ(static_cast<float>(t[0]), 0.1f);
  VTuple two = TupleOfLongs({4, 5});
  VTupleElement both = two[TupleOfLongs({1, 0})];
  EXPECT_EQ(both.Length(), 2);
  EXPECT_EQ(both.ParentLength(), 2);
  EXPECT_EQ(both.Index()[0], 1);
  EXPECT_TRUE(both.IndexInBounds());
  EXPECT_FALSE(two[TupleOfLongs({0, 2})].IndexInBounds());
  EXPECT_TRUE(two[VTuple()].IndexInBounds());
}

TEST(Element, IndexTuplesAreIntegersOrIntegralReals) {
  const VTuple t = TupleOfLongs({10, 11, 12});
  struct Case {
    const char* what;
    VTuple indices;
    std::string expected;
  } cases[] = {
      {"integers", TupleOfLongs({2, 0}), "(12, 10)"},
      {"integral reals", TupleOfReals({1.0, 2.0}), "(11, 12)"},
      {"mixed integer and real", Mixed({CellD(0.0), CellL(1)}), "(10, 11)"},
      {"fraction", VTuple(1.5), "!Index has fractional part"},
      {"NaN", VTuple(std::numeric_limits<double>::quiet_NaN()), "!Index has fractional part"},
      {"real beyond every position", VTuple(1e300), kRange},
      {"string", VTuple("1"), "!Invalid index type"},
      {"string cell", Mixed({CellL(0), CellS("1")}), "!Invalid index type"},
      {"empty", VTuple(), "()"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome([&] { return RecordText(t[c.indices].ToTuple()); }), c.expected) << c.what;
    VTuple writable = t;
    EXPECT_EQ(Outcome([&] { return RecordText(writable[c.indices].ToTuple()); }), c.expected) << c.what << " (non-const)";
  }
}

TEST(Element, WritesReplaceConvertOrKeepTheType) {
  struct Case {
    const char* what;
    VTuple start;
    std::function<void(VTuple&)> write;
    std::string expected;
    int type;
  } cases[] = {
      {"empty takes an integer", VTuple(), [](VTuple& t) { t[0] = 5; }, "(5)", 1},
      {"one integer replaced by a real", VTuple(Vlong(5)), [](VTuple& t) { t[0] = 2.5; }, "(2.5)", 2},
      {"empty written past position 0", VTuple(), [](VTuple& t) { t[2] = "z"; }, "(\"\", \"\", \"z\")", 4},
      {"real into two integers", TupleOfLongs({1, 2}), [](VTuple& t) { t[0] = 2.5; }, "(2.5, 2)", 8},
      {"string at position 1", TupleOfLongs({1, 2}), [](VTuple& t) { t[1] = "s"; }, "(1, \"s\")", 8},
      {"one value written at another position", VTuple(Vlong(1)), [](VTuple& t) { t[1] = 0.5; }, "(1, 0.5)", 8},
      {"mixed stays mixed", Mixed({CellL(1), CellS("a")}), [](VTuple& t) { t[1] = 7; }, "(1, 7)", 8},
      {"same type in place", TupleOfLongs({1, 2, 3}), [](VTuple& t) { t[1] = Vlong(9); }, "(1, 9, 3)", 1},
      {"position by position", VTuple(), [](VTuple& t) { t[0] = 1; t[1] = 2; t[2] = 3; }, "(1, 2, 3)", 1},
      {"two values to two positions", TupleOfLongs({1, 2, 3}), [](VTuple& t) { t[TupleOfLongs({0, 2})] = TupleOfLongs({7, 8}); },
       "(7, 2, 8)", 1},
      {"one value to two positions", TupleOfLongs({1, 2, 3}), [](VTuple& t) { t[TupleOfLongs({0, 2})] = 7; }, "(7, 2, 7)", 1},
      {"whole tuple copied", TupleOfLongs({1, 2}), [](VTuple& t) { t[TupleOfLongs({1, 0})] = VTupleElement(TupleOfLongs({5, 6})); },
       "(6, 5)", 1},
      {"element of the same tuple", TupleOfLongs({1, 2, 3}), [](VTuple& t) { t[0] = t[2]; }, "(3, 2, 3)", 1},
      {"strings", VTuple("a"), [](VTuple& t) { t[1] = VString("b"); t[0] = L"w"; }, "(\"w\", \"b\")", 4},
      {"text cell into mixed broadcast", Mixed({CellL(1), CellD(2), CellL(3)}),
       [](VTuple& t) { t[TupleOfLongs({0, 2})] = "q"; }, "(\"q\", 2.0, \"q\")", 8},
  };
  for (Case& c : cases) {
    VTuple t = c.start;
    std::string outcome = Outcome([&] {
      c.write(t);
      return RecordText(t);
    });
    EXPECT_EQ(outcome, c.expected) << c.what;
    EXPECT_EQ(static_cast<int>(t.Type()), c.type) << c.what;
  }
}

TEST(Element, RefusedWritesLeaveTheTupleAsItWas) {
  struct Case {
    const char* what;
    VTuple start;
    std::function<void(VTuple&)> write;
    std::string expected;
  } cases[] = {
      {"three values into two positions", TupleOfLongs({1, 2, 3}),
       [](VTuple& t) { t[TupleOfLongs({0, 2})] = TupleOfLongs({7, 8, 9}); }, Count("3 values for 2 indices")},
      {"empty value into a position", TupleOfLongs({1, 2}), [](VTuple& t) { t[0] = VTupleElement(VTuple()); }, Count("0 values for 1 index")},
      {"count mismatch into an empty tuple", VTuple(), [](VTuple& t) { t[TupleOfLongs({0, 1})] = TupleOfLongs({1, 2, 3}); }, Count("3 values for 2 indices")},
      {"value outside its tuple", TupleOfLongs({1, 2}), [](VTuple& t) { VTuple v = TupleOfLongs({5}); t[0] = v[3]; }, Range(3, 1)},
      {"negative target through an index tuple", TupleOfLongs({1, 2}), [](VTuple& t) { t[VTuple(Vlong(-2))] = 5; }, Range(-2, 2)},
      {"empty selection, two values", TupleOfLongs({1, 2}), [](VTuple& t) { t[VTuple()] = TupleOfLongs({1, 2}); }, Count("2 values for 0 indices")},
  };
  for (Case& c : cases) {
    VTuple t = c.start;
    const std::string before = RecordText(t);
    EXPECT_EQ(Outcome([&] {
                c.write(t);
                return RecordText(t);
              }),
              c.expected)
        << c.what;
    EXPECT_EQ(RecordText(t), before) << c.what;
  }
  // An empty selection takes one value or none without a change.
  VTuple t = TupleOfLongs({1, 2});
  t[VTuple()] = 1;
  t[VTuple()] = VTupleElement(VTuple());
  EXPECT_EQ(RecordText(t), "(1, 2)");
}

TEST(Element, WritingSharedDataSeparatesItFirst) {
  struct Case {
    const char* what;
    VTuple start;
    std::function<void(VTuple&)> write;
    std::string written;
  } cases[] = {
      {"same type", TupleOfLongs({1, 2, 3}), [](VTuple& t) { t[0] = 9; }, "(9, 2, 3)"},
      {"conversion to mixed", TupleOfLongs({1, 2, 3}), [](VTuple& t) { t[1] = "s"; }, "(1, \"s\", 3)"},
      {"mixed", Mixed({CellL(1), CellS("a")}), [](VTuple& t) { t[1] = "b"; }, "(1, \"b\")"},
      {"several positions", TupleOfReals({1, 2}), [](VTuple& t) { t[TupleOfLongs({0, 1})] = 0.5; }, "(0.5, 0.5)"},
      {"arithmetic", TupleOfLongs({1, 2}), [](VTuple& t) { t[1] += 10; }, "(1, 12)"},
  };
  for (Case& c : cases) {
    VTuple t = c.start;
    VTuple u = t;  // shares the data
    VTuple w = t;
    const std::string before = RecordText(u);
    c.write(t);
    EXPECT_EQ(RecordText(t), c.written) << c.what;
    EXPECT_EQ(RecordText(u), before) << c.what;
    EXPECT_EQ(RecordText(w), before) << c.what;
  }
}

TEST(Element, ElementsFollowTheirTupleThroughDataChanges) {
  VTuple t = TupleOfLongs({1, 2, 3});
  VTupleElement e = t[1];
  VTupleElement copy = e;  // shares the element data
  t = TupleOfLongs({7, 8});       // the old data is freed
  EXPECT_EQ(e.L(), 8);
  EXPECT_EQ(copy.L(), 8);
  t = Mixed({CellS("a"), CellD(0.5)});  // another type
  EXPECT_DOUBLE_EQ(e.D(), 0.5);
  EXPECT_EQ(e.Type(), eElemDouble);
  t.Clear();
  EXPECT_EQ(Outcome([&] { return Num(e.L()); }), Range(1, 0));
  EXPECT_EQ(Outcome([&] { return Num(copy.D()); }), Range(1, 0));
  // A write through another element that gave the tuple new data.
  t = TupleOfLongs({1, 2});
  VTupleElement first = t[0];
  t[1] = "text";  // converts to mixed
  EXPECT_EQ(first.L(), 1);
  first = 5;
  EXPECT_EQ(RecordText(t), "(5, \"text\")");
}

// A one-position write of a number is made in place when it can be; it must leave the tuple exactly
// as the core's setter does, which writes through a selection of two equal positions.
TEST(Element, NumbersWrittenInPlaceMatchTheCoreSetter) {
  struct Case {
    const char* what;
    VTuple start;
    Vlong position;
    VTupleElement value;
  } cases[] = {
      {"integer into integers", TupleOfLongs({1, 2, 3}), 1, VTupleElement(Vlong(-7))},
      {"int into one integer held directly", VTuple(Vlong(4)), 0, VTupleElement(9)},
      {"real into reals", TupleOfReals({0.5, 1.5}), 1, VTupleElement(-2.25)},
      {"real into integers", TupleOfLongs({1, 2}), 0, VTupleElement(2.5)},
      {"integer into one real", VTuple(0.5), 0, VTupleElement(Vlong(3))},
      {"past the end", TupleOfLongs({1, 2}), 4, VTupleElement(Vlong(5))},
      {"into an empty tuple", VTuple(), 0, VTupleElement(1.0)},
      {"integer into mixed", Mixed({CellL(1), CellS("a")}), 0, VTupleElement(Vlong(8))},
      {"integer into strings", VTuple("s"), 0, VTupleElement(Vlong(8))},
  };
  for (Case& c : cases) {
    VTuple in_place = c.start.Clone();
    VTuple by_setter = c.start.Clone();
    VTuple shared = in_place;  // the write separates the data first
    const std::string before = RecordText(shared);
    in_place[c.position] = c.value;
    by_setter[TupleOfLongs({c.position, c.position})] = c.value;
    EXPECT_EQ(RecordText(in_place), RecordText(by_setter)) << c.what;
    EXPECT_EQ(in_place.Type(), by_setter.Type()) << c.what;
    EXPECT_EQ(RecordText(shared), before) << c.what;
  }
  // A value read from this very tuple, from a tuple that shares the data, and from another tuple.
  VTuple t = TupleOfLongs({1, 2, 3});
  const VTuple six = TupleOfLongs({6});
  VTuple w = TupleOfLongs({1, 2});
  w[1] = six[0];
  EXPECT_EQ(RecordText(w), "(1, 6)");
  VTuple u = t;
  t[0] = u[2];
  t[2] = t[1];
  EXPECT_EQ(RecordText(t), "(3, 2, 2)");
  EXPECT_EQ(RecordText(u), "(1, 2, 3)");
  // A negative position through an element built directly is refused.
  EXPECT_EQ(Outcome([&] {
              VTupleElement(&t, Vlong(-1)) = 5;
              return RecordText(t);
            }),
            Range(-1, 3));
  EXPECT_EQ(RecordText(t), "(3, 2, 2)");
}

// Numbers are read in place; an element over data that was replaced by data of another type (often in
// the very block the old data gave back) reads by the new type.
TEST(Element, InPlaceReadsFollowTheDataType) {
  VTuple t = TupleOfLongs({4, 5});
  const VTuple& ct = t;
  EXPECT_EQ(t[1].L(), 5);
  EXPECT_EQ(ct[0].I(), 4);
  EXPECT_DOUBLE_EQ(t[1].D(), 5.0);
  VTupleElement e = t[0];
  for (int round = 0; round < 3; ++round) {
    t = VTuple(2.5);
    EXPECT_DOUBLE_EQ(e.D(), 2.5);
    EXPECT_EQ(Outcome([&] { return Num(e.L()); }), Illegal("L() reads an integer", "a real"));
    t = VTuple(Vlong(6));
    EXPECT_EQ(e.L(), 6);
    EXPECT_EQ(e.Type(), eElemLong);
  }
  t = Mixed({CellD(1.25), CellL(2)});
  EXPECT_DOUBLE_EQ(e.D(), 1.25);
  EXPECT_EQ(Outcome([&] { return Num(t[2].L()); }), Range(2, 2));
  EXPECT_EQ(Outcome([&] { return Num(t[2].D()); }), Range(2, 2));
}

TEST(Element, StandaloneElementsOwnTheirTuple) {
  VTupleElement* e = new VTupleElement(Vlong(5));
  EXPECT_EQ(e->L(), 5);
  EXPECT_EQ(e->Length(), 1);
  EXPECT_EQ(e->ParentLength(), 1);
  VTupleElement copy(*e);
  delete e;
  EXPECT_EQ(copy.L(), 5);
  // A standalone number keeps its value until its tuple is needed; every member still answers as
  // the one-value tuple does, and a write into it replaces that tuple's value.
  VTupleElement waiting(2.5);
  VTupleElement waiting_copy(waiting);
  EXPECT_EQ(waiting.Type(), eElemDouble);
  EXPECT_EQ(Outcome([&] { return Num(waiting_copy.L()); }), Illegal("L() reads an integer", "a real"));
  waiting_copy = 7;
  EXPECT_EQ(RecordText(waiting_copy.ToTuple()), "(7)");
  EXPECT_EQ(RecordText(waiting.ToTuple()), "(2.5)");
  VTupleElement three(3);
  three += 1;
  EXPECT_EQ(three.L(), 4);
  EXPECT_EQ(RecordText(VTuple(VTupleElement(Vlong(-1)))), "(-1)");
  struct Case {
    const char* what;
    VTupleElement element;
    std::string expected;
  } cases[] = {
      {"int", VTupleElement(3), "(3)"},
      {"double", VTupleElement(1.5), "(1.5)"},
      {"narrow", VTupleElement("n"), "(\"n\")"},
      {"wide", VTupleElement(L"w"), "(\"w\")"},
      {"VString", VTupleElement(VString("v")), "(\"v\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordText(c.element.ToTuple()), c.expected) << c.what;
}

TEST(Element, ToTupleOfOneNumberNeedsNoCoreCall) {
  VTuple t = TupleOfLongs({1, 2});
  VTuple reals = TupleOfReals({0.5, 1.5});
  vcore_test::record(true);
  EXPECT_EQ(RecordText(t[1].ToTuple()), "(2)");
  EXPECT_EQ(RecordText(VTuple(reals[0])), "(0.5)");
  EXPECT_EQ(t[1].ToTuple().Type(), eElemLong);
  EXPECT_TRUE(CreatedOperators().empty());
  // Several values, strings and mixed selections go to tuple_select.
  VTuple texts;
  texts[0] = "a";
  texts[1] = "b";
  vcore_test::clear_recorded();
  EXPECT_EQ(RecordText(texts[1].ToTuple()), "(\"b\")");
  EXPECT_EQ(RecordText(t[TupleOfLongs({1, 0})].ToTuple()), "(2, 1)");
  EXPECT_EQ(CreatedOperators(), (std::vector<int>{vop::kTupleSelect, vop::kTupleSelect}));
  EXPECT_EQ(RecordText(t[VTuple()].ToTuple()), "()");
}

TEST(Element, ArithmeticAssignmentWritesTheCoreResult) {
  struct Case {
    const char* what;
    VTuple start;
    std::function<void(VTuple&)> op;
    std::string expected;
    int type;
  } cases[] = {
      {"add to two positions", TupleOfLongs({1, 2}), [](VTuple& t) { t[TupleOfLongs({0, 1})] += 1; }, "(2, 3)", 1},
      {"real product makes the tuple mixed", TupleOfLongs({1, 2}), [](VTuple& t) { t[TupleOfLongs({0, 1})] *= 2.5; },
       "(2.5, 5.0)", 8},
      {"subtract an element", TupleOfLongs({10, 3}), [](VTuple& t) { t[0] -= t[1]; }, "(7, 3)", 1},
      {"one position of three", TupleOfLongs({1, 2, 3}), [](VTuple& t) { t[2] *= Vlong(4); }, "(1, 2, 12)", 1},
      {"float operand", VTuple(1.0), [](VTuple& t) { t[0] += 0.5f; }, "(1.5)", 2},
      {"string concatenation", VTuple("a"), [](VTuple& t) { t[0] += "b"; }, "(\"ab\")", 4},
      {"wide string", VTuple("a"), [](VTuple& t) { t[0] += L"c"; }, "(\"ac\")", 4},
  };
  for (Case& c : cases) {
    VTuple t = c.start;
    EXPECT_EQ(Outcome([&] {
                c.op(t);
                return RecordText(t);
              }),
              c.expected)
        << c.what;
    EXPECT_EQ(static_cast<int>(t.Type()), c.type) << c.what;
  }
}

TEST(Element, HandlesHoldTheirOwnReference) {
  _Vhandle* raw = vcore_test::new_test_handle(vsem::kShapeModel);
  {
    VHandle h;
    veskar_test::SetRawHandle(h, raw, false);  // h owns the test's reference
    VTuple t(h);
    VHandle read = t[0].H();
    EXPECT_EQ(veskar_test::RawHandle(read), raw);
    t.Clear();
    EXPECT_TRUE(read.IsInitialized());
    EXPECT_EQ(vcore_test::handle_refs(raw), 2);  // h and read
    VTuple again(h);
    VHandle first = again.H();
    EXPECT_EQ(veskar_test::RawHandle(first), raw);
    EXPECT_EQ(Outcome([&] { return Num(again[0].L()); }), Illegal("L() reads an integer", "a handle"));
    vcore_test::set_legacy_handle_mode(true);
    EXPECT_EQ(again[0].L(), static_cast<Vlong>(h));
    vcore_test::set_legacy_handle_mode(false);
    // A handle written into a handle tuple, and into a mixed one.
    VTuple copy;
    copy[0] = h;
    copy[1] = h;
    EXPECT_EQ(copy.Type(), eElemHandle);
    EXPECT_EQ(veskar_test::RawHandle(copy[1].H()), raw);
    copy[2] = 1;
    EXPECT_EQ(copy.Type(), eElemMixed);
    EXPECT_EQ(veskar_test::RawHandle(copy[0].H()), raw);
  }
}

TEST(Element, VoidDataRefusesEveryRead) {
  const VTuple empty;
  VTupleElement e(&empty, Vlong(0));
  EXPECT_EQ(e.Type(), eTupleTypeEmpty);
  EXPECT_EQ(e.Type(3), eTupleTypeEmpty);
  EXPECT_EQ(Outcome([&] { return Num(e.L()); }), Range(0, 0));
  EXPECT_EQ(RecordText(VTuple(VTupleElement(empty))), "()");
}

}  // namespace
