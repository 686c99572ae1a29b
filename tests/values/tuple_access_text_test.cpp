// tuple_access_text_test.cpp: every VTupleAccessException of the tuple and element classes answers
// exactly one of the fixed texts as its message, with an empty procedure name and the code 2, and
// carries what caused it (index, length, type, counts) beside it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VTupleElement.h"
#include "support/values.h"

using namespace VeskarLib;

namespace {

// Rows compare the whole message against these texts, so changing a single character in the
// library's wording fails each row that uses it.
const char* const kRange = "Index out of range";
const char* const kIllegal = "Illegal operation on tuple";
const char* const kUndefined = "Unexpected tuple state: access to undefined index";
const char* const kCount =
    "Input parameter 2 ('Value') must have one element or the same number of elements as parameter 1 ('Index')";

using veskar_test::TupleOfLongs;

TEST(TupleAccessTexts, FixedMessageAndTheCauseBesideIt) {
  // These operands are const, so subscripting them uses the const operator. The row that evaluates
  // empty[-1] never reads the element, which means the subscript itself has to throw.
  const VTuple empty, one(Vlong(4)), text("a"), real(0.5), three = TupleOfLongs({1, 2, 3});
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;
    std::string detail;
  } cases[] = {
      {"first value of an empty tuple", [&] { (void)empty.L(); }, kRange, "index 0, tuple length 0"},
      {"a position past the end", [&] { (void)one[3].L(); }, kRange, "index 3, tuple length 1"},
      {"a negative position", [&] { (void)empty[Vlong(-1)]; }, kRange, "index -1, tuple length 0"},
      {"an empty selection read", [&] { (void)one[VTuple()].L(); }, kRange, "no index selected, tuple length 1"},
      {"an integer read of a text", [&] { (void)text.L(); }, kIllegal, "L() reads an integer, the value is a string"},
      {"a text read of a real", [&] { (void)real.S(); }, kIllegal, "S() reads a string, the value is a real"},
      {"a real read of a text", [&] { (void)text.D(); }, kIllegal, "D() reads a real, the value is a string"},
      {"a selection position outside the selection", [&] { (void)one[Vlong(0)].L(3); }, kUndefined,
       "selection position 3, 1 selected"},
      {"three values for two indices",
       [&] {
         VTuple t = three;
         // Neither one value nor two, the counts that two indices accept. The target is a local
         // copy, as `three` is const.
         t[TupleOfLongs({0, 2})] = TupleOfLongs({7, 8, 9});
       },
       kCount, "3 values for 2 indices"},
      {"two values for an empty selection",
       [&] {
         VTuple t = three;
         t[VTuple()] = TupleOfLongs({7, 8});
       },
       kCount, "2 values for 0 indices"},
  };
  for (const auto& c : cases) {
    // Names the row in any failure below, since all rows share the same checks.
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // A non-fatal failure, so the remaining rows still run.
      ADD_FAILURE() << "no exception";
    } catch (const VTupleAccessException& e) {
      // Wrapping Text() in std::string makes the check compare characters; two plain char pointers
      // would be compared by address.
      EXPECT_EQ(std::string(e.ErrorMessage().Text()), c.message);
      EXPECT_EQ(std::string(e.CapturedExtendedErrorMessage().Text()), c.detail);
      EXPECT_TRUE(e.ProcName().IsEmpty());
      EXPECT_EQ(e.ErrorCode(), 2u);
      // Copies, assignments and ThrowInstance keep both.
      VTupleAccessException copy(e), assigned;
      // `assigned` was default-constructed and so had no detail; finding the text afterwards
      // proves that assignment carries it over.
      assigned = e;
      EXPECT_EQ(std::string(copy.CapturedExtendedErrorMessage().Text()), c.detail);
      EXPECT_EQ(std::string(assigned.CapturedExtendedErrorMessage().Text()), c.detail);
      try {
        // Called through the base type on purpose: the handler below matches only if ThrowInstance
        // is dispatched to the derived class. A plain VException would escape it and fail the
        // test.
        static_cast<const VException&>(e).ThrowInstance();
      } catch (const VTupleAccessException& again) {
        EXPECT_EQ(std::string(again.ErrorMessage().Text()), c.message);
        EXPECT_EQ(std::string(again.CapturedExtendedErrorMessage().Text()), c.detail);
      }
    }
  }
}

// Passing a message sets no detail, so code that reads the detail must be ready for an empty one.
TEST(TupleAccessTexts, AnExceptionBuiltByTheCallerCarriesNoDetail) {
  EXPECT_TRUE(VTupleAccessException().CapturedExtendedErrorMessage().IsEmpty());
  EXPECT_TRUE(VTupleAccessException(kRange).CapturedExtendedErrorMessage().IsEmpty());
}

}  // namespace
