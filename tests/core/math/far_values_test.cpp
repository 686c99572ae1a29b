// Tests of the mathematics family at the ends of the reals and of the integers: inversions and
// solves whose result would leave the reals (subnormal linear parts, huge translations) are
// refused as singular while NaN and infinite inputs stay refused; the 2D inversion of a matrix
// whose third row is not (0, 0, 1) is the inverse of the whole matrix; 1D functions whose values
// and x spans come near the largest double are computed as long-double references say; matrix
// sizes and indices of any magnitude are answered as out of range.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/iconic_fixtures.h"
#include "support/math_values.h"
#include "VeskarLib/VOperators.h"
#include "error_codes.h"

namespace {

using veskar_test::kInf;
using veskar_test::kNaN;

using namespace VeskarLib;
using iconic_test::CodeOf;
using iconic_test::TupleOfReals;
using iconic_test::RealsOf;
using iconic_test::RegionOf;
using veskar_test::FunctOf;
using veskar_test::MatrixOf;
using veskar_test::SmoothedDirectly;

// An n x n matrix that holds inf everywhere, or NaN, made by arithmetic (no input takes a value
// that is not finite): inf from an overflowing scale, NaN from inf - inf.
VTuple MatrixOfNonFinite(Vlong n, bool nan) {
  VTuple big = MatrixOf(n, n, {1e308}), inf, out;
  ScaleMatrix(big, 10.0, &inf);
  if (!nan) return inf;
  SubMatrix(inf, inf, &out);
  return out;
}

// A camera with a focus of subnormal size and pixels of 1 m.
VTuple SubnormalFocusCamera() {
  VTuple cam("area_scan_division");
  cam.Append(TupleOfReals({1e-310, 0, 1, 1, 320, 240}));
  cam.Append(VTuple(Vlong(640)));
  cam.Append(VTuple(Vlong(480)));
  return cam;
}

// Every inversion and solve answers a result within the reals or refuses: a result that would hold
// an infinite or NaN entry is refused as singular, and an input that is not finite stays refused.
TEST(FarValues, InversionsAndSolvesRefuseResultsBeyondTheReals) {
  const double tiny = 1e-310, huge = 1e300;
  struct Case {
    const char* what;
    std::function<void(VTuple*)> call;
    unsigned code;
  } cases[] = {
      // 2D matrices: a subnormal linear part passes the relative pivot test, its inverse overflows.
      {"hom_mat2d_invert, subnormal linear part", [&](VTuple* o) { HomMat2dInvert(TupleOfReals({tiny, 0, 0, 0, tiny, 0}), o); },
       verr::kErrSingular},
      {"hom_mat2d_invert, translation mapped beyond the reals",
       [&](VTuple* o) { HomMat2dInvert(TupleOfReals({1e-300, 0, huge, 0, 1e-300, 0}), o); }, verr::kErrSingular},
      {"hom_mat2d_invert, projective of subnormal size",
       [&](VTuple* o) { HomMat2dInvert(TupleOfReals({tiny, 0, 0, 0, tiny, 0, 0, 0, tiny}), o); }, verr::kErrSingular},
      {"hom_mat2d_invert, huge but within the reals",
       [&](VTuple* o) { HomMat2dInvert(TupleOfReals({1e-300, 0, 1, 0, 1e-300, 0}), o); }, verr::kOk},
      {"hom_mat2d_invert, NaN", [&](VTuple* o) { HomMat2dInvert(TupleOfReals({1, 0, kNaN, 0, 1, 0}), o); }, verr::kErrParamValue},
      {"hom_mat2d_invert, infinite", [&](VTuple* o) { HomMat2dInvert(TupleOfReals({kInf, 0, 0, 0, 1, 0}), o); },
       verr::kErrParamValue},
      {"affine_trans_region, subnormal linear part",
       [&](VTuple*) {
         VObject moved;
         AffineTransRegion(RegionOf({{0, 0}}), &moved, TupleOfReals({tiny, 0, 0, 0, tiny, 0}), "nearest_neighbor");
       },
       verr::kErrSingular},
      // 3D matrices and poses.
      {"hom_mat3d_invert, subnormal linear part",
       [&](VTuple* o) { HomMat3dInvert(TupleOfReals({tiny, 0, 0, 0, 0, tiny, 0, 0, 0, 0, tiny, 0}), o); }, verr::kErrSingular},
      {"hom_mat3d_invert, translation mapped beyond the reals",
       [&](VTuple* o) { HomMat3dInvert(TupleOfReals({1e-300, 0, 0, huge, 0, 1e-300, 0, 0, 0, 0, 1e-300, 0}), o); },
       verr::kErrSingular},
      {"hom_mat3d_invert, NaN", [&](VTuple* o) { HomMat3dInvert(TupleOfReals({1, 0, 0, kNaN, 0, 1, 0, 0, 0, 0, 1, 0}), o); },
       verr::kErrParamValue},
      {"pose_invert, translation rotated beyond the reals",
       [&](VTuple* o) {
         VTuple pose = TupleOfReals({1.5e308, 1.5e308, 0, 0, 0, 45});
         pose.Append(VTuple(Vlong(0)));
         PoseInvert(pose, o);
       },
       verr::kErrSingular},
      // The matrix tool: every type of inversion and of system.
      {"invert_matrix general, subnormal",
       [&](VTuple* o) { InvertMatrix(MatrixOf(2, 2, {tiny, 0, 0, tiny}), "general", 0.0, o); }, verr::kErrSingular},
      {"invert_matrix symmetric, subnormal",
       [&](VTuple* o) { InvertMatrix(MatrixOf(2, 2, {tiny, 0, 0, tiny}), "symmetric", 0.0, o); }, verr::kErrSingular},
      {"invert_matrix positive definite, subnormal",
       [&](VTuple* o) { InvertMatrix(MatrixOf(2, 2, {tiny, 0, 0, tiny}), "positive_definite", 0.0, o); },
       verr::kErrSingular},
      {"invert_matrix symmetric, NaN",
       [&](VTuple* o) { InvertMatrix(MatrixOfNonFinite(2, true), "symmetric", 0.0, o); }, verr::kErrSingular},
      {"invert_matrix general, infinite",
       [&](VTuple* o) { InvertMatrix(MatrixOfNonFinite(2, false), "general", 0.0, o); }, verr::kErrSingular},
      {"solve_matrix general, solution beyond the reals",
       [&](VTuple* o) { SolveMatrix(MatrixOf(2, 2, {1e-300, 0, 0, 1e-300}), "general", 0.0, MatrixOf(2, 1, {huge}), o); },
       verr::kErrSingular},
      {"solve_matrix lower triangular, solution beyond the reals",
       [&](VTuple* o) {
         SolveMatrix(MatrixOf(2, 2, {1e-300, 0, 0, 1e-300}), "lower_triangular", 0.0, MatrixOf(2, 1, {huge}), o);
       },
       verr::kErrSingular},
      {"solve_matrix least squares, solution beyond the reals",
       [&](VTuple* o) {
         SolveMatrix(MatrixOf(3, 2, {1e-300, 0, 0, 1e-300, 0, 0}), "general", 0.0, MatrixOf(3, 1, {huge}), o);
       },
       verr::kErrSingular},
      // Fits to point pairs solve a system as well.
      {"vector_to_hom_mat2d, matrix beyond the reals",
       [&](VTuple* o) {
         VectorToHomMat2d(TupleOfReals({0, 1, 0}), TupleOfReals({0, 0, 1}), TupleOfReals({-1e308, 1e308, -1e308}), TupleOfReals({0, 0, 1}), o);
       },
       verr::kErrSingular},
      {"vector_to_similarity, matrix beyond the reals",
       [&](VTuple* o) {
         VectorToSimilarity(TupleOfReals({0, 1}), TupleOfReals({0, 0}), TupleOfReals({-1e308, 1e308}), TupleOfReals({0, 0}), o);
       },
       verr::kErrSingular},
      // Cameras: the inverse projection and the pixel size of a camera matrix.
      {"get_line_of_sight, beyond the reals",
       [&](VTuple* o) {
         VTuple px, py, pz, qy, qz;
         GetLineOfSight(0.0, 0.0, SubnormalFocusCamera(), &px, &py, &pz, o, &qy, &qz);
       },
       verr::kErrSingular},
      // A point on the centre row or column leaves the reals in one coordinate only.
      {"get_line_of_sight, beyond the reals in x only",
       [&](VTuple* o) {
         VTuple px, py, pz, qy, qz;
         GetLineOfSight(240.0, 0.0, SubnormalFocusCamera(), &px, &py, &pz, o, &qy, &qz);
       },
       verr::kErrSingular},
      {"get_line_of_sight, beyond the reals in y only",
       [&](VTuple* o) {
         VTuple px, py, pz, qx, qz;
         GetLineOfSight(0.0, 320.0, SubnormalFocusCamera(), &px, &py, &pz, &qx, o, &qz);
       },
       verr::kErrSingular},
      {"cam_mat_to_cam_par, subnormal focal length",
       [&](VTuple* o) { CamMatToCamPar(TupleOfReals({tiny, 0, 320, 0, 1, 240, 0, 0, 1}), 0.0, 640.0, 480.0, o); },
       verr::kErrSingular},
  };
  for (const Case& c : cases) {
    VTuple out;
    EXPECT_EQ(CodeOf([&] { c.call(&out); }), c.code) << c.what;
    if (c.code != verr::kOk) continue;
    for (double v : RealsOf(out)) EXPECT_TRUE(std::isfinite(v)) << c.what;
  }
  // One unknown, of every square type: the solution overflows to infinity with no NaN on the way.
  for (const char* type : {"general", "symmetric", "positive_definite", "upper_triangular", "lower_triangular"}) {
    VTuple out;
    EXPECT_EQ(CodeOf([&] { SolveMatrix(MatrixOf(1, 1, {1e-300}), type, 0.0, MatrixOf(1, 1, {huge}), &out); }),
              verr::kErrSingular)
        << "solve_matrix " << type << ", 1 x 1, solution infinite";
  }
}

// The 9 values of a 2D matrix (6 values stand for a third row of 0 0 1).
std::vector<double> Nine(const VTuple& m) {
  std::vector<double> v = RealsOf(m);
  if (v.size() == 6) v.insert(v.end(), {0, 0, 1});
  return v;
}

// A 2D matrix whose third row is not (0, 0, 1) is projective: its inverse is the inverse of the
// whole 3 x 3 matrix, M * inverse = inverse * M = I (a third row (0, 0, s) with s not 1 too, whose
// affine part's inverse is not its inverse), and a matrix singular as a whole is refused although
// its affine part is invertible.
TEST(FarValues, A2dMatrixWithAnotherThirdRowIsInvertedAsAWhole) {
  struct Case {
    const char* what;
    std::vector<double> m;
    unsigned code;
  } cases[] = {
      {"third row (0, 0, 2)", {2, 1, 3, 0, 1, -4, 0, 0, 2}, verr::kOk},
      {"third row (0, 0, -1)", {1, 0, 5, 0, 1, 6, 0, 0, -1}, verr::kOk},
      {"third row (0, 0, 0.25)", {1, 2, 0, -1, 1, 3, 0, 0, 0.25}, verr::kOk},
      {"third row (0.5, 0, 1)", {1, 0, 0, 0, 1, 0, 0.5, 0, 1}, verr::kOk},
      {"third row (0, 0, 0): singular as a whole", {1, 0, 5, 0, 1, 6, 0, 0, 0}, verr::kErrSingular},
  };
  const std::vector<double> id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const Case& c : cases) {
    VTuple inv, prod;
    ASSERT_EQ(CodeOf([&] { HomMat2dInvert(TupleOfReals(c.m), &inv); }), c.code) << c.what;
    if (c.code != verr::kOk) continue;
    HomMat2dCompose(TupleOfReals(c.m), inv, &prod);
    const std::vector<double> left = Nine(prod);
    HomMat2dCompose(inv, TupleOfReals(c.m), &prod);
    const std::vector<double> right = Nine(prod);
    for (size_t k = 0; k < id.size(); ++k) {
      EXPECT_NEAR(left[k], id[k], 1e-15) << c.what << ": M * inverse, value " << k;
      EXPECT_NEAR(right[k], id[k], 1e-15) << c.what << ": inverse * M, value " << k;
    }
  }
}

// ---- 1D functions near the largest double, against long-double references ----

using LD = long double;

// The linear interpolation of the samples at x, in long double (no sum of two doubles leaves it).
LD ReferenceValue(const std::vector<double>& xs, const std::vector<double>& ys, LD x) {
  size_t k = 0;
  while (k + 2 < xs.size() && x > xs[k + 1]) ++k;
  const LD x0 = xs[k], x1 = xs[k + 1], y0 = ys[k], y1 = ys[k + 1];
  return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

// The areas above and below the x axis of the linear segments, in long double.
void ReferenceAreas(const std::vector<double>& xs, const std::vector<double>& ys, LD* pos, LD* neg) {
  *pos = *neg = 0;
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    const LD w = LD(xs[k + 1]) - xs[k], a = ys[k], b = ys[k + 1];
    if ((a >= 0) == (b >= 0)) {
      (a >= 0 ? *pos : *neg) += w * std::fabs(a + b) / 2;
    } else {
      const LD t = a / (a - b);
      (a >= 0 ? *pos : *neg) += t * w * std::fabs(a) / 2;
      (b >= 0 ? *pos : *neg) += (1 - t) * w * std::fabs(b) / 2;
    }
  }
}

std::string Text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

// got within 1e-14 of want, relative (an exact 0 within 1e-300).
void ExpectRelative(double got, LD want, const std::string& what) {
  ASSERT_TRUE(std::isfinite(got)) << what << ": got " << got;
  EXPECT_LE(std::fabs(LD(got) - want), 1e-14L * std::fabs(want) + 1e-300L)
      << what << ": got " << got << ", want " << static_cast<double>(want);
}

// The real values a call answers into its output, {NaN} when the call fails.
std::vector<double> RealsAnsweredBy(const std::function<void(VTuple*)>& call) {
  VTuple out;
  return CodeOf([&] { call(&out); }) == verr::kOk ? RealsOf(out) : std::vector<double>{kNaN};
}

// The y values of the function a call answers, {NaN} when the call fails.
std::vector<double> YsOf(const std::function<void(VTuple*)>& call) {
  return RealsAnsweredBy([&](VTuple* y) {
    VTuple f, x;
    call(&f);
    Funct1dToPairs(f, &x, y);
  });
}

TEST(FarValues, Funct1dValuesAndAreasNearTheLargestDouble) {
  struct Case {
    const char* what;
    std::vector<double> x, y;
    std::vector<double> at;  // inside the function's x range
  } cases[] = {
      {"y from -1e308 to 1e308 on x in 0..1", {0, 1}, {-1e308, 1e308}, {0.5, 0.25, 0, 1}},
      {"x from -1e308 to 1e308, y in 0..1", {-1e308, 1e308}, {0, 1}, {0, 5e307, -1e308, 1e308}},
      {"both near the largest double", {-1.7e308, 1.7e308}, {1.7e308, -1.7e308}, {0, 1e308, -1.6e308}},
      {"three samples, spans beyond the reals", {-1.7e308, 0, 1.7e308}, {-1.7e308, 1.7e308, -1.7e308},
       {-1e308, 1e308, 8.5e307}},
      {"spans beyond the reals, areas within", {-1.7e308, 0, 1.7e308}, {-1, 0.5, 1}, {-1.6e308, 1e308}},
  };
  for (const Case& c : cases) {
    const VTuple f = FunctOf(c.x, c.y);
    for (double at : c.at) {
      const std::string where = std::string(c.what) + " at " + Text(at);
      ExpectRelative(RealsAnsweredBy([&](VTuple* y) { GetYValueFunct1d(f, at, "constant", y); }).at(0),
                     ReferenceValue(c.x, c.y, at), where + ": y");
      // Composing looks the values up the same way.
      VTuple g;
      CreateFunct1dArray(at, &g);
      ExpectRelative(YsOf([&](VTuple* h) { ComposeFunct1d(f, g, "constant", h); }).at(0), ReferenceValue(c.x, c.y, at),
                     where + ": composed");
    }
    // Areas beyond the largest double are refused.
    LD want_pos, want_neg;
    ReferenceAreas(c.x, c.y, &want_pos, &want_neg);
    VTuple pos, neg;
    const unsigned code = CodeOf([&] { IntegrateFunct1d(f, &pos, &neg); });
    if (want_pos > LD(DBL_MAX) || want_neg > LD(DBL_MAX)) {
      EXPECT_EQ(code, verr::kErrParamValue) << c.what << ": an area beyond the reals";
      continue;
    }
    ASSERT_EQ(code, verr::kOk) << c.what;
    ExpectRelative(RealsOf(pos).at(0), want_pos, std::string(c.what) + ": area above");
    ExpectRelative(RealsOf(neg).at(0), want_neg, std::string(c.what) + ": area below");
  }

  // Outside the range, mirrored and cyclic at the ends of a span of 2e308.
  const std::vector<double> xs = {-1e308, 1e308}, ys = {0, 1};
  struct Border {
    const char* border;
    double at;
    LD folded;
  } borders[] = {
      {"mirror", 1.5e308, 2 * LD(1e308) - LD(1.5e308)},
      {"mirror", -1.5e308, -2 * LD(1e308) + LD(1.5e308)},
      {"cyclic", 1.5e308, LD(1.5e308) - 2 * LD(1e308)},
      {"cyclic", -1.7e308, LD(-1.7e308) + 2 * LD(1e308)},
  };
  for (const Border& b : borders) {
    ExpectRelative(RealsAnsweredBy([&](VTuple* y) { GetYValueFunct1d(FunctOf(xs, ys), b.at, b.border, y); }).at(0),
                   ReferenceValue(xs, ys, b.folded), std::string(b.border) + " at " + Text(b.at));
  }

  // Smoothing: weighted means of values near the largest double, over x spans beyond the reals
  // too, and with the wide windows of the series.
  std::vector<double> many_x, many_y;
  for (int k = 0; k < 200; ++k) {
    many_x.push_back(k);
    many_y.push_back(k % 2 ? 1.7e308 : 1.6e308);
  }
  struct Smooth {
    const char* what;
    std::vector<double> x, y;
    double sigma;
  } smooths[] = {
      {"x 0, 1, 2, Sigma 1", {0, 1, 2}, {1.7e308, 1.7e308, 1e308}, 1},
      {"x -1e308, 0, 1e308, Sigma 1e308", {-1e308, 0, 1e308}, {1.7e308, -1.7e308, 1.7e308}, 1e308},
      {"200 samples, Sigma of 50 samples", many_x, many_y, 50},
  };
  for (const Smooth& s : smooths) {
    const std::vector<double> got = YsOf([&](VTuple* g) { SmoothFunct1dGauss(FunctOf(s.x, s.y), s.sigma, g); });
    const std::vector<LD> want = SmoothedDirectly(s.x, s.y, s.sigma);
    ASSERT_EQ(got.size(), want.size()) << s.what;
    for (size_t i = 0; i < want.size(); ++i) ExpectRelative(got[i], want[i], std::string(s.what) + ", sample " + std::to_string(i));
  }

  // y * Mult + Add with one rounding: a product beyond the reals that Add brings back is finite.
  const std::vector<double> scaled = YsOf([](VTuple* g) { ScaleYFunct1d(FunctOf({0, 1}, {1e308, 0.9e308}), 2.0, -1e308, g); });
  ExpectRelative(scaled.at(0), 2 * LD(1e308) - LD(1e308), "scale_y: 2 * 1e308 - 1e308");
  ExpectRelative(scaled.size() > 1 ? scaled[1] : kNaN, 2 * LD(0.9e308) - LD(1e308), "scale_y: 2 * 0.9e308 - 1e308");
}

// Where the exact result is beyond the largest double, the operator refuses and says so.
TEST(FarValues, Funct1dResultsBeyondTheRealsAreRefused) {
  VTuple out, other;
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"an area of 1.7e308 * 1e308", [&] { IntegrateFunct1d(FunctOf({0, 1.7e308}, {1e308, 1e308}), &out, &other); }},
      {"an area below of 3.4e308 * 1.7e308",
       [&] { IntegrateFunct1d(FunctOf({-1.7e308, 1.7e308}, {-1.7e308, -1.7e308}), &out, &other); }},
      {"scale_y beyond the reals", [&] { ScaleYFunct1d(FunctOf({0, 1}, {1e308, 0}), 2.0, 0.0, &out); }},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.call), verr::kErrParamValue) << c.what;
}

// ---- matrix sizes and indices at and past their ranges ----

// Every whole number is a size or an index: one beyond the matrix (or beyond the core's matrix
// size) answers the code of a value out of range, whatever its magnitude and whether it comes as an
// integer or as a whole real; a real that is not whole is no integer.
TEST(FarValues, MatrixSizesAndIndicesOfAnyMagnitude) {
  const VTuple m = MatrixOf(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  const VTuple sub = MatrixOf(1, 1, {0});
  const Vlong max = INT64_MAX, min = INT64_MIN, p62 = Vlong(1) << 62;
  const std::vector<VTuple> far = {VTuple(max), VTuple(min),    VTuple(p62),   VTuple(p62 + 1), VTuple(-p62),
                                   VTuple(0x1p62), VTuple(1e19), VTuple(-1e19), VTuple(1e300)};
  struct Call {
    const char* what;
    std::function<void(const VTuple&)> call;
    unsigned code;  // for every far value
  } calls[] = {
      {"create_matrix Rows", [](const VTuple& v) { VTuple o; CreateMatrix(v, 1.0, 0.0, &o); }, verr::kErrParamValue},
      {"create_matrix Columns", [](const VTuple& v) { VTuple o; CreateMatrix(1.0, v, 0.0, &o); }, verr::kErrParamValue},
      {"get_sub_matrix Row", [&](const VTuple& v) { VTuple o; GetSubMatrix(m, v, 0.0, 1.0, 1.0, &o); }, verr::kErrValueIndex},
      {"get_sub_matrix Column", [&](const VTuple& v) { VTuple o; GetSubMatrix(m, 0.0, v, 1.0, 1.0, &o); }, verr::kErrValueIndex},
      {"get_sub_matrix RowsSub", [&](const VTuple& v) { VTuple o; GetSubMatrix(m, 0.0, 0.0, v, 1.0, &o); }, verr::kErrValueIndex},
      {"get_sub_matrix ColumnsSub", [&](const VTuple& v) { VTuple o; GetSubMatrix(m, 0.0, 0.0, 1.0, v, &o); }, verr::kErrValueIndex},
      {"get_sub_matrix Row and RowsSub", [&](const VTuple& v) { VTuple o; GetSubMatrix(m, v, 0.0, v, 1.0, &o); },
       verr::kErrValueIndex},
      {"set_sub_matrix Row", [&](const VTuple& v) { SetSubMatrix(m, sub, v, 0.0); }, verr::kErrValueIndex},
      {"set_sub_matrix Column", [&](const VTuple& v) { SetSubMatrix(m, sub, 0.0, v); }, verr::kErrValueIndex},
      {"get_value_matrix Row", [&](const VTuple& v) { VTuple o; GetValueMatrix(m, v, 0.0, &o); }, verr::kErrValueIndex},
      {"set_value_matrix Column", [&](const VTuple& v) { SetValueMatrix(m, 0.0, v, 1.0); }, verr::kErrValueIndex},
  };
  for (const Call& c : calls)
    for (const VTuple& v : far) EXPECT_EQ(CodeOf([&] { c.call(v); }), c.code) << c.what << " = " << v.ToString().Text();

  // At the limits: the last element, the whole matrix, one past them, the size limit.
  const Vlong limit = Vlong(1) << 26;
  struct Edge {
    const char* what;
    std::function<void()> call;
    unsigned code;
  } edges[] = {
      {"the last element", [&] { VTuple o; GetSubMatrix(m, 2.0, 2.0, 1.0, 1.0, &o); }, verr::kOk},
      {"the whole matrix", [&] { VTuple o; GetSubMatrix(m, 0.0, 0.0, 3.0, 3.0, &o); }, verr::kOk},
      {"one row past the end", [&] { VTuple o; GetSubMatrix(m, 2.0, 2.0, 2.0, 1.0, &o); }, verr::kErrValueIndex},
      {"a row before the start", [&] { VTuple o; GetSubMatrix(m, -1.0, 0.0, 1.0, 1.0, &o); }, verr::kErrValueIndex},
      {"the last element set", [&] { SetSubMatrix(m, sub, 2.0, 2.0); }, verr::kOk},
      {"set one column past the end", [&] { SetSubMatrix(m, sub, 0.0, 3.0); }, verr::kErrValueIndex},
      {"rows past the size limit", [&] { VTuple o; CreateMatrix(limit + 1, 1.0, 0.0, &o); }, verr::kErrParamValue},
      {"a size one row past the limit",
       [&] { VTuple o; CreateMatrix(Vlong(1) << 13, (Vlong(1) << 13) + 1, 0.0, &o); }, verr::kErrParamValue},
      {"a size of 0", [&] { VTuple o; CreateMatrix(0.0, 1.0, 0.0, &o); }, verr::kErrParamValue},
      {"a real that is not whole", [&] { VTuple o; GetSubMatrix(m, 0.5, 0.0, 1.0, 1.0, &o); }, verr::kErrType},
      {"a real index that is not whole", [&] { VTuple o; GetValueMatrix(m, 0.5, 0.0, &o); }, verr::kErrType},
  };
  for (const Edge& e : edges) EXPECT_EQ(CodeOf(e.call), e.code) << e.what;
}

}  // namespace
