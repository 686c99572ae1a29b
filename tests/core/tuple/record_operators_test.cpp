// record_operators_test.cpp: the tuple family's arithmetic and selection run through the instance
// protocol on the core alone: integer arithmetic wraps and broadcasts, handles are no operands, and
// a selection checks every index.
#include <gtest/gtest.h>

#include <limits>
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

// Runs the operators by id on plain records. In this table code 2 is success, and the expected
// values count only then. Operands pair up one to one or one against all, and each pair picks its
// own operation: ("a", 7) + (1, "b") joins text twice and gives "a1" and "7b". Strings are refused
// by sub and mult, as only add has a meaning for them.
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
    // After a refusal only the code is compared, so the error rows leave their expected values
    // empty.
    if (code == 2) {
      EXPECT_TRUE(Same(got, c.expected)) << c.what << ": " << Show(got);
    }
  }
}

// A handle is stored as an integer-sized value, so an adder that did not look at the cell type
// would happily compute with it. The test goes through the instance steps by hand: create, attach
// the inputs, call, delete.
TEST_F(Core, HandlesAreNotArithmeticOperands) {
  _Vhandle* h = vcore_test::new_test_handle("tool");
  void* proc = nullptr;
  ASSERT_EQ(VCreateVProc(vop::kTupleAdd, &proc), 2u);
  VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
  // The call record only gets pointers to these two, so they have to outlive the call.
  Rec a, b;
  Vlong hv = 0;
  // VctSetH takes the handle in its integer form.
  VLIHandleToLong(h, &hv);
  VctSetH(nullptr, &a.t, 0, hv, 0);
  VctSetL(nullptr, &b.t, 0, 1, 0);
  call->inp_slot[0] = &a.t;
  call->inp_slot[1] = &b.t;
  EXPECT_EQ(CCallVProc(proc), verr::kErrType);
  // The delete is told the code of the failed call and must itself succeed, so a refused call
  // still gives its instance back.
  EXPECT_EQ(VDeleteVProc(proc, 0, verr::kErrType), 2u);
  VLIClearHandle(h);
}

TEST_F(Core, SelectChecksEveryIndex) {
  // Three values of three types, so picking the wrong element cannot pass unnoticed.
  const std::vector<V> t = {L(10), S("twenty"), D(30.5)};
  // The result follows the order of the indices: (2, 0) gives (30.5, 10). A real counts as an
  // index only when it is whole, so 1.0 works and 1.5 is kErrType, while 3 and -1 lie outside 0..2
  // and are kErrValueIndex. One bad index fails the call even when an earlier one was fine, and no
  // indices give an empty tuple.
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

}  // namespace
}  // namespace core_records
