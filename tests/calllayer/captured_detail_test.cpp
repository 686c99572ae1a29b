// captured_detail_test.cpp: a VOperatorException raised outside an operator's run (a handle
// conversion, a core primitive, a load the library refuses) carries the detail the core wrote for
// that failure, as one raised by a failed run does.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "error_codes.h"
#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandleArray.h"
#include "VeskarLib/VMutex.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

// An integer that names no live handle: the core's table has none under it.
constexpr Vlong kDead = 12345;
const char* const kDeadDetail = "VLILongToHandle: the integer 12345 names no live handle";

// Runs the scripted tuple_is_handle with `output` as its one output and loads it into target.
template <class Target>
void LoadScripted(const std::vector<vcore_test::Value>& output, Target* target) {
  vcore_test::Script s;
  s.control_out = {output};
  vcore_test::script(vop::kTupleIsHandle, s);
  struct Unscript {
    ~Unscript() { vcore_test::unscript_all(); }
  } unscript;
  VRun(vop::kTupleIsHandle, [&](void* p) {
    VeskarAPI::Store(p, 0, Vlong{0});
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, target);
  });
}

struct Case {
  const char* what;
  std::function<void()> call;
  unsigned code;
  std::string captured;  // CapturedExtendedErrorMessage() as a whole
};

void Expect(const Case& c) {
  SCOPED_TRACE(c.what);
  // An earlier failure with another text: a capture that reads nothing new would show it.
  EXPECT_THROW(TupleSelect(VTuple(Vlong(1)), VTuple(Vlong(9)), nullptr), VOperatorException);
  try {
    c.call();
    ADD_FAILURE() << "no exception";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(e.ErrorCode(), c.code);
    EXPECT_EQ(std::string(e.CapturedExtendedErrorMessage().Text()), c.captured);
    // Copies keep it.
    const VOperatorException copy(e);
    EXPECT_EQ(std::string(copy.CapturedExtendedErrorMessage().Text()), c.captured);
  }
}

TEST(CapturedDetail, HandleConversionsOfAnIntegerNamingNoLiveHandle) {
  const Case cases[] = {
      {"tool constructor from an integer", [] { VMutex m(kDead); }, verr::kErrHandle, kDeadDetail},
      {"generic handle constructor from an integer", [] { VHandle h(kDead); }, verr::kErrHandle, kDeadDetail},
      {"SetHandle of a tool", [] {
         VMutex m;
         m.SetHandle(kDead);
       },
       verr::kErrHandle, kDeadDetail},
      {"SetHandle of a generic handle", [] {
         VHandle h;
         h.SetHandle(kDead);
       },
       verr::kErrHandle, kDeadDetail},
      {"a tool array set from a tuple of integers", [] {
         VMutexArray a;
         a.SetFromTuple(VTuple(kDead));
       },
       verr::kErrHandle, kDeadDetail},
      {"the load of an array output holding the integer", [] {
         VHandleArray a;
         LoadScripted({vcore_test::Value::L(kDead)}, &a);
       },
       verr::kErrHandle, kDeadDetail},
      {"the primitive itself", [] { VeskarAPI::VlongToHandle(kDead); }, verr::kErrHandle, kDeadDetail},
  };
  for (const Case& c : cases) Expect(c);
}

}  // namespace
