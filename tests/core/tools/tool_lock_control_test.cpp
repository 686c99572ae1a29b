// tool_lock_control_test.cpp: the test control that holds a tool's lock, as a parent thread inside
// a call would, answers false for a handle that is no tool and leaves it alone; for a tool it holds
// the lock until released.
#include <gtest/gtest.h>

#include "VeskarLib/VHandle.h"
#include "error_codes.h"
#include "semantic_types.h"
#include "support/handles.h"
#include "support/tools_support.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

using namespace VeskarLib;

TEST(ToolLockControl, AnswersFalseForAHandleThatIsNoTool) {
  _Vhandle* raw = vcore_test::new_test_handle(vsem::kShapeModel);
  VHandle h;
  veskar_test::SetRawHandle(h, raw, false);  // h owns the test's reference
  EXPECT_FALSE(vcore_test::hold_tool_lock(raw));
  vcore_test::release_tool_lock(raw);  // nothing to release
  EXPECT_EQ(vcore_test::handle_refs(raw), 1);
}

TEST(ToolLockControl, HoldsATool) {
  VTuple mutex;
  ASSERT_EQ(create_mutex(VTuple(), VTuple(), &mutex), verr::kOk);
  EXPECT_TRUE(vcore_test::hold_tool_lock(tools_test::H(mutex)));
  vcore_test::release_tool_lock(tools_test::H(mutex));
  EXPECT_EQ(clear_mutex(mutex), verr::kOk);
}

}  // namespace
