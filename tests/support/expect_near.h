// expect_near.h: two lists of reals compared value by value within a tolerance.
#ifndef VESKARLIB_TESTS_EXPECT_NEAR_H
#define VESKARLIB_TESTS_EXPECT_NEAR_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veskar_test {

inline void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol,
                       const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " value " << k;
}

}  // namespace veskar_test

#endif  // VESKARLIB_TESTS_EXPECT_NEAR_H
