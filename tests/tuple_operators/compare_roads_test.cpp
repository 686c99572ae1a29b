// The comparisons and && / || of two single numbers held in place answer without the core; every
// other pairing runs the core's tuple operator. Over a table of single integers and reals (the
// 64-bit bounds, the integers next to 2^53 and their nearest reals, NaN, both zeros, the
// infinities, a subnormal), each operator's answer in every pairing must be what the core's own
// operator answers for the same two tuples.
#include <cmath>
#include <limits>

#include "support.h"
#include "support/values.h"

using namespace VeskarLib;

namespace tuple_ops_test {
namespace {

using veskar_test::kInf;
using veskar_test::kMax;
using veskar_test::kMin;
using veskar_test::kNaN;

constexpr Vlong k2p53 = Vlong(1) << 53;

struct Form {
  const char* symbol;
  bool (*in_place)(const VTuple&, const VTuple&);
  VTuple (VTuple::*core)(const VTuple&) const;  // the core's operator behind it
  bool reals_in_place;                          // && and || answer two integers only in place
};

const Form kForms[] = {
    {"==", [](const VTuple& l, const VTuple& r) { return l == r; }, &VTuple::TupleEqual, true},
    {"!=", [](const VTuple& l, const VTuple& r) { return l != r; }, &VTuple::TupleNotEqual, true},
    {"<", [](const VTuple& l, const VTuple& r) { return l < r; }, &VTuple::TupleLess, true},
    {">", [](const VTuple& l, const VTuple& r) { return l > r; }, &VTuple::TupleGreater, true},
    {"<=", [](const VTuple& l, const VTuple& r) { return l <= r; }, &VTuple::TupleLessEqual, true},
    {">=", [](const VTuple& l, const VTuple& r) { return l >= r; }, &VTuple::TupleGreaterEqual, true},
    {"&&", [](const VTuple& l, const VTuple& r) { return l && r; }, &VTuple::TupleAnd, false},
    {"||", [](const VTuple& l, const VTuple& r) { return l || r; }, &VTuple::TupleOr, false},
};

// "true", "false", or the code of what the operator threw (&& and || refuse reals).
template <class Fn>
std::string AnswerOf(Fn fn) {
  try {
    return fn() ? "true" : "false";
  } catch (const VException& e) {
    return "throws " + std::to_string(e.ErrorCode());
  }
}

TEST(TupleComparisonRoads, SingleNumbersInPlaceAnswerAsTheCore) {
  const VTuple values[] = {
      VTuple(Vlong(0)),          VTuple(Vlong(1)),          VTuple(Vlong(-1)),     VTuple(Vlong(2)),
      VTuple(kMin),              VTuple(kMax),              VTuple(k2p53),         VTuple(k2p53 + 1),
      VTuple(-k2p53 - 1),        VTuple(Vlong(1) << 32),    VTuple(0.0),           VTuple(-0.0),
      VTuple(1.0),               VTuple(-1.0),              VTuple(1.5),           VTuple(kNaN),
      VTuple(-kNaN),             VTuple(kInf),              VTuple(-kInf),         VTuple(9007199254740992.0),
      VTuple(9007199254740994.0), VTuple(9223372036854775808.0), VTuple(-9223372036854775808.0),
      VTuple(5e-324),            VTuple(static_cast<double>(0.1f)), VTuple(0.1),
  };
  for (const Form& f : kForms) {
    for (const VTuple& l : values) {
      for (const VTuple& r : values) {
        const std::string what = TextOf(l) + " " + f.symbol + " " + TextOf(r);
        const bool same_kind = l.Type() == r.Type();
        const bool in_place = same_kind && (l.Type() == eElemLong || f.reals_in_place);
        std::string answer;
        const std::vector<Step> steps = Record([&] { answer = AnswerOf([&] { return f.in_place(l, r); }); });
        // The table holds pairings of both roads; a pairing meant for the in-place road that calls
        // the core would compare the core with itself.
        EXPECT_EQ(Created(steps).empty(), in_place) << what << ": " << vcore_test::describe(steps);
        EXPECT_EQ(answer, AnswerOf([&] { return (l.*f.core)(r)[0].L() != 0; })) << what;
      }
    }
  }
}

}  // namespace
}  // namespace tuple_ops_test
