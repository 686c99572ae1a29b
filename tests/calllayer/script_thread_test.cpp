// script_thread_test.cpp: exported procedures run in real core threads; outputs are written under the
// core's variable locks, which exclude each other across threads; slots are checked; a failing
// store still releases its lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VScriptThread.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {

const void* AsProcedure(void (*fn)(VScriptThread*)) {
  const void* p;
  std::memcpy(&p, &fn, sizeof p);
  return p;
}

// The shared variable: a tuple vector that every run grows by kStores children, each store under the
// global lock (growing the child list unlocked would corrupt it).
VTupleVector* g_shared = nullptr;
constexpr Vlong kStores = 100;

void GrowSharedProc(VScriptThread* t) {
  Vlong me = t->GetInputCtrlParamTuple(0).L();
  for (Vlong k = 0; k < kStores; ++k) {
    t->BindOutputCtrlParamVector(0, true, g_shared, VTuple(me * kStores + k));
    t->StoreOutputCtrlParamTuple(0, VTuple(me + 1));
  }
}

TEST(ScriptThreads, ParallelRunsUpdateASharedVariableUnderTheGlobalLock) {
  VTupleVector shared(1);
  g_shared = &shared;
  const Vlong kThreads = 8;
  {
    VScriptThreadContext context;
    std::vector<VScriptThread*> runs;
    VTuple ids;
    for (Vlong i = 0; i < kThreads; ++i) {
      runs.push_back(new VScriptThread(context, AsProcedure(GrowSharedProc), 1, 1));
      runs.back()->SetInputCtrlParamTuple(0, VTuple(i));
    }
    for (auto* t : runs) {
      VTuple id;
      t->ParStart(&id);
      ASSERT_EQ(id.Length(), 1);
      EXPECT_FALSE(t->IsDirectCall());
      ids = ids.Length() ? ids.TupleConcat(id) : id;
    }
    VScriptThread::ParJoin(ids);
    for (auto* t : runs) delete t;
  }
  ASSERT_EQ(shared.Length(), kThreads * kStores);
  Vlong total = 0;
  for (Vlong k = 0; k < shared.Length(); ++k) total += shared[k].T().L();
  EXPECT_EQ(total, kStores * kThreads * (kThreads + 1) / 2);
  g_shared = nullptr;
}

VTuple* g_local = nullptr;
void StoreLocalProc(VScriptThread* t) { t->StoreOutputCtrlParamTuple(0, VTuple(Vlong(7))); }

TEST(ScriptThreads, LocalOutputIsStoredOnlyForTwoOrMoreUsers) {
  VTuple target(Vlong(1));
  g_local = &target;
  VScriptThreadContext context;
  {
    VScriptThread alone(context, AsProcedure(StoreLocalProc), 0, 1);
    alone.BindOutputCtrlParamTuple(0, false, &target);
    alone.CallProc();
    EXPECT_TRUE(alone.IsDirectCall());
    EXPECT_EQ(target.L(), 1) << "one user: the local variable is not written";
  }
  VScriptThread first(context, AsProcedure(StoreLocalProc), 0, 1);
  VScriptThread second(context, AsProcedure(StoreLocalProc), 0, 1);
  first.BindOutputCtrlParamTuple(0, false, &target);
  VTuple id;
  first.ParStart(&id);
  VScriptThread::ParJoin(id);
  EXPECT_EQ(target.L(), 7) << "two users of the context: stored under the local lock";
  VScriptThread::ParJoin(VTuple());  // nothing to wait for
  g_local = nullptr;
}

TEST(ScriptThreads, FailingStoreReleasesTheLockAndKindsAreChecked) {
  VScriptThreadContext context;
  VScriptThread t(context, nullptr, 2, 2);
  VObject object;
  VTuple tuple;
  t.BindOutputIconicParamObject(0, true, &object);
  t.BindOutputCtrlParamTuple(1, true, &tuple);
  const char* kUnexpected = "Unexpected parameter type in exported parallelization code";
  try {
    t.StoreOutputCtrlParamTuple(0, VTuple(Vlong(1)));  // a tuple into an object binding
    FAIL();
  } catch (VException& e) {
    EXPECT_STREQ(e.ErrorMessage().Text(), kUnexpected);
    EXPECT_EQ(e.ErrorCode(), 4294967295u);
  }
  // Another thread can take the global lock: the failed store gave it back.
  auto other = std::async(std::launch::async, [] {
    unsigned c = VXThreadLockGlobalVar(nullptr);
    if (c == V_MSG_OK) c = VXThreadUnlockGlobalVar(nullptr);
    return c;
  });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the lock is still held";
  EXPECT_EQ(other.get(), static_cast<unsigned>(V_MSG_OK));
  t.StoreOutputCtrlParamTuple(1, VTuple(Vlong(3)));
  EXPECT_EQ(tuple.L(), 3);

  t.SetInputIconicParamObject(0, object);
  EXPECT_THROW(t.GetInputCtrlParamTuple(0), VException);
  EXPECT_THROW(t.GetInputCtrlParamTuple(1), VException) << "a slot never set";
  t.SetInputCtrlParamTuple(0, VTuple(Vlong(5)));  // replaces (and deletes) the object parameter
  EXPECT_EQ(t.GetInputCtrlParamTuple(0).L(), 5);
  const Vlong bad[] = {-1, 2, 1000};
  for (Vlong i : bad) {
    EXPECT_THROW(t.SetInputCtrlParamTuple(i, VTuple()), VException) << i;
    EXPECT_THROW(t.GetInputCtrlParamTuple(i), VException) << i;
    EXPECT_THROW(t.BindOutputCtrlParamTuple(i, true, &tuple), VException) << i;
    EXPECT_THROW(t.StoreOutputCtrlParamTuple(i, VTuple()), VException) << i;
  }
}

TEST(ScriptThreads, VectorOutputsFollowTheIndexPath) {
  VScriptThreadContext context;
  VScriptThread t(context, nullptr, 0, 2);
  VTupleVector tv(2);
  VObjectVector ov(1);
  Vlong path[2] = {2, 0};
  t.BindOutputCtrlParamVector(0, true, &tv, VTuple(path, 2));
  t.BindOutputIconicParamVector(1, true, &ov, VTuple());
  t.StoreOutputCtrlParamTuple(0, VTuple(Vlong(9)));
  ASSERT_EQ(tv.Length(), 3);
  EXPECT_EQ(tv[2][0].T().L(), 9);
  EXPECT_THROW(t.StoreOutputCtrlParamTuple(1, VTuple()), VException) << "a tuple into an object vector";
  VTupleVector replacement(2);
  replacement[0][0].T() = VTuple(Vlong(4));
  t.BindOutputCtrlParamVector(0, true, &tv, VTuple());
  t.StoreOutputCtrlParamVector(0, replacement);
  EXPECT_EQ(tv.Length(), 1) << "an empty path assigns the whole vector";
}

TEST(ScriptThreads, BadContextAndThreadCallsThrowWithTheirNames) {
  VScriptThreadContext context;
  VScriptThread t(context, nullptr, 0, 0);
  try {
    t.Start();  // no procedure
    FAIL();
  } catch (VException& e) {
    EXPECT_STREQ(e.ProcName().Text(), "VeskarLib::VScriptThread::Start");
  }
  try {
    VScriptThread::ParJoin(VTuple(Vlong(123456)));
    FAIL();
  } catch (VException& e) {
    EXPECT_STREQ(e.ProcName().Text(), "VeskarLib::VScriptThread::ParJoin");
  }
}

}  // namespace
