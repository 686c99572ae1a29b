// store_failure_test.cpp: a store of a text that fails (StoreEnc, the wide-string store) is never
// ignored: the library passes the store's code over, so the core remembers the failure in the
// instance and refuses the call with the store's reason, the input and the offset.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "operator_ids.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"
#include "error_codes.h"
#include "support/core_records.h"

namespace {

using veskar_test::kExtendedErrorInfo;

// Every case leaves the core's live resources as it found them.
class StoreFailure : public core_records::Core {};

// The detail text of this thread's last failed call.
std::string Detail() {
  void* proc = nullptr;
  if (VCreateVProc(kExtendedErrorInfo, &proc) != 2 || CCallVProc(proc) != 2) return "?";
  VCTUPLE* text = static_cast<VProcHead*>(proc)->call->outp_table[2];
  int err = 2;
  std::string out = text->length == 1 ? VctGetS(text, 0, &err) : "";
  VDeleteVProc(proc, 0, 2);
  return out;
}

// A one-string record owned by the test.
struct Text {
  VCTUPLE t;
  explicit Text(const char* s) {
    std::memset(&t, 0, sizeof t);
    t.elem = &t.val;
    VctSetS(nullptr, &t, 0, s, 0);
  }
  ~Text() { VctClearElem(nullptr, &t); }
};

TEST_F(StoreFailure, TheCallRefusesToRunWithTheStoresReason) {
  vcore_test::set_local_codeset(1252);  // 0x81 is no character of CP1252
  Text bad("ab\x81"), good("ok");
  VCTUPLE one;  // one integer held in place
  std::memset(&one, 0, sizeof one);
  one.type = V_TYPE_LONG;
  one.length = 1;
  one.val.l = 1;
  one.elem = &one.val;
  struct Case {
    const char* what;
    int op;
    std::function<unsigned(void*)> stores;  // answers the code of the last store
    unsigned code;                          // of the call
    const char* detail;
  } cases[] = {
      {"a tuple in the local code set", vop::kTupleStrlen, [&](void* p) { return CLIStoreICTEnc(p, 0, &bad.t, 0); }, verr::kErrTranscode,
       "tuple_strlen: control input 0, value 0 could not be stored: the text cannot be converted from the "
       "interface encoding into the core encoding (byte 2)"},
      {"one narrow text", vop::kTupleAdd,
       [&](void* p) {
         CLIStoreICTEnc(p, 0, &good.t, 1);
         return CLIStoreICSEnc(p, 1, "ab\x81", 0);
       },
       verr::kErrTranscode, "tuple_add: control input 1, value 0 could not be stored"},
      {"a wide text with a lone surrogate", vop::kTupleStrlen, [](void* p) { return CLIStoreICWS(p, 0, L"a\xd800"); }, verr::kErrTranscode,
       "the wide text cannot be converted into the core encoding (character 1)"},
      {"a null text", vop::kTupleStrlen, [](void* p) { return CLIStoreICSEnc(p, 0, nullptr, 1); }, verr::kErrNullArg,
       "control input 0 could not be stored: Null pointer argument"},
      {"stored again, successfully", vop::kTupleStrlen,
       [&](void* p) {
         CLIStoreICTEnc(p, 0, &bad.t, 0);
         return CLIStoreICTEnc(p, 0, &good.t, 1);
       },
       2, ""},
      {"a failed text, then a number in place into the same input", vop::kTupleAdd,
       [&](void* p) {
         CLIStoreICTEnc(p, 0, &bad.t, 0);
         CLIStoreICTEnc(p, 1, &one, 1);
         return CLIStoreICTEnc(p, 0, &one, 1);
       },
       2, ""},
      {"invalid UTF-8 between UTF-8 sides passes through", vop::kTupleStrlen,
       [](void* p) { return CLIStoreICSEnc(p, 0, "a\xff", 1); }, 2, ""},
  };
  for (const Case& c : cases) {
    void* proc = nullptr;
    ASSERT_EQ(VCreateVProc(c.op, &proc), 2u);
    const unsigned stored = c.stores(proc);
    EXPECT_EQ(stored, c.code) << c.what << ": the store answers its code (which the library passes over)";
    EXPECT_EQ(CCallVProc(proc), c.code) << c.what;
    if (c.code != 2) {
      EXPECT_NE(Detail().find(c.detail), std::string::npos) << c.what << ": " << Detail();
      EXPECT_EQ(static_cast<VProcHead*>(proc)->call->pending_mask, 0u) << c.what << ": no outputs";
    }
    EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
  }
}

}  // namespace
