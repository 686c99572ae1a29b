// Exception classes and the reaction of error-code functions: texts, codes, classes kept through
// ThrowInstance and assignment, the handler hook, and the report that ends the process.
#include <gtest/gtest.h>

#include <cstring>

#include "VeskarLib/VException.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

// Must be the index of tuple_add in the core's table; the ProcName check in the first test fails
// if it is not.
constexpr int kTupleAdd = 216;

TEST(Exceptions, ThrowFunctionsAndTheirFields) {
  // Code 2 means success to this Throw, so it returns. The Throw functions of VException and
  // VTupleAccessException throw even with 2, as checked below.
  EXPECT_NO_THROW(VOperatorException::Throw(kTupleAdd, 2));
  try {
    VOperatorException::Throw(kTupleAdd, 5);
    FAIL();
  } catch (const VOperatorException& e) {
    EXPECT_STREQ(e.ProcName().Text(), "tuple_add");
    EXPECT_EQ(e.ErrorCode(), 5u);
    EXPECT_EQ(e.ErrorNumber(), 5u);
    EXPECT_FALSE(e.ErrorText().IsEmpty());
  }
  try {
    VException::Throw("new", "Out of memory", 2);
    FAIL();
  } catch (const VException& e) {
    EXPECT_STREQ(e.ProcName().Text(), "new");
    EXPECT_STREQ(e.ErrorMessage().Text(), "Out of memory");
    EXPECT_EQ(e.ErrorCode(), 2u);
  }
  EXPECT_THROW(VException::Throw("p", 2), VException);
  EXPECT_THROW(VTupleAccessException::Throw(2u), VTupleAccessException);
  VTupleAccessException t;
  EXPECT_STREQ(t.ErrorMessage().Text(), "Illegal operation on tuple");
  EXPECT_TRUE(t.ProcName().IsEmpty());
  VVectorAccessException v("Index out of range");
  // An access exception built from a message alone carries code 2, so the code by itself does not
  // tell success from failure.
  EXPECT_EQ(v.ErrorCode(), 2u);
  EXPECT_STREQ(VVectorAccessException().ErrorMessage().Text(), "Illegal operation on vector");
}

TEST(Exceptions, ThrowInstanceKeepsTheClass) {
  try {
    try {
      VTupleAccessException::Throw("Index out of range");
    } catch (VException& e) {
      // A plain "throw e" would copy only the VException part, since that is the static type here;
      // the outer handler for VTupleAccessException would then not match.
      e.ThrowInstance();
    }
  } catch (const VTupleAccessException& e) {
    EXPECT_STREQ(e.ErrorMessage().Text(), "Index out of range");
    return;
  } catch (...) {
  }
  FAIL() << "ThrowInstance lost the class";
}

TEST(Exceptions, AssignmentKeepsClassesAndSelf) {
  VOperatorException a(kTupleAdd, 5), b("other", 7);
  a = a;
  EXPECT_EQ(a.ErrorCode(), 5u);
  b = a;
  EXPECT_STREQ(b.ProcName().Text(), "tuple_add");
  VUserException u("app", "mine", 30001);
  EXPECT_EQ(u.ErrorCode(), 30001u);
}

// React is only reached from error-code functions; these run one failing call of tuple_add.
unsigned FailingCall() {
  // The scripted 5 makes CallProcedure fail inside VRunCode, which turns the failure into a
  // returned code or, with the reaction on, first passes it to the handler.
  vcore_test::Script s;
  s.call = 5;
  vcore_test::script(kTupleAdd, s);
  return VRunCode(kTupleAdd, [](void* p) { VeskarAPI::CallProcedure(p); });
}

// Compared with null only: the exception need not outlive the handler, so the code is copied while
// it is still valid.
const VException* g_seen = nullptr;
unsigned g_seen_code = 0;
void Remember(const VException& e) {
  g_seen = &e;
  g_seen_code = e.ErrorCode();
}
// An int is unrelated to the exception classes, so it shows that the handler's exception passes
// through whatever its type.
void Rethrow(const VException&) { throw 17; }

TEST(React, SettingOffDoesNothing) {
  vcore_test::set_reaction(false);
  VException::InstallVHandler(Remember);
  g_seen = nullptr;
  EXPECT_EQ(FailingCall(), 5u);
  EXPECT_EQ(g_seen, nullptr);
  VException::InstallVHandler(nullptr);
}

TEST(React, HandlerReceivesTheException) {
  vcore_test::set_reaction(true);
  // InstallVHandler returns the handler it replaces. Null is expected here, so earlier tests in
  // the same process have to remove theirs.
  EXPECT_EQ(VException::InstallVHandler(Remember), nullptr);
  g_seen_code = 0;
  EXPECT_EQ(FailingCall(), 5u);
  EXPECT_EQ(g_seen_code, 5u);
  EXPECT_EQ(VException::InstallVHandler(Rethrow), &Remember);
  EXPECT_THROW(FailingCall(), int);
  EXPECT_EQ(VException::InstallVHandler(nullptr), &Rethrow);
}

TEST(ReactDeathTest, WithoutHandlerPrintsTheReportAndExits) {
  // The threadsafe style runs the test binary again for the child, so the exit does not end the
  // other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vcore_test::set_reaction(true);
        VException::InstallVHandler(nullptr);
        FailingCall();
      },
      testing::ExitedWithCode(1), "VESKAR exception\nprocedure = tuple_add\nerror#    = 5\nmessage   = ");
}

TEST(React, ReportPrintsUnsignedCodes) {
  // The largest 32-bit value, 2^32 - 1, would print as -1 if it were formatted as a signed int.
  VException e("proc", "text", 4294967295u);
  testing::internal::CaptureStderr();
  e.PrintException();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "VESKAR exception\nprocedure = proc\nerror#    = 4294967295\nmessage   = text\n");
}

}  // namespace
