// tuple_records_test.cpp: the core's tuple records: setters that type and grow a record, getters
// that convert only where safe, copies and clears that balance their blocks, and a cell setter that
// refuses storage the core did not hand out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "error_codes.h"
#include "support/core_records.h"
#include "support/steps.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace steps;

namespace core_records {
namespace {

// Each case replays its steps on one fresh record and then checks the type, where the cells lie
// and what they hold. Later steps build on earlier ones: L(1), L(2), then D(2.5) at index 1 keeps
// the first integer, replaces the second and turns the record mixed.
TEST_F(Core, SettersTypeGrowAndConvertRecords) {
  struct Step {
    char kind;  // 'L', 'D', 'S'
    Vlong index;
    // Just the member that matches kind is read: l, d or s.
    V value;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int type;
    std::vector<V> expected;
    // True when the single value lies in the record's own val and no array was allocated.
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
      // Any kind other than 'L' and 'D' goes to the text setter.
      unsigned code = s.kind == 'L'   ? VctSetL(nullptr, &r.t, s.index, s.value.l, 0)
                      : s.kind == 'D' ? VctSetD(nullptr, &r.t, s.index, s.value.d, 0)
                                      : VctSetS(nullptr, &r.t, s.index, s.value.s.c_str(), 0);
      ASSERT_EQ(code, 2u) << c.what;
    }
    EXPECT_EQ(r.t.type, c.type) << c.what;
    EXPECT_EQ(r.t.array == nullptr, c.inline_value) << c.what;
    // Whichever storage is in use, elem must point at it. A stale elem after growth from inline to
    // array would still read val.
    EXPECT_EQ(r.t.elem, r.t.array ? r.t.array : static_cast<void*>(&r.t.val)) << c.what;
    std::vector<V> got = Read(&r.t);
    EXPECT_TRUE(Same(got, c.expected)) << c.what << ": " << Show(got);
  }
}

// An integer may be read as a real, but 2.5 is refused as an integer, and text converts to
// neither. Index 3 is one past the end and -1 lies before the start; all three getters must refuse
// both.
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
    // A separate code for each getter, starting at the success value 2, so that one refusal cannot
    // be mistaken for another's.
    int e1 = 2, e2 = 2, e3 = 2;
    VctGetL(&r.t, c.index, &e1);
    VctGetD(&r.t, c.index, &e2);
    const char* s = VctGetS(&r.t, c.index, &e3);
    EXPECT_EQ(e1 == 2, c.get_l_ok) << c.index;
    EXPECT_EQ(e2 == 2, c.get_d_ok) << c.index;
    EXPECT_EQ(e3 == 2, c.get_s_ok) << c.index;
    // Even a refused read answers a usable pointer, so callers may read the text without a null
    // check.
    ASSERT_NE(s, nullptr);
  }
  int err = 2;
  EXPECT_EQ(VctGetD(&r.t, 0, &err), 3.0);
  EXPECT_STREQ(VctGetS(&r.t, 2, &err), "s");
  EXPECT_EQ(err, 2);
}

// The handle's reference count is followed through the whole test: 1 when made, 2 once set in a
// record, 3 after that record is copied, 4 with the handed-over cell, and 1 again when the records
// are gone.
TEST_F(Core, CopyFillAndClearBalanceTheBlocks) {
  _Vhandle* h = vcore_test::new_test_handle("tool");
  Vlong hv = 0;
  ASSERT_EQ(VLIHandleToLong(h, &hv), 2u);
  {
    // The records live in an inner block, so they have ended before the last count is checked.
    Rec src;
    Fill(&src.t, {S("one"), S("two")});
    Rec copy;
    ASSERT_EQ(VctCopyElem(nullptr, &copy.t, &src.t, 0), 2u);
    int err = 2;
    EXPECT_STREQ(VctGetS(&copy.t, 1, &err), "two");
    // Equal pointers would mean that two records hold one text block, which both would then
    // release.
    EXPECT_NE(VctGetS(&copy.t, 1, &err), VctGetS(&src.t, 1, &err)) << "texts are copied";
    EXPECT_EQ(VctCopyElem(nullptr, &copy.t, &src.t, 0), verr::kErrNotEmpty) << "target must be empty";

    Rec hs;
    // Writing index 1 of an empty record also creates cell 0, whose null handle is checked on the
    // copy below.
    ASSERT_EQ(VctSetH(nullptr, &hs.t, 1, hv, 0), 2u);
    EXPECT_EQ(vcore_test::handle_refs(h), 2);
    Rec hcopy;
    ASSERT_EQ(VctCopyElem(nullptr, &hcopy.t, &hs.t, 0), 2u);
    EXPECT_EQ(vcore_test::handle_refs(h), 3);
    EXPECT_EQ(VctGetH(&hcopy.t, 1, &err), h);
    EXPECT_EQ(VctGetH(&hcopy.t, 0, &err), nullptr) << "grown handle cells are null";

    Rec zero;
    // A null source is accepted with a count of zero and still gives the record its type.
    ASSERT_EQ(VctCopyElemL(nullptr, &zero.t, nullptr, 0, 0), 2u);
    EXPECT_EQ(zero.t.type, V_TYPE_LONG);
    EXPECT_EQ(zero.t.length, 0);

    const Vlong values[] = {1, 2, 3};
    Rec ls;
    ASSERT_EQ(VctCopyElemL(nullptr, &ls.t, values, 3, 0), 2u);
    EXPECT_EQ(VctGetL(&ls.t, 2, &err), 3);

    // Cells handed over: texts and handle references pass to the record.
    void* mem = nullptr;
    // The cells must come from VXAlloc, since VctSetElemCPar refuses other storage with
    // kErrForeignBlock, as the next test shows.
    ASSERT_EQ(VXAlloc(nullptr, 2 * sizeof(Vcpar), &mem), 2u);
    auto* cells = static_cast<Vcpar*>(mem);
    cells[0].type = V_TYPE_STRING;
    VXAlloc(nullptr, 3, reinterpret_cast<void**>(&cells[0].par.s));
    std::memcpy(cells[0].par.s, "ab", 3);
    cells[1].type = V_TYPE_HANDLE;
    // This copy raises the count to 4. The call below takes that reference over without adding
    // one, so the count is still 4 afterwards and the test must not release the cells itself.
    cells[1].par.h = VHandleCopy(h);
    Rec taken;
    ASSERT_EQ(VctSetElemCPar(nullptr, &taken.t, cells, 2, 1), 2u);
    EXPECT_EQ(taken.t.type, V_TYPE_MIXED);
    EXPECT_EQ(vcore_test::handle_refs(h), 4);
  }
  EXPECT_EQ(vcore_test::handle_refs(h), 1);
  VLIClearHandle(h);
}

// The cells are well formed and aligned to 16 bytes, so what is left to refuse is where they lie:
// on the stack.
TEST_F(Core, SetElemCParRefusesStorageTheCoreDidNotHandOut) {
  alignas(16) Vcpar local[2] = {};
  local[0].type = V_TYPE_LONG;
  local[1].type = V_TYPE_LONG;
  Rec r;
  EXPECT_EQ(VctSetElemCPar(nullptr, &r.t, local, 2, 1), verr::kErrForeignBlock);
  // The refusal must leave the target record empty.
  EXPECT_EQ(r.t.length, 0);
}

}  // namespace
}  // namespace core_records
