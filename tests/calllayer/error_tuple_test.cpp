// error_tuple_test.cpp: exceptions turned into their tuple form and back, for core codes and for the
// application's codes from 30000, and the named parts GetExceptionData answers.
#include <gtest/gtest.h>

#include <string>

#include "VeskarLib/VException.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VOperators.h"
#include "error_codes.h"
#include "support/values.h"

using namespace VeskarLib;

namespace {

// A tuple of integers and strings written as text: "5|-1|s:|s:p|s:m".
VTuple Make(std::initializer_list<const char*> parts) {
  VTuple t;
  for (const char* p : parts) {
    std::string s(p);
    // Only a leading "s:" marks a string, so "s:" alone gives the empty string; every other part
    // must start with a decimal integer, or std::stoll throws.
    VTuple one = s.rfind("s:", 0) == 0 ? VTuple(s.c_str() + 2) : VTuple(Vlong(std::stoll(s)));
    // The first part becomes the tuple itself and later ones are appended, so an empty list
    // answers an empty tuple.
    t = t.Length() ? t.TupleConcat(one) : one;
  }
  return t;
}

using veskar_test::ToStringOf;

// An exception "p" / "m" / code with user data: built from its tuple form, the one public road that
// sets user data.
VException UserData(unsigned code, const VTuple& data) {
  // Codes below 30000 take five leading values (code, -1, "", "p", "m") with user data from index
  // 5; from 30000 on, user data follows the code directly, so "p" and "m" are not in the form at
  // all.
  VTuple form = code < 30000 ? VTuple(Vlong{code}).TupleConcat(Make({"-1", "s:", "s:p", "s:m"})) : VTuple(Vlong{code});
  return VException(data.Length() ? form.TupleConcat(data) : form);
}

// The rows stand on both sides of the layout boundary, 29999 and 30000, and at the largest 32-bit
// code, which must not turn negative. A tuple of one value prints without brackets, hence "30000"
// beside "[30000, 7]".
TEST(ErrorTuple, ToVTupleLayouts) {
  Vlong seven_eight[2] = {7, 8};
  const struct {
    unsigned code;
    VTuple data;
    const char* want;
  } cases[] = {
      {5, VTuple(), "[5, -1, \"\", \"p\", \"m\"]"},
      {5, VTuple(seven_eight, 2), "[5, -1, \"\", \"p\", \"m\", 7, 8]"},
      {29999, VTuple(), "[29999, -1, \"\", \"p\", \"m\"]"},
      {30000, VTuple(Vlong(7)), "[30000, 7]"},
      {30000, VTuple(), "30000"},
      {4294967295u, VTuple(), "4294967295"},
  };
  for (const auto& c : cases) {
    VTuple t;
    UserData(c.code, c.data).ToVTuple(&t);
    EXPECT_EQ(ToStringOf(t), c.want) << "code " << c.code;
  }
}

TEST(ErrorTuple, RoundTripOfCoreAndUserCodes) {
  const unsigned codes[] = {2, verr::kErrHandle, verr::kErrNotAvailable, 29999, 30000, 31234};
  for (unsigned code : codes) {
    VTuple form;
    // The same data sits at index 5 for a core code and at index 1 for a user code; both must read
    // back as 7 and "x".
    UserData(code, Make({"7", "s:x"})).ToVTuple(&form);
    VException back(form);
    EXPECT_EQ(back.ErrorCode(), code);
    EXPECT_EQ(ToStringOf(back.UserData()), "[7, \"x\"]") << code;
    if (code < 30000) {
      EXPECT_STREQ(back.ProcName().Text(), "p");
      EXPECT_STREQ(back.ErrorMessage().Text(), "m");
    } else {
      // The form here is the code, 7 and "x": it ends before index 3, where a name would be read.
      EXPECT_STREQ(back.ProcName().Text(), "") << "the user layout carries no names";
    }
  }
  VOperatorException op("tuple_add", verr::kErrType);
  VTuple form;
  op.ToVTuple(&form);
  VException back(form);
  EXPECT_EQ(back.ErrorCode(), verr::kErrType);
  // Compared with the source exception rather than a literal, so the check does not depend on the
  // core's wording for the code.
  EXPECT_EQ(back.ErrorMessage(), op.ErrorMessage());
}

TEST(ErrorTuple, ConstructorReadsWhatItCan) {
  // A tuple without a leading number, or without values, does not make the constructor throw; the
  // code becomes 4294967295 instead.
  VException from_text(VTuple("oops"));
  EXPECT_EQ(from_text.ErrorCode(), 4294967295u);
  EXPECT_STREQ(from_text.ProcName().Text(), "");
  EXPECT_EQ(from_text.UserData().Length(), 0);
  VException from_empty{VTuple()};
  EXPECT_EQ(from_empty.ErrorCode(), 4294967295u);
  // User layout whose third and fourth values are strings: they also become the names.
  VException user(Make({"30001", "1", "2", "s:P", "s:M"}));
  // Counted from 0, "P" and "M" stand at 3 and 4, as in the core layout. They stay in the user
  // data too, which is why its length is 4: 1, 2, "P", "M".
  EXPECT_STREQ(user.ProcName().Text(), "P");
  EXPECT_STREQ(user.ErrorMessage().Text(), "M");
  EXPECT_EQ(user.UserData().Length(), 4);
  // 4294967298 is 2^32 + 2, so the low 32 bits leave 2.
  VException code_cut(Make({"4294967298"}));
  EXPECT_EQ(code_cut.ErrorCode(), 2u) << "cut to 32 bits";
}

// Answers come in the order of the names. A known part without a value answers an empty text
// instead of failing, and for a user code "line" answers the same fixed text as "error_message".
TEST(ErrorTuple, GetExceptionDataNamedParts) {
  VTuple standard = Make({"5", "-1", "s:", "s:p", "s:m", "9"});
  VTuple user = Make({"30000", "9"});
  const struct {
    const VTuple* exception;
    VTuple names;
    const char* want;
  } cases[] = {
      {&standard, Make({"s:error_code", "s:operator", "s:procedure"}), "[5, \"p\", \"\"]"},
      {&standard, Make({"s:user_data"}), "9"},
      {&standard, Make({"s:line", "s:file"}), "[-1, \"\"]"},
      {&standard, Make({"s:error_msg", "s:error_message", "s:call_stack_depth"}), "[\"m\", \"m\", \"\"]"},
      {&user, Make({"s:error_message"}), "\"User defined exception\""},
      {&user, Make({"s:user_data"}), "9"},
      {&user, Make({"s:error_code", "s:line"}), "[30000, \"User defined exception\"]"},
      {&standard, VTuple(), "[]"},
  };
  for (const auto& c : cases) {
    // The 99 must be gone afterwards, even when no names are asked for: an answer appended to the
    // old value, or none written, would show.
    VTuple value(Vlong(99));
    VException::GetExceptionData(*c.exception, c.names, &value);
    EXPECT_EQ(ToStringOf(value), c.want) << ToStringOf(c.names);
  }
  // Exactly the five leading values: user data is then an empty tuple, not an error.
  VTuple five = Make({"5", "-1", "s:", "s:p", "s:m"});
  VTuple value;
  VException::GetExceptionData(five, Make({"s:user_data"}), &value);
  EXPECT_EQ(value.Length(), 0);
  VException::GetExceptionData(five, VTuple(), nullptr);  // a null target is ignored
}

TEST(ErrorTuple, GetExceptionDataRefusals) {
  VTuple standard = Make({"5", "-1", "s:", "s:p", "s:m"});
  const struct {
    VTuple names;
    const char* message;
    // Length of the target after the throw. It starts at 1, so 0 shows that a refused call can
    // already have emptied it; callers cannot count on the old value.
    Vlong left;
  } cases[] = {
      {Make({"s:user_data", "s:error_code"}),
       "slot 'user_data' on parameter 'Name' cannot be requested together with other slots", 0},
      {Make({"s:error_code", "3"}), "wrong type of input parameter 'name'", 1},
      {Make({"s:error_code", "s:nonsense"}), "wrong value of input parameter 'name'", 0},
  };
  for (const auto& c : cases) {
    VTuple value(Vlong(99));
    try {
      VException::GetExceptionData(standard, c.names, &value);
      ADD_FAILURE() << c.message;
    } catch (VException& e) {
      EXPECT_STREQ(e.ProcName().Text(), "void VTuple::GetExceptionData()");
      EXPECT_STREQ(e.ErrorMessage().Text(), c.message);
      // All three refusals share this code and the procedure name, so only the message tells them
      // apart.
      EXPECT_EQ(e.ErrorCode(), 2u);
      EXPECT_EQ(value.Length(), c.left) << c.message;
    }
  }
}

TEST(ErrorTuple, ExtendedErrorInformation) {
  // A matrix object without a matrix: get_full_matrix fails in the core with an extended text.
  VMatrix empty;
  try {
    (void)empty.GetFullMatrix();
    ADD_FAILURE() << "get_full_matrix of no matrix";
  } catch (VOperatorException& e) {
    // The extended members ask the core for the thread's latest failure, so they are read here
    // before any other operator can fail.
    EXPECT_EQ(e.ExtendedErrorCode(), static_cast<Vlong>(e.ErrorCode()));
    EXPECT_STRNE(e.ExtendedErrorMessage().Text(), "");
  }
}

}  // namespace
