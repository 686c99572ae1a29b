// memory_counts_test.cpp: the core's memory blocks, counted and checked.
#include <gtest/gtest.h>

#include "error_codes.h"
#include "support/core_records.h"
#include "support/steps.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace steps;

namespace core_records {
namespace {

TEST_F(Core, MemoryBlocksAreCountedAndChecked) {
  long blocks = vcore_test::counters().blocks;
  void* p = nullptr;
  ASSERT_EQ(VXAlloc(nullptr, 40, &p), 2u);
  EXPECT_EQ(vcore_test::counters().blocks, blocks + 1);
  EXPECT_EQ(VXFree(nullptr, p), 2u);
  EXPECT_EQ(VXFree(nullptr, p), verr::kErrForeignBlock) << "freed twice";
  EXPECT_EQ(VXFreeGeneral(nullptr, nullptr), 2u);
  alignas(16) char local[64] = {};
  EXPECT_EQ(VXFreeGeneral(nullptr, local + 32), verr::kErrForeignBlock);
  EXPECT_EQ(VXFreeGeneral(nullptr, local + 3), verr::kErrForeignBlock);

  vcore_test::set_fail_alloc_after(2);
  void* a = nullptr;
  void* b = nullptr;
  EXPECT_EQ(VXAlloc(nullptr, 8, &a), 2u);
  EXPECT_EQ(VXAllocMemCheck(nullptr, 8, "f", 1, 0, &b), verr::kErrNoMemory);
  EXPECT_EQ(b, nullptr);
  VXFree(nullptr, a);
  // A failing allocation inside a setter leaves the record as it was.
  Rec r;
  Fill(&r.t, {L(1)});
  vcore_test::set_fail_alloc_after(1);
  EXPECT_EQ(VctSetS(nullptr, &r.t, 0, "x", 0), verr::kErrNoMemory);
  int err = 2;
  EXPECT_EQ(VctGetL(&r.t, 0, &err), 1);
  vcore_test::set_fail_alloc_after(1);
  EXPECT_EQ(VctSetL(nullptr, &r.t, 5, 1, 0), verr::kErrNoMemory);
  EXPECT_EQ(r.t.length, 1);
  EXPECT_NE(VTSProcHandle(), nullptr);
  EXPECT_EQ(VTSProcHandle(), VTSProcHandle());
}

}  // namespace
}  // namespace core_records
