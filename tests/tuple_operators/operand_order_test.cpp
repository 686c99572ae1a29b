// Every pairing of every operator hands its left operand to input 0 and its right operand to input 1
// of the core operator, each converted as the VTuple constructor of its kind converts it. The probe
// reads the records each call stores; every operand kind has values of its own (a two-value left
// tuple, a three-value right tuple, elements selecting two or three positions, distinct scalars), so
// a swap, a lost conversion or a wrong form shows as a wrong record in input 0 or 1.
#include <sstream>

#include "support.h"
#include "support/handles.h"

using namespace VeskarLib;

namespace tuple_ops_test {
namespace {

struct Expected {
  std::string left, right;
};

class OperandOrder : public testing::Test {
 protected:
  OperandOrder() : handle_(TestHandle()) {
    std::ostringstream h;
    h << "H1:" << static_cast<const void*>(veskar_test::RawHandle(handle_));
    handle_text_ = h.str();
  }

  void SetUp() override {
    // Every operator answers 1, so the comparisons can read their element 0.
    const int all[] = {kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual, kAnd, kOr,
                       kAdd,   kSub,      kMult, kDiv,     kMod,       kBor,         kBand, kBxor,
                       kLsh,   kRsh};
    for (int index : all) ScriptAnswer(index, 1);
  }

  // Runs one operator of one form and checks what reached inputs 0 and 1 of its core operator.
  template <class Fn>
  void Check(int form, const char* symbol, int index, const Expected& want, Fn&& run) {
    StartProbe();
    run();
    const std::vector<StoredInput> seen = StopProbe();
    std::vector<std::string> inputs;
    for (const StoredInput& s : seen)
      if (s.proc_index == index) inputs.push_back(std::to_string(s.input) + "=" + s.value);
    const std::vector<std::string> expected = {"0=" + want.left, "1=" + want.right};
    EXPECT_EQ(inputs, expected) << "form " << form << ", operator" << symbol;
  }

  // The twelve operators of the 36 forms with operands l and r.
  template <class L, class R>
  void CheckForm(int form, const L& l, const R& r, const Expected& want) {
    Check(form, "==", kEqual, want, [&] { (void)(l == r); });
    Check(form, "!=", kNotEqual, want, [&] { (void)(l != r); });
    Check(form, "<", kLess, want, [&] { (void)(l < r); });
    Check(form, ">", kGreater, want, [&] { (void)(l > r); });
    Check(form, "<=", kLessEqual, want, [&] { (void)(l <= r); });
    Check(form, ">=", kGreaterEqual, want, [&] { (void)(l >= r); });
    Check(form, "+", kAdd, want, [&] { (void)(l + r); });
    Check(form, "-", kSub, want, [&] { (void)(l - r); });
    Check(form, "*", kMult, want, [&] { (void)(l * r); });
    Check(form, "/", kDiv, want, [&] { (void)(l / r); });
    Check(form, "%", kMod, want, [&] { (void)(l % r); });
    Check(form, "|", kBor, want, [&] { (void)(l | r); });
    Check(form, "&", kBand, want, [&] { (void)(l & r); });
    Check(form, "^", kBxor, want, [&] { (void)(l ^ r); });
    Check(form, "<<", kLsh, want, [&] { (void)(l << r); });
    Check(form, ">>", kRsh, want, [&] { (void)(l >> r); });
  }

  VHandle handle_;
  std::string handle_text_;
};

TEST_F(OperandOrder, EveryPairingPassesLeftAsInputZeroAndRightAsInputOne) {
  Vlong left_values[] = {101, 102};
  Vlong right_values[] = {201, 202, 203};
  Vlong source_values[] = {301, 302, 303, 304};
  const VTuple tl(left_values, 2), tr(right_values, 3), source(source_values, 4);
  Vlong left_positions[] = {0, 1};
  Vlong right_positions[] = {3, 2, 1};
  const VTupleElement el(&source, left_positions, 2), er(&source, right_positions, 3);
  const VString vs("vs");
  const VHandle& h = handle_;

  // What each operand kind gives: tuples and elements of several values, never one inline number,
  // so that every comparison goes to the core.
  const std::string TL = "L2:101", TR = "L3:201", EL = "L2:301", ER = "L3:304";
  const std::string INT = "L1:7", LONG = "L1:8000000000", FLT = "D1:0.5", DBL = "D1:2.25";
  const std::string VS = "S1:vs", CS = "S1:cs", WS = "S1:ws", H = handle_text_;
  const Vlong big = 8000000000;

  CheckForm(1, tl, tr, {TL, TR});
  CheckForm(2, tl, 7, {TL, INT});
  CheckForm(3, el, 7, {EL, INT});
  CheckForm(4, 7, tr, {INT, TR});
  CheckForm(5, 7, er, {INT, ER});
  CheckForm(6, tl, L"ws", {TL, WS});
  CheckForm(7, el, L"ws", {EL, WS});
  CheckForm(8, L"ws", tr, {WS, TR});
  CheckForm(9, L"ws", er, {WS, ER});
  CheckForm(10, tl, big, {TL, LONG});
  CheckForm(11, tl, 0.5f, {TL, FLT});
  CheckForm(12, tl, 2.25, {TL, DBL});
  CheckForm(13, tl, vs, {TL, VS});
  CheckForm(14, tl, "cs", {TL, CS});
  CheckForm(15, tl, h, {TL, H});
  CheckForm(16, tl, er, {TL, ER});
  CheckForm(17, el, big, {EL, LONG});
  CheckForm(18, el, 0.5f, {EL, FLT});
  CheckForm(19, el, 2.25, {EL, DBL});
  CheckForm(20, el, vs, {EL, VS});
  CheckForm(21, el, "cs", {EL, CS});
  CheckForm(22, el, h, {EL, H});
  CheckForm(23, el, er, {EL, ER});
  CheckForm(24, el, tr, {EL, TR});
  CheckForm(25, big, tr, {LONG, TR});
  CheckForm(26, 0.5f, tr, {FLT, TR});
  CheckForm(27, 2.25, tr, {DBL, TR});
  CheckForm(28, vs, tr, {VS, TR});
  CheckForm(29, "cs", tr, {CS, TR});
  CheckForm(30, h, tr, {H, TR});
  CheckForm(31, big, er, {LONG, ER});
  CheckForm(32, 0.5f, er, {FLT, ER});
  CheckForm(33, 2.25, er, {DBL, ER});
  CheckForm(34, vs, er, {VS, ER});
  CheckForm(35, "cs", er, {CS, ER});
  CheckForm(36, h, er, {H, ER});
  Check(1, "&&", kAnd, {TL, TR}, [&] { (void)(tl && tr); });
  Check(1, "||", kOr, {TL, TR}, [&] { (void)(tl || tr); });

  EXPECT_TRUE(ProbeWorks()) << "the store probe never ran; this check proves nothing";
  // The operands are as they were.
  EXPECT_EQ(Describe(tl.GetVctupleRef()), TL);
  EXPECT_EQ(Describe(source.GetVctupleRef()), "L4:301");
  EXPECT_EQ(vcore_test::handle_refs(veskar_test::RawHandle(h)), 1);
}

}  // namespace
}  // namespace tuple_ops_test
