// The error-code family (lower-case functions): 2 on success, the failing step's code otherwise,
// never 2 after a failure, PreCall's failure and a throwing handler passing as exceptions, and no
// instance, key or block left behind on any of these paths.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "VeskarLib/VeskarAPI.h"
#include "support/steps.h"

using namespace VeskarLib;
using vcore_test::Script;
using vcore_test::Value;

namespace {

class ErrorCode : public testing::Test {
 protected:
  void SetUp() override { before_ = vcore_test::counters(); }
  void TearDown() override {
    vcore_test::unscript_all();
    vcore_test::set_reaction(false);
    VException::InstallVHandler(nullptr);
    EXPECT_EQ(vcore_test::counters(), before_) << vcore_test::describe(vcore_test::counters());
  }
  vcore_test::Counters before_;
};

TEST_F(ErrorCode, SuccessAnswersTwoAndLoadsTheOutput) {
  Script s;
  s.control_out = {{Value::L(3)}};
  vcore_test::script(vop::kTupleAdd, s);
  VTuple sum;
  EXPECT_EQ(tuple_add(VTuple(1), VTuple(2), &sum), V_OK);
  ASSERT_EQ(sum.Length(), 1);
  EXPECT_EQ(sum.L(), 3);
}

// The code of the failing step comes back unchanged, whatever its value (other than 2), and the
// instance is gone.
TEST_F(ErrorCode, FailingStepAnswersItsCode) {
  enum Where { StoreIconic, Init, Call, Delete };
  struct Case {
    Where where;
    unsigned code;
  } cases[] = {{StoreIconic, 5001}, {Init, 5002}, {Call, 5003}, {Delete, 5004},
               {Call, 0},           {Call, 1},    {Call, 0xFFFFFFFFu}, {Call, V_ERR_LIBRARY_FAILURE}};
  for (const Case& c : cases) {
    Script s;
    (c.where == StoreIconic ? s.store_iconic : c.where == Init ? s.init : c.where == Call ? s.call : s.del) = c.code;
    vcore_test::script(vop::kThreshold, s);
    vcore_test::Counters before = vcore_test::counters();
    {
      VObject in(vcore_test::new_test_key(), false), out;
      unsigned code = 2;
      EXPECT_NO_THROW(code = threshold(in, &out, VTuple(1), VTuple(2))) << c.where;
      EXPECT_EQ(code, c.code) << "step " << c.where;
    }
    EXPECT_EQ(vcore_test::counters(), before) << "step " << c.where << " code " << c.code;
  }
}

// An exception of the library carrying code 2 (a tuple access, the library's out of memory) must not
// read as success: it answers V_ERR_LIBRARY_FAILURE; other exceptions of the library keep their code.
// The bodies are what an error-code wrapper runs after its loads; each leaves its instance open,
// which the helper ends.
TEST_F(ErrorCode, LibraryExceptionsNeverAnswerTwo) {
  vcore_test::script(vop::kTupleAdd, Script());  // an empty output
  struct Case {
    const char* what;
    void (*after_loads)(const VTuple& loaded);
    unsigned expected;
  } cases[] = {
      {"first value of an empty output", [](const VTuple& r) { (void)r.L(); }, V_ERR_LIBRARY_FAILURE},
      {"library out of memory", [](const VTuple&) { VException::Throw("new", "Out of memory", 2); },
       V_ERR_LIBRARY_FAILURE},
      {"user exception", [](const VTuple&) { throw VUserException("check", "refused", 30001); }, 30001},
  };
  for (const Case& c : cases) {
    VTuple a(1), r;
    std::vector<vcore_test::Step> got;
    unsigned code = 2;
    got = steps::Record([&] {
      code = VRunCode(vop::kTupleAdd, [&](void* p) {
        VeskarAPI::StoreEnc(p, 0, a);
        VeskarAPI::StoreEnc(p, 1, a);
        VeskarAPI::InitOutp(p, 0);
        VeskarAPI::CallProcedure(p);
        VeskarAPI::LoadEnc(p, 0, &r);
        c.after_loads(r);
      });
    });
    EXPECT_EQ(code, c.expected) << c.what;
    ASSERT_FALSE(got.empty()) << c.what;
    // The open instance is ended by the helper, with the library's failure code.
    EXPECT_EQ(got.back(), steps::Delete(V_ERR_LIBRARY_FAILURE)) << c.what << ": " << vcore_test::describe(got);
  }
}

TEST_F(ErrorCode, PreCallFailurePassesAsException) {
  Script s;
  s.create = 5005;
  vcore_test::script(vop::kTupleAdd, s);
  VTuple sum;
  try {
    tuple_add(VTuple(1), VTuple(2), &sum);
    ADD_FAILURE() << "no exception";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(e.ErrorCode(), 5005u);
  }
}

// With the reaction setting on, the installed handler sees the failure; what it throws passes out of
// the error-code function unchanged (also when it is not a VException); a handler that returns lets
// the function answer the code. With the setting off the handler is not called.
struct HandlerLog {
  static int calls;
  static unsigned code;
};
int HandlerLog::calls = 0;
unsigned HandlerLog::code = 0;

TEST_F(ErrorCode, HandlerUnderTheReactionSetting) {
  enum Throws { Nothing, UserException, RuntimeError };
  struct Case {
    bool reaction;
    Throws handler;
    int calls;
  } cases[] = {{true, UserException, 1}, {true, RuntimeError, 1}, {true, Nothing, 1}, {false, UserException, 0}};
  constexpr unsigned kCode = 5006;
  Script s;
  s.call = kCode;
  vcore_test::script(vop::kTupleAdd, s);
  for (const Case& c : cases) {
    HandlerLog::calls = 0;
    switch (c.handler) {
      case Nothing:
        VException::InstallVHandler([](const VException& e) {
          ++HandlerLog::calls;
          HandlerLog::code = e.ErrorCode();
        });
        break;
      case UserException:
        VException::InstallVHandler([](const VException& e) {
          ++HandlerLog::calls;
          HandlerLog::code = e.ErrorCode();
          throw VUserException("handler", "rethrown", 30002);
        });
        break;
      case RuntimeError:
        VException::InstallVHandler([](const VException& e) {
          ++HandlerLog::calls;
          HandlerLog::code = e.ErrorCode();
          throw std::runtime_error("from the handler");
        });
        break;
    }
    vcore_test::set_reaction(c.reaction);
    vcore_test::Counters before = vcore_test::counters();
    std::string outcome;
    {
      VTuple sum;
      try {
        outcome = "returned " + std::to_string(tuple_add(VTuple(1), VTuple(2), &sum));
      } catch (const VUserException& e) {
        outcome = "VUserException " + std::to_string(e.ErrorCode());
      } catch (const std::runtime_error& e) {
        outcome = std::string("runtime_error ") + e.what();
      }
    }
    const char* expected = !c.reaction || c.handler == Nothing ? "returned 5006"
                           : c.handler == UserException        ? "VUserException 30002"
                                                               : "runtime_error from the handler";
    EXPECT_EQ(outcome, expected) << "reaction " << c.reaction << " handler " << c.handler;
    EXPECT_EQ(HandlerLog::calls, c.calls) << "reaction " << c.reaction << " handler " << c.handler;
    if (c.calls) {
      EXPECT_EQ(HandlerLog::code, kCode);
    }
    EXPECT_EQ(vcore_test::counters(), before) << "reaction " << c.reaction << " handler " << c.handler;
    VException::InstallVHandler(nullptr);
  }
}

}  // namespace
