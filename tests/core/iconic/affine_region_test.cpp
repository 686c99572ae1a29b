// affine_region_test.cpp: affine_trans_region against move_region and zoom_region where their
// pixels must agree (translations by whole pixels, scalings by whole factors about the corner of
// pixel (0, 0)), regions far apart and scalings whose result's bounding box holds far more pixels
// than the core's limit, the rule pixel by pixel for general matrices, and the limits that remain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "error_codes.h"
#include "support/iconic_fixtures.h"
#include "random_regions.h"

namespace iconic_test {
namespace {

const VTuple kIdentityMatrix = TupleOfReals({1, 0, 0, 0, 1, 0});

VObject Affine(const VObject& region, const VTuple& matrix) {
  VObject out;
  AffineTransRegion(region, &out, matrix, "nearest_neighbor");
  return out;
}

// A region with holes, notches and rows of several runs about the origin.
VObject Blob() {
  return RegionOf(MaskWhere(-4, -6, 9, 11, [](Vlong r, Vlong c) { return (r * 7 + c * 3) % 5 != 0 && r * r + c < 60; }));
}

TEST(AffineTransRegion, TranslationsByWholePixelsAreMoves) {
  const VObject far = RegionOf({{0, 0}, {1000000, 1000000}});
  const VObject blob = Blob();
  struct Case {
    const char* what;
    const VObject* region;
    Vlong dr, dc;
  } cases[] = {
      {"two pixels far apart, by 1", &far, 1, 1},
      {"two pixels far apart, to the end of the range", &far, 48576, -1000000},
      {"a blob, by (-3, 5)", &blob, -3, 5},
      {"a blob to the end of the range", &blob, (Vlong(1) << 20) - 9, -(Vlong(1) << 20) + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VTuple m;
    HomMat2dTranslate(kIdentityMatrix, static_cast<double>(c.dr), static_cast<double>(c.dc), &m);
    VObject moved;
    MoveRegion(*c.region, &moved, c.dr, c.dc);
    EXPECT_EQ(EqualObjOf(Affine(*c.region, m), moved), 1);
  }
  // One pixel past the range is refused, as by move_region.
  VTuple past;
  HomMat2dTranslate(kIdentityMatrix, 48577.0, 0.0, &past);
  VObject out;
  EXPECT_EQ(CodeOf([&] { AffineTransRegion(far, &out, past, "nearest_neighbor"); }), verr::kErrImageSize);
  EXPECT_EQ(CodeOf([&] { MoveRegion(far, &out, 48577, 0); }), verr::kErrImageSize);
}

// Scaled about (-0.5, -0.5), the corner of pixel (0, 0), by whole factors, result pixel k of an
// axis maps back to k / s - 0.5 + 0.5 / s, which rounds to floor(k / s): zoom_region's rule.
TEST(AffineTransRegion, ScalingsByWholeFactorsAreZooms) {
  VObject square, blob = Blob();
  GenRectangle1(&square, 0, 0, 9, 9);
  struct Case {
    const char* what;
    const VObject* region;
    double rows, cols;  // the factors of the rows and of the columns
  } cases[] = {
      {"10 x 10 by 820", &square, 820, 820},
      {"10 x 10 by 1000", &square, 1000, 1000},
      {"10 x 10 by 3 rows and 1000 columns", &square, 3, 1000},
      {"a blob by 3", &blob, 3, 3},
      {"a blob by 2 rows and 5 columns", &blob, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VTuple m;
    HomMat2dScale(kIdentityMatrix, c.rows, c.cols, -0.5, -0.5, &m);
    VObject zoomed;
    ZoomRegion(*c.region, &zoomed, c.cols, c.rows);
    EXPECT_EQ(EqualObjOf(Affine(*c.region, m), zoomed), 1);
  }
}

// The rule for any matrix: pixel (r, c) belongs to the result when the inverse matrix maps it to a
// point that rounds (halves up, with a slack of 1e-9) to a pixel of the region. Checked for every
// pixel about the image of a blob and of random masks under rotations, slants, reflections,
// scalings below 1 and translations whose pixels lie a rounding error inside their source pixel.
TEST(AffineTransRegion, EveryPixelFollowsTheNearestPixelRule) {
  std::vector<Mask> masks = {Points(Blob())};
  for (unsigned seed : {1u, 7u, 2026u}) masks.push_back(RandomMask(seed, 12));
  const std::vector<std::vector<double>> matrices = {
      {0.9553, -0.2955, 0.25, 0.2955, 0.9553, -1.5},  // a rotation by 0.3
      {1.7 * 0.6, -1.7 * 0.8, 3.1, 1.7 * 0.8, 1.7 * 0.6, 0.4},  // and a scaling by 1.7
      {1, 0.35, 0, 0, 1, 0},                    // a slant
      {-1, 0, 2, 0, 1, 0},                      // a reflection of the rows
      {0.4, 0, 0, 0, 0.45, 0.2},                // samples of the pixels
      {0.3, 2.1, -4, -1.3, 0.2, 7},             // anything invertible
      {6.1e-17, -1, 0, 1, 6.1e-17, 0},          // a quarter turn as rotations compute it
      // Translations a rounding error past a half: mapped back, the pixels round by the slack.
      {1, 0, 0.5 + 1e-10, 0, 1, -0.5 - 1e-10},
      {2, 0, 1 + 1e-10, 0, 0.5, 0.25 - 1e-10},
  };
  for (size_t k = 0; k < masks.size(); ++k) {
    const Mask& blob = masks[k];
    for (const auto& mv : matrices) {
      const VTuple m = TupleOfReals(mv);
      std::string what = "mask " + std::to_string(k) + ", matrix";
      for (double v : mv) what += " " + std::to_string(v);
      SCOPED_TRACE(what);
      VTuple inv;
      HomMat2dInvert(m, &inv);
      const std::vector<double> i = RealsOf(inv);
      auto nearest = [](double v) { return static_cast<Vlong>(std::floor(v + 0.5 + 1e-9)); };
      // Every pixel the image of the mask's pixel squares can reach, and a margin.
      Vlong e = 1;
      for (const auto& p : blob) e = std::max({e, std::abs(p.first) + 1, std::abs(p.second) + 1});
      const Vlong rows = static_cast<Vlong>((std::fabs(mv[0]) + std::fabs(mv[1])) * e + std::fabs(mv[2])) + 2;
      const Vlong cols = static_cast<Vlong>((std::fabs(mv[3]) + std::fabs(mv[4])) * e + std::fabs(mv[5])) + 2;
      Mask want;
      for (Vlong r = -rows; r <= rows; ++r)
        for (Vlong c = -cols; c <= cols; ++c) {
          const double dr = static_cast<double>(r), dc = static_cast<double>(c);
          if (blob.count({nearest(i[0] * dr + i[1] * dc + i[2]), nearest(i[3] * dr + i[4] * dc + i[5])})) want.insert({r, c});
        }
      const VObject out = Affine(RegionOf(blob), m);
      EXPECT_EQ(Points(out), want);
      EXPECT_TRUE(NormalForm(out));
    }
  }
}

// The work is bounded by the source runs and the result rows each one reaches, summed: a quarter
// turn of a rectangle 8192 pixels wide reaches 8192 rows from each of its 8200 runs, more than the
// bound of 2^26, and the refusal says so; the same rectangle turned by half a turn is done.
TEST(AffineTransRegion, TheRowBoundIsNamedWhenItRefuses) {
  VObject tall;
  GenRectangle1(&tall, 0, 0, 8199, 8191);
  VTuple quarter = TupleOfReals({0, -1, 0, 1, 0, 0}), half = TupleOfReals({-1, 0, 0, 0, -1, 0});
  VObject out;
  EXPECT_EQ(CodeOf([&] { AffineTransRegion(tall, &out, quarter, "nearest_neighbor"); }), verr::kErrImageSize);
  EXPECT_NE(MessageOf([&] { AffineTransRegion(tall, &out, quarter, "nearest_neighbor"); }).find("2^26 row"),
            std::string::npos);
  VObject turned, expected;
  AffineTransRegion(tall, &turned, half, "nearest_neighbor");
  GenRectangle1(&expected, -8199, -8191, 0, 0);
  EXPECT_EQ(EqualObjOf(turned, expected), 1);
}

}  // namespace
}  // namespace iconic_test
