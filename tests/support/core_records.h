// core_records.h: what the tests of the core alone share: the fixture that leaves the core's live
// resources as it found them, records owned by the test, values as a test writes and compares them,
// and one operator run through the instance protocol with tuple inputs.
#ifndef VESKAR_TESTS_SUPPORT_CORE_RECORDS_H
#define VESKAR_TESTS_SUPPORT_CORE_RECORDS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "operator_roles.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace core_records {

using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

using veskar_test::kExtendedErrorInfo;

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
inline V L(Vlong v) { return {V_TYPE_LONG, v, 0, ""}; }
inline V D(double v) { return {V_TYPE_DOUBLE, 0, v, ""}; }
inline V S(const std::string& v) { return {V_TYPE_STRING, 0, 0, v}; }

inline void Fill(VCTUPLE* t, const std::vector<V>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    const V& v = values[i];
    Vlong k = static_cast<Vlong>(i);
    unsigned c = v.type == V_TYPE_LONG     ? VctSetL(nullptr, t, k, v.l, 0)
                 : v.type == V_TYPE_DOUBLE ? VctSetD(nullptr, t, k, v.d, 0)
                                           : VctSetS(nullptr, t, k, v.s.c_str(), 0);
    ASSERT_EQ(c, 2u);
  }
}

inline std::vector<V> Read(const VCTUPLE* t) {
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

inline std::string Show(const std::vector<V>& vs) {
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

inline bool Same(const std::vector<V>& a, const std::vector<V>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].type != b[i].type) return false;
    if (a[i].type == V_TYPE_LONG && a[i].l != b[i].l) return false;
    if (a[i].type == V_TYPE_DOUBLE && a[i].d != b[i].d) return false;
    if (a[i].type == V_TYPE_STRING && a[i].s != b[i].s) return false;
  }
  return true;
}

// Runs an operator through the instance protocol with tuple inputs; answers the call's code and
// the values of control output `out`. Inputs are caller records (borrowed by the instance).
inline unsigned RunOp(int index, const std::vector<std::vector<V>>& inputs, std::vector<V>* result, int out = 0,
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

}  // namespace core_records

#endif  // VESKAR_TESTS_SUPPORT_CORE_RECORDS_H
