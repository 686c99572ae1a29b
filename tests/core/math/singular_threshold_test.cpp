// singular_threshold_test.cpp: the inversions count a matrix as singular when a pivot is below
// 1e-12 relative to its scale, whatever that scale: a matrix singular to 1e-13 is refused, one
// singular only to 1e-10 is inverted, and a tiny or huge but well-conditioned matrix is inverted.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/iconic_fixtures.h"
#include "support/math_values.h"
#include "VeskarLib/VOperators.h"
#include "error_codes.h"

namespace {

using namespace VeskarLib;
using iconic_test::CodeOf;
using iconic_test::TupleOfReals;
using iconic_test::RealsOf;
using veskar_test::MatrixOf;

// The 2 x 2 block s * [[1, 1], [1, 1 + d]]: its pivots relative to the largest are about d / 2.
struct Block {
  double s, d;
};

TEST(SingularThreshold, APivotBelowOneInATrillionOfTheScaleIsSingular) {
  struct Case {
    const char* what;
    Block b;
    unsigned code;
  } cases[] = {
      {"singular to 1e-13", {1, 1e-13}, verr::kErrSingular},
      {"singular to 1e-13, scale 1e6", {1e6, 1e-13}, verr::kErrSingular},
      {"singular to 1e-13, scale 1e-6", {1e-6, 1e-13}, verr::kErrSingular},
      {"singular to 1e-10", {1, 1e-10}, verr::kOk},
      {"singular to 1e-10, scale 1e-6", {1e-6, 1e-10}, verr::kOk},
      {"well conditioned, scale 1e-9", {1e-9, 1}, verr::kOk},
  };
  for (const Case& c : cases) {
    const double a = c.b.s, e = c.b.s * (1 + c.b.d);
    const std::vector<std::pair<std::string, std::function<void(VTuple*)>>> inversions = {
        {"hom_mat2d_invert, affine", [&](VTuple* o) { HomMat2dInvert(TupleOfReals({a, a, 5, a, e, -3}), o); }},
        {"hom_mat2d_invert, projective",
         [&](VTuple* o) { HomMat2dInvert(TupleOfReals({a, a, 0, a, e, 0, 0, 0, 2 * a}), o); }},
        {"hom_mat3d_invert", [&](VTuple* o) { HomMat3dInvert(TupleOfReals({a, a, 0, 1, a, e, 0, 2, 0, 0, a, 3}), o); }},
        {"invert_matrix general, Epsilon 0",
         [&](VTuple* o) { InvertMatrix(MatrixOf(2, 2, {a, a, a, e}), "general", 0.0, o); }},
        {"invert_matrix symmetric, Epsilon 0",
         [&](VTuple* o) { InvertMatrix(MatrixOf(2, 2, {a, a, a, e}), "symmetric", 0.0, o); }},
    };
    for (const auto& inv : inversions) {
      VTuple out;
      EXPECT_EQ(CodeOf([&] { inv.second(&out); }), c.code) << inv.first << ", " << c.what;
    }
  }
  // What is inverted is the inverse: the affine 2D case checked by its product with the matrix.
  const double a = 1, e = 1 + 1e-10;
  VTuple inv, prod;
  HomMat2dInvert(TupleOfReals({a, a, 0, a, e, 0}), &inv);
  HomMat2dCompose(TupleOfReals({a, a, 0, a, e, 0}), inv, &prod);
  const std::vector<double> id = {1, 0, 0, 0, 1, 0};
  const std::vector<double> got = RealsOf(prod);
  ASSERT_EQ(got.size(), id.size());
  for (size_t k = 0; k < id.size(); ++k) EXPECT_NEAR(got[k], id[k], 1e-5) << "value " << k;
}

}  // namespace
