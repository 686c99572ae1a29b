// Tests of the 1D functions, the camera parameters and the scattered data interpolation the bundled core computes, through the global
// operator functions, against hand-computed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/iconic_fixtures.h"
#include "VeskarLib/VFunction1D.h"
#include "VeskarLib/VOperators.h"
#include "support/expect_near.h"
#include "support/math_values.h"
#include "error_codes.h"

namespace {

using namespace VeskarLib;
using iconic_test::CodeOf;
using iconic_test::MessageOf;
using iconic_test::TupleOfReals;
using iconic_test::RealsOf;
using veskar_test::ExpectNear;
using veskar_test::FunctOf;
using veskar_test::FunctYs;
using veskar_test::SmoothedDirectly;

TEST(Funct1d, SamplingBordersAndTheOperatorsOnFunctions) {
  VTuple f;
  CreateFunct1dArray(TupleOfReals({0, 2, 1}), &f);  // samples at x = 0, 1, 2
  VTuple x, y;
  Funct1dToPairs(f, &x, &y);
  ExpectNear(RealsOf(x), {0, 1, 2}, 0, "x of an array");
  // Linear between samples; outside by the border mode.
  struct Sample {
    const char* border;
    std::vector<double> at, want;
  } samples[] = {
      {"constant", {0.5, 1.75, -1, 5}, {1, 1.25, 0, 1}},
      {"zero", {-1, 2.5, 2}, {0, 0, 1}},
      {"mirror", {-0.5, 2.5, 4.5}, {1, 1.5, 1}},
      {"cyclic", {2.5, -0.5}, {1, 1.5}},
  };
  for (const Sample& s : samples) {
    VTuple v;
    GetYValueFunct1d(f, TupleOfReals(s.at), s.border, &v);
    ExpectNear(RealsOf(v), s.want, 1e-15, s.border);
  }
  VTuple v;
  EXPECT_EQ(CodeOf([&] { GetYValueFunct1d(f, 3.0, "error", &v); }), verr::kErrParamValue);
  ScaleYFunct1d(f, 2.0, -1.0, &v);
  ExpectNear(FunctYs(v), {-1, 3, 1}, 0, "scale y");
  // f after g: g's values looked up in f, at g's x values.
  const VTuple g = FunctOf({10, 20}, {0.5, 2});
  ComposeFunct1d(f, g, "constant", &v);
  ExpectNear(FunctYs(v), {1, 1}, 1e-15, "compose");
  VTuple inv;
  InvertFunct1d(FunctOf({0, 1, 3}, {5, 3, 2}), &inv);
  Funct1dToPairs(inv, &x, &y);
  ExpectNear(RealsOf(x), {2, 3, 5}, 0, "inverse x");
  ExpectNear(RealsOf(y), {3, 1, 0}, 0, "inverse y");
  EXPECT_EQ(CodeOf([&] { InvertFunct1d(f, &inv); }), verr::kErrParamValue) << "not monotonic";
  // Areas: 2 from the rectangle on 0..1, then the last segment crosses zero at 1.5: a triangle of
  // 0.5 above and one of 0.5 below.
  VTuple pos, neg;
  IntegrateFunct1d(FunctOf({0, 1, 2}, {2, 2, -2}), &pos, &neg);
  EXPECT_NEAR(RealsOf(pos).at(0), 2.5, 1e-15);
  EXPECT_NEAR(RealsOf(neg).at(0), 0.5, 1e-15);
  // Smoothing keeps a constant and a straight line inside, and averages a spike symmetrically.
  VTuple s;
  SmoothFunct1dGauss(FunctOf({0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}), 1.0, &s);
  ExpectNear(FunctYs(s), {1, 1, 1, 1, 1}, 1e-15, "constant");
  SmoothFunct1dGauss(FunctOf({0, 1, 2, 3, 4}, {0, 0, 1, 0, 0}), 0.5, &s);
  const std::vector<double> spike = FunctYs(s);
  EXPECT_NEAR(spike[1], spike[3], 1e-15);
  EXPECT_LT(spike[2], 1);
  EXPECT_GT(spike[1], 0);
  struct Bad {
    const char* what;
    std::function<void()> call;
    unsigned code;
  } bad[] = {
      {"x not ascending", [&] { FunctOf({0, 2, 1}, {1, 1, 1}); }, verr::kErrParamValue},
      {"lengths differ", [&] { FunctOf({0, 1}, {1}); }, verr::kErrLengths},
      {"no function", [&] { Funct1dToPairs(TupleOfReals({2, 0, 1, 5}), &x, &y); }, verr::kErrLengths},
      {"empty", [&] { CreateFunct1dArray(VTuple(), &v); }, verr::kErrEmptyTuple},
      {"sigma 0", [&] { SmoothFunct1dGauss(f, 0.0, &s); }, verr::kErrParamValue},
  };
  for (const Bad& b : bad) EXPECT_EQ(CodeOf(b.call), b.code) << b.what;
}

VTuple Camera(double kappa) {
  VTuple cam("area_scan_division");
  cam.Append(TupleOfReals({0.01, kappa, 1e-5, 1e-5, 320, 240}));
  cam.Append(VTuple(Vlong(640)));
  cam.Append(VTuple(Vlong(480)));
  return cam;
}

TEST(CamPar, ProjectionLinesOfSightAndMatrices) {
  // Without distortion: column = f X / (Z Sx) + Cx.
  VTuple row, col;
  Project3dPoint(TupleOfReals({0, 0.1}), TupleOfReals({0, -0.05}), TupleOfReals({1, 2}), Camera(0), &row, &col);
  ExpectNear(RealsOf(col), {320, 320 + 0.01 * 0.1 / 2 / 1e-5}, 1e-9, "columns");
  ExpectNear(RealsOf(row), {240, 240 - 0.01 * 0.05 / 2 / 1e-5}, 1e-9, "rows");
  // With distortion, the line of sight of the projected point leads back to the point.
  const VTuple cam = Camera(-2000);
  Project3dPoint(0.3, -0.2, 1.5, cam, &row, &col);
  VTuple px, py, pz, qx, qy, qz;
  GetLineOfSight(row, col, cam, &px, &py, &pz, &qx, &qy, &qz);
  ExpectNear({RealsOf(px)[0], RealsOf(py)[0], RealsOf(pz)[0]}, {0, 0, 0}, 0, "centre");
  ExpectNear({RealsOf(qx)[0] * 1.5, RealsOf(qy)[0] * 1.5, RealsOf(qz)[0] * 1.5}, {0.3, -0.2, 1.5}, 1e-12, "back to the point");
  VTuple m, w, h, back;
  CamParToCamMat(Camera(0), &m, &w, &h);
  ExpectNear(RealsOf(m), {1000, 0, 320, 0, 1000, 240, 0, 0, 1}, 1e-9, "camera matrix");
  // The image size comes as integers, as the members that read it into Vlong take it.
  ASSERT_EQ(1, w.Length());
  EXPECT_EQ(V_TYPE_LONG, static_cast<int>(w[0].Type()));
  EXPECT_EQ(640, w[0].L());
  EXPECT_EQ(V_TYPE_LONG, static_cast<int>(h[0].Type()));
  EXPECT_EQ(480, h[0].L());
  CamMatToCamPar(m, 0.0, 640.0, 480.0, &back);
  Project3dPoint(0.1, 0.2, 1.0, back, &row, &col);
  VTuple row0, col0;
  Project3dPoint(0.1, 0.2, 1.0, Camera(0), &row0, &col0);
  EXPECT_NEAR(RealsOf(col)[0], RealsOf(col0)[0], 1e-9) << "the matrix's camera projects alike";
  VTuple changed;
  ChangeRadialDistortionCamPar("fixed", Camera(0), -500.0, &changed);
  EXPECT_DOUBLE_EQ(changed[2].D(), -500.0);
  VTuple item;
  SerializeCamPar(cam, &item);
  DeserializeCamPar(item, &back);
  ASSERT_EQ(back.Length(), 9);
  EXPECT_STREQ(back[0].S().Text(), "area_scan_division");
  ExpectNear(RealsOf(back.TupleLastN(1)), RealsOf(cam.TupleLastN(1)), 0, "values");
  VTuple other("area_scan_polynomial");
  other.Append(TupleOfReals({0.01, 0, 0, 0, 0, 0, 1e-5, 1e-5, 320, 240, 640, 480}));
  struct Bad {
    const char* what;
    std::function<void()> call;
    unsigned code;
  } bad[] = {
      {"other model", [&] { Project3dPoint(0.0, 0.0, 1.0, other, &row, &col); }, verr::kErrNotAvailable},
      {"behind the camera", [&] { Project3dPoint(0.0, 0.0, -1.0, cam, &row, &col); }, verr::kErrParamValue},
      {"distortion in a matrix", [&] { CamParToCamMat(cam, &m, &w, &h); }, verr::kErrParamValue},
      {"adaptive mode", [&] { ChangeRadialDistortionCamPar("adaptive", cam, 0.0, &changed); }, verr::kErrNotAvailable},
      {"too few values", [&] { Project3dPoint(0.0, 0.0, 1.0, cam.TupleFirstN(5), &row, &col); }, verr::kErrLengths},
      {"another item", [&] { SerializeQuat(TupleOfReals({1, 0, 0, 0}), &item); DeserializeCamPar(item, &back); }, verr::kErrSerialData},
  };
  for (const Bad& b : bad) EXPECT_EQ(CodeOf(b.call), b.code) << b.what;
}

TEST(ScatteredData, NearestPointAndInverseDistanceWeighting) {
  const VTuple rows = TupleOfReals({0, 0, 10}), cols = TupleOfReals({0, 10, 0}), values = TupleOfReals({1, 2, 4});
  VTuple nearest, weighted, v;
  CreateScatteredDataInterpolator("nearest_neighbor", rows, cols, values, VTuple(), VTuple(), &nearest);
  InterpolateScatteredData(nearest, TupleOfReals({1, 0, 9, 5}), TupleOfReals({1, 8, 1, 5}), &v);
  ExpectNear(RealsOf(v), {1, 2, 4, 1}, 0, "nearest (the first of equally near points)");
  CreateScatteredDataInterpolator("inverse_distance_weighting", rows, cols, values, VTuple(), VTuple(), &weighted);
  InterpolateScatteredData(weighted, TupleOfReals({0, 0}), TupleOfReals({10, 5}), &v);
  // At (0, 5): distances^2 25, 25 and 125, so weights 5 : 5 : 1.
  ExpectNear(RealsOf(v), {2, (5 * 1 + 5 * 2 + 1 * 4) / 11.0}, 1e-15, "weighted");
  struct Bad {
    const char* what;
    std::function<void()> call;
    unsigned code;
  } bad[] = {
      {"thin plate splines", [&] { CreateScatteredDataInterpolator("thin_plate_splines", rows, cols, values, VTuple(), VTuple(), &v); }, verr::kErrNotAvailable},
      {"unknown method", [&] { CreateScatteredDataInterpolator("cubic", rows, cols, values, VTuple(), VTuple(), &v); }, verr::kErrParamValue},
      {"lengths differ", [&] { CreateScatteredDataInterpolator("nearest_neighbor", rows, cols, TupleOfReals({1}), VTuple(), VTuple(), &v); }, verr::kErrLengths},
      {"no points", [&] { CreateScatteredDataInterpolator("nearest_neighbor", VTuple(), VTuple(), VTuple(), VTuple(), VTuple(), &v); }, verr::kErrEmptyTuple},
      {"generic parameter", [&] { CreateScatteredDataInterpolator("nearest_neighbor", rows, cols, values, VTuple("alpha"), VTuple(1.0), &v); }, verr::kErrParamValue},
  };
  for (const Bad& b : bad) EXPECT_EQ(CodeOf(b.call), b.code) << b.what;
  ClearScatteredDataInterpolator(nearest);
  EXPECT_EQ(CodeOf([&] { InterpolateScatteredData(nearest, 0.0, 0.0, &v); }), verr::kErrHandle);
}

VTuple CameraSized(double width) {
  VTuple cam("area_scan_division");
  cam.Append(TupleOfReals({0.01, 0, 1e-5, 1e-5, 320, 240, width, 480}));
  return cam;
}

// Inputs at the edges of the reals: a projection whose radius overflows, reals that do not fit the
// integers they become, inverse-distance weights that overflow or vanish. Each answers a finite
// value or a clear parameter error, never NaN as success or a conversion out of range.
TEST(ExtremeInputs, ProjectionConversionsAndWeights) {
  VTuple row, col, out;
  // X = 0.01 m, Z = 1e-160 m: with Kappa < 0 the image point lies on the distortion's limit circle
  // of radius 1 / sqrt(-Kappa), not at the principal point.
  Project3dPoint(0.01, 0.0, 1e-160, Camera(-3000), &row, &col);
  EXPECT_NEAR(RealsOf(col).at(0), 320 + 1 / std::sqrt(3000.0) / 1e-5, 1e-9);
  EXPECT_NEAR(RealsOf(row).at(0), 240, 1e-9);
  // Near but not at the limit, the ordinary formula gives the same point.
  Project3dPoint(0.01, 0.0, 1e-100, Camera(-3000), &row, &col);
  EXPECT_NEAR(RealsOf(col).at(0), 320 + 1 / std::sqrt(3000.0) / 1e-5, 1e-9);
  // Radii beyond the reals whose images are still finite without distortion answer those images,
  // never NaN.
  Project3dPoint(1e200, 0.0, 1.0, Camera(0), &row, &col);
  EXPECT_NEAR(RealsOf(col).at(0) / 1e203, 1, 1e-12);
  Project3dPoint(0.01, 0.0, 1e-160, Camera(0), &row, &col);
  EXPECT_NEAR(RealsOf(col).at(0) / 1e161, 1, 1e-12);
  VTuple m, w, h, f;
  struct Bad {
    const char* what;
    std::function<void()> call;
    unsigned code;
  } bad[] = {
      {"image beyond the reals", [&] { Project3dPoint(1e300, 0.0, 1e-10, Camera(0), &row, &col); }, verr::kErrParamValue},
      {"image width 1e19", [&] { CamParToCamMat(CameraSized(1e19), &m, &w, &h); }, verr::kErrParamValue},
      {"image width 2^31", [&] { CamParToCamMat(CameraSized(2147483648.0), &m, &w, &h); }, verr::kErrParamValue},
      {"pose type code 1e19", [&] { PoseToHomMat3d(TupleOfReals({0, 0, 0, 0, 0, 0, 1e19}), &out); }, verr::kErrParamValue},
      {"pose type code -1e19", [&] { PoseInvert(TupleOfReals({0, 0, 0, 0, 0, 0, -1e19}), &out); }, verr::kErrParamValue},
      {"1e300 samples", [&] { Funct1dToPairs(TupleOfReals({1e300, 0, 1}), &row, &col); }, verr::kErrLengths},
      {"1e300 samples to smooth", [&] { SmoothFunct1dGauss(TupleOfReals({1e300, 0, 1}), 1.0, &f); }, verr::kErrLengths},
      {"a contour scaled beyond the coordinates", [&] {
         VObject contour, moved;
         GenContourPolygonXld(&contour, TupleOfReals({0, 10, 20}), TupleOfReals({0, 5, 0}));
         AffineTransContourXld(contour, &moved, TupleOfReals({1e300, 0, 0, 0, 1e300, 0}));
       }, verr::kErrImageSize},
  };
  for (const Bad& b : bad) EXPECT_EQ(CodeOf(b.call), b.code) << b.what;
  CamParToCamMat(CameraSized(2147483647.0), &m, &w, &h);
  EXPECT_EQ(2147483647, w[0].L()) << "the largest image width";
  // A histogram over the whole range of reals: Max - Min overflows, and the bin of 1e308 was
  // inf / inf converted to an integer (every value landed in bin 0).
  VTuple histo, size;
  TupleHistoRange(TupleOfReals({-1e308, 0, 1e308}), -1e308, 1e308, 4, &histo, &size);
  EXPECT_EQ(iconic_test::LongsOf(histo), (std::vector<Vlong>{1, 0, 1, 1}));
  EXPECT_DOUBLE_EQ(RealsOf(size).at(0), 0.5e308);

  // Inverse-distance weighting far from all points (d^2 overflowed, all weights 0: NaN) and very
  // close to one (1 / d^2 overflowed: NaN); the mean of finite values stays finite.
  VTuple weighted, v;
  CreateScatteredDataInterpolator("inverse_distance_weighting", TupleOfReals({0, 0, 10}), TupleOfReals({0, 10, 0}),
                                  TupleOfReals({1, 2, 4}), VTuple(), VTuple(), &weighted);
  InterpolateScatteredData(weighted, TupleOfReals({1e200, 1e-161, -1e308}), TupleOfReals({0, 0, 1e308}), &v);
  const std::vector<double> got = RealsOf(v);
  ASSERT_EQ(3u, got.size());
  // Far away the distances are equal within rounding: the plain mean.
  EXPECT_NEAR(got[0], 7.0 / 3, 1e-12) << "at (1e200, 0)";
  EXPECT_NEAR(got[1], 1, 1e-12) << "at (1e-161, 0), next to the point of value 1";
  EXPECT_NEAR(got[2], 7.0 / 3, 1e-12) << "at (-1e308, 1e308), the differences overflow";
  // Values near the largest real are averaged without overflow.
  CreateScatteredDataInterpolator("inverse_distance_weighting", TupleOfReals({0, 0}), TupleOfReals({0, 2}),
                                  TupleOfReals({1.5e308, 1.7e308}), VTuple(), VTuple(), &weighted);
  InterpolateScatteredData(weighted, 0.0, 1.0, &v);
  EXPECT_NEAR(RealsOf(v).at(0) / 1.6e308, 1, 1e-12);
  ClearScatteredDataInterpolator(weighted);
}

TEST(Funct1dSmoothing, WideWindowsInLinearTime) {
  // Uneven x values (gaps, dense runs) and a signal with steps: the windows end inside dense runs.
  std::vector<double> x, y;
  double at = -50;
  for (int k = 0; k < 3000; ++k) {
    at += (k % 500 < 20) ? 7.5 : 0.05 + 0.01 * (k % 7);
    x.push_back(at);
    y.push_back(std::sin(0.01 * k) * 100 + (k % 250 < 120 ? 40 : -25));
  }
  for (double sigma : {0.5, 3.0, 40.0, 1e4}) {
    VTuple s;
    SmoothFunct1dGauss(FunctOf(x, y), sigma, &s);
    const std::vector<long double> want = SmoothedDirectly(x, y, sigma);
    const std::vector<double> got = FunctYs(s);
    ASSERT_EQ(want.size(), got.size());
    double worst = 0;
    for (size_t k = 0; k < got.size(); ++k) worst = std::max(worst, static_cast<double>(std::fabs(got[k] - want[k])));
    EXPECT_LT(worst, 1e-10) << "sigma " << sigma;
  }
  // 100,000 samples with sigma 100,000: every window holds every sample, and the call returns well
  // within the test's time limit (10^10 weights summed one by one take over a minute).
  std::vector<double> big(100000);
  for (size_t k = 0; k < big.size(); ++k) big[k] = static_cast<double>(k % 1000);
  VTuple f, s;
  CreateFunct1dArray(TupleOfReals(big), &f);
  SmoothFunct1dGauss(f, 100000.0, &s);
  const std::vector<double> ys = FunctYs(s);
  ASSERT_EQ(big.size(), ys.size());
  EXPECT_NEAR(ys[50000], 499.5, 0.5) << "the middle is the mean of a wide window";
  for (double v : ys) ASSERT_TRUE(std::isfinite(v));
}

TEST(Funct1dNegate, UnaryMinusOfTheClassRuns) {
  const VFunction1D f(TupleOfReals({0, 1, 2}), TupleOfReals({1.5, 0, -2}));
  const VFunction1D g = -f;  // negate_funct_1d was not computed
  ExpectNear(FunctYs(g), {-1.5, 0, 2}, 0, "negated");
  EXPECT_FALSE(std::signbit(FunctYs(g)[1])) << "zero stays +0";
  VTuple x, y;
  Funct1dToPairs(g, &x, &y);
  ExpectNear(RealsOf(x), {0, 1, 2}, 0, "x values stay");
}

// A refusal names the parameter at fault as the parameter table does, whatever the family's own
// word for it: change_radial_distortion_cam_par's camera is CamParamIn, the matrix operators'
// matrix is Matrix, and inputs that must be equally long are named together.
TEST(Refusals, NameTheParameterAsTheTableDoes) {
  VTuple out, out2, m3d;
  VTuple cam = Camera(0);
  VTuple no_focus("area_scan_division");
  no_focus.Append(TupleOfReals({0, 0, 1e-5, 1e-5, 320, 240, 640, 480}));
  HomMat3dIdentity(&m3d);
  VTuple wide;
  CreateMatrix(Vlong(2), Vlong(3), 1.0, &wide);
  struct Case {
    std::function<void()> call;
    const char* want;  // the extended error text
  } cases[] = {
      {[&] { ChangeRadialDistortionCamPar("fixed", no_focus, 0.0, &out); },
       "change_radial_distortion_cam_par: CamParamIn: Focus must be positive (telecentric cameras are not available)"},
      {[&] { ChangeRadialDistortionCamPar("adaptive", cam, 0.0, &out); },
       "change_radial_distortion_cam_par: only Mode \"fixed\" is available"},
      {[&] { Project3dPoint(TupleOfReals({0, 0}), TupleOfReals({0}), TupleOfReals({1, 1}), cam, &out, &out2); },
       "project_3d_point: X, Y and Z have 2, 1 and 2 values"},
      {[&] { CamMatToCamPar(TupleOfReals({1, 0, 0, 0, 1, 0, 0, 0, 1}), 0.0, 0.5, 480.0, &out); },
       "cam_mat_to_cam_par: ImageWidth must be a positive integer not above 2147483647"},
      {[&] { InvertMatrix(wide, "general", 0.0, &out); }, "invert_matrix: Matrix must be square, it is 2 x 3"},
      {[&] { InvertMatrix(wide, "general", -1.0, &out); }, "invert_matrix: Epsilon must not be negative"},
      {[&] { HomMat3dRotate(m3d, 0.5, TupleOfReals({0, 0, 0}), 0.0, 0.0, 0.0, &out); },
       "hom_mat3d_rotate: Axis is the zero vector"},
      {[&] { GetYValueFunct1d(FunctOf({0, 1}, {0, 1}), 5.0, "error", &out); },
       "get_y_value_funct_1d: X value 0 lies outside Function"},
      {[&] { CreateScatteredDataInterpolator("nearest_neighbor", TupleOfReals({0, 1}), 0.0, 1.0, VTuple(), VTuple(), &out); },
       "create_scattered_data_interpolator: Rows, Columns and Values have 2, 1 and 1 values"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf(c.call).substr(0, std::string(c.want).size()), c.want);
}

}  // namespace
