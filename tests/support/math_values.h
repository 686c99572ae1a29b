// math_values.h: the values the tests of the mathematics family build and read through the global
// functions (a pose, a matrix of given values, a 1D function of given pairs and its y values) and the
// direct weighted mean that the smoothing of a 1D function is checked against.
#ifndef VESKARLIB_TESTS_MATH_VALUES_H
#define VESKARLIB_TESTS_MATH_VALUES_H

#include <cmath>
#include <vector>

#include "VeskarLib/VOperators.h"
#include "support/iconic_fixtures.h"

namespace veskar_test {

// A pose of the translation (x, y, z), the rotation angles (a, b, g) and the type code.
inline VeskarLib::VTuple PoseOf(double x, double y, double z, double a, double b, double g, Vlong type) {
  VeskarLib::VTuple p = TupleOfReals({x, y, z, a, b, g});
  p.Append(VeskarLib::VTuple(type));
  return p;
}

// A matrix of rows x columns values (one value for all, or all of them row by row).
inline VeskarLib::VTuple MatrixOf(Vlong rows, Vlong cols, const std::vector<double>& values) {
  VeskarLib::VTuple m;
  VeskarLib::CreateMatrix(rows, cols, VeskarLib::VTuple(values.data(), static_cast<Vlong>(values.size())), &m);
  return m;
}

// The 1D function of the pairs (x, y).
inline VeskarLib::VTuple FunctOf(const std::vector<double>& x, const std::vector<double>& y) {
  VeskarLib::VTuple f;
  VeskarLib::CreateFunct1dPairs(VeskarLib::VTuple(x.data(), static_cast<Vlong>(x.size())),
                                VeskarLib::VTuple(y.data(), static_cast<Vlong>(y.size())), &f);
  return f;
}

// The y values of a 1D function.
inline std::vector<double> FunctYs(const VeskarLib::VTuple& f) {
  VeskarLib::VTuple x, y;
  VeskarLib::Funct1dToPairs(f, &x, &y);
  return iconic_test::RealsOf(y);
}

// The Gaussian smoothing of the samples, each the direct weighted mean of the samples within
// 4 sigma (the window bounds taken in double, as the core takes them), the weighted sums in long
// double, whose range no sum of doubles leaves.
inline std::vector<long double> SmoothedDirectly(const std::vector<double>& x, const std::vector<double>& y,
                                                 double sigma) {
  std::vector<long double> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    long double sum = 0, weights = 0;
    for (size_t j = 0; j < x.size(); ++j) {
      if (x[j] < x[i] - 4 * sigma || x[j] > x[i] + 4 * sigma) continue;
      const long double d = (static_cast<long double>(x[j]) - x[i]) / sigma;
      const long double w = std::exp(-d * d / 2);
      sum += w * y[j];
      weights += w;
    }
    out[i] = sum / weights;
  }
  return out;
}

}  // namespace veskar_test

#endif  // VESKARLIB_TESTS_MATH_VALUES_H
