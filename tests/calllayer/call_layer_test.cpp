// The call layer: the failure rule of every step, instances ended on every exception path, the
// one-value loaders, slot checks and the recorded protocol of a call.
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "support/call_codes.h"
#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/steps.h"
#include "support/operator_roles.h"
#include "error_codes.h"

using namespace steps;

using namespace VeskarLib;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using veskar_test::kThreeOutputs;  // no inputs, 3 control outputs

// Runs threshold's protocol by hand on a fresh key.
void RunThreshold() {
  VObject in(vcore_test::new_test_key(), false);
  VObject out;
  VTuple lo(Vlong(1)), hi(Vlong(2));
  VRun(vop::kThreshold, [&](void* p) {
    VeskarAPI::Store(p, 1, in);
    VeskarAPI::Store(p, 0, lo);
    VeskarAPI::Store(p, 1, hi);
    VeskarAPI::InitOutp(p, 1);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 1, &out);
  });
}

using veskar_test::CodeOf;

TEST(FailureRule, EveryStepAndDeleteCodeCombination) {
  enum StepKind { Create, StoreIconic, Init, Call, Delete };
  struct Case {
    StepKind step;
    unsigned code;
    unsigned del;
    unsigned expected;  // 2: no exception
  } cases[] = {
      {Call, 5, 2, 5},         {Call, 5, 9, 9},  // the deletion's code wins when it is not 2
      {Call, 0, 2, 0},         {Call, 1, 2, 1},  // small codes are failures too
      {Call, 3, 1, 1},         {Call, 0xFFFFFFFFu, 2, 0xFFFFFFFFu},  // sums that wrap or stay low
      {Delete, 2, 2, 2},       {Delete, 2, 9, 9}, {Delete, 2, 0, 0},
      {Init, 7, 2, 7},         {StoreIconic, 8, 2, 8}, {StoreIconic, 8, 1, 1},
      {Create, 6, 2, 6},
  };
  for (const Case& c : cases) {
    Script s;
    s.del = c.del;
    switch (c.step) {
      case Create: s.create = c.code; break;
      case StoreIconic: s.store_iconic = c.code; break;
      case Init: s.init = c.code; break;
      case Call: s.call = c.code; break;
      case Delete: break;
    }
    vcore_test::script(vop::kThreshold, s);
    vcore_test::Counters before = vcore_test::counters();
    EXPECT_EQ(CodeOf(RunThreshold), c.expected) << "step " << c.step << " code " << c.code << " del " << c.del;
    EXPECT_EQ(vcore_test::counters(), before) << "step " << c.step << " code " << c.code;
    vcore_test::unscript_all();
  }
}

TEST(FailureRule, NoStepRunsAfterTheDeletion) {
  Script s;
  s.call = 5;
  vcore_test::script(vop::kThreshold, s);
  vcore_test::record(true);
  EXPECT_EQ(CodeOf(RunThreshold), 5u);
  vcore_test::record(false);
  std::vector<Step> steps = vcore_test::recorded();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back().kind, Step::Delete) << vcore_test::describe(steps);
  EXPECT_EQ(steps.back().detail, 5);
}

TEST(CallLayer, RecordsTheProtocolOfACall) {
  Script s;
  vcore_test::script(vop::kThreshold, s);
  vcore_test::record(true);
  RunThreshold();
  vcore_test::record(false);
  std::vector<Step> expected = {
      Create(vop::kThreshold),   StoreIconic(1), StoreTuple(0), StoreTuple(1),
      InitOutp(1),          Call(),           LoadIconic(1), Delete(),
  };
  EXPECT_EQ(vcore_test::recorded(), expected) << vcore_test::describe(vcore_test::recorded());
}

TEST(CallLayer, ExceptionsOfOtherKindsEndTheInstance) {
  vcore_test::script(vop::kThreshold, Script());
  vcore_test::Counters before = vcore_test::counters();
  EXPECT_THROW(VRun(vop::kThreshold, [](void*) { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_THROW(VRun(vop::kThreshold, [](void*) { VTupleAccessException::Throw(); }), VTupleAccessException);
  EXPECT_THROW(VRunCode(vop::kThreshold, [](void*) { throw 42; }), int);
  EXPECT_EQ(vcore_test::counters(), before);
}

TEST(CallLayer, ErrorCodeStyleNeverAnswersSuccessAfterAFailure) {
  vcore_test::script(vop::kThreshold, Script());
  EXPECT_EQ(VRunCode(vop::kThreshold, [](void*) {}), 2u);
  EXPECT_EQ(VRunCode(vop::kThreshold, [](void*) { VTupleAccessException::Throw(); }), V_ERR_LIBRARY_FAILURE);
  EXPECT_EQ(VRunCode(vop::kThreshold, [](void*) { VException::Throw("new", "Out of memory", 2); }),
            V_ERR_LIBRARY_FAILURE);
  Script fail;
  fail.call = 5;
  vcore_test::script(vop::kThreshold, fail);
  EXPECT_EQ(VRunCode(vop::kThreshold, [](void* p) { VeskarAPI::CallProcedure(p); }), 5u);
  Script no_create;
  no_create.create = 6;
  vcore_test::script(vop::kThreshold, no_create);
  EXPECT_THROW(VRunCode(vop::kThreshold, [](void*) {}), VOperatorException);
}

TEST(CallLayer, SingleValueLoaders) {
  Script s;
  s.control_out = {{Value::L(7), Value::L(8), Value::L(9)}, {}, {Value::S("text")}};
  vcore_test::script(kThreeOutputs, s);
  Vlong first = 0;
  VString text;
  // A longer output gives its first value and the rest is freed; a null target clears an output.
  VRun(kThreeOutputs, [&](void* p) {
    for (int i = 0; i < 3; ++i) VeskarAPI::InitOutp(p, i);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &first);
    VeskarAPI::Load(p, 1, static_cast<Vlong*>(nullptr));
    VeskarAPI::LoadEnc(p, 2, &text);
  });
  EXPECT_EQ(first, 7);
  EXPECT_STREQ(text.Text(), "text");

  // An empty output where one value is expected ends the call with 7001.
  double d = 0;
  EXPECT_EQ(CodeOf([&] {
              VRun(kThreeOutputs, [&](void* p) {
                VeskarAPI::InitOutp(p, 0);
                VeskarAPI::CallProcedure(p);
                VeskarAPI::Load(p, 1, &d);
              });
            }),
            verr::kErrEmptyOutput);
}

// A text output loaded into a string replaces every form the string held (its own UTF-8 text is
// reused in place): each form read afterwards is the new text, whichever forms were there before.
TEST(CallLayer, ATextLoadedIntoAStringReplacesEveryFormItHeld) {
  struct Case {
    const char* what;
    std::function<VString()> make;
  };
  const Case cases[] = {
      {"a fresh string", [] { return VString(); }},
      {"a longer UTF-8 text", [] { return VString("a text longer than the loaded one, on the heap"); }},
      {"a wide text only", [] { return VString(L"wide text only"); }},
      {"UTF-8 and its wide form", [] {
         VString v("both forms of a longer text than the new one");
         v.TextW();
         return v;
       }},
      {"UTF-8 and its local 8-bit form", [] {
         VString v("both 8-bit forms");
         v.ToLocal8bit();
         return v;
       }},
      {"every form", [] {
         VString v("every form");
         v.ToLocal8bit();
         v.TextW();
         v.TextUS();
         return v;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script s;
    s.control_out = {{}, {}, {Value::S("text")}};
    vcore_test::script(kThreeOutputs, s);
    VString text = c.make();
    VRun(kThreeOutputs, [&](void* p) {
      VeskarAPI::InitOutp(p, 2);
      VeskarAPI::CallProcedure(p);
      VeskarAPI::LoadEnc(p, 2, &text);
    });
    vcore_test::unscript_all();
    EXPECT_STREQ(text.Text(), "text");
    EXPECT_EQ(text.Length(), 4u);
    EXPECT_STREQ(text.ToLocal8bit(), "text");
    EXPECT_STREQ(text.TextW(), L"text");
    EXPECT_EQ(text.LengthW(), 4u);
    EXPECT_TRUE(text == VString("text"));
  }
}

TEST(CallLayer, TupleLoadersAndNullTargets) {
  Script s;
  s.control_out = {{Value::L(1), Value::D(2.5)}, {}, {Value::S("a"), Value::S("b")}};
  vcore_test::script(kThreeOutputs, s);
  VTuple mixed(Vlong(99)), empty(Vlong(5));
  VRun(kThreeOutputs, [&](void* p) {
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &mixed);
    VeskarAPI::Load(p, 1, &empty);
    VeskarAPI::LoadEnc(p, 2, static_cast<VTuple*>(nullptr));  // discarded
  });
  EXPECT_EQ(mixed.Type(), eElemMixed);
  EXPECT_EQ(mixed.Length(), 2);
  EXPECT_EQ(empty.Length(), 0);
}

TEST(CallLayer, NullIconicOutputEndsTheCallWith7403) {
  vcore_test::script(vop::kThreshold, Script());
  EXPECT_EQ(CodeOf([] {
              VRun(vop::kThreshold, [](void* p) {
                VeskarAPI::InitOutp(p, 1);
                VeskarAPI::CallProcedure(p);
                VeskarAPI::Load(p, 1, static_cast<VObjectBase*>(nullptr));
              });
            }),
            verr::kErrNullOutputObject);
}

TEST(CallLayer, SlotIndicesAreChecked) {
  vcore_test::script(kThreeOutputs, Script());
  VTuple t(Vlong(1));
  VTuple out;
  Vlong v = 0;
  VObject obj;
  struct Case {
    const char* what;
    std::function<void(void*)> step;
  } cases[] = {
      {"control input 20", [&](void* p) { VeskarAPI::Store(p, 20, t); }},
      {"control input -1", [&](void* p) { VeskarAPI::Store(p, -1, 1.0); }},
      {"control output 32", [&](void* p) { VeskarAPI::Load(p, 32, &out); }},
      {"control output past the operator's", [&](void* p) { VeskarAPI::Load(p, 5, &v); }},
      {"iconic output 0", [&](void* p) { VeskarAPI::Load(p, 0, &obj); }},
  };
  for (const Case& c : cases) {
    unsigned code = CodeOf([&] { VRun(kThreeOutputs, c.step); });
    EXPECT_NE(code, 2u) << c.what;
  }
}

TEST(CallLayer, InterfaceEncodingFlag) {
  EXPECT_TRUE(IsVlibInterfaceStringEncodingUtf8());
  SetVlibInterfaceStringEncodingIsUtf8(false);
  EXPECT_FALSE(IsVlibInterfaceStringEncodingUtf8());
  SetVlibInterfaceStringEncodingIsUtf8(true);
}

}  // namespace
