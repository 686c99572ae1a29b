// The stores into the instance a thread created last take a shorter road than the stores into any
// other instance (a number or handle held in place, or a text already in the core's code set, is
// borrowed at once). Each case here stores the same records into the last-created instance and
// into an older one, under each pairing of the core's encoding and the local code set, and
// compares what each store answers, what the call then answers (its code, its detail, its
// output) and what the core holds once both instances are gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "operator_ids.h"
#include "support/core_records.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

using core_records::Rec;

// The values of a record as the test compares them: type, length and each value.
std::string Describe(const VCTUPLE* t) {
  if (!t) return "no record";
  std::string out = "type " + std::to_string(t->type) + " length " + std::to_string(t->length) + ":";
  for (Vlong k = 0; k < t->length; ++k) {
    int err = 2;
    const Vcpar* cell = VctGetCPar(t, k, &err);
    if (err != 2 || !cell) return out + " unreadable at " + std::to_string(k);
    switch (cell->type) {
      case V_TYPE_LONG: out += " L" + std::to_string(cell->par.l); break;
      case V_TYPE_DOUBLE: out += " D" + std::to_string(cell->par.d); break;
      case V_TYPE_STRING: out += " S'" + std::string(cell->par.s ? cell->par.s : "(null)") + "'"; break;
      case V_TYPE_HANDLE: out += " H" + std::to_string(reinterpret_cast<uintptr_t>(cell->par.h)); break;
      default: out += " type" + std::to_string(cell->type); break;
    }
  }
  return out;
}

// The detail text of this thread's last failed call.
std::string Detail() {
  void* proc = nullptr;
  if (VCreateVProc(vop::kGetExtendedErrorInfo, &proc) != 2 || CCallVProc(proc) != 2) return "?";
  const VCTUPLE* text = static_cast<VProcHead*>(proc)->call->outp_table[2];
  int err = 2;
  std::string out = text->length == 1 ? VctGetS(text, 0, &err) : "";
  VDeleteVProc(proc, 0, 2);
  return out;
}

// What one instance answered: the code of the case's last store, then of the call, its detail
// when it failed, and its output.
std::string Outcome(void* proc, unsigned store_code) {
  const unsigned call = CCallVProc(proc);
  std::string out = "store " + std::to_string(store_code) + ", call " + std::to_string(call);
  if (call != 2) return out + ": " + Detail();
  return out + ", " + Describe(static_cast<VProcHead*>(proc)->call->outp_table[0]);
}

struct Setting {
  const char* what;
  int core_encoding;  // 2: UTF-8
  int local_codeset;  // 65001: UTF-8
};

const Setting kSettings[] = {
    {"UTF-8 everywhere", 2, 65001},
    {"a UTF-8 core, local CP1252", 2, 1252},
    {"a local core, local CP1252", 1, 1252},
};

TEST(StoreRoads, TheLastCreatedInstanceStoresAsAnOlderOneDoes) {
  Rec integer, real, text, local_text, bad_text, longs, reals, mixed, empty;
  VctSetL(nullptr, &integer.t, 0, 7, 0);
  VctSetD(nullptr, &real.t, 0, 2.5, 0);
  VctSetS(nullptr, &text.t, 0, "ab", 0);
  VctSetS(nullptr, &local_text.t, 0, "\xe9t\xe9", 0);  // CP1252 é; no UTF-8 text
  VctSetS(nullptr, &bad_text.t, 0, "ab\x81", 0);       // no character of CP1252 either
  const Vlong lv[] = {1, 2, 3};
  const double dv[] = {0.5, -1.5};
  VctCopyElemL(nullptr, &longs.t, lv, 3, 0);
  VctCopyElemD(nullptr, &reals.t, dv, 2, 0);
  Vcpar cells[2] = {};
  cells[0].type = V_TYPE_LONG;
  cells[0].par.l = 4;
  cells[1].type = V_TYPE_STRING;
  cells[1].par.s = const_cast<char*>("\xe9");
  VctCopyElemCPar(nullptr, &mixed.t, cells, 2, 0);
  // One handle held in place; the record borrows the test's one reference.
  _Vhandle* const tool = vcore_test::new_test_handle("tool");
  VCTUPLE handle;
  std::memset(&handle, 0, sizeof handle);
  handle.type = V_TYPE_HANDLE;
  handle.length = 1;
  handle.val.h = tool;
  handle.elem = &handle.val;
  using Stores = std::function<unsigned(void*)>;
  struct Case {
    const char* what;
    Stores stores;  // into input 0 of tuple_concat; answers the code of the last store
  } cases[] = {
      {"an integer held in place", [&](void* p) { return CLIStoreICTEnc(p, 0, &integer.t, 1); }},
      {"a real held in place", [&](void* p) { return CLIStoreICTEnc(p, 0, &real.t, 0); }},
      {"a handle held in place", [&](void* p) { return CLIStoreICTEnc(p, 0, &handle, 1); }},
      {"a text held in place, UTF-8", [&](void* p) { return CLIStoreICTEnc(p, 0, &text.t, 1); }},
      {"a text held in place, local", [&](void* p) { return CLIStoreICTEnc(p, 0, &local_text.t, 0); }},
      {"a text that no code set holds", [&](void* p) { return CLIStoreICTEnc(p, 0, &bad_text.t, 0); }},
      {"integers", [&](void* p) { return CLIStoreICTEnc(p, 0, &longs.t, 0); }},
      {"reals", [&](void* p) { return CLIStoreICTEnc(p, 0, &reals.t, 1); }},
      {"mixed values with a local text", [&](void* p) { return CLIStoreICTEnc(p, 0, &mixed.t, 0); }},
      {"mixed values, UTF-8", [&](void* p) { return CLIStoreICTEnc(p, 0, &mixed.t, 1); }},
      {"an empty tuple", [&](void* p) { return CLIStoreICTEnc(p, 0, &empty.t, 1); }},
      {"no record", [&](void* p) { return CLIStoreICTEnc(p, 0, nullptr, 1); }},
      {"an index beyond the inputs", [&](void* p) { return CLIStoreICTEnc(p, 2, &integer.t, 1); }},
      {"a negative index", [&](void* p) { return CLIStoreICTEnc(p, -1, &integer.t, 1); }},
      {"an integer over a failed store",
       [&](void* p) {
         CLIStoreICTEnc(p, 0, &bad_text.t, 0);
         return CLIStoreICTEnc(p, 0, &integer.t, 1);
       }},
      {"an integer over a transcoded copy",
       [&](void* p) {
         CLIStoreICTEnc(p, 0, &local_text.t, 0);
         return CLIStoreICTEnc(p, 0, &integer.t, 1);
       }},
      {"a failed store over an integer",
       [&](void* p) {
         CLIStoreICTEnc(p, 0, &integer.t, 1);
         return CLIStoreICTEnc(p, 0, &bad_text.t, 0);
       }},
      {"one text, UTF-8", [](void* p) { return CLIStoreICSEnc(p, 0, "ab", 1); }},
      {"one text, local", [](void* p) { return CLIStoreICSEnc(p, 0, "\xe9t\xe9", 0); }},
      {"one text that no code set holds", [](void* p) { return CLIStoreICSEnc(p, 0, "ab\x81", 0); }},
      {"one null text", [](void* p) { return CLIStoreICSEnc(p, 0, nullptr, 1); }},
      {"one text beyond the inputs", [](void* p) { return CLIStoreICSEnc(p, 2, "ab", 1); }},
      {"one text over a failed store",
       [&](void* p) {
         CLIStoreICTEnc(p, 0, &bad_text.t, 0);
         return CLIStoreICSEnc(p, 0, "ab", 1);
       }},
      {"one text over a transcoded copy",
       [&](void* p) {
         CLIStoreICSEnc(p, 0, "\xe9", 0);
         return CLIStoreICSEnc(p, 0, "ab", 1);
       }},
  };
  for (const Setting& s : kSettings) {
    vcore_test::set_core_encoding(s.core_encoding);
    vcore_test::set_local_codeset(s.local_codeset);
    for (const Case& c : cases) {
      const vcore_test::Counters before = vcore_test::counters();
      void* older = nullptr;
      void* last = nullptr;
      ASSERT_EQ(VCreateVProc(vop::kTupleConcat, &older), 2u);
      ASSERT_EQ(VCreateVProc(vop::kTupleConcat, &last), 2u);
      // Input 1 first, so the case's store is the last; the last-created instance first, while it
      // is the last created.
      CLIStoreICTEnc(last, 1, &integer.t, 1);
      const unsigned last_code = c.stores(last);
      CLIStoreICTEnc(older, 1, &integer.t, 1);
      const unsigned older_code = c.stores(older);
      const std::string from_last = Outcome(last, last_code);
      const std::string from_older = Outcome(older, older_code);
      EXPECT_EQ(from_last, from_older) << s.what << ": " << c.what;
      EXPECT_EQ(VDeleteVProc(last, 0, 2), 2u);
      EXPECT_EQ(VDeleteVProc(older, 0, 2), 2u);
      EXPECT_EQ(vcore_test::counters(), before) << s.what << ": " << c.what;
    }
  }
  EXPECT_EQ(vcore_test::handle_refs(tool), 1);
  VLIClearHandle(tool);
  vcore_test::reset();
}

}  // namespace
