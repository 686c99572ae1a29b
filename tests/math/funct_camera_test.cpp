// Tests of the 1D functions, the camera parameters and the scattered data interpolation the bundled core computes, through the global
// operator functions, against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../iconic/fixtures.h"
#include "VeskarLib/VOperators.h"

namespace {

using namespace VeskarLib;
using iconic_test::CodeOf;
using iconic_test::Doubles;
using iconic_test::Reals;

// The size check comes first because the loop indexes want by got's length. A failed ASSERT
// returns from this helper only, so the calling test goes on. A tolerance of 0 demands exact
// equality.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " value " << k;
}

// Also used for failing input: the operator's exception passes through to the caller, which the
// table of bad calls relies on.
VTuple Pairs(const std::vector<double>& x, const std::vector<double>& y) {
  VTuple f;
  CreateFunct1dPairs(Doubles(x), Doubles(y), &f);
  return f;
}

std::vector<double> Ys(const VTuple& f) {
  VTuple x, y;
  Funct1dToPairs(f, &x, &y);
  return Reals(y);
}

TEST(Funct1d, SamplingBordersAndTheOperatorsOnFunctions) {
  VTuple f;
  CreateFunct1dArray(Doubles({0, 2, 1}), &f);  // samples at x = 0, 1, 2
  VTuple x, y;
  Funct1dToPairs(f, &x, &y);
  ExpectNear(Reals(x), {0, 1, 2}, 0, "x of an array");
  // Linear between samples; outside by the border mode.
  struct Sample {
    const char* border;
    // at and want run in parallel: want[k] is the value expected at position at[k].
    std::vector<double> at, want;
  } samples[] = {
      {"constant", {0.5, 1.75, -1, 5}, {1, 1.25, 0, 1}},
      {"zero", {-1, 2.5, 2}, {0, 0, 1}},
      {"mirror", {-0.5, 2.5, 4.5}, {1, 1.5, 1}},
      {"cyclic", {2.5, -0.5}, {1, 1.5}},
  };
  for (const Sample& s : samples) {
    VTuple v;
    // f has y = 0, 2, 1 at x = 0, 1, 2. At 1.75 the value is 2 - 0.75 = 1.25. Mirror folds 2.5
    // back to 1.5 and 4.5 by way of -0.5 to 0.5, giving 1.5 and 1. Cyclic repeats with period 2,
    // so 2.5 reads at 0.5 and -0.5 at 1.5. Zero still returns the sample at the border x = 2
    // itself.
    GetYValueFunct1d(f, Doubles(s.at), s.border, &v);
    ExpectNear(Reals(v), s.want, 1e-15, s.border);
  }
  VTuple v;
  // x = 3 lies beyond the last sample at 2, and the "error" border refuses it instead of
  // continuing the function.
  EXPECT_EQ(CodeOf([&] { GetYValueFunct1d(f, 3.0, "error", &v); }), 9060u);
  ScaleYFunct1d(f, 2.0, -1.0, &v);
  ExpectNear(Ys(v), {-1, 3, 1}, 0, "scale y");
  // f after g: g's values looked up in f, at g's x values.
  const VTuple g = Pairs({10, 20}, {0.5, 2});
  // g is 0.5 at x = 10 and 2 at x = 20; f is 1 at both of those places.
  ComposeFunct1d(f, g, "constant", &v);
  ExpectNear(Ys(v), {1, 1}, 1e-15, "compose");
  VTuple inv;
  // The y values fall, so swapping the pairs gives descending x. The result must be reordered to
  // ascending x: 2 to 3, 3 to 1, 5 to 0.
  InvertFunct1d(Pairs({0, 1, 3}, {5, 3, 2}), &inv);
  Funct1dToPairs(inv, &x, &y);
  ExpectNear(Reals(x), {2, 3, 5}, 0, "inverse x");
  ExpectNear(Reals(y), {3, 1, 0}, 0, "inverse y");
  EXPECT_EQ(CodeOf([&] { InvertFunct1d(f, &inv); }), 9060u) << "not monotonic";
  // Areas: 2 from the rectangle on 0..1, then the last segment crosses zero at 1.5: a triangle of
  // 0.5 above and one of 0.5 below.
  VTuple pos, neg;
  IntegrateFunct1d(Pairs({0, 1, 2}, {2, 2, -2}), &pos, &neg);
  // The area below zero is returned as a positive amount, 0.5 and not -0.5.
  EXPECT_NEAR(Reals(pos).at(0), 2.5, 1e-15);
  EXPECT_NEAR(Reals(neg).at(0), 0.5, 1e-15);
  // Smoothing keeps a constant and a straight line inside, and averages a spike symmetrically.
  VTuple s;
  SmoothFunct1dGauss(Pairs({0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}), 1.0, &s);
  ExpectNear(Ys(s), {1, 1, 1, 1, 1}, 1e-15, "constant");
  SmoothFunct1dGauss(Pairs({0, 1, 2, 3, 4}, {0, 0, 1, 0, 0}), 0.5, &s);
  const std::vector<double> spike = Ys(s);
  // Only relations are checked, not kernel values: both neighbours of the spike gain equally, and
  // the spike itself loses height.
  EXPECT_NEAR(spike[1], spike[3], 1e-15);
  EXPECT_LT(spike[2], 1);
  EXPECT_GT(spike[1], 0);
  struct Bad {
    const char* what;
    // The lambdas capture the test's locals by reference and run only in the loop after the table,
    // so those locals must outlive it.
    std::function<void()> call;
    unsigned code;
  } bad[] = {
      {"x not ascending", [&] { Pairs({0, 2, 1}, {1, 1, 1}); }, 9060},
      {"lengths differ", [&] { Pairs({0, 1}, {1}); }, 9008},
      {"no function", [&] { Funct1dToPairs(Doubles({2, 0, 1, 5}), &x, &y); }, 9008},
      {"empty", [&] { CreateFunct1dArray(VTuple(), &v); }, 9070},
      {"sigma 0", [&] { SmoothFunct1dGauss(f, 0.0, &s); }, 9060},
  };
  for (const Bad& b : bad) EXPECT_EQ(CodeOf(b.call), b.code) << b.what;
}

// Builds the nine-element camera tuple: model name, focal length, kappa, pixel sizes Sx and Sy,
// centre column and row, image width and height. Kappa is at index 2, which the distortion check
// below reads directly.
VTuple Camera(double kappa) {
  VTuple cam("area_scan_division");
  cam.Append(Doubles({0.01, kappa, 1e-5, 1e-5, 320, 240}));
  // Width and height are appended as integers, not reals, so the tuple has mixed element types.
  cam.Append(VTuple(Vlong(640)));
  cam.Append(VTuple(Vlong(480)));
  return cam;
}

TEST(CamPar, ProjectionLinesOfSightAndMatrices) {
  // Without distortion: column = f X / (Z Sx) + Cx.
  VTuple row, col;
  // The first point is on the optical axis and lands on the centre. The second moves 0.01 * 0.1 /
  // 2 / 1e-5 = 50 columns right and 25 rows up, to column 370 and row 215.
  Project3dPoint(Doubles({0, 0.1}), Doubles({0, -0.05}), Doubles({1, 2}), Camera(0), &row, &col);
  ExpectNear(Reals(col), {320, 320 + 0.01 * 0.1 / 2 / 1e-5}, 1e-9, "columns");
  ExpectNear(Reals(row), {240, 240 - 0.01 * 0.05 / 2 / 1e-5}, 1e-9, "rows");
  // With distortion, the line of sight of the projected point leads back to the point.
  const VTuple cam = Camera(-2000);
  Project3dPoint(0.3, -0.2, 1.5, cam, &row, &col);
  VTuple px, py, pz, qx, qy, qz;
  GetLineOfSight(row, col, cam, &px, &py, &pz, &qx, &qy, &qz);
  ExpectNear({Reals(px)[0], Reals(py)[0], Reals(pz)[0]}, {0, 0, 0}, 0, "centre");
  // The second point of the line lies at depth 1, so multiplying it by the original depth 1.5 must
  // give the original point.
  ExpectNear({Reals(qx)[0] * 1.5, Reals(qy)[0] * 1.5, Reals(qz)[0] * 1.5}, {0.3, -0.2, 1.5}, 1e-12, "back to the point");
  VTuple m, w, h, back;
  CamParToCamMat(Camera(0), &m, &w, &h);
  // The matrix is read row by row; 0.01 / 1e-5 gives the 1000 on its diagonal.
  ExpectNear(Reals(m), {1000, 0, 320, 0, 1000, 240, 0, 0, 1}, 1e-9, "camera matrix");
  // The image size comes as integers, as the members that read it into Vlong take it.
  ASSERT_EQ(1, w.Length());
  EXPECT_EQ(V_TYPE_LONG, static_cast<int>(w[0].Type()));
  EXPECT_EQ(640, w[0].L());
  EXPECT_EQ(V_TYPE_LONG, static_cast<int>(h[0].Type()));
  EXPECT_EQ(480, h[0].L());
  // The matrix keeps only the ratio of focal length to pixel size, 1000, so the two cannot be
  // recovered separately. The rebuilt camera is therefore compared by what it projects, not by its
  // parameters.
  CamMatToCamPar(m, 0.0, 640.0, 480.0, &back);
  Project3dPoint(0.1, 0.2, 1.0, back, &row, &col);
  VTuple row0, col0;
  Project3dPoint(0.1, 0.2, 1.0, Camera(0), &row0, &col0);
  EXPECT_NEAR(Reals(col)[0], Reals(col0)[0], 1e-9) << "the matrix's camera projects alike";
  VTuple changed;
  ChangeRadialDistortionCamPar("fixed", Camera(0), -500.0, &changed);
  EXPECT_DOUBLE_EQ(changed[2].D(), -500.0);
  VTuple item;
  SerializeCamPar(cam, &item);
  DeserializeCamPar(item, &back);
  ASSERT_EQ(back.Length(), 9);
  EXPECT_STREQ(back[0].S().Text(), "area_scan_division");
  // Starting at index 1 leaves out the model name, which is a string and was compared on its own.
  ExpectNear(Reals(back.TupleLastN(1)), Reals(cam.TupleLastN(1)), 0, "values");
  VTuple other("area_scan_polynomial");
  // All five distortion coefficients are 0 here, so the refusal expected below is due to the model
  // name and not to any distortion.
  other.Append(Doubles({0.01, 0, 0, 0, 0, 0, 1e-5, 1e-5, 320, 240, 640, 480}));
  struct Bad {
    const char* what;
    std::function<void()> call;
    unsigned code;
  } bad[] = {
      {"other model", [&] { Project3dPoint(0.0, 0.0, 1.0, other, &row, &col); }, 9050},
      {"behind the camera", [&] { Project3dPoint(0.0, 0.0, -1.0, cam, &row, &col); }, 9060},
      {"distortion in a matrix", [&] { CamParToCamMat(cam, &m, &w, &h); }, 9060},
      {"adaptive mode", [&] { ChangeRadialDistortionCamPar("adaptive", cam, 0.0, &changed); }, 9050},
      {"too few values", [&] { Project3dPoint(0.0, 0.0, 1.0, cam.TupleFirstN(5), &row, &col); }, 9008},
      {"another item", [&] { SerializeQuat(Doubles({1, 0, 0, 0}), &item); DeserializeCamPar(item, &back); }, 9066},
  };
  for (const Bad& b : bad) EXPECT_EQ(CodeOf(b.call), b.code) << b.what;
}

TEST(ScatteredData, NearestPointAndInverseDistanceWeighting) {
  // Three samples: value 1 at (0, 0), value 2 at row 0, column 10, and value 4 at row 10, column
  // 0.
  const VTuple rows = Doubles({0, 0, 10}), cols = Doubles({0, 10, 0}), values = Doubles({1, 2, 4});
  VTuple nearest, weighted, v;
  CreateScatteredDataInterpolator("nearest_neighbor", rows, cols, values, VTuple(), VTuple(), &nearest);
  // The query (5, 5) has squared distance 50 to all three samples, so the first one decides and
  // the value is 1.
  InterpolateScatteredData(nearest, Doubles({1, 0, 9, 5}), Doubles({1, 8, 1, 5}), &v);
  ExpectNear(Reals(v), {1, 2, 4, 1}, 0, "nearest (the first of equally near points)");
  CreateScatteredDataInterpolator("inverse_distance_weighting", rows, cols, values, VTuple(), VTuple(), &weighted);
  // The first query, (0, 10), falls exactly on a sample. Its distance is 0, so an inverse weight
  // cannot be formed and the sample's own value 2 is expected.
  InterpolateScatteredData(weighted, Doubles({0, 0}), Doubles({10, 5}), &v);
  // At (0, 5): distances^2 25, 25 and 125, so weights 5 : 5 : 1.
  ExpectNear(Reals(v), {2, (5 * 1 + 5 * 2 + 1 * 4) / 11.0}, 1e-15, "weighted");
  struct Bad {
    const char* what;
    std::function<void()> call;
    unsigned code;
  } bad[] = {
      {"thin plate splines", [&] { CreateScatteredDataInterpolator("thin_plate_splines", rows, cols, values, VTuple(), VTuple(), &v); }, 9050},
      {"unknown method", [&] { CreateScatteredDataInterpolator("cubic", rows, cols, values, VTuple(), VTuple(), &v); }, 9060},
      {"lengths differ", [&] { CreateScatteredDataInterpolator("nearest_neighbor", rows, cols, Doubles({1}), VTuple(), VTuple(), &v); }, 9008},
      {"no points", [&] { CreateScatteredDataInterpolator("nearest_neighbor", VTuple(), VTuple(), VTuple(), VTuple(), VTuple(), &v); }, 9070},
      {"generic parameter", [&] { CreateScatteredDataInterpolator("nearest_neighbor", rows, cols, values, VTuple("alpha"), VTuple(1.0), &v); }, 9060},
  };
  for (const Bad& b : bad) EXPECT_EQ(CodeOf(b.call), b.code) << b.what;
  // Comes after the last regular use of the handle, because the check that follows needs it to be
  // invalid.
  ClearScatteredDataInterpolator(nearest);
  EXPECT_EQ(CodeOf([&] { InterpolateScatteredData(nearest, 0.0, 0.0, &v); }), 9003u);
}

}  // namespace
