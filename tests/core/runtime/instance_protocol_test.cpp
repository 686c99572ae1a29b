// instance_protocol_test.cpp: the instance protocol of the core alone: what a delete frees,
// scripted handles, repeated calls of one instance, scripted steps and nested instances on many
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "operator_ids.h"
#include "semantic_types.h"
#include "support/core_records.h"
#include "support/steps.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace steps;

namespace core_records {
namespace {

// Every round must leave the live counts where it found them, whatever mix of outputs the caller
// took, read or ignored. The three scripted outputs differ in shape: an integer array, a text, and
// a mixed array with a text in it.
TEST_F(Core, DeleteFreesWhatTheLibraryDidNotTake) {
  Script s;
  s.control_out = {{Value::L(7), Value::L(8), Value::L(9)}, {Value::S("x")}, {Value::D(1.5), Value::S("y")}};
  vcore_test::script(kExtendedErrorInfo, s);
  // Bit i of either mask stands for output i. In "mixed", take 4 moves out output 2 while read 3
  // covers outputs 0 and 1, so no bit is pending at the delete; "one read" leaves 6.
  struct Case {
    const char* what;
    unsigned take;  // outputs taken over (storage moved out, bit cleared)
    unsigned read;  // outputs read one value of (bit cleared, storage left)
  } cases[] = {{"nothing loaded", 0, 0}, {"all taken", 7, 0}, {"one read", 0, 1}, {"mixed", 4, 3}};
  for (const Case& c : cases) {
    vcore_test::Counters before = vcore_test::counters();
    // Recording starts before the instance is made, so that its creation is the first recorded
    // step.
    vcore_test::record(true);
    void* proc = nullptr;
    ASSERT_EQ(VCreateVProc(kExtendedErrorInfo, &proc), 2u);
    auto* head = static_cast<VProcHead*>(proc);
    EXPECT_EQ(head->settings[V_SETTING_TRACE], 1);
    VProcCallRecord* call = head->call;
    EXPECT_EQ(call->outp_table[3], nullptr) << "no slot past the operator's outputs";
    for (int i = 0; i < 3; ++i) ASSERT_EQ(VLIInitOCT(proc, i), 2u);
    ASSERT_EQ(CCallVProc(proc), 2u);
    EXPECT_EQ(call->pending_mask, 7u);
    std::vector<VCTUPLE> taken;
    for (int i = 0; i < 3; ++i) {
      VCTUPLE* out = call->outp_table[i];
      if (c.take & (1u << i)) {
        // A shallow copy: array and texts now belong to the copy. The record must be reset to
        // empty below, or the delete and the clean-up at the end of the round would both free the
        // same storage.
        taken.push_back(*out);
        out->type = V_TYPE_UNDEF;
        out->length = 0;
        out->array = nullptr;
        out->elem = &out->val;
        call->pending_mask &= ~(1u << i);
      } else if (c.read & (1u << i)) {
        int err = 2;
        VctGetCPar(out, 0, &err);
        EXPECT_EQ(err, 2);
        // Only the bit goes; the storage is still the record's. The delete therefore has to free
        // it although the mask no longer names this output.
        call->pending_mask &= ~(1u << i);
      }
    }
    // Kept in a local because the call record must not be read once the instance is deleted.
    unsigned pending = call->pending_mask;
    EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u) << c.what;
    vcore_test::record(false);
    std::vector<Step> steps = vcore_test::recorded();
    vcore_test::clear_recorded();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().kind, Step::Create);
    EXPECT_EQ(steps.back(), (Delete(2, pending))) << vcore_test::describe(steps);
    for (VCTUPLE& t : taken) {
      // A value held in place lies inside the record itself, so the copied elem still points at
      // the place it was copied from. It is turned to the copy's own val before clearing.
      if (!t.array) t.elem = &t.val;
      EXPECT_EQ(VctClearElem(nullptr, &t), 2u);
    }
    EXPECT_EQ(vcore_test::counters(), before) << c.what;
  }
}

// A scripted handle value is a fresh handle of its semantic type on every call, its one reference
// owned by the output record: a reference taken from the record outlives the instance, and the
// handle goes with the last reference; an output nobody took leaves nothing behind.
TEST_F(Core, ScriptedHandlesAreFreshPerCallAndOwnedByTheRecord) {
  Script s;
  // Output 1 puts a handle behind an integer, so ownership is checked inside a mixed array as well
  // as for a handle on its own.
  s.control_out = {{Value::H(vsem::kClassMlp)}, {Value::L(4), Value::H(vsem::kShapeModel)}, {Value::H(vsem::kClassSvm)}};
  vcore_test::script(kExtendedErrorInfo, s);
  _Vhandle* kept[2] = {nullptr, nullptr};
  for (_Vhandle*& k : kept) {
    void* proc = nullptr;
    ASSERT_EQ(VCreateVProc(kExtendedErrorInfo, &proc), 2u);
    VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(VLIInitOCT(proc, i), 2u);
    ASSERT_EQ(CCallVProc(proc), 2u);
    EXPECT_EQ(call->outp_table[0]->type, V_TYPE_HANDLE);
    EXPECT_EQ(call->outp_table[1]->type, V_TYPE_MIXED) << "an integer and a handle";
    int err = 2;
    _Vhandle* h = VctGetH(call->outp_table[0], 0, &err);
    ASSERT_EQ(err, 2);
    ASSERT_NE(h, nullptr);
    _Vhandle* mixed = VctGetH(call->outp_table[1], 1, &err);
    ASSERT_EQ(err, 2);
    const char* type = nullptr;
    ASSERT_EQ(VLIGetHandleSemType(h, &type), 2u);
    EXPECT_STREQ(type, vsem::kClassMlp);
    ASSERT_EQ(VLIGetHandleSemType(mixed, &type), 2u);
    EXPECT_STREQ(type, vsem::kShapeModel);
    EXPECT_EQ(vcore_test::handle_refs(h), 1) << "the record's one reference";
    ASSERT_EQ(VLICopyHandle(h, &k), 2u);  // the load's own reference
    EXPECT_EQ(vcore_test::handle_refs(h), 2);
    // Each call makes three handles. In the second round the one kept from the first is still
    // alive, hence one more.
    EXPECT_EQ(vcore_test::counters().handles, before_.handles + 3 + (&k == &kept[1] ? 1 : 0));
    EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
    EXPECT_EQ(vcore_test::handle_refs(k), 1) << "the record's reference went with the record";
  }
  EXPECT_NE(kept[0], kept[1]) << "a new handle for every call";
  EXPECT_EQ(vcore_test::counters().handles, before_.handles + 2) << "the untaken outputs left nothing";
  for (_Vhandle* k : kept) EXPECT_EQ(VLIClearHandle(k), 2u);
}

// A second call of one instance first releases what the last call left in its outputs (texts,
// arrays, handles): the storage held between the calls is the same, not twice, and the deletion
// leaves the counters balanced (checked by the fixture).
TEST_F(Core, ARepeatedCallReleasesWhatTheLastCallLeft) {
  Script s;
  s.control_out = {{Value::L(7), Value::L(8)}, {Value::S("x")}, {Value::H(vsem::kClassMlp)}};
  vcore_test::script(kExtendedErrorInfo, s);
  void* proc = nullptr;
  ASSERT_EQ(VCreateVProc(kExtendedErrorInfo, &proc), 2u);
  VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
  ASSERT_EQ(CCallVProc(proc), 2u);
  const vcore_test::Counters after_first = vcore_test::counters();
  EXPECT_NE(after_first, before_) << "the first call's outputs hold storage";
  // The outputs still hold their storage, so the next call has to release it without being led
  // there by the mask.
  call->pending_mask = 0;  // read nothing: everything stays with the instance
  ASSERT_EQ(CCallVProc(proc), 2u);
  EXPECT_EQ(vcore_test::counters(), after_first) << vcore_test::describe(vcore_test::counters());
  // The mask was set to 0 above, so the 7 can only come from the second call.
  EXPECT_EQ(call->pending_mask, 7u);
  EXPECT_EQ(call->outp_table[0]->length, 2) << "the outputs were filled afresh, not appended to";
  EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
}

// Each case lets one step answer its own code while the others answer 2. A failed store or init
// does not stop the call here, and the delete is expected to run after any failure except that of
// the create.
TEST_F(Core, ScriptedStepsAnswerTheirCodes) {
  long* key = vcore_test::new_test_key();
  struct Case {
    const char* what;
    Script script;
    unsigned create, store, init, call, del;
  };
  // Takes the step as a pointer to member, so that one helper can set the code of whichever step a
  // case names.
  auto with = [](unsigned Script::*field, unsigned code) {
    Script s;
    s.*field = code;
    return s;
  };
  Case cases[] = {
      {"all succeed", Script(), 2, 2, 2, 2, 2},
      {"create", with(&Script::create, 6), 6, 0, 0, 0, 0},
      {"store", with(&Script::store_iconic, 8), 2, 8, 2, 2, 2},
      {"init", with(&Script::init, 7), 2, 2, 7, 2, 2},
      {"call", with(&Script::call, 5), 2, 2, 2, 5, 2},
      {"delete", with(&Script::del, 9), 2, 2, 2, 2, 9},
  };
  for (const Case& c : cases) {
    vcore_test::script(vop::kThreshold, c.script);
    void* proc = nullptr;
    ASSERT_EQ(VCreateVProc(vop::kThreshold, &proc), c.create) << c.what;
    if (c.create != 2) {
      EXPECT_EQ(proc, nullptr);
      // There is no instance to use or delete, so the zeros in this row are never compared.
      continue;
    }
    VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
    EXPECT_EQ(CStoreInpKeyPar(proc, 1, key), c.store) << c.what;
    EXPECT_EQ(VLIInitOCT(proc, 1), c.init) << c.what;
    EXPECT_EQ(CCallVProc(proc), c.call) << c.what;
    // Iconic outputs count from 1. A successful call leaves an object with a single reference, a
    // failed one a null key.
    if (c.call == 2) {
      ASSERT_NE(*call->outp_key[1], nullptr) << c.what;
      EXPECT_EQ(vcore_test::key_refs(*call->outp_key[1]), 1);
    } else {
      EXPECT_EQ(*call->outp_key[1], nullptr) << c.what;
    }
    EXPECT_EQ(VDeleteVProc(proc, 0, 2), c.del) << c.what;
  }
  vcore_test::unscript_all();
  VLIClearObject(key);
}

// Two instances are alive at once on each of 8 threads, the inner one deleted first, for 200
// rounds per thread.
TEST_F(Core, NestedInstancesOnManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop changes t while the threads run.
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 200; ++i) {
        void* outer = nullptr;
        void* inner = nullptr;
        if (VCreateVProc(vop::kTupleAdd, &outer) != 2 || VCreateVProc(vop::kTupleMult, &inner) != 2) {
          ++failures;
          return;
        }
        Rec a, b;
        VctSetL(nullptr, &a.t, 0, t, 0);
        // Setting index 3 of an empty tuple makes it four long. Combined with the single value in
        // a, both the sum and the product must have length 4.
        VctSetL(nullptr, &b.t, 3, i, 0);
        for (void* p : {outer, inner}) {
          VProcCallRecord* call = static_cast<VProcHead*>(p)->call;
          CLIStoreICTEnc(p, 0, &a.t, 1);
          CLIStoreICTEnc(p, 1, &b.t, 1);
          if (CCallVProc(p) != 2 || call->outp_table[0]->length != 4) ++failures;
        }
        // Both instances borrow a and b, so they are deleted before the two records go out of
        // scope.
        VDeleteVProc(inner, 0, 2);
        VDeleteVProc(outer, 0, 2);
      }
    });
  }
  // The threads write to failures by reference, so all must have ended before it is read.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace core_records
