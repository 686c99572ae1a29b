// window_stack_test.cpp: the core's window stack through VScriptWindowStack, in legacy mode with
// integers and otherwise with handles that keep their own references.
#include <gtest/gtest.h>

#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VScriptWindowStack.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/handles.h"
#include "semantic_types.h"

using namespace VeskarLib;
using veskar_test::Adopt;

namespace {

// Which window is active decides what a pop returns. The last push makes h2 active, SetActive then
// moves that to h1, and so Pop answers h1 although h2 was pushed after it.
TEST(WindowStack, HandleMode) {
  // Windows left open by an earlier test would make the IsOpen check fail, so the stack is emptied
  // first.
  VScriptWindowStack::CloseAll();
  EXPECT_FALSE(VScriptWindowStack::IsOpen());
  _Vhandle* h1 = vcore_test::new_test_handle(vsem::kWindow);
  _Vhandle* h2 = vcore_test::new_test_handle(vsem::kWindow);
  {
    VHandle w1 = Adopt(h1), w2 = Adopt(h2);
    VScriptWindowStack::Push(VTuple(w1));
    VScriptWindowStack::Push(VTuple(w2));
    EXPECT_TRUE(VScriptWindowStack::IsOpen());
    VTuple active = VScriptWindowStack::GetActive();
    EXPECT_EQ(active.Type(), eElemHandle);
    EXPECT_EQ(veskar_test::RawHandle(active.H()), h2);
    VScriptWindowStack::SetActive(VTuple(w1));
    VTuple popped = VScriptWindowStack::Pop();
    EXPECT_EQ(veskar_test::RawHandle(popped.H()), h1) << "the window active before the pop";
    // The popped tuple still holds a usable handle after its window has left the stack.
    EXPECT_TRUE(popped.H().IsInitialized());
    EXPECT_THROW(VScriptWindowStack::Push(VTuple(Vlong(5))), VException) << "an integer outside legacy mode";
    EXPECT_THROW(VScriptWindowStack::Push(VTuple()), VException);
    VScriptWindowStack::CloseAll();
  }
  try {
    // The stack is empty here, and the refusal carries the name of the closing operator.
    VScriptWindowStack::Pop();
    FAIL();
  } catch (VOperatorException& e) {
    EXPECT_STREQ(e.ProcName().Text(), "script_close_window");
  }
}

TEST(WindowStack, LegacyMode) {
  // The mode is switched before the first push, because integers are accepted as windows only
  // while it is on.
  vcore_test::set_legacy_handle_mode(true);
  VScriptWindowStack::CloseAll();
  VScriptWindowStack::Push(VTuple(Vlong(11)));
  VScriptWindowStack::Push(VTuple(Vlong(12)));
  VTuple active = VScriptWindowStack::GetActive();
  EXPECT_EQ(active.Type(), eElemLong);
  EXPECT_EQ(active.L(), 12);
  EXPECT_EQ(VScriptWindowStack::Pop().L(), 12);
  try {
    // After the pop only 11 is left on the stack, so 99 matches no open window.
    VScriptWindowStack::SetActive(VTuple(Vlong(99)));
    FAIL();
  } catch (VOperatorException& e) {
    EXPECT_STREQ(e.ProcName().Text(), "script_set_window");
  }
  VScriptWindowStack::CloseAll();
  // Handle mode is restored for the tests that follow.
  vcore_test::set_legacy_handle_mode(false);
}

}  // namespace
