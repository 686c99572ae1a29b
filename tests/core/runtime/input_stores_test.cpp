// input_stores_test.cpp: the stores of an instance's inputs and its output tables: encoded inputs
// in the core's encoding, a number stored over an encoded copy, tuple stores of every record shape,
// and output tables that follow each instance's operator.
#include <gtest/gtest.h>

#include <cstring>

#include "error_codes.h"
#include "operator_ids.h"
#include "support/core_records.h"
#include "support/steps.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace steps;

namespace core_records {
namespace {

TEST_F(Core, EncodedInputsAreInTheCoreEncoding) {
  vcore_test::set_local_codeset(28591);
  struct Case {
    const char* what;
    int core_encoding;
    int utf8_flag;
    const char* text;
    unsigned code;
    const char* stored;
  } cases[] = {
      {"utf-8 into utf-8", 2, 1, "caf\xc3\xa9", 2, "caf\xc3\xa9"},
      {"local into utf-8", 2, 0, "caf\xe9", 2, "caf\xc3\xa9"},
      {"utf-8 into local", 1, 1, "caf\xc3\xa9", 2, "caf\xe9"},
      {"invalid utf-8 into utf-8 passes through", 2, 1, "caf\xe9", 2, "caf\xe9"},
      {"invalid utf-8 into local", 1, 1, "caf\xe9", verr::kErrTranscode, nullptr},
      {"unrepresentable in local", 1, 1, "\xe6\x97\xa5", verr::kErrTranscode, nullptr},
  };
  for (const Case& c : cases) {
    vcore_test::set_core_encoding(c.core_encoding);
    void* proc = nullptr;
    ASSERT_EQ(VCreateVProc(vop::kTupleAdd, &proc), 2u);
    VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
    EXPECT_EQ(CLIStoreICSEnc(proc, 0, c.text, c.utf8_flag), c.code) << c.what;
    Rec tuple;
    Fill(&tuple.t, {L(1), S(c.text)});
    EXPECT_EQ(CLIStoreICTEnc(proc, 1, &tuple.t, c.utf8_flag), c.code) << c.what;
    if (c.code == 2) {
      int err = 2;
      EXPECT_STREQ(VctGetS(call->inp_slot[0], 0, &err), c.stored) << c.what;
      EXPECT_STREQ(VctGetS(call->inp_slot[1], 1, &err), c.stored) << c.what;
      // A text already in the core's code set is borrowed as a plain store is; any other is a
      // converted copy the instance owns.
      const bool unchanged = c.core_encoding == 2 && c.utf8_flag == 1;
      EXPECT_EQ(call->inp_slot[1] == &tuple.t, unchanged) << c.what;
    }
    EXPECT_EQ(CLIStoreICTEnc(proc, 2, &tuple.t, 1), verr::kErrParamIndex) << "tuple_add has two inputs";
    EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
  }
  vcore_test::set_core_encoding(2);
  void* proc = nullptr;
  ASSERT_EQ(VCreateVProc(vop::kTupleAdd, &proc), 2u);
  VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
  ASSERT_EQ(CLIStoreICWS(proc, 0, L"\u65e5"), 2u);
  int err = 2;
  EXPECT_STREQ(VctGetS(call->inp_slot[0], 0, &err), "\xe6\x97\xa5");
  VDeleteVProc(proc, 0, 2);
}

// A number stored over an input that holds an encoded copy frees the copy and is borrowed; the
// call then reads the number.
TEST_F(Core, ANumberStoredOverAnEncodedCopyReplacesIt) {
  vcore_test::set_local_codeset(28591);
  Rec text, one, two;
  Fill(&text.t, {S("caf\xe9")});
  Fill(&one.t, {L(1)});
  Fill(&two.t, {L(2)});
  const long blocks = vcore_test::counters().blocks;
  void* proc = nullptr;
  ASSERT_EQ(VCreateVProc(vop::kTupleAdd, &proc), 2u);
  VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
  ASSERT_EQ(CLIStoreICTEnc(proc, 0, &text.t, 0), 2u);
  EXPECT_NE(call->inp_slot[0], &text.t) << "a converted copy";
  EXPECT_GT(vcore_test::counters().blocks, blocks);
  ASSERT_EQ(CLIStoreICTEnc(proc, 0, &one.t, 1), 2u);
  ASSERT_EQ(CLIStoreICTEnc(proc, 1, &two.t, 1), 2u);
  EXPECT_EQ(call->inp_slot[0], &one.t);
  EXPECT_EQ(vcore_test::counters().blocks, blocks) << "the copy is freed at once";
  ASSERT_EQ(CCallVProc(proc), 2u);
  EXPECT_TRUE(Same(Read(call->outp_table[0]), {L(3)})) << Show(Read(call->outp_table[0]));
  EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
}

// Numbers and handles held in place are borrowed without a further look; every other shape goes
// through the full check, which refuses a bad record and makes the call fail with its code.
TEST_F(Core, TupleStoresOfEveryRecordShape) {
  struct Case {
    const char* what;
    int type;
    Vlong length;
    unsigned code;  // of the store and, when not 2, of the call
  } cases[] = {
      {"one integer in place", V_TYPE_LONG, 1, 2},
      {"one real in place", V_TYPE_DOUBLE, 1, 2},
      {"one null handle in place", V_TYPE_HANDLE, 1, 2},
      {"no integers", V_TYPE_LONG, 0, 2},
      {"empty", V_TYPE_UNDEF, 0, 2},
      {"empty mixed", V_TYPE_MIXED, 0, 2},
      {"two integers without an array", V_TYPE_LONG, 2, verr::kErrBadRecord},
      {"a negative length", V_TYPE_LONG, -1, verr::kErrBadRecord},
      {"one mixed value without an array", V_TYPE_MIXED, 1, verr::kErrBadRecord},
      {"an unknown type", 3, 1, verr::kErrBadRecord},
      {"an undefined value", V_TYPE_UNDEF, 1, verr::kErrBadRecord},
  };
  for (const Case& c : cases) {
    void* proc = nullptr;
    ASSERT_EQ(VCreateVProc(vop::kTupleAdd, &proc), 2u);
    VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
    VCTUPLE t;
    std::memset(&t, 0, sizeof t);
    t.type = c.type;
    t.length = c.length;
    t.elem = &t.val;
    Rec other;
    Fill(&other.t, {L(1)});
    EXPECT_EQ(CLIStoreICTEnc(proc, 0, &t, 1), c.code) << c.what;
    EXPECT_EQ(CLIStoreICTEnc(proc, 1, &other.t, 1), 2u) << c.what;
    EXPECT_EQ(call->inp_slot[0] == &t, c.code == 2) << c.what;
    if (c.code != 2) {
      EXPECT_EQ(CCallVProc(proc), c.code) << c.what;
    }
    EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
  }
}

// A record keeps the output tables of its last operator while free: a new instance of an operator
// with fewer outputs finds the entries past its own null, one with more finds all of its own set.
TEST_F(Core, OutputTablesFollowTheOperatorOfEachInstance) {
  struct Case {
    const char* what;
    int op;
    int outputs;
    int iconic;
  } cases[] = {
      {"three outputs", kExtendedErrorInfo, 3, 0},
      {"one output after three", vop::kTupleSelect, 1, 0},
      {"one iconic output", vop::kThreshold, 0, 1},
      {"three outputs after the iconic one", kExtendedErrorInfo, 3, 0},
      {"three again", kExtendedErrorInfo, 3, 0},
  };
  for (const Case& c : cases) {
    void* proc = nullptr;
    ASSERT_EQ(VCreateVProc(c.op, &proc), 2u) << c.what;
    VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
    for (int i = 0; i < V_MAX_CTRL_OUTPUTS; ++i)
      EXPECT_EQ(call->outp_table[i] != nullptr, i < c.outputs) << c.what << ", output " << i;
    for (int k = 1; k <= V_MAX_ICONIC_OUTPUTS; ++k)
      EXPECT_EQ(call->outp_key[k] != nullptr, k <= c.iconic) << c.what << ", iconic output " << k;
    EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
  }
}

}  // namespace
}  // namespace core_records
