// core_test.cpp: the stand-in core on its own: tuple records, arithmetic and selection operators,
// the tables of live handles, keys and instances, transcoding, the instance protocol and its
// bookkeeping of outputs, memory blocks, threads and the small process-wide services.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "operator_ids.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/steps.h"
#include "error_codes.h"
#include "semantic_types.h"

using namespace steps;

namespace {

using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

constexpr int kExtendedErrorInfo = vop::kGetExtendedErrorInfo;

// Every test must leave the core's live resources as it found them.
class Core : public testing::Test {
 protected:
  void SetUp() override {
    vcore_test::reset();
    before_ = vcore_test::counters();
  }
  void TearDown() override {
    vcore_test::Counters after = vcore_test::counters();
    vcore_test::reset();
    EXPECT_EQ(after, before_) << "before " << vcore_test::describe(before_) << ", after "
                              << vcore_test::describe(after);
  }
  vcore_test::Counters before_;
};

// A record owned by the test, cleared at scope exit.
struct Rec {
  VCTUPLE t;
  Rec() {
    std::memset(&t, 0, sizeof t);
    t.elem = &t.val;
  }
  ~Rec() { VctClearElem(nullptr, &t); }
  Rec(const Rec&) = delete;
  Rec& operator=(const Rec&) = delete;
};

// A value as the test compares it.
struct V {
  int type;
  Vlong l;
  double d;
  std::string s;
};
V L(Vlong v) { return {V_TYPE_LONG, v, 0, ""}; }
V D(double v) { return {V_TYPE_DOUBLE, 0, v, ""}; }
V S(const std::string& v) { return {V_TYPE_STRING, 0, 0, v}; }

void Fill(VCTUPLE* t, const std::vector<V>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    const V& v = values[i];
    Vlong k = static_cast<Vlong>(i);
    unsigned c = v.type == V_TYPE_LONG     ? VctSetL(nullptr, t, k, v.l, 0)
                 : v.type == V_TYPE_DOUBLE ? VctSetD(nullptr, t, k, v.d, 0)
                                           : VctSetS(nullptr, t, k, v.s.c_str(), 0);
    ASSERT_EQ(c, 2u);
  }
}

std::vector<V> Read(const VCTUPLE* t) {
  std::vector<V> out;
  for (Vlong k = 0; k < t->length; ++k) {
    int err = 2;
    const Vcpar* c = VctGetCPar(t, k, &err);
    EXPECT_EQ(err, 2);
    if (!c) break;
    if (c->type == V_TYPE_LONG) out.push_back(L(c->par.l));
    else if (c->type == V_TYPE_DOUBLE) out.push_back(D(c->par.d));
    else if (c->type == V_TYPE_STRING) out.push_back(S(c->par.s));
    else out.push_back({c->type, 0, 0, ""});
  }
  return out;
}

std::string Show(const std::vector<V>& vs) {
  std::string out = "[";
  for (const V& v : vs) {
    if (out.size() > 1) out += ",";
    if (v.type == V_TYPE_LONG) out += std::to_string(v.l) + "L";
    else if (v.type == V_TYPE_DOUBLE) out += std::to_string(v.d) + "D";
    else if (v.type == V_TYPE_STRING) out += "'" + v.s + "'";
    else out += "?" + std::to_string(v.type);
  }
  return out + "]";
}

bool Same(const std::vector<V>& a, const std::vector<V>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].type != b[i].type) return false;
    if (a[i].type == V_TYPE_LONG && a[i].l != b[i].l) return false;
    if (a[i].type == V_TYPE_DOUBLE && a[i].d != b[i].d) return false;
    if (a[i].type == V_TYPE_STRING && a[i].s != b[i].s) return false;
  }
  return true;
}

// ---- tuple records ----

TEST_F(Core, SettersTypeGrowAndConvertRecords) {
  struct Step {
    char kind;  // 'L', 'D', 'S'
    Vlong index;
    V value;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int type;
    std::vector<V> expected;
    bool inline_value;
  } cases[] = {
      {"one integer lies inline", {{'L', 0, L(5)}}, V_TYPE_LONG, {L(5)}, true},
      {"writing past the end fills zeros", {{'L', 2, L(7)}}, V_TYPE_LONG, {L(0), L(0), L(7)}, false},
      {"real fill", {{'D', 1, D(1.5)}}, V_TYPE_DOUBLE, {D(0), D(1.5)}, false},
      {"text fill is empty text", {{'S', 2, S("x")}}, V_TYPE_STRING, {S(""), S(""), S("x")}, false},
      {"overwrite keeps the type", {{'S', 0, S("a")}, {'S', 0, S("b")}}, V_TYPE_STRING, {S("b")}, true},
      {"another type makes it mixed", {{'L', 0, L(1)}, {'L', 1, L(2)}, {'D', 1, D(2.5)}}, V_TYPE_MIXED,
       {L(1), D(2.5)}, false},
      {"mixed from one inline text", {{'S', 0, S("t")}, {'L', 2, L(9)}}, V_TYPE_MIXED, {S("t"), L(0), L(9)}, false},
  };
  for (const Case& c : cases) {
    Rec r;
    for (const Step& s : c.steps) {
      unsigned code = s.kind == 'L'   ? VctSetL(nullptr, &r.t, s.index, s.value.l, 0)
                      : s.kind == 'D' ? VctSetD(nullptr, &r.t, s.index, s.value.d, 0)
                                      : VctSetS(nullptr, &r.t, s.index, s.value.s.c_str(), 0);
      ASSERT_EQ(code, 2u) << c.what;
    }
    EXPECT_EQ(r.t.type, c.type) << c.what;
    EXPECT_EQ(r.t.array == nullptr, c.inline_value) << c.what;
    EXPECT_EQ(r.t.elem, r.t.array ? r.t.array : static_cast<void*>(&r.t.val)) << c.what;
    std::vector<V> got = Read(&r.t);
    EXPECT_TRUE(Same(got, c.expected)) << c.what << ": " << Show(got);
  }
}

TEST_F(Core, GettersConvertOnlyWhereSafe) {
  Rec r;
  Fill(&r.t, {L(3), D(2.5), S("s")});
  struct Case {
    Vlong index;
    bool get_l_ok;
    bool get_d_ok;
    bool get_s_ok;
  } cases[] = {{0, true, true, false}, {1, false, true, false}, {2, false, false, true},
               {3, false, false, false}, {-1, false, false, false}};
  for (const Case& c : cases) {
    int e1 = 2, e2 = 2, e3 = 2;
    VctGetL(&r.t, c.index, &e1);
    VctGetD(&r.t, c.index, &e2);
    const char* s = VctGetS(&r.t, c.index, &e3);
    EXPECT_EQ(e1 == 2, c.get_l_ok) << c.index;
    EXPECT_EQ(e2 == 2, c.get_d_ok) << c.index;
    EXPECT_EQ(e3 == 2, c.get_s_ok) << c.index;
    ASSERT_NE(s, nullptr);
  }
  int err = 2;
  EXPECT_EQ(VctGetD(&r.t, 0, &err), 3.0);
  EXPECT_STREQ(VctGetS(&r.t, 2, &err), "s");
  EXPECT_EQ(err, 2);
}

TEST_F(Core, CopyFillAndClearBalanceTheBlocks) {
  _Vhandle* h = vcore_test::new_test_handle("tool");
  Vlong hv = 0;
  ASSERT_EQ(VLIHandleToLong(h, &hv), 2u);
  {
    Rec src;
    Fill(&src.t, {S("one"), S("two")});
    Rec copy;
    ASSERT_EQ(VctCopyElem(nullptr, &copy.t, &src.t, 0), 2u);
    int err = 2;
    EXPECT_STREQ(VctGetS(&copy.t, 1, &err), "two");
    EXPECT_NE(VctGetS(&copy.t, 1, &err), VctGetS(&src.t, 1, &err)) << "texts are copied";
    EXPECT_EQ(VctCopyElem(nullptr, &copy.t, &src.t, 0), verr::kErrNotEmpty) << "target must be empty";

    Rec hs;
    ASSERT_EQ(VctSetH(nullptr, &hs.t, 1, hv, 0), 2u);
    EXPECT_EQ(vcore_test::handle_refs(h), 2);
    Rec hcopy;
    ASSERT_EQ(VctCopyElem(nullptr, &hcopy.t, &hs.t, 0), 2u);
    EXPECT_EQ(vcore_test::handle_refs(h), 3);
    EXPECT_EQ(VctGetH(&hcopy.t, 1, &err), h);
    EXPECT_EQ(VctGetH(&hcopy.t, 0, &err), nullptr) << "grown handle cells are null";

    Rec zero;
    ASSERT_EQ(VctCopyElemL(nullptr, &zero.t, nullptr, 0, 0), 2u);
    EXPECT_EQ(zero.t.type, V_TYPE_LONG);
    EXPECT_EQ(zero.t.length, 0);

    const Vlong values[] = {1, 2, 3};
    Rec ls;
    ASSERT_EQ(VctCopyElemL(nullptr, &ls.t, values, 3, 0), 2u);
    EXPECT_EQ(VctGetL(&ls.t, 2, &err), 3);

    // Cells handed over: texts and handle references pass to the record.
    void* mem = nullptr;
    ASSERT_EQ(VXAlloc(nullptr, 2 * sizeof(Vcpar), &mem), 2u);
    auto* cells = static_cast<Vcpar*>(mem);
    cells[0].type = V_TYPE_STRING;
    VXAlloc(nullptr, 3, reinterpret_cast<void**>(&cells[0].par.s));
    std::memcpy(cells[0].par.s, "ab", 3);
    cells[1].type = V_TYPE_HANDLE;
    cells[1].par.h = VHandleCopy(h);
    Rec taken;
    ASSERT_EQ(VctSetElemCPar(nullptr, &taken.t, cells, 2, 1), 2u);
    EXPECT_EQ(taken.t.type, V_TYPE_MIXED);
    EXPECT_EQ(vcore_test::handle_refs(h), 4);
  }
  EXPECT_EQ(vcore_test::handle_refs(h), 1);
  VLIClearHandle(h);
}

TEST_F(Core, SetElemCParRefusesStorageTheCoreDidNotHandOut) {
  alignas(16) Vcpar local[2] = {};
  local[0].type = V_TYPE_LONG;
  local[1].type = V_TYPE_LONG;
  Rec r;
  EXPECT_EQ(VctSetElemCPar(nullptr, &r.t, local, 2, 1), verr::kErrForeignBlock);
  EXPECT_EQ(r.t.length, 0);
}

// ---- operators ----

// Runs an operator through the instance protocol with tuple inputs; answers the call's code and
// the values of control output `out`. Inputs are caller records (borrowed by the instance).
unsigned RunOp(int index, const std::vector<std::vector<V>>& inputs, std::vector<V>* result, int out = 0,
               int* result_type = nullptr) {
  void* proc = nullptr;
  unsigned c = VCreateVProc(index, &proc);
  if (c != 2) return c;
  auto* head = static_cast<VProcHead*>(proc);
  head->start[4] = 1;
  VSetAllFreeOCP(proc);
  std::vector<Rec> recs(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    Fill(&recs[i].t, inputs[i]);
    head->call->inp_slot[i] = &recs[i].t;
  }
  c = CCallVProc(proc);
  if (c == 2) {
    VCTUPLE* t = head->call->outp_table[out];
    EXPECT_NE(head->call->pending_mask & (1u << out), 0u);
    *result = Read(t);
    if (result_type) *result_type = t->type;
  }
  VDeleteVProc(proc, 0, c);  // pending outputs are freed here
  return c;
}

TEST_F(Core, ArithmeticWrapsBroadcastsAndRefusesMismatches) {
  const Vlong kMax = std::numeric_limits<Vlong>::max();
  const Vlong kMin = std::numeric_limits<Vlong>::min();
  struct Case {
    const char* what;
    int op;
    std::vector<V> a, b;
    unsigned code;
    std::vector<V> expected;
  } cases[] = {
      {"int add", vop::kTupleAdd, {L(1), L(2)}, {L(10), L(20)}, 2, {L(11), L(22)}},
      {"add wraps", vop::kTupleAdd, {L(kMax)}, {L(1)}, 2, {L(kMin)}},
      {"sub wraps", vop::kTupleSub, {L(kMin)}, {L(1)}, 2, {L(kMax)}},
      {"mult wraps", vop::kTupleMult, {L(kMax)}, {L(2)}, 2, {L(-2)}},
      {"broadcast left", vop::kTupleMult, {L(3)}, {L(1), L(2), L(3)}, 2, {L(3), L(6), L(9)}},
      {"broadcast right", vop::kTupleSub, {L(5), L(6)}, {L(1)}, 2, {L(4), L(5)}},
      {"int with real is real", vop::kTupleAdd, {L(1)}, {D(0.5)}, 2, {D(1.5)}},
      {"mixed per element", vop::kTupleAdd, {L(1), D(1.5)}, {L(1)}, 2, {L(2), D(2.5)}},
      {"text concatenation", vop::kTupleAdd, {S("a"), L(7)}, {L(1), S("b")}, 2, {S("a1"), S("7b")}},
      {"real text form", vop::kTupleAdd, {D(2.5)}, {S("x")}, 2, {S("2.5x")}},
      {"lengths 3 and 2", vop::kTupleAdd, {L(1), L(2), L(3)}, {L(1), L(2)}, verr::kErrLengths, {}},
      {"empty with one", vop::kTupleAdd, {}, {L(1)}, 2, {}},
      {"empty with empty", vop::kTupleMult, {}, {}, 2, {}},
      {"text in sub", vop::kTupleSub, {S("a")}, {L(1)}, verr::kErrType, {}},
      {"text in mult", vop::kTupleMult, {L(2)}, {S("a")}, verr::kErrType, {}},
  };
  for (const Case& c : cases) {
    std::vector<V> got;
    unsigned code = RunOp(c.op, {c.a, c.b}, &got);
    EXPECT_EQ(code, c.code) << c.what;
    if (code == 2) {
      EXPECT_TRUE(Same(got, c.expected)) << c.what << ": " << Show(got);
    }
  }
}

TEST_F(Core, HandlesAreNotArithmeticOperands) {
  _Vhandle* h = vcore_test::new_test_handle("tool");
  void* proc = nullptr;
  ASSERT_EQ(VCreateVProc(vop::kTupleAdd, &proc), 2u);
  VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
  Rec a, b;
  Vlong hv = 0;
  VLIHandleToLong(h, &hv);
  VctSetH(nullptr, &a.t, 0, hv, 0);
  VctSetL(nullptr, &b.t, 0, 1, 0);
  call->inp_slot[0] = &a.t;
  call->inp_slot[1] = &b.t;
  EXPECT_EQ(CCallVProc(proc), verr::kErrType);
  EXPECT_EQ(VDeleteVProc(proc, 0, verr::kErrType), 2u);
  VLIClearHandle(h);
}

TEST_F(Core, SelectChecksEveryIndex) {
  const std::vector<V> t = {L(10), S("twenty"), D(30.5)};
  struct Case {
    std::vector<V> index;
    unsigned code;
    std::vector<V> expected;
  } cases[] = {
      {{L(2), L(0)}, 2, {D(30.5), L(10)}}, {{D(1.0)}, 2, {S("twenty")}}, {{}, 2, {}},
      {{L(3)}, verr::kErrValueIndex, {}},                  {{L(-1)}, verr::kErrValueIndex, {}},          {{L(0), D(1.5)}, verr::kErrType, {}},
      {{S("1")}, verr::kErrType, {}},
  };
  for (const Case& c : cases) {
    std::vector<V> got;
    unsigned code = RunOp(vop::kTupleSelect, {t, c.index}, &got);
    EXPECT_EQ(code, c.code) << Show(c.index);
    if (code == 2) {
      EXPECT_TRUE(Same(got, c.expected)) << Show(got);
    }
  }
}

TEST_F(Core, FailedCallsLeaveExtendedErrorInfoAndNoOutputs) {
  std::vector<V> got;
  EXPECT_EQ(RunOp(vop::kFindDataCode2d, {}, &got), verr::kErrNotAvailable);
  int type = -1;
  ASSERT_EQ(RunOp(kExtendedErrorInfo, {}, &got, 0, &type), 2u);
  EXPECT_TRUE(Same(got, {S("find_data_code_2d")})) << Show(got);
  ASSERT_EQ(RunOp(kExtendedErrorInfo, {}, &got, 1), 2u);
  EXPECT_TRUE(Same(got, {L(verr::kErrNotAvailable)})) << Show(got);
  ASSERT_EQ(RunOp(kExtendedErrorInfo, {}, &got, 2), 2u);
  EXPECT_TRUE(Same(got, {S("Operator not available in the bundled core: find_data_code_2d")})) << Show(got);

  EXPECT_EQ(RunOp(vop::kTupleAdd, {{L(1), L(2)}, {L(1), L(2), L(3)}}, &got), verr::kErrLengths);
  ASSERT_EQ(RunOp(kExtendedErrorInfo, {}, &got, 2), 2u);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].s.find("lengths 2 and 3"), std::string::npos) << got[0].s;

  // Another thread has its own record: nothing failed there yet.
  std::thread([] {
    std::vector<V> none;
    EXPECT_EQ(RunOp(kExtendedErrorInfo, {}, &none), 2u);
    EXPECT_TRUE(none.empty());
  }).join();

  char buf[V_ERROR_BUFFER];
  VErrorMessage(verr::kErrNotAvailable, buf);
  EXPECT_STREQ(buf, "Operator not available in the bundled core");
  VErrorMessage(123456, buf);
  EXPECT_STREQ(buf, "Unknown error code 123456");
  for (unsigned code : {2u, verr::kErrEmptyOutput, verr::kErrNullOutputObject, verr::kErrProcIndex, verr::kErrNoMemory, verr::kErrLengths, verr::kErrTranscode}) {
    VErrorMessage(code, buf);
    EXPECT_EQ(std::string(buf).find("Unknown"), std::string::npos) << code;
  }
}

// Every family reads its arguments through one module: the same wrong input answers the same code,
// and the text names the parameter as the registry's parameter descriptions do (an operator
// without a description names the input's position).
TEST_F(Core, EveryFamilyAnswersAWrongArgumentAlike) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int op;
    std::vector<std::vector<V>> inputs;
    unsigned code;
    const char* text;
  };
  const std::vector<V> funct = {L(1), D(0.0), D(1.0)};  // a 1D function of one point
  const Case cases[] = {
      {"iconic: several values for one integer", vop::kGenImageConst, {{S("byte")}, {L(1), S("a")}, {L(4)}}, verr::kErrLengths,
       "gen_image_const: Width: one value expected, got 2"},
      {"iconic: a text for an integer", vop::kGenImageConst, {{S("byte")}, {S("a")}, {L(4)}}, verr::kErrType,
       "gen_image_const: Width: an integer is expected"},
      {"iconic: a fraction for an integer", vop::kGenImageConst, {{S("byte")}, {D(2.5)}, {L(4)}}, verr::kErrType,
       "gen_image_const: Width: an integer is expected"},
      {"math: several values for one real", vop::kScaleYFunct1d, {funct, {L(1), S("a")}, {L(0)}}, verr::kErrLengths,
       "scale_y_funct_1d: Mult: one value expected, got 2"},
      {"math: a real that is not finite", vop::kScaleYFunct1d, {funct, {D(nan)}, {L(0)}}, verr::kErrParamValue,
       "scale_y_funct_1d: Mult: the value is not finite"},
      {"tools: a real that is not finite", vop::kWaitSeconds, {{D(nan)}}, verr::kErrParamValue,
       "wait_seconds: Seconds: the value is not finite"},
      {"tools: a text for a real", vop::kWaitSeconds, {{S("a")}}, verr::kErrType, "wait_seconds: Seconds: a number is expected"},
      {"tools: several values for one real", vop::kWaitSeconds, {{L(0), L(0)}}, verr::kErrLengths,
       "wait_seconds: Seconds: one value expected, got 2"},
      {"tuple: several values for one index", vop::kTupleSelectRange, {{L(1), L(2)}, {L(0), L(1)}, {L(1)}}, verr::kErrLengths,
       "tuple_select_range: LeftIndex: one value expected, got 2"},
  };
  for (const Case& k : cases) {
    std::vector<V> got;
    EXPECT_EQ(RunOp(k.op, k.inputs, &got), k.code) << k.what;
    ASSERT_EQ(RunOp(kExtendedErrorInfo, {}, &got, 2), 2u) << k.what;
    ASSERT_EQ(got.size(), 1u) << k.what;
    EXPECT_EQ(got[0].s, k.text) << k.what;
  }
}

// ---- tables of live handles, keys and instances ----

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

// ---- text ----

TEST_F(Core, TranscodesBetweenCodeSets) {
  struct Case {
    const char* what;
    int codeset;
    std::string utf8;
    unsigned code;
    std::string local;  // expected text in the code set
    int changed;
  } cases[] = {
      {"ascii to latin-1 is unchanged", 28591, "abc", 2, "abc", 0},
      {"latin-1", 28591, "caf\xc3\xa9", 2, "caf\xe9", 1},
      {"euro in latin-9", 28605, "\xe2\x82\xac", 2, "\xa4", 1},
      {"euro in cp1252", 1252, "\xe2\x82\xac", 2, "\x80", 1},
      {"cjk is not latin-1", 28591, "\xe6\x97\xa5", verr::kErrTranscode, "", 0},
      {"cjk into utf-8 is unchanged", 65001, "\xe6\x97\xa5\xe6\x9c\xac", 2, "\xe6\x97\xa5\xe6\x9c\xac", 0},
      {"overlong", 28591, "\xc0\xaf", verr::kErrTranscode, "", 0},
      {"surrogate into latin-1", 28591, "\xed\xa0\x80", verr::kErrTranscode, "", 0},
      {"truncated", 28591, "a\xe2\x82", verr::kErrTranscode, "", 0},
      {"lone continuation into latin-1", 28591, "\x80", verr::kErrTranscode, "", 0},
      // The same code set on both sides: the bytes pass through, valid or not.
      {"surrogate into utf-8 passes through", 65001, "\xed\xa0\x80", 2, "\xed\xa0\x80", 0},
      {"lone continuation into utf-8 passes through", 65001, "\x80", 2, "\x80", 0},
      {"unknown code set", 999999, "a", verr::kErrCodeset, "", 0},
  };
  for (const Case& c : cases) {
    vcore_test::Counters before = vcore_test::counters();
    char* out = nullptr;
    int32_t count = -1;
    int changed = -1;
    unsigned code = VTranscodeUtf8ToCodeset(nullptr, 4, c.codeset, &out, c.utf8.c_str(), &count, &changed);
    EXPECT_EQ(code, c.code) << c.what;
    if (code == 2) {
      EXPECT_EQ(changed, c.changed) << c.what;
      EXPECT_EQ(out ? std::string(out) : c.utf8, c.local) << c.what;
      EXPECT_EQ(count, static_cast<int32_t>(c.local.size())) << c.what;
      // And back again.
      char* back = nullptr;
      const char* from = out ? out : c.utf8.c_str();
      ASSERT_EQ(VTranscodeCodesetToUtf8(nullptr, 4, c.codeset, &back, from, &count, &changed), 2u) << c.what;
      EXPECT_EQ(back ? std::string(back) : std::string(from), c.utf8) << c.what;
      VXFreeGeneral(nullptr, back);
      VXFreeGeneral(nullptr, out);
    } else {
      EXPECT_EQ(out, nullptr) << c.what;
    }
    EXPECT_EQ(vcore_test::counters(), before) << c.what;
  }
}

TEST_F(Core, TranscodesBetweenUtf8AndWideText) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  } valid[] = {{"", L""}, {"abc", L"abc"}, {"caf\xc3\xa9", L"caf\u00e9"},
               {"\xe6\x97\xa5\xe6\x9c\xac", L"\u65e5\u672c"}, {"\xf0\x9f\x98\x80", L"\U0001F600"}};
  for (const Case& c : valid) {
    wchar_t* w = nullptr;
    int32_t count = 0;
    int changed = 0;
    ASSERT_EQ(VTranscodeUtf8ToWstr(nullptr, 0, &w, c.utf8.c_str(), &count, &changed), 2u) << c.utf8;
    EXPECT_EQ(std::wstring(w), c.wide);
    EXPECT_EQ(count, static_cast<int32_t>(c.wide.size()));
    char* n = nullptr;
    ASSERT_EQ(VTranscodeWstrToUtf8(nullptr, 0, &n, w, &count, &changed), 2u);
    EXPECT_EQ(std::string(n), c.utf8);
    VXFreeGeneral(nullptr, n);
    VXFreeGeneral(nullptr, w);
  }
  for (const char* bad : {"\xc0\x80", "\xed\xbf\xbf", "\xf4\x90\x80\x80", "\xe2\x28\xa1", "ab\xf0\x9f"}) {
    wchar_t* w = nullptr;
    EXPECT_EQ(VTranscodeUtf8ToWstr(nullptr, 0, &w, bad, nullptr, nullptr), verr::kErrTranscode) << bad;
    EXPECT_EQ(w, nullptr);
  }
  const wchar_t bad_wide[][2] = {{static_cast<wchar_t>(0x110000), 0}, {static_cast<wchar_t>(0xd800), 0}};
  for (const auto& w : bad_wide) {
    char* n = nullptr;
    EXPECT_EQ(VTranscodeWstrToUtf8(nullptr, 0, &n, w, nullptr, nullptr), verr::kErrTranscode);
    EXPECT_EQ(n, nullptr);
  }
  // Local 8-bit text through a set code set.
  vcore_test::set_local_codeset(28591);
  EXPECT_EQ(VGetLocal8bitCodesetRaw(), 28591);
  wchar_t* w = nullptr;
  ASSERT_EQ(VTranscodeLocal8bitToWstr(nullptr, 0, &w, "\xe9", nullptr, nullptr), 2u);
  EXPECT_EQ(std::wstring(w), L"\u00e9");
  char* n = nullptr;
  ASSERT_EQ(VTranscodeWstrToLocal8bit(nullptr, 0, &n, w, nullptr, nullptr), 2u);
  EXPECT_STREQ(n, "\xe9");
  VXFreeGeneral(nullptr, n);
  EXPECT_EQ(VTranscodeWstrToLocal8bit(nullptr, 0, &n, L"\u65e5", nullptr, nullptr), verr::kErrTranscode);
  EXPECT_EQ(n, nullptr);
  VXFreeGeneral(nullptr, w);
}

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

// ---- the instance protocol ----

TEST_F(Core, DeleteFreesWhatTheLibraryDidNotTake) {
  Script s;
  s.control_out = {{Value::L(7), Value::L(8), Value::L(9)}, {Value::S("x")}, {Value::D(1.5), Value::S("y")}};
  vcore_test::script(kExtendedErrorInfo, s);
  struct Case {
    const char* what;
    unsigned take;  // outputs taken over (storage moved out, bit cleared)
    unsigned read;  // outputs read one value of (bit cleared, storage left)
  } cases[] = {{"nothing loaded", 0, 0}, {"all taken", 7, 0}, {"one read", 0, 1}, {"mixed", 4, 3}};
  for (const Case& c : cases) {
    vcore_test::Counters before = vcore_test::counters();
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
        call->pending_mask &= ~(1u << i);
      }
    }
    unsigned pending = call->pending_mask;
    EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u) << c.what;
    vcore_test::record(false);
    std::vector<Step> steps = vcore_test::recorded();
    vcore_test::clear_recorded();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().kind, Step::Create);
    EXPECT_EQ(steps.back(), (Delete(2, pending))) << vcore_test::describe(steps);
    for (VCTUPLE& t : taken) {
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
  call->pending_mask = 0;  // read nothing: everything stays with the instance
  ASSERT_EQ(CCallVProc(proc), 2u);
  EXPECT_EQ(vcore_test::counters(), after_first) << vcore_test::describe(vcore_test::counters());
  EXPECT_EQ(call->pending_mask, 7u);
  EXPECT_EQ(call->outp_table[0]->length, 2) << "the outputs were filled afresh, not appended to";
  EXPECT_EQ(VDeleteVProc(proc, 0, 2), 2u);
}

TEST_F(Core, ScriptedStepsAnswerTheirCodes) {
  long* key = vcore_test::new_test_key();
  struct Case {
    const char* what;
    Script script;
    unsigned create, store, init, call, del;
  };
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
      continue;
    }
    VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
    EXPECT_EQ(CStoreInpKeyPar(proc, 1, key), c.store) << c.what;
    EXPECT_EQ(VLIInitOCT(proc, 1), c.init) << c.what;
    EXPECT_EQ(CCallVProc(proc), c.call) << c.what;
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

TEST_F(Core, NestedInstancesOnManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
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
        VctSetL(nullptr, &b.t, 3, i, 0);
        for (void* p : {outer, inner}) {
          VProcCallRecord* call = static_cast<VProcHead*>(p)->call;
          CLIStoreICTEnc(p, 0, &a.t, 1);
          CLIStoreICTEnc(p, 1, &b.t, 1);
          if (CCallVProc(p) != 2 || call->outp_table[0]->length != 4) ++failures;
        }
        VDeleteVProc(inner, 0, 2);
        VDeleteVProc(outer, 0, 2);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// ---- memory ----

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

// ---- threads, window stack, serialised items ----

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

TEST_F(Core, WindowStackAndSerialisedHeaders) {
  VWindowStackCloseAll();
  Vlong w = 0;
  int open = 1;
  EXPECT_EQ(VWindowStackGetActive(&w), verr::kErrWindowEmpty);
  EXPECT_EQ(VWindowStackPop(), verr::kErrWindowEmpty);
  VWindowStackIsOpen(&open);
  EXPECT_EQ(open, 0);
  VWindowStackPush(1);
  VWindowStackPush(2);
  VWindowStackPush(3);
  EXPECT_EQ(VWindowStackSetActive(1), 2u);
  VWindowStackGetActive(&w);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(VWindowStackSetActive(9), verr::kErrWindowUnknown);
  VWindowStackPop();
  VWindowStackGetActive(&w);
  EXPECT_EQ(w, 3);
  VWindowStackIsOpen(&open);
  EXPECT_EQ(open, 1);
  VWindowStackCloseAll();
  VWindowStackIsOpen(&open);
  EXPECT_EQ(open, 0);

  struct Case {
    std::vector<unsigned char> header;
    unsigned code;
    unsigned long long size;
  } cases[] = {
      {{'V', 'S', 'E', 'R', 1, 3, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0}, 2, 10000},
      {{'V', 'S', 'E', 'R', 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 2, 1ull << 56},
      {{'V', 'S', 'E', 'X', 1, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, verr::kErrSerialHeader, 0},
      {{'V', 'S', 'E', 'R', 2, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, verr::kErrSerialHeader, 0},
      {{'V', 'S', 'E', 'R', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, verr::kErrSerialHeader, 0},
  };
  for (const Case& c : cases) {
    unsigned long long size = 0;
    EXPECT_EQ(VGetSerializedSize(c.header.data(), &size), c.code);
    if (c.code == 2) {
      EXPECT_EQ(size, c.size);
    }
  }
}

}  // namespace
