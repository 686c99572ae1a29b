// procedure_threads_test.cpp: the core's procedure threads and its global variable lock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "error_codes.h"
#include "support/core_records.h"
#include "support/steps.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace steps;

namespace core_records {
namespace {

// Argument of a procedure thread: its own thread record and a counter shared by all of them.
struct Worker {
  void* thread;
  long* counter;
};

void Bump(void* argument) {
  auto* w = static_cast<Worker*>(argument);
  for (int i = 0; i < 10000; ++i) {
    Vlong users = 0;
    VXThreadLockLocalVar(w->thread, &users);
    long v = *w->counter;  // read and write apart, so a missing exclusion loses updates
    *w->counter = v + 1;
    VXThreadUnlockLocalVar(w->thread);
  }
  VXExitVThread(w->thread);
}

TEST_F(Core, ProcedureThreadsRunAndExcludeEachOther) {
  void* ctx = nullptr;
  ASSERT_EQ(VXCreateVThreadContext(&ctx), 2u);
  long counter = 0;
  std::vector<Worker> workers(4);
  for (Worker& w : workers) {
    ASSERT_EQ(VXCreateVThread(ctx, &w.thread), 2u);
    w.counter = &counter;
  }
  VThreadProc fn = Bump;
  const void* proc_ptr;
  std::memcpy(&proc_ptr, &fn, sizeof fn);
  std::vector<Vlong> ids;
  for (Worker& w : workers) {
    Vlong id = 0;
    ASSERT_EQ(VXStartVThread(w.thread, proc_ptr, &w, &id), 2u);
    ids.push_back(id);
  }
  Vlong again = 0;
  EXPECT_EQ(VXStartVThread(workers[0].thread, proc_ptr, &workers[0], &again), verr::kErrThread) << "already started";
  for (Vlong id : ids) EXPECT_EQ(VXJoinVThread(id), 2u);
  EXPECT_EQ(VXJoinVThread(ids[0]), verr::kErrThread) << "joined twice";
  EXPECT_EQ(counter, 40000);
  Vlong users = 0;
  ASSERT_EQ(VXThreadLockLocalVar(workers[0].thread, &users), 2u);
  EXPECT_EQ(users, 4);
  EXPECT_EQ(VXThreadUnlockLocalVar(workers[0].thread), 2u);
  EXPECT_EQ(VXThreadUnlockLocalVar(workers[0].thread), verr::kErrLockNotHeld) << "not held";
  EXPECT_EQ(VXThreadLockLocalVar(&counter, nullptr), verr::kErrThread) << "not a thread";
  EXPECT_EQ(VXClearVThreadContext(ctx), 2u);
  EXPECT_EQ(VXClearVThreadContext(ctx), verr::kErrThread);
}

long g_global_counter = 0;
void BumpGlobal(void* thread) {
  for (int i = 0; i < 10000; ++i) {
    VXThreadLockGlobalVar(thread);
    long v = g_global_counter;
    g_global_counter = v + 1;
    VXThreadUnlockGlobalVar(thread);
  }
  VXExitVThread(thread);
}

TEST_F(Core, GlobalVariableLockExcludesAllThreads) {
  void* ctx = nullptr;
  ASSERT_EQ(VXCreateVThreadContext(&ctx), 2u);
  std::vector<Vlong> ids;
  VThreadProc fn = BumpGlobal;
  const void* proc_ptr;
  std::memcpy(&proc_ptr, &fn, sizeof fn);
  g_global_counter = 0;
  for (int i = 0; i < 4; ++i) {
    void* t = nullptr;
    ASSERT_EQ(VXCreateVThread(ctx, &t), 2u);
    Vlong id = 0;
    ASSERT_EQ(VXStartVThread(t, proc_ptr, t, &id), 2u);
    ids.push_back(id);
  }
  for (Vlong id : ids) EXPECT_EQ(VXJoinVThread(id), 2u);
  EXPECT_EQ(g_global_counter, 40000);
  EXPECT_EQ(VXThreadUnlockGlobalVar(nullptr), verr::kErrLockNotHeld);
  EXPECT_EQ(VXClearVThreadContext(ctx), 2u);
}

}  // namespace
}  // namespace core_records
