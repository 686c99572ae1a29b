// real_to_int_test.cpp: the check of a real about to become a 64-bit integer accepts exactly the
// reals whose truncation lies in [-2^63, 2^63), so no conversion it lets through is undefined.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/real_to_int.h"

namespace {

TEST(RealFitsInt64, AcceptsExactlyTheRangeOfA64BitInteger) {
  constexpr double kTop = 0x1p63;  // 2^63, one above the largest 64-bit integer
  const struct {
    double value;
    bool fits;
  } cases[] = {
      {0.0, true},
      {-kTop, true},                            // the smallest 64-bit integer itself
      {std::nextafter(-kTop, 0.0), true},
      {std::nextafter(-kTop, -1e300), false},
      {std::nextafter(kTop, 0.0), true},        // the largest real below 2^63
      {kTop, false},                            // would overflow the conversion
      {std::nextafter(kTop, 1e300), false},
      {std::numeric_limits<double>::infinity(), false},
      {-std::numeric_limits<double>::infinity(), false},
      {std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(vcore::real_fits_int64(c.value), c.fits) << c.value;
}

}  // namespace
