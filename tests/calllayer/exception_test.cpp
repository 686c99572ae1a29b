// Exception classes and the reaction of error-code functions: texts, codes, classes kept through
// ThrowInstance and assignment, the handler hook, the report that ends the process, and the
// extended error information of every kind of failure.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/call_codes.h"
#include "support/raw_socket.h"
#include "error_codes.h"
#include "operator_ids.h"
#include "VeskarLib/VDict.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VScriptWindowStack.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

TEST(Exceptions, ThrowFunctionsAndTheirFields) {
  EXPECT_NO_THROW(VOperatorException::Throw(vop::kTupleAdd, 2));
  try {
    VOperatorException::Throw(vop::kTupleAdd, 5);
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
  EXPECT_EQ(v.ErrorCode(), 2u);
  EXPECT_STREQ(VVectorAccessException().ErrorMessage().Text(), "Illegal operation on vector");
}

TEST(Exceptions, ThrowInstanceKeepsTheClass) {
  try {
    try {
      VTupleAccessException::Throw("Index out of range");
    } catch (VException& e) {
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
  VOperatorException a(vop::kTupleAdd, 5), b("other", 7);
  a = a;
  EXPECT_EQ(a.ErrorCode(), 5u);
  b = a;
  EXPECT_STREQ(b.ProcName().Text(), "tuple_add");
  VUserException u("app", "mine", 30001);
  EXPECT_EQ(u.ErrorCode(), 30001u);
}

// React is only reached from error-code functions; these run one failing call of tuple_add.
unsigned FailingCall() {
  vcore_test::Script s;
  s.call = 5;
  vcore_test::script(vop::kTupleAdd, s);
  return VRunCode(vop::kTupleAdd, [](void* p) { VeskarAPI::CallProcedure(p); });
}

const VException* g_seen = nullptr;
unsigned g_seen_code = 0;
void Remember(const VException& e) {
  g_seen = &e;
  g_seen_code = e.ErrorCode();
}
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
  EXPECT_EQ(VException::InstallVHandler(Remember), nullptr);
  g_seen_code = 0;
  EXPECT_EQ(FailingCall(), 5u);
  EXPECT_EQ(g_seen_code, 5u);
  EXPECT_EQ(VException::InstallVHandler(Rethrow), &Remember);
  EXPECT_THROW(FailingCall(), int);
  EXPECT_EQ(VException::InstallVHandler(nullptr), &Rethrow);
}

TEST(ReactDeathTest, WithoutHandlerPrintsTheReportAndExits) {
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
  VException e("proc", "text", 4294967295u);
  testing::internal::CaptureStderr();
  e.PrintException();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "VESKAR exception\nprocedure = proc\nerror#    = 4294967295\nmessage   = text\n");
}

// The exception of a failed operator keeps the extended message of its own failure, whatever
// fails later on the thread; the members that ask the core answer the thread's latest failure.
TEST(Exceptions, CapturedExtendedMessageBelongsToItsOwnFailure) {
  Vlong four[] = {1, 2, 3, 4};
  VTuple sum;
  VOperatorException first(vop::kTupleAdd, 2);
  try {
    TupleAdd(VTuple(four, 4), VTuple(four, 3), &sum);
    FAIL() << "tuple_add of lengths 4 and 3 succeeded";
  } catch (const VOperatorException& e) {
    first = e;
  }
  const std::string lengths = "tuple_add: lengths 4 and 3 of Left and Right differ and neither is 1";
  EXPECT_EQ(std::string(first.CapturedExtendedErrorMessage().Text()), lengths);
  try {
    TupleSelect(VTuple(four, 4), VTuple(Vlong(10)), &sum);
    FAIL() << "tuple_select at 10 succeeded";
  } catch (const VOperatorException& later) {
    EXPECT_EQ(std::string(later.CapturedExtendedErrorMessage().Text()), "tuple_select: Index 10 outside 0..3");
  }
  // Copies and rethrown instances keep the first failure's message ...
  const VOperatorException copy(first);
  EXPECT_EQ(std::string(copy.CapturedExtendedErrorMessage().Text()), lengths);
  try {
    static_cast<const VException&>(first).ThrowInstance();
  } catch (const VOperatorException& e) {
    EXPECT_EQ(std::string(e.CapturedExtendedErrorMessage().Text()), lengths);
  }
  // ... while the members of the extended information (callable on a const exception) ask the
  // core and answer the later failure.
  EXPECT_EQ(std::string(copy.ExtendedErrorMessage().Text()), "tuple_select: Index 10 outside 0..3");
  EXPECT_NE(copy.ExtendedErrorCode(), 0);
}

// Every kind of failure the core reports makes the thread's extended error information describe it:
// the operator (or the core function that refused the caller's value), the same code, a text. Each
// case runs after another, different failure, so information left from before shows.
TEST(ExtendedErrorInfo, EveryFailureKindDescribesItself) {
  // A loopback port that refuses connections throughout the test.
  const veskar_test::RefusedPort refused;
  ASSERT_NE(refused.port(), 0);
  const Vlong closed_port = refused.port();

  VObject region;
  ASSERT_EQ(2u, gen_rectangle1(&region, VTuple(0.0), VTuple(0.0), VTuple(3.0), VTuple(3.0)));
  Vlong dead_integer = 0;
  VTuple cleared;
  {
    VDict dict, gone;
    dict.ClearHandle();
    cleared = VTuple(static_cast<const VHandle&>(dict));
    dead_integer = gone.GetHandle();
  }
  // Memory that is no handle record nor block of the core, and an instance already deleted.
  alignas(64) unsigned char not_the_cores[256] = {};
  auto* const no_handle = reinterpret_cast<_Vhandle*>(not_the_cores);
  void* deleted_instance = nullptr;
  VRun(vop::kTupleLength, [&](void* p) { deleted_instance = p; });
  const struct {
    const char* what;
    std::function<unsigned()> fail;
    const char* op;
  } cases[] = {
      {"empty object", [] { VTuple a, r, c; return area_center(VObject(), &a, &r, &c); }, "area_center"},
      {"wrong class", [&] { VObject out; return threshold(region, &out, VTuple(0.0), VTuple(9.0)); }, "threshold"},
      {"dead handle in an operator", [&] { VTuple v; return get_dict_tuple(cleared, VTuple("k"), &v); },
       "get_dict_tuple"},
      {"dead handle's integer", [&] { return veskar_test::CodeOf([&] { VDict{dead_integer}; }); }, "VLILongToHandle"},
      {"bad index", [] { VTuple r; return tuple_select(VTuple(Vlong(1)), VTuple(Vlong(10)), &r); }, "tuple_select"},
      {"bad object index", [&] { return veskar_test::CodeOf([&] { region[5]; }); }, "VLISelectObject"},
      {"bad value", [] { VObject image; return gen_image_const(&image, VTuple("nonsense"), VTuple(Vlong(8)), VTuple(Vlong(8))); },
       "gen_image_const"},
      {"file", [] { VTuple h; return open_file(VTuple("/nonexistent-folder/file"), VTuple("input"), &h); }, "open_file"},
      {"socket", [&] { VTuple s; return open_socket_connect(VTuple("127.0.0.1"), VTuple(closed_port), VTuple(), VTuple(), &s); },
       "open_socket_connect"},
      {"an operator index that names no operator", [&] { return veskar_test::CodeOf([] { VRun(1 << 20, [](void*) {}); }); },
       "VCreateVProc"},
      {"the window stack, empty", [&] { return veskar_test::CodeOf([] { VScriptWindowStack::GetActive(); }); },
       "VWindowStackGetActive"},
      {"a copy of a handle that names no live record", [&] { _Vhandle* copy = nullptr; return VLICopyHandle(no_handle, &copy); },
       "VLICopyHandle"},
      {"a clear of a handle that names no live record", [&] { return VLIClearHandle(no_handle); }, "VLIClearHandle"},
      {"the validity of a handle that names no live record",
       [&] { unsigned char valid = 0; return VLIHandleIsValid(no_handle, &valid); }, "VLIHandleIsValid"},
      {"a text that has no wide form", [&] { return veskar_test::CodeOf([] { VString::FromUtf8("\xc3(").TextW(); }); },
       "VTranscodeUtf8ToWstr"},
      {"a call of an instance already deleted", [&] { return CCallVProc(deleted_instance); }, "CCallVProc"},
      {"a store into an instance already deleted",
       [&] { return CLIStoreICTEnc(deleted_instance, 0, nullptr, 1); }, "CLIStoreICTEnc"},
      {"a join of a thread never started", [] { return VXJoinVThread(-1); }, "VXJoinVThread"},
      {"a free of memory the core never handed out", [&] { return VXFreeGeneral(nullptr, not_the_cores); },
       "VXFreeGeneral"},
      {"a value into no core tuple", [] { return VctSetL(nullptr, nullptr, 0, 1, 0); }, "VctSetL"},
      {"a value read beyond a core tuple's end",
       [] {
         int error = 0;
         VctGetL(&VTuple(Vlong(1)).GetVctupleRef(), 1, &error);
         return static_cast<unsigned>(error);
       },
       "VctGetL"},
      {"an empty output the library loads as one value",
       [&] {
         vcore_test::script(vop::kTupleLength, vcore_test::Script{});
         const unsigned c = veskar_test::CodeOf([] {
           Vlong n = 0;
           VRun(vop::kTupleLength, [&](void* p) {
             VeskarAPI::InitOutp(p, 0);
             VeskarAPI::CallProcedure(p);
             VeskarAPI::Load(p, 0, &n);
           });
         });
         vcore_test::unscript_all();
         return c;
       },
       "tuple_length"},
  };
  const size_t n = sizeof cases / sizeof cases[0];
  for (size_t i = 0; i < n; ++i) {
    const auto& earlier = cases[(i + n - 1) % n];
    const auto& c = cases[i];
    EXPECT_NE(2u, earlier.fail()) << earlier.what;
    const unsigned code = c.fail();
    ASSERT_NE(2u, code) << c.what << ": no failure";
    VTuple op, info_code, message;
    GetExtendedErrorInfo(&op, &info_code, &message);
    if (op.Length() != 1 || info_code.Length() != 1 || message.Length() != 1) {
      ADD_FAILURE() << c.what << ", after " << earlier.what << ": no extended information";
      continue;
    }
    EXPECT_STREQ(c.op, op[0].S()) << c.what << ", after " << earlier.what;
    EXPECT_EQ(static_cast<Vlong>(code), info_code[0].L()) << c.what;
    EXPECT_GT(std::strlen(message[0].S()), 0u) << c.what;
  }
  // A release of external ownership that an integer never had is refused as the library's own
  // question (does it hold a share?), not as a failure: the information still names the last one.
  VTuple a, r, col;
  ASSERT_NE(2u, area_center(VObject(), &a, &r, &col));
  EXPECT_EQ(static_cast<unsigned>(verr::kErrHandle), VLIReleaseExternalOwnership(no_handle));
  VTuple op, info_code, message;
  GetExtendedErrorInfo(&op, &info_code, &message);
  ASSERT_EQ(1, op.Length());
  EXPECT_STREQ("area_center", op[0].S());
}

// The captured text names the operator once: the core's text as it stands when it names the
// operator already, else with the name in front; nothing when the core recorded nothing for it.
TEST(Exceptions, CapturedExtendedMessageNamesTheOperatorOnce) {
  char core_text[V_ERROR_BUFFER] = "";
  VErrorMessage(verr::kErrProcIndex, core_text);
  struct Case {
    const char* name;
    vcore_test::Script script;  // for tuple_add
    std::string expected;
  };
  vcore_test::Script call_fails, init_fails;
  call_fails.call = verr::kErrProcIndex;  // no detail of its own: the core's text for the code
  init_fails.init = verr::kErrProcIndex;  // the run never happens
  const Case cases[] = {
      {"run fails without detail", call_fails, "tuple_add: " + std::string(core_text)},
      {"a step before the run fails", init_fails, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failure of the same operator the core still holds must not be taken for this one.
    VTuple sum;
    Vlong values[] = {1, 2, 3};
    EXPECT_NE(tuple_add(VTuple(values, 2), VTuple(values, 3), &sum), 2u);
    vcore_test::script(vop::kTupleAdd, c.script);
    try {
      TupleAdd(VTuple(Vlong(1)), VTuple(Vlong(2)), &sum);
      ADD_FAILURE() << "no exception";
    } catch (const VOperatorException& e) {
      EXPECT_EQ(e.ErrorCode(), verr::kErrProcIndex);
      EXPECT_EQ(std::string(e.CapturedExtendedErrorMessage().Text()), c.expected);
    }
    vcore_test::unscript_all();
  }
  // A text that names the operator elsewhere gets no second name.
  VObject image, edges, directions;
  GenImageConst(&image, VTuple("byte"), VTuple(Vlong(8)), VTuple(Vlong(8)));
  try {
    EdgesImage(image, &edges, &directions, VTuple("canny"), VTuple(1.0), VTuple("nms"), VTuple(Vlong(20)),
               VTuple(Vlong(40)));
    ADD_FAILURE() << "edges_image ran in the bundled core";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(std::string(e.CapturedExtendedErrorMessage().Text()),
              "Operator not available in the bundled core: edges_image");
  }
}

}  // namespace
