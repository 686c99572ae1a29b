// Tests of the geometry the bundled core computes (2D and 3D homogeneous matrices, poses,
// quaternions, dual quaternions, the serialised data values), through the global operator
// functions, against hand-computed values and by round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/iconic_fixtures.h"
#include "VeskarLib/VDualQuaternion.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VQuaternion.h"
#include "support/expect_near.h"
#include "error_codes.h"
#include "support/error_detail.h"
#include "support/math_values.h"

namespace {

using veskar_test::PoseOf;

using namespace VeskarLib;
using iconic_test::CodeOf;
using iconic_test::TupleOfReals;
using iconic_test::Mask;
using iconic_test::Points;
using iconic_test::RealsOf;
using iconic_test::RegionOf;
using veskar_test::ExpectNear;

// This is the double nearest to pi, so cos(kPi / 2) comes out near 6e-17 instead of 0. Matrices
// built from it are therefore compared with a tolerance such as 1e-15, while cases with exact
// inputs use 0.
const double kPi = 3.14159265358979323846;

VTuple Identity2d() {
  VTuple m;
  HomMat2dIdentity(&m);
  return m;
}

// Poses are compared through their matrices because different angle triples and different type
// codes can describe the same rigid motion. A direct comparison of the seven values would reject
// equal poses.
VTuple PoseMatrix(const VTuple& pose) {
  VTuple m;
  PoseToHomMat3d(pose, &m);
  return m;
}

// ---- 2D ----

TEST(HomMat2d, ElementaryMatricesAreTheHandComputedOnes) {
  const VTuple id = Identity2d();
  VTuple rot;
  // A quarter turn about the origin, {0, -1, 0, 1, 0, 0}. It makes the order visible: a
  // translation by (1, 0) applied after it lands in the last column as (1, 0), while the local
  // form first turns it into (0, 1).
  HomMat2dRotate(id, kPi / 2, 0.0, 0.0, &rot);
  struct Case {
    const char* what;
    std::function<void(VTuple*)> make;
    // The values run row by row, with the last row 0, 0, 1 left out. A fixed point p gives the
    // translation p - A p: scaling by (2, 3) about (1, 1) gives (1 - 2, 1 - 3) = (-1, -2), and the
    // quarter turn about (1, 2) gives (1 + 2, 2 - 1) = (3, 1). The transpose needs all nine
    // values, because the translation moves into the last row.
    std::vector<double> want;
  } cases[] = {
      {"identity", [&](VTuple* m) { HomMat2dIdentity(m); }, {1, 0, 0, 0, 1, 0}},
      {"translate", [&](VTuple* m) { HomMat2dTranslate(id, 3.0, -2.0, m); }, {1, 0, 3, 0, 1, -2}},
      {"scale about (1, 1)", [&](VTuple* m) { HomMat2dScale(id, 2.0, 3.0, 1.0, 1.0, m); }, {2, 0, -1, 0, 3, -2}},
      {"rotate about (1, 2)", [&](VTuple* m) { HomMat2dRotate(id, kPi / 2, 1.0, 2.0, m); }, {0, -1, 3, 1, 0, 1}},
      {"slant x", [&](VTuple* m) { HomMat2dSlant(id, kPi / 6, "x", 0.0, 0.0, m); },
       {std::cos(kPi / 6), 0, 0, 0.5, 1, 0}},
      {"slant y", [&](VTuple* m) { HomMat2dSlantLocal(id, kPi / 6, "y", m); }, {1, -0.5, 0, 0, std::cos(kPi / 6), 0}},
      // The plain form applies after the matrix, the local form before it.
      {"translate after rotate", [&](VTuple* m) { HomMat2dTranslate(rot, 1.0, 0.0, m); }, {0, -1, 1, 1, 0, 0}},
      {"translate before rotate", [&](VTuple* m) { HomMat2dTranslateLocal(rot, 1.0, 0.0, m); }, {0, -1, 0, 1, 0, 1}},
      {"scale local", [&](VTuple* m) { HomMat2dScaleLocal(rot, 2.0, 1.0, m); }, {0, -1, 0, 2, 0, 0}},
      {"rotate local", [&](VTuple* m) { HomMat2dRotateLocal(rot, kPi / 2, m); }, {-1, 0, 0, 0, -1, 0}},
      {"transpose", [&](VTuple* m) { HomMat2dTranspose(TupleOfReals({1, 2, 3, 4, 5, 6}), m); }, {1, 4, 0, 2, 5, 0, 3, 6, 1}},
  };
  for (const Case& c : cases) {
    VTuple m;
    c.make(&m);
    ExpectNear(RealsOf(m), c.want, 1e-15, c.what);
  }
  VTuple det;
  // Only the linear part counts: 2 * 3 - 1 * 1 = 5. The translation 7 and -4 must not change the
  // result.
  HomMat2dDeterminant(TupleOfReals({2, 1, 7, 1, 3, -4}), &det);
  EXPECT_DOUBLE_EQ(RealsOf(det).at(0), 5.0);
}

// Builds a general affine matrix from four steps and multiplies it with its inverse from both
// sides. The steps pass m as input and output at once, so the chain relies on each operator
// reading its matrix before it stores the result.
TEST(HomMat2d, InvertThenComposeGivesTheIdentityAndSingularMatricesAreRefused) {
  VTuple m = Identity2d(), inv, prod;
  HomMat2dScale(m, 2.5, -0.3, 4.0, 1.0, &m);
  HomMat2dRotate(m, 0.7, -3.0, 2.0, &m);
  HomMat2dSlant(m, 0.2, "y", 1.0, 1.0, &m);
  HomMat2dTranslate(m, 100.0, -50.0, &m);
  HomMat2dInvert(m, &inv);
  HomMat2dCompose(m, inv, &prod);
  ExpectNear(RealsOf(prod), {1, 0, 0, 0, 1, 0}, 1e-12, "m * inv");
  HomMat2dCompose(inv, m, &prod);
  ExpectNear(RealsOf(prod), {1, 0, 0, 0, 1, 0}, 1e-12, "inv * m");
  // A projective matrix of 9 values is inverted as one.
  HomMat2dInvert(TupleOfReals({1, 0, 0, 0, 1, 0, 0.5, 0, 1}), &inv);
  // Check on the last row: (0.5, 0, 1) times the first column (1, 0, -0.5) gives 0.5 - 0.5 = 0.
  // The answer has nine values, unlike the six of an affine inverse.
  ExpectNear(RealsOf(inv), {1, 0, 0, 0, 1, 0, -0.5, 0, 1}, 1e-15, "projective inverse");

  // Each entry fails for a different reason: 1 * 4 - 2 * 2 = 0 makes the first singular, five
  // values are neither the six of an affine nor the nine of a projective matrix, and a string is
  // refused by its type.
  struct Bad {
    const char* what;
    VTuple matrix;
    unsigned code;
  } bad[] = {
      {"rank 1", TupleOfReals({1, 2, 0, 2, 4, 0}), verr::kErrSingular},
      {"zero", TupleOfReals({0, 0, 0, 0, 0, 0}), verr::kErrSingular},
      {"5 values", TupleOfReals({1, 0, 0, 0, 1}), verr::kErrLengths},
      {"a string", VTuple("x"), verr::kErrType},
  };
  for (const Bad& b : bad) EXPECT_EQ(CodeOf([&] { HomMat2dInvert(b.matrix, &inv); }), b.code) << b.what;
  EXPECT_EQ(CodeOf([&] { HomMat2dSlant(Identity2d(), 0.1, "z", 0.0, 0.0, &inv); }), verr::kErrParamValue) << "unknown axis";
}

// The singularity of a 2D matrix is judged on its linear part, so a translation, however large,
// does not set the scale of the test: a pure translation inverts exactly, and affine_trans_region
// moves a region by it (or refuses it as beyond the coordinate limits, never as singular). A
// singular linear part stays singular with every translation.
TEST(HomMat2d, TranslationsOfAnySizeInvertExactly) {
  const VObject region = RegionOf({{0, 0}, {1, 2}});
  struct Case {
    double t;
    unsigned region_code;  // 2: the region moves
  } cases[] = {{0, 2}, {1e3, 2}, {1e6, 2}, {1e9, verr::kErrImageSize}, {1e15, verr::kErrImageSize}};
  for (const Case& c : cases) {
    VTuple m, inv;
    // Rows move by t and columns by -t / 2, so an exchange of the two axes or a lost sign shows in
    // the result.
    HomMat2dTranslate(Identity2d(), c.t, -c.t / 2, &m);
    // CodeOf gives 2 for a call that succeeds, the same value region_code uses for a region that
    // moves.
    EXPECT_EQ(CodeOf([&] { HomMat2dInvert(m, &inv); }), 2u) << "translation " << c.t;
    // The comparison is exact because inverting a pure translation only negates it. For t = 0 the
    // expected value is -0.0, which still compares equal to 0.
    EXPECT_EQ(RealsOf(inv), (std::vector<double>{1, 0, -c.t, 0, 1, c.t / 2})) << "translation " << c.t;
    VObject moved;
    EXPECT_EQ(CodeOf([&] { AffineTransRegion(region, &moved, m, "nearest_neighbor"); }), c.region_code)
        << "translation " << c.t;
    // The expected shift in whole pixels: for t = 1000 the pixels (0, 0) and (1, 2) become (1000,
    // -500) and (1001, -498). It is used only where the region is expected to move.
    const Vlong r = Vlong(c.t), col = -Vlong(c.t / 2);
    if (c.region_code == 2) {
      EXPECT_EQ(Points(moved), (Mask{{r, col}, {r + 1, col + 2}})) << "translation " << c.t;
    }
    // The rows (1, 2) and (2, 4) of the linear part are multiples of each other. The last column
    // carries t, so a singularity test that let the translation in would be caught as t grows.
    VTuple singular = TupleOfReals({1, 2, c.t, 2, 4, c.t});
    EXPECT_EQ(CodeOf([&] { HomMat2dInvert(singular, &inv); }), verr::kErrSingular) << "rank 1, translation " << c.t;
    EXPECT_EQ(CodeOf([&] { AffineTransRegion(region, &moved, singular, "nearest_neighbor"); }), verr::kErrSingular)
        << "rank 1, translation " << c.t;
  }
}

TEST(HomMat2d, PointsFollowTheMatrixWithXAsTheRow) {
  VTuple m = TupleOfReals({0, -1, 3, 1, 0, 1}), qx, qy;  // rotation by 90 degrees about (1, 2)
  // The centre (1, 2) stays where it is, (0, 0) goes to (3, 1), and (2.5, -1) goes to (1 + 3, 2.5
  // + 1) = (4, 3.5). All these values are exact in binary, which is why the tolerance below is 0.
  AffineTransPoint2d(m, TupleOfReals({1, 0, 2.5}), TupleOfReals({2, 0, -1}), &qx, &qy);
  ExpectNear(RealsOf(qx), {1, 3, 4}, 0, "x");
  ExpectNear(RealsOf(qy), {2, 1, 3.5}, 0, "y");
  // No points is valid input and gives empty outputs, not an error.
  AffineTransPoint2d(m, VTuple(), VTuple(), &qx, &qy);
  EXPECT_EQ(qx.Length(), 0);
  EXPECT_EQ(CodeOf([&] { AffineTransPoint2d(m, TupleOfReals({1, 2}), TupleOfReals({1}), &qx, &qy); }), verr::kErrLengths);
  EXPECT_EQ(CodeOf([&] { AffineTransPoint2d(TupleOfReals({1, 0, 0, 0, 1, 0, 1, 0, 1}), 1.0, 1.0, &qx, &qy); }), verr::kErrParamValue)
      << "a projective matrix does not transform points affinely";
}

// Builds a matrix from known factors and expects the decomposition to return just those. The order
// scale, slant, rotate, translate is part of the contract: the same six numbers applied in another
// order generally give a different matrix. The third case mirrors, and the minus sign must come
// back in sy with phi unchanged.
TEST(HomMat2d, AffineParametersAreTheFactorsOfTheMatrix) {
  struct Case {
    double sx, sy, phi, theta, tx, ty;
  } cases[] = {{2, 0.5, 0.7, 0.3, 5, -3}, {1, 1, 0, 0, 0, 0}, {3, -2, -2.0, -0.4, 1, 1}};
  for (const Case& c : cases) {
    VTuple m = Identity2d();
    HomMat2dScale(m, c.sx, c.sy, 0.0, 0.0, &m);
    HomMat2dSlant(m, c.theta, "y", 0.0, 0.0, &m);
    HomMat2dRotate(m, c.phi, 0.0, 0.0, &m);
    HomMat2dTranslate(m, c.tx, c.ty, &m);
    VTuple sx, sy, phi, theta, tx, ty;
    HomMat2dToAffinePar(m, &sx, &sy, &phi, &theta, &tx, &ty);
    std::vector<double> got = {RealsOf(sx)[0], RealsOf(sy)[0], RealsOf(phi)[0], RealsOf(theta)[0], RealsOf(tx)[0], RealsOf(ty)[0]};
    ExpectNear(got, {c.sx, c.sy, c.phi, c.theta, c.tx, c.ty}, 1e-12, "parameters");
  }
  VTuple out;
  // One tuple serves for all six outputs because the call is expected to fail and only its code is
  // looked at. The linear part has determinant 1 * 1 - 1 * 1 = 0.
  EXPECT_EQ(CodeOf([&] { HomMat2dToAffinePar(TupleOfReals({1, 1, 0, 1, 1, 0}), &out, &out, &out, &out, &out, &out); }), verr::kErrSingular);
}

// Maps points by a known matrix and expects the fit to recover it from the point pairs. Each fit
// gets a matrix of its own family: a rigid motion, then that motion scaled evenly, then the scaled
// one slanted.
TEST(HomMat2d, MatricesFittedToPointPairs) {
  VTuple truth = Identity2d();
  HomMat2dRotate(truth, 0.4, 0.0, 0.0, &truth);
  HomMat2dTranslate(truth, 7.0, -2.0, &truth);
  VTuple similar;
  // Scaling about the origin after the motion also scales its translation, so (7, -2) becomes
  // (10.5, -3).
  HomMat2dScale(truth, 1.5, 1.5, 0.0, 0.0, &similar);
  VTuple affine;
  HomMat2dSlant(similar, 0.3, "x", 2.0, 2.0, &affine);
  // The points must not all lie on one line, or the affine fit has no unique answer. Four points
  // are one more than an affine matrix needs, so the fit works on redundant pairs.
  const VTuple px = TupleOfReals({0, 10, 0, 5}), py = TupleOfReals({0, 0, 10, 7});
  struct Case {
    const char* what;
    VTuple truth;
    // All three fitting operators share this signature, so one loop can run them. The pointer type
    // also selects this form should a name have overloads.
    void (*fit)(const VTuple&, const VTuple&, const VTuple&, const VTuple&, VTuple*);
  } cases[] = {{"rigid", truth, VectorToRigid}, {"similarity", similar, VectorToSimilarity},
               {"affine", affine, VectorToHomMat2d}};
  for (const Case& c : cases) {
    VTuple qx, qy, fitted;
    AffineTransPoint2d(c.truth, px, py, &qx, &qy);
    c.fit(px, py, qx, qy, &fitted);
    ExpectNear(RealsOf(fitted), RealsOf(c.truth), 1e-9, c.what);
  }
  VTuple out;
  const VTuple line = TupleOfReals({0, 1, 2});
  // The three points lie on the diagonal (0, 0), (1, 1), (2, 2), so nothing tells how the plane
  // maps across that line.
  EXPECT_EQ(CodeOf([&] { VectorToHomMat2d(line, line, line, line, &out); }), verr::kErrSingular) << "points on one line";
  EXPECT_EQ(CodeOf([&] { VectorToRigid(TupleOfReals({1, 1}), TupleOfReals({2, 2}), TupleOfReals({0}), TupleOfReals({0}), &out); }),
            verr::kErrLengths);
  // Both source points are (1, 2), so they give no direction from which a rotation could be found,
  // although the target points differ.
  EXPECT_EQ(CodeOf([&] { VectorToRigid(TupleOfReals({1, 1}), TupleOfReals({2, 2}), TupleOfReals({0, 1}), TupleOfReals({0, 1}), &out); }), verr::kErrSingular)
      << "coinciding points";
  // Two pairs give four equations for six unknowns. Too few pairs are reported as a parameter
  // error, unlike enough pairs in a bad position, which count as singular.
  EXPECT_EQ(CodeOf([&] { VectorToHomMat2d(TupleOfReals({0, 1}), TupleOfReals({0, 1}), TupleOfReals({0, 1}), TupleOfReals({0, 1}), &out); }),
            verr::kErrParamValue)
      << "two pairs cannot fix an affine matrix";
}

TEST(AffineTransRegion, NearestPixelRule) {
  // An L-shaped region whose image under each transformation is known pixel by pixel.
  const Mask l = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {5, 7}};
  VTuple rot = Identity2d(), shift = Identity2d(), scale = Identity2d(), half = Identity2d();
  HomMat2dRotate(rot, kPi / 2, 0.0, 0.0, &rot);
  HomMat2dTranslate(shift, 2.0, -3.0, &shift);
  HomMat2dScale(scale, 2.0, 2.0, 0.0, 0.0, &scale);
  // A translation by zero must leave the matrix as it is, so shift still moves by (2, -3).
  HomMat2dTranslate(shift, 0.0, 0.0, &shift);
  HomMat2dScale(half, 0.5, 0.5, 0.0, 0.0, &half);
  // Builds an expected mask by sending each pixel of the L shape through f, which lists the result
  // pixels it covers. The results go into a set, so pixels reached twice count once and their
  // order does not matter.
  auto map = [&](std::function<std::vector<std::pair<Vlong, Vlong>>(Vlong, Vlong)> f) {
    Mask m;
    for (auto& p : l)
      for (auto& q : f(p.first, p.second)) m.insert(q);
    return m;
  };
  struct Case {
    const char* what;
    VTuple matrix;
    Mask want;
  } cases[] = {
      {"translation", shift, map([](Vlong r, Vlong c) { return std::vector<std::pair<Vlong, Vlong>>{{r + 2, c - 3}}; })},
      {"quarter turn", rot, map([](Vlong r, Vlong c) { return std::vector<std::pair<Vlong, Vlong>>{{-c, r}}; })},
      // Factor 2: pixel k covers 2k-1 and 2k (the centre 2k - 0.5 maps to k - 0.25, 2k + 0.5 to a half that rounds up).
      {"scale 2", scale, map([](Vlong r, Vlong c) {
         // Each source pixel becomes a block of 2 x 2: (2, 1) covers rows 3 and 4 and columns 1
         // and 2. With factor 0.5 the rule runs the other way: (1, 1) is set because (2, 2) is,
         // while (5, 7) vanishes because its coordinates are odd.
         return std::vector<std::pair<Vlong, Vlong>>{{2 * r - 1, 2 * c - 1}, {2 * r - 1, 2 * c}, {2 * r, 2 * c - 1}, {2 * r, 2 * c}};
       })},
      // Factor 0.5: result pixel k samples pixel 2k.
      {"scale 0.5", half, Mask{{0, 0}, {1, 0}, {1, 1}}},
  };
  const VObject region = RegionOf(l);
  for (const Case& c : cases) {
    VObject out;
    AffineTransRegion(region, &out, c.matrix, "nearest_neighbor");
    EXPECT_EQ(Points(out), c.want) << c.what;
  }
  VObject out;
  // The two refusals differ on purpose in their codes: "constant" is reported as not available,
  // "bilinear" as a wrong parameter value. Code that tells the two apart depends on this.
  EXPECT_EQ(CodeOf([&] { AffineTransRegion(region, &out, rot, "constant"); }), verr::kErrNotAvailable);
  EXPECT_EQ(CodeOf([&] { AffineTransRegion(region, &out, rot, "bilinear"); }), verr::kErrParamValue);
  EXPECT_EQ(CodeOf([&] { AffineTransRegion(region, &out, TupleOfReals({1, 1, 0, 1, 1, 0}), "nearest_neighbor"); }), verr::kErrSingular);
  VTuple huge;
  // The matrix is regular, so the refusal must come from the size of the result: pixel (5, 7)
  // would land near (5000000, 7000000).
  HomMat2dScale(Identity2d(), 1e6, 1e6, 0.0, 0.0, &huge);
  EXPECT_EQ(CodeOf([&] { AffineTransRegion(region, &out, huge, "nearest_neighbor"); }), verr::kErrImageSize);
}

TEST(AffineTransContourXld, PointsOfEveryContourAreTransformed) {
  VObject cont, out;
  GenContourPolygonXld(&cont, TupleOfReals({0, 1, 2}), TupleOfReals({0, 0, 5}));
  // The quarter turn about (1, 2) takes x as the row, as for single points: (2, 5) goes to (-5 +
  // 3, 2 + 1) = (-2, 3). The result is compared with tolerance 0.
  AffineTransContourXld(cont, &out, TupleOfReals({0, -1, 3, 1, 0, 1}));
  VTuple rows, cols;
  GetContourXld(out, &rows, &cols);
  ExpectNear(RealsOf(rows), {3, 3, -2}, 0, "rows");
  ExpectNear(RealsOf(cols), {1, 2, 3}, 0, "columns");
  VObject poly;
  GenPolygonsXld(cont, &poly, "ramer", 2.0);
  EXPECT_EQ(CodeOf([&] { AffineTransContourXld(poly, &out, Identity2d()); }), verr::kErrObjectClass) << "a polygon is no contour";
}

// ---- 3D and poses ----

TEST(Pose, EveryTypeGivesTheHandComputedMatrix) {
  struct Case {
    const char* what;
    VTuple pose;
    // Rows of a 3 x 4 matrix, with the translation in every fourth value. For R(p-T) the
    // translation is -R T: the quarter turn takes (1, 0, 0) to (0, 1, 0), so the column holds (0,
    // -1, 0). A Rodrigues vector has the length tan(angle / 2), so length 1 means 90 degrees.
    std::vector<double> want;
  } cases[] = {
      {"gba, rotation about x", PoseOf(1, 2, 3, 90, 0, 0, 0), {1, 0, 0, 1, 0, 0, -1, 2, 0, 1, 0, 3}},
      {"gba: x after y", PoseOf(0, 0, 0, 90, 90, 0, 0), {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0}},
      {"abg: y after x", PoseOf(0, 0, 0, 90, 90, 0, 2), {0, 1, 0, 0, 0, 0, -1, 0, -1, 0, 0, 0}},
      {"R(p-T)", PoseOf(1, 0, 0, 0, 0, 90, 8), {0, -1, 0, 0, 1, 0, 0, -1, 0, 0, 1, 0}},
      {"coordinate system view", PoseOf(0, 0, 0, 0, 0, 90, 1), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0}},
      {"Rodrigues vector", PoseOf(0, 0, 0, 0, 0, 1, 4), {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) ExpectNear(RealsOf(PoseMatrix(c.pose)), c.want, 1e-15, c.what);
  VTuple created;
  CreatePose(1.0, 2.0, 3.0, 10.0, 20.0, 30.0, "R(p-T)", "abg", "coordinate_system", &created);
  // The argument of TupleFirstN is the last index, not a count, so 5 selects the six values before
  // the type code.
  ExpectNear(RealsOf(created.TupleFirstN(5)), {1, 2, 3, 10, 20, 30}, 0, "create_pose keeps the values");
  // The type code adds up from the three names: 8 for "R(p-T)", 2 for "abg" and 1 for
  // "coordinate_system", which makes 11.
  EXPECT_EQ(created[6].L(), 11);
}

TEST(Pose, RoundTripsThroughMatricesAndEveryType) {
  // The triples include hard cases. With 270 degrees about y in gba order the first and third
  // angle act about the same line and cannot be told apart, so another triple may come back and
  // only the matrices can be compared.
  const std::vector<std::vector<double>> angles = {{10, 20, 30}, {350, 89.5, 180}, {0, 270, 45}, {123, 4, 300}};
  // Bit 0 is the view, bits 1 and 2 are the rotation order and bit 3 is the order of the
  // transformation. Codes 6, 7, 14 and 15 are left out because their order bits hold 3, which
  // names no rotation order.
  for (Vlong type : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13}) {
    for (const auto& a : angles) {
      const double s = (type & 6) == 4 ? 0.01 : 1.0;  // Rodrigues components are tangents, not degrees
      const VTuple pose = PoseOf(0.5, -1, 2, a[0] * s, a[1] * s, a[2] * s, type);
      const VTuple m = PoseMatrix(pose);
      VTuple back, converted, again;
      HomMat3dToPose(m, &back);
      // A pose made from a matrix has type 0, whatever type the matrix came from. The original
      // type has to be restored by the conversion below.
      EXPECT_EQ(back[6].L(), 0);
      ExpectNear(RealsOf(PoseMatrix(back)), RealsOf(m), 1e-12, "matrix -> pose -> matrix, type " + std::to_string(type));
      // Takes the type code apart into the three names. Type 13 is 8 + 4 + 1: "R(p-T)", then (13
      // >> 1) & 3 = 2 for "rodriguez", then "coordinate_system".
      ConvertPoseType(back, (type & 8) ? "R(p-T)" : "Rp+T", ((type >> 1) & 3) == 0 ? "gba" : ((type >> 1) & 3) == 1 ? "abg" : "rodriguez",
                      (type & 1) ? "coordinate_system" : "point", &converted);
      EXPECT_EQ(converted[6].L(), type);
      ExpectNear(RealsOf(PoseMatrix(converted)), RealsOf(m), 1e-12, "converted back, type " + std::to_string(type));
      VTuple inv, id, idm;
      PoseInvert(pose, &inv);
      EXPECT_EQ(inv[6].L(), type) << "the inverse keeps the type";
      PoseCompose(pose, inv, &id);
      ExpectNear(RealsOf(PoseMatrix(id)), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 1e-12, "pose * inverse");
      // From here inv holds a matrix and no longer the inverse pose, so the pose checks have to
      // come before this line.
      HomMat3dInvert(m, &inv);
      HomMat3dCompose(inv, m, &idm);
      ExpectNear(RealsOf(idm), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 1e-12, "inverse * matrix");
    }
  }
}

TEST(Pose, BadPosesAndMatricesAreRefused) {
  VTuple out;
  struct Bad {
    const char* what;
    // The calls share out, since only their codes matter. The half turn fails because its
    // Rodrigues vector would need the length tan(90 degrees), which is not finite, and the scaling
    // fails because its linear part is not a rotation.
    std::function<void()> call;
    unsigned code;
  } bad[] = {
      {"5 values", [&] { PoseToHomMat3d(TupleOfReals({1, 2, 3, 4, 5}), &out); }, verr::kErrLengths},
      {"type code 6", [&] { PoseToHomMat3d(PoseOf(0, 0, 0, 0, 0, 0, 6), &out); }, verr::kErrParamValue},
      {"type code 1.5", [&] { PoseToHomMat3d(TupleOfReals({0, 0, 0, 0, 0, 0, 1.5}), &out); }, verr::kErrParamValue},
      {"a scaling is no pose", [&] { HomMat3dToPose(TupleOfReals({2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), &out); }, verr::kErrParamValue},
      {"singular 3D matrix", [&] { HomMat3dInvert(TupleOfReals({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}), &out); }, verr::kErrSingular},
      {"unknown rotation order", [&] { CreatePose(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, "Rp+T", "xyz", "point", &out); }, verr::kErrParamValue},
      {"half turn as Rodrigues vector", [&] { ConvertPoseType(PoseOf(0, 0, 0, 180, 0, 0, 0), "Rp+T", "rodriguez", "point", &out); }, verr::kErrParamValue},
  };
  for (const Bad& b : bad) EXPECT_EQ(CodeOf(b.call), b.code) << b.what;
  // The first case runs again so that the error detail read next belongs to it. After the loop the
  // last refused call was the half turn.
  EXPECT_EQ(CodeOf(bad[0].call), verr::kErrLengths);
  const std::string detail = veskar_test::LastErrorDetail();
  EXPECT_NE(detail.find("Pose has 7 values, got 5"), std::string::npos) << detail;
}

TEST(HomMat3d, ElementaryMatricesAndPoints) {
  VTuple id, m, r;
  HomMat3dIdentity(&id);
  // A rotation about p has the translation p - R p, here (1, 0, 0) - (0, 1, 0) = (1, -1, 0).
  HomMat3dRotate(id, kPi / 2, "z", 1.0, 0.0, 0.0, &r);  // about the axis through (1, 0, 0)
  ExpectNear(RealsOf(r), {0, -1, 0, 1, 1, 0, 0, -1, 0, 0, 1, 0}, 1e-15, "rotate about a point");
  // The axis has length 2 and still gives a pure quarter turn, so only its direction counts.
  HomMat3dRotateLocal(id, kPi / 2, TupleOfReals({0, 0, 2}), &m);
  ExpectNear(RealsOf(m), {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, 1e-15, "axis as a vector");
  HomMat3dScale(id, 2.0, 3.0, 4.0, 1.0, 1.0, 1.0, &m);
  ExpectNear(RealsOf(m), {2, 0, 0, -1, 0, 3, 0, -2, 0, 0, 4, -3}, 0, "scale about (1, 1, 1)");
  // The local translation is turned first: (1, 0, 0) becomes (0, 1, 0), and added to r's own (1,
  // -1, 0) it gives (1, 0, 0).
  HomMat3dTranslateLocal(r, 1.0, 0.0, 0.0, &m);
  ExpectNear(RealsOf(m), {0, -1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0}, 1e-15, "translate before rotating");
  HomMat3dTranslate(id, 1.0, 2.0, 3.0, &m);
  // Scaling in local form leaves the translation (1, 2, 3) alone. So (1, 1, 1) goes to (3, 4, 5)
  // and (0, 0, -1) to (1, 2, 1).
  HomMat3dScaleLocal(m, 2.0, 2.0, 2.0, &m);
  VTuple qx, qy, qz;
  AffineTransPoint3d(m, TupleOfReals({1, 0}), TupleOfReals({1, 0}), TupleOfReals({1, -1}), &qx, &qy, &qz);
  ExpectNear(RealsOf(qx), {3, 1}, 0, "x");
  ExpectNear(RealsOf(qy), {4, 2}, 0, "y");
  ExpectNear(RealsOf(qz), {5, 1}, 0, "z");
  EXPECT_EQ(CodeOf([&] { HomMat3dRotate(id, 1.0, TupleOfReals({0, 0, 0}), 0.0, 0.0, 0.0, &m); }), verr::kErrParamValue);
  // A single x or z is not repeated to match two y values: all three coordinates need the same
  // count.
  EXPECT_EQ(CodeOf([&] { AffineTransPoint3d(id, 1.0, TupleOfReals({1, 2}), 1.0, &qx, &qy, &qz); }), verr::kErrLengths);
}

// ---- quaternions and dual quaternions ----

TEST(Quaternion, HandComputedAndRoundTrips) {
  VTuple q, m, pose, back;
  // The axis is normalised, so its length 2 has no effect. The real part comes first and the half
  // angle is 45 degrees, which gives cos = sin = sqrt(0.5).
  AxisAngleToQuat(0.0, 0.0, 2.0, kPi / 2, &q);
  ExpectNear(RealsOf(q), {std::sqrt(0.5), 0, 0, std::sqrt(0.5)}, 1e-15, "axis angle");
  QuatToHomMat3d(q, &m);
  ExpectNear(RealsOf(m), {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, 1e-15, "rotation matrix");
  VTuple conj, prod;
  QuatConjugate(q, &conj);
  QuatCompose(q, conj, &prod);
  ExpectNear(RealsOf(prod), {1, 0, 0, 0}, 1e-15, "q * conj(q)");
  const VTuple p = PoseOf(0, 0, 0, 30, 40, 50, 0);
  PoseToQuat(p, &q);
  QuatToPose(q, &pose);
  ExpectNear(RealsOf(PoseMatrix(pose)), RealsOf(PoseMatrix(p)), 1e-12, "pose -> quaternion -> pose");
  QuatToHomMat3d(q, &m);
  HomMat3dToPose(m, &back);
  PoseToQuat(back, &back);
  // This compares the four values themselves, so the sign has to match as well: q and -q are the
  // same rotation, but -q would fail here.
  ExpectNear(RealsOf(back), RealsOf(q), 1e-12, "quaternion -> matrix -> pose -> quaternion");
  // Composition follows the matrices, and rotating points agrees with the matrix.
  VTuple q2, m2, mm, qq, qm;
  AxisAngleToQuat(1.0, 1.0, 0.0, 0.8, &q2);
  QuatToHomMat3d(q2, &m2);
  // m must still be the matrix of q for this check and for the point check below, so neither may
  // be reassigned in between.
  HomMat3dCompose(m, m2, &mm);
  QuatCompose(q, q2, &qq);
  QuatToHomMat3d(qq, &qm);
  ExpectNear(RealsOf(qm), RealsOf(mm), 1e-12, "composition");
  VTuple ax, ay, az, bx, by, bz;
  QuatRotatePoint3d(TupleOfReals({2 * q[0].D(), 2 * q[1].D(), 2 * q[2].D(), 2 * q[3].D()}), TupleOfReals({1, -2}), TupleOfReals({0.5, 3}),
                    TupleOfReals({2, 0}), &ax, &ay, &az);
  AffineTransPoint3d(m, TupleOfReals({1, -2}), TupleOfReals({0.5, 3}), TupleOfReals({2, 0}), &bx, &by, &bz);
  ExpectNear(RealsOf(ax), RealsOf(bx), 1e-12, "x (the quaternion is normalised first)");
  ExpectNear(RealsOf(az), RealsOf(bz), 1e-12, "z");
  VTuple n;
  // The length is sqrt(9 + 16) = 5, so 3 and 4 become 0.6 and 0.8.
  QuatNormalize(TupleOfReals({0, 3, 0, 4}), &n);
  ExpectNear(RealsOf(n), {0, 0.6, 0, 0.8}, 1e-15, "normalised");
  // A zero quaternion counts as singular, while a zero axis in the next check counts as a wrong
  // parameter value.
  EXPECT_EQ(CodeOf([&] { QuatNormalize(TupleOfReals({0, 0, 0, 0}), &n); }), verr::kErrSingular);
  EXPECT_EQ(CodeOf([&] { AxisAngleToQuat(0.0, 0.0, 0.0, 1.0, &n); }), verr::kErrParamValue);
}

// Checks the dual quaternion operators against poses and matrices first, then follows one screw,
// dq, through conversion, interpolation and the movement of a line. The later checks build on dq,
// so a wrong screw makes them fail too.
TEST(DualQuaternion, PosesScrewsLinesAndInterpolation) {
  const VTuple a = PoseOf(1, 2, 3, 30, 40, 50, 0), b = PoseOf(-1, 0.5, 2, 100, 10, 300, 0);
  VTuple da, db, back, m, dab, pab;
  PoseToDualQuat(a, &da);
  PoseToDualQuat(b, &db);
  ASSERT_EQ(da.Length(), 8);
  DualQuatToPose(da, &back);
  ExpectNear(RealsOf(PoseMatrix(back)), RealsOf(PoseMatrix(a)), 1e-12, "pose -> dual quaternion -> pose");
  DualQuatToHomMat3d(da, &m);
  ExpectNear(RealsOf(m), RealsOf(PoseMatrix(a)), 1e-12, "matrix");
  DualQuatCompose(da, db, &dab);
  PoseCompose(a, b, &pab);
  DualQuatToHomMat3d(dab, &m);
  ExpectNear(RealsOf(m), RealsOf(PoseMatrix(pab)), 1e-12, "composition");
  VTuple conj, id;
  DualQuatConjugate(da, &conj);
  DualQuatCompose(da, conj, &id);
  ExpectNear(RealsOf(id), {1, 0, 0, 0, 0, 0, 0, 0}, 1e-12, "unit dual quaternion times its conjugate");
  // Screw: a quarter turn about the z axis through (1, 0, 0) with a shift of 2 along it.
  VTuple dq;
  // The turn about the axis through (1, 0, 0) gives the translation (1, -1, 0), as for a plain
  // rotation about that point, and the shift adds 2 along z: (1, -1, 2).
  ScrewToDualQuat("point", 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kPi / 2, 2.0, &dq);
  DualQuatToHomMat3d(dq, &m);
  ExpectNear(RealsOf(m), {0, -1, 0, 1, 1, 0, 0, -1, 0, 0, 1, 2}, 1e-12, "screw matrix");
  VTuple s[8];
  DualQuatToScrew(dq, "point", &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]);
  std::vector<double> screw;
  for (auto& v : s) screw.push_back(RealsOf(v).at(0));
  // Every point of the axis would describe the same screw. The expected one, (1, 0, 0), is the
  // axis point nearest to the origin.
  ExpectNear(screw, {0, 0, 1, 1, 0, 0, kPi / 2, 2}, 1e-12, "screw back");
  // Interpolation runs along the screw: half way is half the turn and half the shift.
  VTuple start, half;
  // The start is the identity, so the motion from start to end is dq itself and the half-way
  // result can be worked out by hand.
  PoseToDualQuat(PoseOf(0, 0, 0, 0, 0, 0, 0), &start);
  DualQuatInterpolate(start, dq, TupleOfReals({0, 0.5, 1}), &half);
  ASSERT_EQ(half.Length(), 24);
  VTuple mid;
  // Three positions give three dual quaternions of eight values each. The range includes both
  // ends, so 8 to 15 is the second one, at position 0.5.
  DualQuatToHomMat3d(half.TupleSelectRange(8, 15), &mid);
  const double c = std::sqrt(0.5);
  // A turn by 45 degrees about (1, 0, 0) has the translation (1 - c, -c), and half the shift of 2
  // is 1.
  ExpectNear(RealsOf(mid), {c, -c, 0, 1 - c, c, c, 0, -c, 0, 0, 1, 1}, 1e-12, "half way");
  ExpectNear(RealsOf(half.TupleSelectRange(16, 23)), RealsOf(dq), 1e-12, "the end");
  // A line through (1, 0, 0) along y, moved by the screw.
  VTuple l[6];
  DualQuatTransLine3d(dq, "point", 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5]);
  std::vector<double> line;
  for (auto& v : l) line.push_back(RealsOf(v).at(0));
  // The direction (0, 1, 0) turns into (-1, 0, 0). The point (1, 0, 0) lies on the screw axis, so
  // it only shifts to (1, 0, 2).
  ExpectNear(line, {-1, 0, 0, 1, 0, 2}, 1e-12, "transformed line");
  VTuple n;
  // The first four values, the real part, are zero, so there is no length to divide by.
  EXPECT_EQ(CodeOf([&] { DualQuatNormalize(TupleOfReals({0, 0, 0, 0, 1, 0, 0, 0}), &n); }), verr::kErrSingular);
  // The moment of a line is perpendicular to its direction. Here both are (0, 0, 1), so no such
  // line exists.
  EXPECT_EQ(CodeOf([&] { ScrewToDualQuat("moment", 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, &n); }), verr::kErrParamValue)
      << "a moment along the direction";
}

// ---- serialised data values ----

TEST(DataSerialization, RoundTripsAndCheckedCounts) {
  VTuple pose = PoseOf(1, 2, 3, 4, 5, 6, 9);
  struct Case {
    const char* what;
    void (*ser)(const VTuple&, VTuple*);
    void (*des)(const VTuple&, VTuple*);
    VTuple value;
  } cases[] = {
      {"hom_mat2d", SerializeHomMat2d, DeserializeHomMat2d, TupleOfReals({1, 2, 3, 4, 5, 6})},
      {"projective hom_mat2d", SerializeHomMat2d, DeserializeHomMat2d, TupleOfReals({1, 2, 3, 4, 5, 6, 7, 8, 9})},
      {"hom_mat3d", SerializeHomMat3d, DeserializeHomMat3d, TupleOfReals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"pose", SerializePose, DeserializePose, pose},
      {"quat", SerializeQuat, DeserializeQuat, TupleOfReals({0.5, -0.5, 0.5, -0.5})},
      {"dual_quat", SerializeDualQuat, DeserializeDualQuat, TupleOfReals({1, 0, 0, 0, 0, 1, 2, 3})},
  };
  for (const Case& c : cases) {
    VTuple item, back;
    c.ser(c.value, &item);
    c.des(item, &back);
    ASSERT_EQ(back.Length(), c.value.Length()) << c.what;
    for (Vlong k = 0; k < back.Length(); ++k) {
      // Type and value must both come back exactly, without a tolerance, since storing a value
      // involves no arithmetic.
      EXPECT_EQ(back[k].Type(), c.value[k].Type()) << c.what << " value " << k;
      EXPECT_EQ(back[k].D(), c.value[k].D()) << c.what << " value " << k;
    }
    // Another kind of item, and the count of values changed inside the item, are refused.
    VTuple other;
    // The foreign item is a quaternion, except for the quaternion case itself, which gets a pose.
    // Without this branch that case would read an item of its own kind and succeed.
    if (c.ser == SerializeQuat)
      SerializePose(pose, &other);
    else
      SerializeQuat(TupleOfReals({1, 0, 0, 0}), &other);
    EXPECT_EQ(CodeOf([&] { c.des(other, &back); }), verr::kErrSerialData) << c.what;
    c.ser(c.value, &item);
    VTuple ptr, size, copy;
    GetSerializedItemPtr(item, &ptr, &size);
    std::vector<unsigned char> bytes(static_cast<size_t>(size.L()));
    // The bytes are changed in a copy, not in the memory the item owns. The total size stays the
    // same, so only the stored count disagrees with the data.
    std::memcpy(bytes.data(), reinterpret_cast<const void*>(static_cast<intptr_t>(ptr.L())), bytes.size());
    bytes[16 + 1] = static_cast<unsigned char>(bytes[16 + 1] - 1);  // one value fewer than the data hold
    // bytes stays alive until the end of the loop body, after the last use of copy, so the check
    // holds whether or not copy keeps data of its own.
    CreateSerializedItemPtr(VTuple(Vlong(reinterpret_cast<intptr_t>(bytes.data()))), VTuple(Vlong(bytes.size())), "true", &copy);
    EXPECT_EQ(CodeOf([&] { c.des(copy, &back); }), verr::kErrSerialData) << c.what;
  }
  VTuple item;
  EXPECT_EQ(CodeOf([&] { SerializePose(TupleOfReals({1, 2, 3, 4, 5}), &item); }), verr::kErrLengths);
  EXPECT_EQ(CodeOf([&] { SerializeHomMat3d(TupleOfReals({1, 2, 3}), &item); }), verr::kErrLengths);
}

// ---- several poses, quaternions and dual quaternions in one tuple ----

VTuple Concat(const std::vector<VTuple>& parts) {
  VTuple all;
  // Nothing separates the parts. The operators split the tuple by the fixed size of an element, 7
  // for a pose, 4 for a quaternion and 8 for a dual quaternion, so three poses make 21 values.
  for (const VTuple& p : parts) all.Append(p);
  return all;
}

// Each operator over a tuple of three values answers the three single results concatenated, in
// order; a two-input operator pairs them one to one or uses a single value with all.
TEST(SeveralValues, EveryElementIsComputedInOrder) {
  // The three poses have the types 0, 9 and 4, so an operator that applied the first type code to
  // all of them would give wrong results.
  const std::vector<VTuple> poses = {PoseOf(1, 2, 3, 10, 20, 30, 0), PoseOf(-1, 0.5, 2, 90, 0, 45, 9),
                                     PoseOf(0, 0, 1, 0.1, -0.2, 0.3, 4)};
  // The last quaternion has length sqrt(5), so normalising has something to change.
  const std::vector<VTuple> quats = {TupleOfReals({1, 0, 0, 0}), TupleOfReals({0.5, 0.5, -0.5, 0.5}), TupleOfReals({2, 0, 1, 0})};
  std::vector<VTuple> dqs;
  for (const VTuple& p : poses) {
    VTuple q;
    PoseToDualQuat(p, &q);
    dqs.push_back(q);
  }
  using Unary = std::function<void(const VTuple&, VTuple*)>;
  using Binary = std::function<void(const VTuple&, const VTuple&, VTuple*)>;
  struct One {
    const char* what;
    Unary op;
    const std::vector<VTuple>* in;
  } unary[] = {
      {"pose_invert", [](const VTuple& a, VTuple* r) { PoseInvert(a, r); }, &poses},
      {"pose_to_quat", [](const VTuple& a, VTuple* r) { PoseToQuat(a, r); }, &poses},
      {"pose_to_dual_quat", [](const VTuple& a, VTuple* r) { PoseToDualQuat(a, r); }, &poses},
      {"quat_conjugate", [](const VTuple& a, VTuple* r) { QuatConjugate(a, r); }, &quats},
      {"quat_normalize", [](const VTuple& a, VTuple* r) { QuatNormalize(a, r); }, &quats},
      {"quat_to_pose", [](const VTuple& a, VTuple* r) { QuatToPose(a, r); }, &quats},
      {"quat_to_hom_mat3d", [](const VTuple& a, VTuple* r) { QuatToHomMat3d(a, r); }, &quats},
      {"dual_quat_conjugate", [](const VTuple& a, VTuple* r) { DualQuatConjugate(a, r); }, &dqs},
      {"dual_quat_normalize", [](const VTuple& a, VTuple* r) { DualQuatNormalize(a, r); }, &dqs},
      {"dual_quat_to_pose", [](const VTuple& a, VTuple* r) { DualQuatToPose(a, r); }, &dqs},
      {"dual_quat_to_hom_mat3d", [](const VTuple& a, VTuple* r) { DualQuatToHomMat3d(a, r); }, &dqs},
  };
  for (const One& c : unary) {
    std::vector<VTuple> singles;
    for (const VTuple& a : *c.in) {
      VTuple r;
      c.op(a, &r);
      singles.push_back(r);
    }
    VTuple all;
    c.op(Concat(*c.in), &all);
    const VTuple want = Concat(singles);
    // Tolerance 0 holds because the same computation runs on the same numbers. An element must not
    // depend on its neighbours or its place in the tuple.
    ExpectNear(RealsOf(all), RealsOf(want), 0, c.what);
    for (Vlong k = 0; k < want.Length(); ++k)
      EXPECT_EQ(static_cast<int>(want[k].Type()), static_cast<int>(all[k].Type())) << c.what << " value " << k;
  }
  struct Two {
    const char* what;
    Binary op;
    const std::vector<VTuple>* in;
  } binary[] = {
      {"pose_compose", [](const VTuple& a, const VTuple& b, VTuple* r) { PoseCompose(a, b, r); }, &poses},
      {"quat_compose", [](const VTuple& a, const VTuple& b, VTuple* r) { QuatCompose(a, b, r); }, &quats},
      {"dual_quat_compose", [](const VTuple& a, const VTuple& b, VTuple* r) { DualQuatCompose(a, b, r); }, &dqs},
  };
  for (const Two& c : binary) {
    const std::vector<VTuple>& in = *c.in;
    std::vector<VTuple> pairs, left_one, right_one;
    for (size_t k = 0; k < in.size(); ++k) {
      VTuple r;
      // Pairs each element with its successor, wrapping at the end: (0, 1), (1, 2), (2, 0). The
      // tuple rotated below has to keep this same order. Neighbours differ, so a mix-up of the
      // elements shows.
      c.op(in[k], in[(k + 1) % in.size()], &r);
      pairs.push_back(r);
      c.op(in[0], in[k], &r);
      left_one.push_back(r);
      c.op(in[k], in[2], &r);
      right_one.push_back(r);
    }
    std::vector<VTuple> rotated = {in[1], in[2], in[0]};
    VTuple all;
    c.op(Concat(in), Concat(rotated), &all);
    ExpectNear(RealsOf(all), RealsOf(Concat(pairs)), 0, std::string(c.what) + " one to one");
    c.op(in[0], Concat(in), &all);
    ExpectNear(RealsOf(all), RealsOf(Concat(left_one)), 0, std::string(c.what) + " one left");
    c.op(Concat(in), in[2], &all);
    ExpectNear(RealsOf(all), RealsOf(Concat(right_one)), 0, std::string(c.what) + " one right");
    // Two against three elements is neither one to one nor a single value for all, so it is
    // refused instead of being cut short or repeated.
    EXPECT_EQ(CodeOf([&] { c.op(Concat({in[0], in[1]}), Concat(in), &all); }), verr::kErrLengths) << c.what << ": 2 and 3";
  }
  VTuple out;
  struct Bad {
    const char* what;
    std::function<void()> call;
    unsigned code;
    // Elements are numbered from 0 in the messages, so "element 1" is the second. The first
    // element is valid in both of those cases, which shows that the position reported is that of
    // the faulty one.
    const char* message;
  } bad[] = {
      {"10 values", [&] { PoseInvert(Concat({poses[0], TupleOfReals({1, 2, 3})}), &out); }, verr::kErrLengths,
       "Pose has 7 values for each of its elements, got 10"},
      {"a bad second pose", [&] { PoseInvert(Concat({poses[0], PoseOf(0, 0, 0, 0, 0, 0, 6)}), &out); }, verr::kErrParamValue,
       "Pose (element 1): 6.0 is no pose type code"},
      {"a zero second quaternion", [&] { QuatToPose(Concat({quats[0], TupleOfReals({0, 0, 0, 0})}), &out); }, verr::kErrSingular,
       "Quaternion (element 1) is zero"},
      {"empty", [&] { PoseToQuat(VTuple(), &out); }, verr::kErrLengths, "Pose has 7 values, got 0"},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(CodeOf(b.call), b.code) << b.what;
    // The detail has to be read right after the call, before another operator fails and replaces
    // it.
    const std::string detail = veskar_test::LastErrorDetail();
    EXPECT_NE(detail.find(b.message), std::string::npos) << b.what << ": " << detail;
  }
}

// The static array forms pass the concatenated values of their arrays and split the answer again.
TEST(SeveralValues, StaticArrayFormsWorkEndToEnd) {
  VPose p[3] = {VPose(PoseOf(1, 2, 3, 10, 20, 30, 0)), VPose(PoseOf(-1, 0.5, 2, 90, 0, 45, 0)),
                VPose(PoseOf(0, 0, 1, 0.1, 0.2, 0.3, 0))};
  const VPoseArray poses(p, 3);
  const VPoseArray inverted = VPose::PoseInvert(poses);
  ASSERT_EQ(3, inverted.Length());
  const VPoseArray composed = VPose::PoseCompose(poses, inverted);
  ASSERT_EQ(3, composed.Length());
  ExpectNear(RealsOf(composed.ConvertToTuple()),
             RealsOf(Concat({PoseOf(0, 0, 0, 0, 0, 0, 0), PoseOf(0, 0, 0, 0, 0, 0, 0), PoseOf(0, 0, 0, 0, 0, 0, 0)})), 1e-12,
             "a pose after its inverse");
  const VQuaternionArray quats = VQuaternion::PoseToQuat(poses);
  EXPECT_EQ(3, quats.Length());
  const VDualQuaternionArray dqs = VDualQuaternion::PoseToDualQuat(poses);
  ASSERT_EQ(3, dqs.Length());
  const VPoseArray back = VDualQuaternion::DualQuatToPose(dqs);
  // The poses are compared value by value here, not through matrices. That works because they have
  // type 0 and middle angles of 20, 0 and 0.2 degrees, well away from 90, where the angles would
  // no longer be unique.
  ExpectNear(RealsOf(back.ConvertToTuple()), RealsOf(poses.ConvertToTuple()), 1e-12, "poses through dual quaternions");
  // A dual quaternion composed with its conjugate is the identity (for unit ones), element by element.
  const VDualQuaternionArray unit = VDualQuaternion::DualQuatNormalize(dqs);
  // The product is 1 only for unit dual quaternions, hence the normalised array for both factors.
  const VDualQuaternionArray identity = VDualQuaternion::DualQuatCompose(unit, VDualQuaternion::DualQuatConjugate(unit));
  ASSERT_EQ(3, identity.Length());
  std::vector<double> ones;
  for (int k = 0; k < 3; ++k) ones.insert(ones.end(), {1, 0, 0, 0, 0, 0, 0, 0});
  ExpectNear(RealsOf(identity.ConvertToTuple()), ones, 1e-12, "q q* per element");
}

}  // namespace
