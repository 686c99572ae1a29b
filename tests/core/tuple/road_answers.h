// road_answers.h: what the tests that compare a short road of the element-wise operators with
// their general road share: the bounds of both kinds of number, the binary operators by name, and
// one call's answer (its values, or the code and extended message of its failure) compared in full.
#ifndef VESKAR_TESTS_CORE_TUPLE_ROAD_ANSWERS_H
#define VESKAR_TESTS_CORE_TUPLE_ROAD_ANSWERS_H

#include <functional>
#include <limits>
#include <string>

#include "support/tuple_ops_support.h"

namespace tuple_ops {

using Binary = void (*)(const VTuple&, const VTuple&, VTuple*);

struct NamedBinary {
  const char* name;
  Binary fn;
};

// Every element-wise operator of two tuples.
inline const std::vector<NamedBinary>& BinaryOperators() {
  using namespace VeskarLib;
  static const std::vector<NamedBinary> ops = {
      {"add", TupleAdd},   {"sub", TupleSub},   {"mult", TupleMult},   {"div", TupleDiv},     {"mod", TupleMod},
      {"fmod", TupleFmod}, {"pow", TuplePow},   {"ldexp", TupleLdexp}, {"atan2", TupleAtan2}, {"max2", TupleMax2},
      {"min2", TupleMin2}, {"band", TupleBand}, {"bor", TupleBor},     {"bxor", TupleBxor},   {"lsh", TupleLsh},
      {"rsh", TupleRsh},   {"and", TupleAnd},   {"or", TupleOr},       {"xor", TupleXor},
  };
  return ops;
}

struct RoadAnswer {
  unsigned code = 2;
  std::string detail;
  Vals values;
};

// Runs fn into a fresh output: its values, or the code and extended message of its failure.
inline RoadAnswer AnswerOf(const std::function<void(VTuple*)>& fn) {
  RoadAnswer r;
  VTuple out;
  try {
    fn(&out);
    r.values = ValsOf(out);
  } catch (const VeskarLib::VOperatorException& e) {
    r.code = e.ErrorCode();
    r.detail = veskar_test::LastErrorDetail();
  }
  return r;
}

inline void ExpectSameAnswer(const RoadAnswer& road, const RoadAnswer& general, const std::string& what) {
  EXPECT_EQ(road.code, general.code) << what;
  EXPECT_EQ(road.detail, general.detail) << what;
  EXPECT_TRUE(Same(road.values, general.values)) << what << ": " << Show(road.values) << " vs "
                                                 << Show(general.values);
}

}  // namespace tuple_ops

#endif  // VESKAR_TESTS_CORE_TUPLE_ROAD_ANSWERS_H
