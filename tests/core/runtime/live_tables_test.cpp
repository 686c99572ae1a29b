// live_tables_test.cpp: the core's tables of live handles, object keys and instances, which refuse
// pointers and integers they never handed out.
#include <gtest/gtest.h>

#include <vector>

#include "error_codes.h"
#include "operator_ids.h"
#include "support/core_records.h"
#include "support/steps.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace steps;

namespace core_records {
namespace {

TEST_F(Core, TablesRefuseUnknownPointersAndIntegers) {
  _Vhandle* h = vcore_test::new_test_handle("model");
  long* key = vcore_test::new_test_key();
  long not_a_key = 0;
  alignas(16) unsigned char fake[256] = {};
  auto* fake_handle = reinterpret_cast<_Vhandle*>(fake);
  Vlong hv = 0;
  ASSERT_EQ(VLIHandleToLong(h, &hv), 2u);

  _Vhandle* out = nullptr;
  EXPECT_EQ(VLILongToHandle(hv, &out), 2u);
  EXPECT_EQ(out, h);
  EXPECT_EQ(vcore_test::handle_refs(h), 2);
  VLIClearHandle(out);
  EXPECT_EQ(VLILongToHandle(hv + 8, &out), verr::kErrHandle);
  EXPECT_EQ(VLILongToHandle(0x1234, &out), verr::kErrHandle);
  EXPECT_EQ(out, nullptr);
  Rec r;
  EXPECT_EQ(VctSetH(nullptr, &r.t, 0, 0x1234, 0), verr::kErrHandle);
  EXPECT_EQ(r.t.length, 0) << "nothing written";
  EXPECT_EQ(VLIClearHandle(fake_handle), verr::kErrHandle);
  EXPECT_EQ(VLICopyHandle(fake_handle, &out), verr::kErrHandle);
  unsigned char valid = 0;
  EXPECT_EQ(VLIHandleIsValid(h, &valid), 2u);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(VLIHandleIsValid(fake_handle, &valid), verr::kErrHandle);
  const char* sem = nullptr;
  EXPECT_EQ(VLIGetHandleSemType(h, &sem), 2u);
  EXPECT_STREQ(sem, "model");
  Vlong owners = 0;
  EXPECT_EQ(VLIAcquireExternalOwnership(h, &owners), 2u);
  EXPECT_EQ(owners, 1);
  EXPECT_EQ(VLIReleaseExternalOwnership(h), 2u);
  EXPECT_EQ(VLIReleaseExternalOwnership(h), verr::kErrHandle);

  long* copy = nullptr;
  EXPECT_EQ(VLICopyObject(key, &copy), 2u);
  EXPECT_EQ(vcore_test::key_refs(key), 2);
  VLIClearObject(copy);
  EXPECT_EQ(VLICopyObject(&not_a_key, &copy), verr::kErrKey);
  EXPECT_EQ(VLIClearObject(&not_a_key), verr::kErrKey);
  EXPECT_EQ(VLIClearObject(nullptr), verr::kErrKey);
  EXPECT_EQ(VLISelectObject(key, 1, &copy), verr::kErrObjectIndex) << "an empty object has nothing to select";

  void* proc = nullptr;
  ASSERT_EQ(VCreateVProc(vop::kThreshold, &proc), 2u);
  EXPECT_EQ(CStoreInpKeyPar(proc, 1, &not_a_key), verr::kErrKey);
  EXPECT_EQ(CStoreInpKeyPar(proc, 2, key), verr::kErrParamIndex) << "threshold has one iconic input";
  EXPECT_EQ(CStoreInpKeyPar(proc, 1, key), 2u);
  EXPECT_EQ(vcore_test::key_refs(key), 1) << "iconic inputs are borrowed";
  EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
  EXPECT_EQ(VDeleteVProc(proc, 0, 2), verr::kErrInstance) << "deleted twice";
  EXPECT_EQ(VDeleteVProc(fake, 0, 2), verr::kErrInstance);
  EXPECT_EQ(CCallVProc(fake), verr::kErrInstance);
  EXPECT_EQ(VCreateVProc(vop::kOperatorCount, &proc), verr::kErrProcIndex);
  EXPECT_EQ(VCreateVProc(-1, &proc), verr::kErrProcIndex);
  EXPECT_EQ(VOIGet_LogicalName(vop::kOperatorCount), nullptr);
  EXPECT_STREQ(VOIGet_LogicalName(vop::kTupleAdd), "tuple_add");

  // A pointer into a live handle's record, not at its start, names no handle.
  auto* inside = reinterpret_cast<_Vhandle*>(reinterpret_cast<unsigned char*>(h) + 8);
  EXPECT_EQ(VLICopyHandle(inside, &out), verr::kErrHandle);
  EXPECT_EQ(VLIHandleIsValid(inside, &valid), verr::kErrHandle);

  VLIClearObject(key);
  VLIClearHandle(h);
  EXPECT_EQ(VLIClearHandle(h), verr::kErrHandle) << "freed at the last reference";
  // The dead handle stays refused, by pointer and by integer, while new handles are made.
  std::vector<_Vhandle*> later;
  for (int k = 0; k < 8; ++k) later.push_back(vcore_test::new_test_handle("model"));
  EXPECT_EQ(VLIHandleIsValid(h, &valid), verr::kErrHandle);
  EXPECT_EQ(VLICopyHandle(h, &out), verr::kErrHandle);
  EXPECT_EQ(VLILongToHandle(hv, &out), verr::kErrHandle);
  for (_Vhandle* k : later) EXPECT_EQ(VLIClearHandle(k), 2u);
}

}  // namespace
}  // namespace core_records
