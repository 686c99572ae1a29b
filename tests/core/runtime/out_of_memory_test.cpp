// out_of_memory_test.cpp: the core's functions when a C++ allocation of the calling thread fails
// (support/alloc_failure.h): each answers the core's out-of-memory code, notes it under its own
// name or its operator's, and leaves the caller's outputs and the core's counts as a refusal does.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/alloc_failure.h"
#include "support/error_detail.h"
#include "error_codes.h"
#include "operator_ids.h"
#include "semantic_types.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

using veskar_test::AllocFailure;

// A share of external ownership that cannot be recorded is refused: the handle keeps only the
// caller's reference, and no share is left that a release could give back. (A member that answers a
// new tool as a bare integer takes its integer form, then such a share; a refusal throws before the
// integer is answered.)
TEST(OutOfMemory, AFailedShareOfExternalOwnershipLeavesNoShare) {
  _Vhandle* h = vcore_test::new_test_handle(vsem::kShapeModel);
  Vlong id = 0;
  ASSERT_EQ(VLIHandleToLong(h, &id), 2u);  // the integer form exists: the share needs no allocation for it
  ASSERT_NE(id, 0);
  Vlong count = -1;
  unsigned code = 0;
  {
    AllocFailure fail(0);
    code = VLIAcquireExternalOwnership(h, &count);
  }
  EXPECT_EQ(code, verr::kErrNoMemory);
  EXPECT_EQ(vcore_test::handle_refs(h), 1);
  const veskar_test::ErrorNote note = veskar_test::LastErrorNote();
  EXPECT_EQ(note.code, static_cast<Vlong>(verr::kErrNoMemory));
  EXPECT_EQ(VLIReleaseExternalOwnership(h), verr::kErrHandle) << "a share that was refused";
  // Without the failure the same share is taken and holds one reference of its own.
  ASSERT_EQ(VLIAcquireExternalOwnership(h, &count), 2u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(vcore_test::handle_refs(h), 2);
  EXPECT_EQ(VLIReleaseExternalOwnership(h), 2u);
  EXPECT_EQ(VLIClearHandle(h), 2u);
}

// A creation that finds no free record and no memory for new ones is refused with the core's
// out-of-memory code, noted under the operator's name: the thread's last failure is this one, not
// the one before it. The records already free are taken first, so the failure comes when the
// thread needs a new block of records.
TEST(OutOfMemory, ACreationWithoutMemoryForARecordIsNotedUnderItsOperator) {
  std::thread worker([] {
    ASSERT_EQ(veskar_test::NoteAnEarlierFailure().op, "tuple_add");
    constexpr size_t kMost = size_t(1) << 20;  // more records than the core ever carves
    std::vector<void*> made;
    made.reserve(kMost);  // no allocation of the test's own while the failure is armed
    unsigned refused = 2;
    {
      AllocFailure fail(0);
      while (made.size() < kMost && refused == 2u) {
        void* proc = nullptr;
        refused = VCreateVProc(vop::kTupleLength, &proc);
        if (refused == 2u) made.push_back(proc);
      }
    }
    EXPECT_EQ(refused, verr::kErrNoMemory);
    const veskar_test::ErrorNote note = veskar_test::LastErrorNote();
    EXPECT_EQ(note.op, "tuple_length");
    EXPECT_EQ(note.code, static_cast<Vlong>(verr::kErrNoMemory));
    for (void* proc : made) EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
  });
  worker.join();
}

// A refusal whose note cannot copy the refusing function's name (the allocation for it fails) still
// names its own code: the thread's last failure is this one, without its texts, never the one
// noted before it.
TEST(OutOfMemory, ARefusalWhoseNameCannotBeCopiedIsNotedWithItsCode) {
  EXPECT_EQ(VXThreadUnlockGlobalVar(nullptr), verr::kErrLockNotHeld);  // the lock exists from now on
  std::thread worker([] {
    const veskar_test::ErrorNote earlier = veskar_test::NoteAnEarlierFailure();
    ASSERT_EQ(earlier.op, "tuple_add");  // a short name: the next, longer one needs an allocation
    ASSERT_NE(earlier.code, static_cast<Vlong>(verr::kErrLockNotHeld));
    unsigned code = 0;
    {
      AllocFailure fail(0);
      code = VXThreadUnlockGlobalVar(nullptr);
    }
    EXPECT_EQ(code, verr::kErrLockNotHeld);
    const veskar_test::ErrorNote note = veskar_test::LastErrorNote();
    EXPECT_EQ(note.code, static_cast<Vlong>(verr::kErrLockNotHeld));
    EXPECT_NE(note.op, "tuple_add");
  });
  worker.join();
}

}  // namespace
