// The element-wise operators take a road of their own over typed records of integers and reals (the
// raw arrays, one result allocation, a value broadcast from one operand of one value); every other
// record goes through one value pair at a time. Each operator here runs on typed records and on
// mixed records of the same values, which take the general road, and both must answer the same
// values and types, or the same code and extended message.
#include "road_answers.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

// Operands of each typed shape: integer and real arrays, and one value (which the typed road
// broadcasts over the other operand), with the boundaries of both kinds.
const Vals kOperands[] = {
    Is({7, -2, 0, -1, kMin, 64, kMax, (Vlong(1) << 24) + 1}),  // the last one no float holds
    Is({3, 3, 3, 3, 3, 3, 3, 3}),
    Is({-1}),
    Is({0}),
    Is({2}),
    Rs({2.5, -0.0, kNaN, kInf, -kInf, 1e300, 3.0, 0.1}),
    Rs({-0.5}),
    Rs({0.0}),
    Is({1, 2}),  // a length the others do not have
};

TEST(TypedArrayRoads, BinaryOperatorsAnswerAsTheGeneralRoad) {
  for (const NamedBinary& op : BinaryOperators()) {
    for (const Vals& a : kOperands) {
      for (const Vals& b : kOperands) {
        const std::string what = std::string(op.name) + " " + Show(a) + " " + Show(b);
        const RoadAnswer typed = AnswerOf([&](VTuple* out) { op.fn(Make(a), Make(b), out); });
        const RoadAnswer general = AnswerOf([&](VTuple* out) { op.fn(MakeMixed(a), MakeMixed(b), out); });
        ExpectSameAnswer(typed, general, what);
      }
    }
  }
}

TEST(TypedArrayRoads, FunctionsOfOneValueAnswerAsTheGeneralRoad) {
  using Unary = void (*)(const VTuple&, VTuple*);
  const struct {
    const char* name;
    Unary fn;
  } ops[] = {
      {"not", TupleNot},   {"bnot", TupleBnot}, {"round", TupleRound}, {"int", TupleInt},   {"real", TupleReal},
      {"ceil", TupleCeil}, {"floor", TupleFloor}, {"log10", TupleLog10}, {"log", TupleLog}, {"exp", TupleExp},
      {"tanh", TupleTanh}, {"cosh", TupleCosh}, {"sinh", TupleSinh},   {"rad", TupleRad},   {"deg", TupleDeg},
      {"atan", TupleAtan}, {"acos", TupleAcos}, {"asin", TupleAsin},   {"tan", TupleTan},   {"cos", TupleCos},
      {"sin", TupleSin},   {"fabs", TupleFabs}, {"sqrt", TupleSqrt},   {"abs", TupleAbs},   {"neg", TupleNeg},
      {"sgn", TupleSgn},
  };
  for (const auto& op : ops) {
    for (const Vals& a : kOperands) {
      const std::string what = std::string(op.name) + " " + Show(a);
      const RoadAnswer typed = AnswerOf([&](VTuple* out) { op.fn(Make(a), out); });
      const RoadAnswer general = AnswerOf([&](VTuple* out) { op.fn(MakeMixed(a), out); });
      ExpectSameAnswer(typed, general, what);
    }
  }
}

}  // namespace
