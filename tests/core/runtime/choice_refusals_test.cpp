// choice_refusals_test.cpp: an operator that accepts a value the bundled core does not compute
// answers that value with "not available", and its refusal of a text it does not accept lists the
// accepted ones and says which of them the bundled core does not compute, so no refusal points a
// caller at a value that only fails again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/iconic_fixtures.h"
#include "support/math_values.h"
#include "VeskarLib/VOperators.h"
#include "error_codes.h"

namespace {

using namespace VeskarLib;
using iconic_test::CodeOf;
using iconic_test::TupleOfReals;
using iconic_test::MessageOf;
using veskar_test::MatrixOf;

// Builds a camera parameter record in order: the type name, six reals, then two integers, nine
// values in all. The last two are wrapped in Vlong so that they are stored as integers and not as
// reals like those before them.
VTuple Camera() {
  VTuple cam("area_scan_division");
  cam.Append(TupleOfReals({0.01, 0, 1e-5, 1e-5, 320, 240}));
  cam.Append(VTuple(Vlong(640)));
  cam.Append(VTuple(Vlong(480)));
  return cam;
}

// Each row leaves just the choice open and binds the other arguments to well-formed inputs, so a
// refusal can be put down to the choice. No call is expected to succeed, which is why rows can
// share the outputs moved, out and out2.
TEST(ChoiceRefusals, NameTheAcceptedValuesTheBundledCoreDoesNotCompute) {
  VObject region, moved;
  GenRectangle1(&region, 0.0, 0.0, 2.0, 2.0);
  VTuple identity, out, out2, model;
  HomMat2dIdentity(&identity);
  // Twice the identity is symmetric, positive definite and also tridiagonal, so it fits the matrix
  // types named in the rows, and it doubles as the right-hand side for solve_matrix.
  const VTuple square = MatrixOf(2, 2, {2, 0, 0, 2});
  // Two points, (0, 0, 0) and (1, 1, 1). The handle has to stay valid until the loop is done,
  // because the bounding box row uses it.
  GenObjectModel3dFromPoints(TupleOfReals({0, 1}), TupleOfReals({0, 1}), TupleOfReals({0, 1}), &model);
  // rows is passed as both coordinates, giving the samples (0, 0) with value 1 and (1, 1) with
  // value 2.
  const VTuple rows = TupleOfReals({0, 1}), values = TupleOfReals({1, 2});
  struct Case {
    const char* what;
    // Takes only the choice, so operators with different signatures fit one table. The lambdas
    // capture the locals by reference and read them when the loop runs.
    std::function<void(const char* choice)> call;
    // One value stands for the group: "fullsize" is tried, while "adaptive" is checked only
    // through the refusal text.
    const char* not_computed;  // an accepted value that answers "not available"
    // Compared as a whole, so a change to the accepted values, their order or the wording must be
    // repeated here.
    const char* refusal;       // the extended text of the refusal of "bogus"
  } cases[] = {
      {"affine_trans_region", [&](const char* v) { AffineTransRegion(region, &moved, identity, v); }, "constant",
       "affine_trans_region: Interpolate: \"bogus\" is none of \"nearest_neighbor\", \"constant\"; the bundled "
       "core does not compute \"constant\""},
      {"change_radial_distortion_cam_par",
       [&](const char* v) { ChangeRadialDistortionCamPar(v, Camera(), 0.0, &out); }, "fullsize",
       "change_radial_distortion_cam_par: Mode: \"bogus\" is none of \"fixed\", \"adaptive\", \"fullsize\"; the "
       "bundled core does not compute \"adaptive\", \"fullsize\""},
      {"invert_matrix", [&](const char* v) { InvertMatrix(square, v, 0.0, &out); }, "tridiagonal",
       "invert_matrix: InvertType: \"bogus\" is none of \"general\", \"symmetric\", \"positive_definite\", "
       "\"tridiagonal\"; the bundled core does not compute \"tridiagonal\""},
      {"solve_matrix", [&](const char* v) { SolveMatrix(square, v, 0.0, square, &out); }, "tridiagonal",
       "solve_matrix: MatrixLHSType: \"bogus\" is none of \"general\", \"symmetric\", \"positive_definite\", "
       "\"upper_triangular\", \"lower_triangular\", \"tridiagonal\"; the bundled core does not compute "
       "\"tridiagonal\""},
      {"eigenvalues_general_matrix",
       [&](const char* v) { EigenvaluesGeneralMatrix(square, v, &out, &out2, &out, &out2); }, "left",
       "eigenvalues_general_matrix: ComputeEigenvectors: \"bogus\" is none of \"none\", \"right\", \"left\"; the "
       "bundled core does not compute \"left\""},
      {"create_scattered_data_interpolator",
       [&](const char* v) { CreateScatteredDataInterpolator(v, rows, rows, values, VTuple(), VTuple(), &out); },
       "thin_plate_splines",
       "create_scattered_data_interpolator: Method: \"bogus\" is none of \"nearest_neighbor\", "
       "\"inverse_distance_weighting\", \"thin_plate_splines\"; the bundled core does not compute "
       "\"thin_plate_splines\""},
      {"smallest_bounding_box_object_model_3d",
       [&](const char* v) { SmallestBoundingBoxObjectModel3d(model, v, &out, &out2, &out2, &out2); }, "oriented",
       "smallest_bounding_box_object_model_3d: Type: \"bogus\" is none of \"axis_aligned\", \"oriented\"; the "
       "bundled core does not compute \"oriented\""},
      {"select_shape",
       [&](const char* v) { SelectShape(region, &moved, VTuple(v), "and", VTuple(0.0), VTuple(1.0)); }, "roundness",
       "select_shape: Features: value 0 \"bogus\" is none of \"area\", \"row\", \"column\", \"width\", "
       "\"height\", \"circularity\", \"compactness\", \"roundness\", \"anisometry\", \"bulkiness\", "
       "\"structure_factor\", \"ra\", \"rb\", \"phi\", \"convexity\", \"rectangularity\", \"contlength\", "
       "\"euler_number\"; the bundled core does not compute \"roundness\", \"anisometry\", \"bulkiness\", "
       "\"structure_factor\", \"ra\", \"rb\", \"phi\", \"convexity\", \"rectangularity\", \"contlength\", "
       "\"euler_number\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf([&] { c.call(c.not_computed); }), verr::kErrNotAvailable) << c.what;
    // The unknown text must give a different code from the accepted one above. It is called twice,
    // once for the code and once for the message.
    EXPECT_EQ(CodeOf([&] { c.call("bogus"); }), verr::kErrParamValue) << c.what;
    EXPECT_EQ(MessageOf([&] { c.call("bogus"); }), c.refusal) << c.what;
  }
  // The checks above are EXPECTs, so a mismatch does not skip this release.
  ClearObjectModel3d(model);
}

}  // namespace
