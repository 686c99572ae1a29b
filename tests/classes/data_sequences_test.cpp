// The call sequences of data-class members typed by hand from the class descriptions (not from the
// registry), so that a wrong member row or parameter description shows up here: where *this goes
// (also when it is no control input 0), data values and data arrays passed plainly, setters that
// load into *this, the nested identity call of a returned 2D matrix, pointer outputs, the wide twins,
// the creating constructors of 1D functions, and the free operators on data values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VDataOperators.h"
#include "VeskarLib/VDescriptorModel.h"
#include "VeskarLib/VDualQuaternion.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VFunction1D.h"
#include "VeskarLib/VGnuplot.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VHomMat3D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VQuaternion.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VScatteredDataInterpolator.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "../support/recorded_call.h"

using namespace VeskarLib;
using recorded_call::Fresh;
using sequence_cases::Call;
using sequence_cases::Case;
using sequence_cases::Join;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

constexpr int kIdentity = vop::kHomMat2dIdentity;    // hom_mat2d_identity
constexpr int kIdentity3d = vop::kHomMat3dIdentity;  // hom_mat3d_identity

std::vector<Value> Reals(int n) { return std::vector<Value>(static_cast<size_t>(n), Value::D(1.5)); }

void ScriptIdentity() { sequence_cases::ScriptIdentities(); }


// The nested call of a returned VHomMat2D's (VHomMat3D's) default constructor.
std::vector<Step> Identity(int index = kIdentity) {
  return Call(index, {{Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}});
}

// The nested tuple_select_range calls by which an array output is cut into n elements.
std::vector<Step> Elements(int n) { return sequence_cases::ArrayCuts(n); }

// The steps of a call whose array output is cut into n elements: the cuts run before its Delete.
std::vector<Step> WithElements(std::vector<Step> steps, int n) {
  const std::vector<Step> cuts = Elements(n);
  steps.insert(steps.end() - 1, cuts.begin(), cuts.end());
  return steps;
}

// A const member with *this at control input 0, the given stores after it, and one output that a
// result built by `nested` steps receives.
std::vector<Step> OneResult(int index, std::vector<Step> stores, const std::vector<Step>& nested = {}) {
  stores.insert(stores.begin(), {Step{Step::Create, index}, Step{Step::StoreTuple, 0}});
  stores.push_back({Step::InitOutp, 0});
  stores.push_back({Step::Call});
  stores = Join(stores, nested);
  stores.push_back({Step::LoadTuple, 0});
  stores.push_back({Step::Delete, 0, 2});
  return stores;
}

void RunCases(const std::vector<Case>& cases) { sequence_cases::Run(cases, ScriptIdentity); }

TEST(DataMemberSequences, HomMat2DMembers) {
  ScriptIdentity();
  VHomMat2D m, out1, out2;
  VImage image = Fresh<VImage>(), map2;
  VXLDCont contours = Fresh<VXLDCont>();
  VRegion region = Fresh<VRegion>();
  VTuple t(Vlong{1}), r0, r1, r2, r3, r4, r5;
  double d0 = 0, d1 = 0;
  Vlong l0 = 0, l1 = 0;
  VPose pose;
  VCamPar cam;
  VHomMat2DArray arr;
  const VString ncc("ncc"), dlt("normalized_dlt"), map("bilinear_map");
  const Vlong ten = 10, zero = 0, size = 200, seed = 42, width = 640, height = 480;
  vcore_test::unscript_all();
  const std::vector<Case> cases = {
      {"HomMat2dInvert: *this plain at 0; the result's identity call runs after the call, then its load",
       vop::kHomMat2dInvert, {Reals(9)}, [&] { out1 = m.HomMat2dInvert(); },
       Join(Join({{Step::Create, vop::kHomMat2dInvert}, {Step::StoreTuple, 0}, {Step::InitOutp, 0}, {Step::Call}}, Identity()),
            {{Step::LoadTuple, 0}, {Step::Delete, 0, 2}})},
      {"HomMat2dSlant char twin: the angle and the point in place, the axis transcoded",
       vop::kHomMat2dSlant, {Reals(9)}, [&] { out1 = m.HomMat2dSlant(0.5, "x", 1.0, 2.0); },
       Join(Join({{Step::Create, vop::kHomMat2dSlant}, {Step::StoreTuple, 0}, {Step::StoreSingle, 1, 2}, {Step::StoreEnc, 2, 1},
                  {Step::StoreSingle, 3, 2}, {Step::StoreSingle, 4, 2}, {Step::InitOutp, 0}, {Step::Call}},
                 Identity()),
            {{Step::LoadTuple, 0}, {Step::Delete, 0, 2}})},
      {"HomMat2dCompose: the argument converted and stored plainly as input 1",
       vop::kHomMat2dCompose, {Reals(9)}, [&] { out1 = m.HomMat2dCompose(out2); },
       Join(Join({{Step::Create, vop::kHomMat2dCompose}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::InitOutp, 0}, {Step::Call}},
                 Identity()),
            {{Step::LoadTuple, 0}, {Step::Delete, 0, 2}})},
      {"ProjMatchPointsRansacGuided: *this (the guide) at 6 and stored first, the later inputs shifted",
       vop::kProjMatchPointsRansacGuided, {Reals(9)},
       [&] { out1 = m.ProjMatchPointsRansacGuided(image, image, t, t, t, t, ncc, ten, 2.0, t, dlt, 1.0, seed, &r0, &r1); },
       Join(Join({{Step::Create, vop::kProjMatchPointsRansacGuided}, {Step::StoreTuple, 6}, {Step::StoreIconic, 1}, {Step::StoreIconic, 2},
                  {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                  {Step::StoreEnc, 4, 1}, {Step::StoreSingle, 5, 1}, {Step::StoreSingle, 7, 2}, {Step::StoreTuple, 8},
                  {Step::StoreEnc, 9, 1}, {Step::StoreSingle, 10, 2}, {Step::StoreSingle, 11, 1},
                  {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call}},
                 Identity()),
            {{Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadTuple, 2}, {Step::Delete, 0, 2}})},
      {"MatchFundamentalMatrixRansac: a setter; *this is no input, output 0 goes into it first, output 1 "
       "answered as a tuple, output 2 a double",
       vop::kMatchFundamentalMatrixRansac, {Reals(9), Reals(2), Reals(1)},
       [&] { r0 = m.MatchFundamentalMatrixRansac(image, image, t, t, t, t, ncc, ten, zero, zero, size, size, t, t, dlt, t, zero, &d0, &r1, &r2); },
       Call(vop::kMatchFundamentalMatrixRansac, {{Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1},
                  {Step::StoreTuple, 2}, {Step::StoreTuple, 3}, {Step::StoreEnc, 4, 1}, {Step::StoreSingle, 5, 1},
                  {Step::StoreSingle, 6, 1}, {Step::StoreSingle, 7, 1}, {Step::StoreSingle, 8, 1},
                  {Step::StoreSingle, 9, 1}, {Step::StoreTuple, 10}, {Step::StoreTuple, 11}, {Step::StoreEnc, 12, 1},
                  {Step::StoreTuple, 13}, {Step::StoreSingle, 14, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                  {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::InitOutp, 4}, {Step::Call},
                  {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadSingle, 2}, {Step::LoadTuple, 3},
                  {Step::LoadTuple, 4}})},
      {"MatchEssentialMatrixRansac: *this at 4, the second matrix at 5, both plain",
       vop::kMatchEssentialMatrixRansac, {Reals(9), Reals(9), Reals(1), Reals(3), Reals(3)},
       [&] { out1 = m.MatchEssentialMatrixRansac(image, image, t, t, t, t, out2, "ssd", 10, 0, 0, 200, 200, 0.0, 10, "normalized_dlt", 0.2, 0, &r0, &d0, &r1, &r2); },
       Join(Join({{Step::Create, vop::kMatchEssentialMatrixRansac}, {Step::StoreTuple, 4}, {Step::StoreIconic, 1}, {Step::StoreIconic, 2},
                  {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                  {Step::StoreTuple, 5}, {Step::StoreEnc, 6, 1}, {Step::StoreSingle, 7, 1}, {Step::StoreSingle, 8, 1},
                  {Step::StoreSingle, 9, 1}, {Step::StoreSingle, 10, 1}, {Step::StoreSingle, 11, 1},
                  {Step::StoreSingle, 12, 2}, {Step::StoreSingle, 13, 1}, {Step::StoreEnc, 14, 1},
                  {Step::StoreSingle, 15, 2}, {Step::StoreSingle, 16, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                  {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::InitOutp, 4}, {Step::Call}},
                 Identity()),
            {{Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadSingle, 2}, {Step::LoadTuple, 3},
             {Step::LoadTuple, 4}, {Step::Delete, 0, 2}})},
      {"RelPoseToFundamentalMatrix: the pose and both camera parameter sets plain, although the operator "
       "transcodes inputs 2 and 3",
       vop::kRelPoseToFundamentalMatrix,
       {Reals(9), Reals(2)}, [&] { r0 = m.RelPoseToFundamentalMatrix(pose, t, cam, cam); },
       Call(vop::kRelPoseToFundamentalMatrix, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                  {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1}})},
      {"Reconst3dFromFundamentalMatrix scalar: *this at 10 stored first, input 11 stays a tuple, nothing "
       "answered",
       vop::kReconst3dFromFundamentalMatrix, {Reals(1), Reals(1), Reals(1), Reals(1), Reals(1)},
       [&] { m.Reconst3dFromFundamentalMatrix(1, 2, 3, 4, 0, 0, 0, 0, 0, 0, t, &d0, &d1, &d0, &d1, &d0); },
       Call(vop::kReconst3dFromFundamentalMatrix, {{Step::StoreTuple, 10}, {Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2},
                  {Step::StoreSingle, 3, 2}, {Step::StoreSingle, 4, 2}, {Step::StoreSingle, 5, 2},
                  {Step::StoreSingle, 6, 2}, {Step::StoreSingle, 7, 2}, {Step::StoreSingle, 8, 2},
                  {Step::StoreSingle, 9, 2}, {Step::StoreTuple, 11}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                  {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::InitOutp, 4}, {Step::Call},
                  {Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadSingle, 2}, {Step::LoadSingle, 3},
                  {Step::LoadSingle, 4}})},
      {"GenBinocularProjRectification: iconic output 1 answered, 2 into the image pointer; null matrix "
       "pointers drop outputs 1 and 2 (read and discarded) without an identity call",
       vop::kGenBinocularProjRectification, {Reals(1)},
       [&] { image = m.GenBinocularProjRectification(&map2, t, width, height, width, height, t, map, &r0, nullptr, nullptr); },
       Call(vop::kGenBinocularProjRectification, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
                  {Step::StoreSingle, 4, 1}, {Step::StoreSingle, 5, 1}, {Step::StoreTuple, 6}, {Step::StoreEnc, 7, 1},
                  {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                  {Step::InitOutp, 2}, {Step::Call}, {Step::LoadIconic, 1}, {Step::LoadIconic, 2},
                  {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadTuple, 2}})},
      {"AffineTransContourXld: *this at control 0, the contours iconic input 1",
       vop::kAffineTransContourXld, {}, [&] { contours = m.AffineTransContourXld(contours); },
       Call(vop::kAffineTransContourXld, {{Step::StoreTuple, 0}, {Step::StoreIconic, 1}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"AffineTransRegion wide twin: the interpolation as wide text",
       vop::kAffineTransRegion, {}, [&] { region = m.AffineTransRegion(region, L"nearest_neighbor"); },
       Call(vop::kAffineTransRegion, {{Step::StoreTuple, 0}, {Step::StoreIconic, 1}, {Step::StoreWide, 1}, {Step::InitOutp, 1},
                  {Step::Call}, {Step::LoadIconic, 1}})},
      {"ReadWorldFile wide twin: a setter; the file name as wide text",
       vop::kReadWorldFile, {Reals(9)}, [&] { m.ReadWorldFile(L"world.tfw"); },
       Call(vop::kReadWorldFile, {{Step::StoreWide, 0}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"CamParToCamMat: the camera parameters plain at 0, the matrix into *this, the sizes as integers",
       vop::kCamParToCamMat, {Reals(9), {Value::L(640)}, {Value::L(480)}}, [&] { m.CamParToCamMat(cam, &l0, &l1); },
       Call(vop::kCamParToCamMat, {{Step::StoreTuple, 0}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call},
                   {Step::LoadTuple, 0}, {Step::LoadSingle, 1}, {Step::LoadSingle, 2}})},
      {"CamMatToCamPar: the camera parameters loaded as the core gives them, although the operator "
       "converts that output",
       vop::kCamMatToCamPar, {Reals(9)}, [&] { cam = m.CamMatToCamPar(0.0, 640, 480); },
       Call(vop::kCamMatToCamPar, {{Step::StoreTuple, 0}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"StationaryCameraSelfCalibration wide twin: static; the matrix array plain, control 13 plain too, "
       "the strings wide; an empty output array builds no element",
       vop::kStationaryCameraSelfCalibration, {{}, Reals(1), {}, {}, {}, {}, Reals(1)},
       [&] { arr = VHomMat2D::StationaryCameraSelfCalibration(2, 640, 480, 0, t, t, arr, t, t, t, t, t, L"linear", t, L"focus", &d0, &arr, &r0, &r1, &r2, &d1); },
       Call(vop::kStationaryCameraSelfCalibration, {{Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
                   {Step::StoreTuple, 4}, {Step::StoreTuple, 5}, {Step::StoreTuple, 6}, {Step::StoreTuple, 7},
                   {Step::StoreTuple, 8}, {Step::StoreTuple, 9}, {Step::StoreTuple, 10}, {Step::StoreTuple, 11},
                   {Step::StoreWide, 12}, {Step::StoreTuple, 13}, {Step::StoreWide, 14}, {Step::InitOutp, 0},
                   {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::InitOutp, 4},
                   {Step::InitOutp, 5}, {Step::InitOutp, 6}, {Step::Call}, {Step::LoadTuple, 0},
                   {Step::LoadSingle, 1}, {Step::LoadTuple, 2}, {Step::LoadTuple, 3}, {Step::LoadTuple, 4},
                   {Step::LoadTuple, 5}, {Step::LoadSingle, 6}})},
  };
  (void)r3; (void)r4; (void)r5;
  RunCases(cases);
}

TEST(DataMemberSequences, FunctionQuaternionAndMatrixMembers) {
  VFunction1D f, g;
  VGnuplot plot;
  VQuaternion q1, q2;
  VDualQuaternion dq1, dq2;
  VDualQuaternionArray dqa;
  VTuple t(Vlong{1}), r0;
  double d0 = 0;
  const std::vector<Case> cases = {
      {"VFunction1D(double): create_funct_1d_array with the number in place, output 0 into the new object",
       vop::kCreateFunct1dArray, {Reals(4)}, [&] { f = VFunction1D(2.0); },
       Call(vop::kCreateFunct1dArray, {{Step::StoreSingle, 0, 2}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"VFunction1D(const VTuple&): create_funct_1d_array with the tuple plain",
       vop::kCreateFunct1dArray, {Reals(4)}, [&] { f = VFunction1D(t); },
       Call(vop::kCreateFunct1dArray, {{Step::StoreTuple, 0}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"GnuplotPlotFunct1d: the function is input 1 and still stored first, the plot's handle at 0",
       vop::kGnuplotPlotFunct1d, {}, [&] { f.GnuplotPlotFunct1d(plot); },
       Call(vop::kGnuplotPlotFunct1d, {{Step::StoreTuple, 1}, {Step::StoreSingle, 0, 16}, {Step::Call}})},
      {"MatchFunct1dTrans wide twin: the border as wide text, input 4 plain",
       vop::kMatchFunct1dTrans, {Reals(5), Reals(1), Reals(25)}, [&] { r0 = f.MatchFunct1dTrans(g, L"constant", t, t, &d0, &r0); },
       Call(vop::kMatchFunct1dTrans, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreWide, 2}, {Step::StoreTuple, 3},
                   {Step::StoreTuple, 4}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call},
                   {Step::LoadTuple, 0}, {Step::LoadSingle, 1}, {Step::LoadTuple, 2}})},
      {"MatchFunct1dTrans char twin: input 4 transcoded with the border",
       vop::kMatchFunct1dTrans, {Reals(5), Reals(1), Reals(25)}, [&] { r0 = f.MatchFunct1dTrans(g, "constant", t, t, &d0, &r0); },
       Call(vop::kMatchFunct1dTrans, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreTuple, 3},
                   {Step::StoreEnc, 4, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call},
                   {Step::LoadTuple, 0}, {Step::LoadSingle, 1}, {Step::LoadTuple, 2}})},
      {"unary - of a function: negate_funct_1d", vop::kNegateFunct1d, {Reals(4)}, [&] { g = -f; },
       Call(vop::kNegateFunct1d, {{Step::StoreTuple, 0}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"f - 2.0: scale_y_funct_1d with both numbers in place", vop::kScaleYFunct1d, {Reals(4)}, [&] { g = f - 2.0; },
       Call(vop::kScaleYFunct1d, {{Step::StoreTuple, 0}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2}, {Step::InitOutp, 0},
                   {Step::Call}, {Step::LoadTuple, 0}})},
      {"f * g: compose_funct_1d, the left function at 0, the right at 1, \"constant\" transcoded",
       vop::kComposeFunct1d, {Reals(4)}, [&] { g = f * g; },
       Call(vop::kComposeFunct1d, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreEnc, 2, 1}, {Step::InitOutp, 0},
                   {Step::Call}, {Step::LoadTuple, 0}})},
      {"q1 * q2: quat_compose, both plain", vop::kQuatCompose, {Reals(4)}, [&] { q1 = q1 * q2; },
       Call(vop::kQuatCompose, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"dq1 * dq2: dual_quat_compose, both plain", vop::kDualQuatCompose, {Reals(8)}, [&] { dq1 = dq1 * dq2; },
       Call(vop::kDualQuatCompose, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"static DualQuatCompose over arrays: each array as one tuple, the result rebuilt as an array",
       vop::kDualQuatCompose, {}, [&] { dqa = VDualQuaternion::DualQuatCompose(dqa, dqa); },
       Call(vop::kDualQuatCompose, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
  };
  RunCases(cases);
}

TEST(DataMemberSequences, ThreeDMatrixQuaternionAndDualQuaternionMembers) {
  ScriptIdentity();
  VHomMat3D m, out;
  VQuaternion q;
  VDualQuaternion dq, dq2;
  VDualQuaternionArray dqa;
  VPose pose;
  VPoseArray poses;
  vcore_test::unscript_all();
  const std::vector<Case> cases = {
      {"HomMat3dInvert: the result's hom_mat3d_identity runs after the call", vop::kHomMat3dInvert, {Reals(12)},
       [&] { out = m.HomMat3dInvert(); }, OneResult(vop::kHomMat3dInvert, {}, Identity(kIdentity3d))},
      {"HomMat3dRotate wide twin: the axis as wide text, the numbers in place", vop::kHomMat3dRotate, {Reals(12)},
       [&] { out = m.HomMat3dRotate(0.5, L"x", 1.0, 2.0, 3.0); },
       OneResult(vop::kHomMat3dRotate, {{Step::StoreSingle, 1, 2}, {Step::StoreWide, 2}, {Step::StoreSingle, 3, 2},
                       {Step::StoreSingle, 4, 2}, {Step::StoreSingle, 5, 2}},
                 Identity(kIdentity3d))},
      {"HomMat3dRotateLocal general: the axis tuple transcoded", vop::kHomMat3dRotateLocal, {Reals(12)},
       [&] { out = m.HomMat3dRotateLocal(VTuple(0.5), VTuple("z")); },
       OneResult(vop::kHomMat3dRotateLocal, {{Step::StoreTuple, 1}, {Step::StoreEnc, 2, 1}}, Identity(kIdentity3d))},
      {"HomMat3dProject: a VHomMat2D result runs hom_mat2d_identity", vop::kHomMat3dProject, {Reals(9)},
       [&] { (void)m.HomMat3dProject(1.0, 2.0, 3.0); },
       OneResult(vop::kHomMat3dProject, {{Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 2}}, Identity())},
      {"HomMat3dToPose: the pose is built empty, no nested call", vop::kHomMat3dToPose, {Reals(7)},
       [&] { pose = m.HomMat3dToPose(); }, OneResult(vop::kHomMat3dToPose, {})},
      {"operator VHomMat3D of a quaternion: quat_to_hom_mat3d and the nested identity", vop::kQuatToHomMat3d, {Reals(12)},
       [&] { out = static_cast<VHomMat3D>(q); }, OneResult(vop::kQuatToHomMat3d, {}, Identity(kIdentity3d))},
      {"operator~ of a quaternion: quat_conjugate", vop::kQuatConjugate, {Reals(4)}, [&] { q = ~q; }, OneResult(vop::kQuatConjugate, {})},
      {"PoseToQuat over an array: static, the poses as one tuple, 8 values cut into 2 quaternions", vop::kPoseToQuat,
       {Reals(8)}, [&] { (void)VQuaternion::PoseToQuat(poses); },
       WithElements(Call(vop::kPoseToQuat, {{Step::StoreTuple, 0}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}}), 2)},
      {"operator VHomMat3D of a dual quaternion: the nested identity too", vop::kDualQuatToHomMat3d, {Reals(12)},
       [&] { out = static_cast<VHomMat3D>(dq); }, OneResult(vop::kDualQuatToHomMat3d, {}, Identity(kIdentity3d))},
      {"DualQuatInterpolate with a number: the other plain at 1, the position in place", vop::kDualQuatInterpolate, {Reals(8)},
       [&] { dq2 = dq.DualQuatInterpolate(dq2, 0.5); },
       OneResult(vop::kDualQuatInterpolate, {{Step::StoreTuple, 1}, {Step::StoreSingle, 2, 2}})},
      {"DualQuatInterpolate with a tuple answers an array, 16 values cut into 2 elements", vop::kDualQuatInterpolate, {Reals(16)},
       [&] { dqa = dq.DualQuatInterpolate(dq2, VTuple(0.5)); },
       WithElements(OneResult(vop::kDualQuatInterpolate, {{Step::StoreTuple, 1}, {Step::StoreTuple, 2}}), 2)},
      {"VDualQuaternion(const char*, 8 reals): screw_to_dual_quat into the new object", vop::kScrewToDualQuat, {Reals(8)},
       [&] { dq = VDualQuaternion("moment", 0, 0, 1, 0, 0, 0, 0.5, 0); },
       Call(vop::kScrewToDualQuat, {{Step::StoreEnc, 0, 1}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 2},
                   {Step::StoreSingle, 4, 2}, {Step::StoreSingle, 5, 2}, {Step::StoreSingle, 6, 2},
                   {Step::StoreSingle, 7, 2}, {Step::StoreSingle, 8, 2}, {Step::InitOutp, 0}, {Step::Call},
                   {Step::LoadTuple, 0}})},
  };
  RunCases(cases);
}

TEST(DataValues, DualQuaternionsFromValuesAndFromTwoQuaternions) {
  vcore_test::unscript_all();
  std::vector<Step> steps;
  VDualQuaternion dq;
  EXPECT_EQ("", recorded_call::Record([&] { dq = VDualQuaternion(1, 0, 0, 0, 0, 0, 0, 0); }, &steps));
  EXPECT_TRUE(steps.empty()) << "eight reals make no core call";
  VTuple values = dq;
  ASSERT_EQ(8, values.Length());
  EXPECT_EQ(1.0, values[0].D());
  EXPECT_EQ(0.0, values[7].D());
  const double a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  VDualQuaternion joined(VQuaternion(VTuple(a, 4)), VQuaternion(VTuple(b, 4)));
  VTuple both = joined;
  ASSERT_EQ(8, both.Length());
  for (Vlong i = 0; i < 8; ++i) EXPECT_EQ(static_cast<double>(i + 1), both[i].D()) << i;
}

TEST(DataMemberSequences, MatrixOperatorsPassTheDivisorAsTheObject) {
  _Vhandle* ha = vcore_test::new_test_handle("matrix");
  _Vhandle* hb = vcore_test::new_test_handle("matrix");
  VHandle ga, gb;
  ga.SetHandleInternal(ha, false);
  gb.SetHandleInternal(hb, false);
  VMatrix a(ga), b(gb), c;
  const std::vector<Case> cases = {
      {"a + b: add_matrix", vop::kAddMatrix, {}, [&] { c = a + b; }, {}},
      {"a * b: mult_matrix with \"AB\" transcoded", vop::kMultMatrix, {}, [&] { c = a * b; }, {}},
      {"3.0 * a: scale_matrix with the number in place", vop::kScaleMatrix, {}, [&] { c = 3.0 * a; }, {}},
      {"a / b: solve_matrix on b with \"general\", 0.0 and a", vop::kSolveMatrix, {}, [&] { c = a / b; }, {}},
  };
  const std::vector<std::vector<Step>> stores = {
      {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 16}},
      {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 16}, {Step::StoreEnc, 2, 1}},
      {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 2}},
      {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 16}},
  };
  // Each operator answers a new matrix, which the result takes; the stores before the call are what
  // each operator chooses.
  for (size_t i = 0; i < cases.size(); ++i) {
    c = VMatrix();
    RecordedCall r = RecordCall(cases[i].index, {{Value::H("matrix")}}, cases[i].call);
    std::vector<Step> want = stores[i];
    want.insert(want.begin(), Step{Step::Create, cases[i].index});
    want.push_back({Step::InitOutp, 0});
    want.push_back({Step::Call});
    want.push_back({Step::LoadSingle, 0});
    want.push_back({Step::Delete, 0, 2});
    EXPECT_EQ(vcore_test::describe(want), vcore_test::describe(r.steps)) << cases[i].what;
    EXPECT_EQ("", r.error) << cases[i].what;
    EXPECT_TRUE(c.IsInitialized()) << cases[i].what;
    EXPECT_FALSE(c == a || c == b) << cases[i].what;
  }
  vcore_test::unscript_all();
}

TEST(DataMemberSequences, MatrixConvenienceMembersAndInPlaceMembers) {
  _Vhandle* h = vcore_test::new_test_handle("matrix");
  VHandle generic;
  generic.SetHandleInternal(h, false);
  const VMatrix m(generic);
  Vlong rows = 0, columns = 0;
  double value = 0;
  const std::vector<Case> cases = {
      {"NumRows: get_size_matrix, both outputs loaded, output 0 answered", vop::kGetSizeMatrix, {{Value::L(2)}, {Value::L(3)}},
       [&] { rows = m.NumRows(); },
       Call(vop::kGetSizeMatrix, {{Step::StoreSingle, 0, 16}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
                  {Step::LoadSingle, 0}, {Step::LoadSingle, 1}})},
      {"NumColumns: its own get_size_matrix call, output 1 answered", vop::kGetSizeMatrix, {{Value::L(2)}, {Value::L(3)}},
       [&] { columns = m.NumColumns(); },
       Call(vop::kGetSizeMatrix, {{Step::StoreSingle, 0, 16}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
                  {Step::LoadSingle, 0}, {Step::LoadSingle, 1}})},
      {"operator(): row and column as integers at 1 and 2", vop::kGetValueMatrix, {{Value::D(4.5)}}, [&] { value = m(1, 2); },
       Call(vop::kGetValueMatrix, {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1},
                  {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}})},
      {"InvertMatrixMod: in place, no output prepared or loaded", vop::kInvertMatrixMod, {}, [&] { m.InvertMatrixMod("general", 0.0); },
       Call(vop::kInvertMatrixMod, {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreSingle, 2, 2}, {Step::Call}})},
      {"SetValueMatrix scalar: in place, row and column as integers, the value a real", vop::kSetValueMatrix, {},
       [&] { m.SetValueMatrix(Vlong{0}, Vlong{1}, 2.5); },
       Call(vop::kSetValueMatrix, {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1},
                  {Step::StoreSingle, 3, 2}, {Step::Call}})},
  };
  RunCases(cases);
  EXPECT_EQ(2, rows);
  EXPECT_EQ(3, columns);
  EXPECT_EQ(4.5, value);
  // Unary minus runs scale_matrix with -1.0 in place; the empty scripted output is refused at the
  // handle load, after the stores.
  RecordedCall r = RecordCall(vop::kScaleMatrix, {}, [&] { (void)-m; });
  ASSERT_GE(r.steps.size(), 3u);
  r.steps.resize(3);
  EXPECT_EQ(vcore_test::describe(std::vector<Step>{{Step::Create, vop::kScaleMatrix}, {Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 2}}),
            vcore_test::describe(r.steps));
  vcore_test::unscript_all();
}

TEST(DataMemberSequences, PoseMembers) {
  ScriptIdentity();
  VPose pose, other;
  VPoseArray poses;
  VImage image = Fresh<VImage>(), second;
  VCamPar cam;
  VTuple t(Vlong{1}), r0;
  double d0 = 0;
  VDescriptorModel model;
  const VString mode("iterative");
  vcore_test::unscript_all();
  const std::vector<Case> cases = {
      {"PoseCompose on one pose: both poses converted and stored plainly", vop::kPoseCompose, {Reals(7)},
       [&] { other = pose.PoseCompose(pose); }, OneResult(vop::kPoseCompose, {{Step::StoreTuple, 1}})},
      {"PoseAverage general: static, the weights plain, the mode and both sigmas transcoded", vop::kPoseAverage, {Reals(7), Reals(1)},
       [&] { other = VPose::PoseAverage(poses, t, mode, t, t, &r0); },
       Call(vop::kPoseAverage, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
                  {Step::StoreEnc, 4, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
                  {Step::LoadTuple, 0}, {Step::LoadTuple, 1}})},
      {"BinocularDistanceMs char twin: *this at 2 stored first, the camera parameters plain although the "
       "operator transcodes them",
       vop::kBinocularDistanceMs,
       {}, [&] { second = pose.BinocularDistanceMs(image, image, &second, cam, cam, 0, 30, 11, 11, "ncc", "none"); },
       Call(vop::kBinocularDistanceMs, {{Step::StoreTuple, 2}, {Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreTuple, 0},
                  {Step::StoreTuple, 1}, {Step::StoreSingle, 3, 1}, {Step::StoreSingle, 4, 1}, {Step::StoreSingle, 5, 1},
                  {Step::StoreSingle, 6, 1}, {Step::StoreEnc, 7, 1}, {Step::StoreEnc, 8, 1}, {Step::InitOutp, 1},
                  {Step::InitOutp, 2}, {Step::Call}, {Step::LoadIconic, 1}, {Step::LoadIconic, 2}})},
      {"BinocularCalibration on *this: the first pose at 9, the second at 10, the camera outputs plain",
       vop::kBinocularCalibration, {Reals(9), Reals(9), Reals(7), Reals(7), Reals(7), Reals(1)},
       [&] { cam = pose.BinocularCalibration(t, t, t, t, t, t, t, cam, cam, other, t, &cam, &other, &other, &other, &d0); },
       Call(vop::kBinocularCalibration, {{Step::StoreTuple, 9}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2},
                  {Step::StoreTuple, 3}, {Step::StoreTuple, 4}, {Step::StoreTuple, 5}, {Step::StoreTuple, 6},
                  {Step::StoreTuple, 7}, {Step::StoreTuple, 8}, {Step::StoreTuple, 10}, {Step::StoreEnc, 11, 1},
                  {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3},
                  {Step::InitOutp, 4}, {Step::InitOutp, 5}, {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1},
                  {Step::LoadTuple, 2}, {Step::LoadTuple, 3}, {Step::LoadTuple, 4}, {Step::LoadSingle, 5}})},
      {"VPose(six reals, three wide strings): create_pose into the new object", vop::kCreatePose, {Reals(7)},
       [&] { other = VPose(0, 0, 1, 0, 0, 90, L"Rp+T", L"gba", L"point"); },
       Call(vop::kCreatePose, {{Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2},
                   {Step::StoreSingle, 3, 2}, {Step::StoreSingle, 4, 2}, {Step::StoreSingle, 5, 2}, {Step::StoreWide, 6},
                   {Step::StoreWide, 7}, {Step::StoreWide, 8}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"operator VHomMat3D of a pose: pose_to_hom_mat3d and the nested identity", vop::kPoseToHomMat3d, {Reals(12)},
       [&] { (void)static_cast<VHomMat3D>(pose); }, OneResult(vop::kPoseToHomMat3d, {}, Identity(kIdentity3d))},
      {"CamParPoseToHomMat3d: *this at 1, the camera parameters plain at 0 although the operator transcodes them",
       vop::kCamParPoseToHomMat3d, {Reals(12)}, [&] { (void)pose.CamParPoseToHomMat3d(cam); },
       Join(Join({{Step::Create, vop::kCamParPoseToHomMat3d}, {Step::StoreTuple, 1}, {Step::StoreTuple, 0}, {Step::InitOutp, 0}, {Step::Call}},
                 Identity(kIdentity3d)),
            {{Step::LoadTuple, 0}, {Step::Delete, 0, 2}})},
      {"GenImageToWorldPlaneMap char twin: the map type stored raw at 6, the interpolation transcoded at 7",
       vop::kGenImageToWorldPlaneMap, {}, [&] { second = pose.GenImageToWorldPlaneMap(cam, 640, 480, 640, 480, "bilinear", "bilinear"); },
       Call(vop::kGenImageToWorldPlaneMap, {{Step::StoreTuple, 1}, {Step::StoreTuple, 0}, {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 1},
                   {Step::StoreSingle, 4, 1}, {Step::StoreSingle, 5, 1}, {Step::StoreSingle, 6, 4}, {Step::StoreEnc, 7, 1},
                   {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"CameraCalibration on *this: the start pose at 6, the camera parameters loaded untranscoded",
       vop::kCameraCalibration, {Reals(9), Reals(7), Reals(1)},
       [&] { cam = pose.CameraCalibration(t, t, t, t, t, cam, t, &other, &d0); },
       Call(vop::kCameraCalibration, {{Step::StoreTuple, 6}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2},
                   {Step::StoreTuple, 3}, {Step::StoreTuple, 4}, {Step::StoreTuple, 5}, {Step::StoreEnc, 7, 1},
                   {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::Call}, {Step::LoadTuple, 0},
                   {Step::LoadTuple, 1}, {Step::LoadSingle, 2}})},
      {"CreateCamPoseLookAtPoint scalar: the pose into *this, the plane normal a tuple transcoded", vop::kCreateCamPoseLookAtPoint, {Reals(7)},
       [&] { other.CreateCamPoseLookAtPoint(0, 0, -1, 0, 0, 0, VTuple("-y"), 0); },
       Call(vop::kCreateCamPoseLookAtPoint, {{Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 2},
                   {Step::StoreSingle, 4, 2}, {Step::StoreSingle, 5, 2}, {Step::StoreEnc, 6, 1}, {Step::StoreSingle, 7, 2},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"FindCalibDescriptorModel wide twin: the found pose into *this, controls 1 to 4 plain, the score a double",
       vop::kFindCalibDescriptorModel, {Reals(7), Reals(1)},
       [&] { d0 = pose.FindCalibDescriptorModel(image, model, t, t, t, t, 0.2, 1, cam, L"num_points"); },
       Call(vop::kFindCalibDescriptorModel, {{Step::StoreIconic, 1}, {Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2},
                  {Step::StoreTuple, 3}, {Step::StoreTuple, 4}, {Step::StoreSingle, 5, 2}, {Step::StoreSingle, 6, 1},
                  {Step::StoreTuple, 7}, {Step::StoreWide, 8}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
                  {Step::LoadTuple, 0}, {Step::LoadSingle, 1}})},
  };
  RunCases(cases);
}

TEST(DataMemberSequences, ScatteredDataInterpolatorMembers) {
  VScatteredDataInterpolator interpolator;
  VScatteredDataInterpolatorArray interpolators;
  const VTuple t(1.0);
  double value = 0;
  const std::vector<Case> cases = {
      {"the wide creating constructor: the method as wide text, all five tuples raw", vop::kCreateScatteredDataInterpolator, {},
       [&] { VScatteredDataInterpolator made(L"thin_plate_splines", t, t, t, t, t); },
       Call(vop::kCreateScatteredDataInterpolator, {{Step::StoreWide, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                  {Step::StoreTuple, 4}, {Step::StoreTuple, 5}, {Step::InitOutp, 0}, {Step::Call},
                  {Step::LoadSingle, 0}})},
      {"the char creating member: inputs 4 and 5 transcoded with the method", vop::kCreateScatteredDataInterpolator, {},
       [&] { interpolator.CreateScatteredDataInterpolator("thin_plate_splines", t, t, t, t, t); },
       Call(vop::kCreateScatteredDataInterpolator, {{Step::StoreEnc, 0, 1}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                  {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::InitOutp, 0}, {Step::Call},
                  {Step::LoadSingle, 0}})},
      {"InterpolateScatteredData scalar: element 0 of output 0", vop::kInterpolateScatteredData, {{Value::D(2.5)}},
       [&] { value = interpolator.InterpolateScatteredData(1.0, 2.0); },
       Call(vop::kInterpolateScatteredData, {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2}, {Step::InitOutp, 0},
                  {Step::Call}, {Step::LoadSingle, 0}})},
      {"static ClearScatteredDataInterpolator: an empty array as an empty tuple", vop::kClearScatteredDataInterpolator, {},
       [&] { VScatteredDataInterpolator::ClearScatteredDataInterpolator(interpolators); },
       Call(vop::kClearScatteredDataInterpolator, {{Step::StoreTuple, 0}, {Step::Call}})},
  };
  // The creating calls answer a new interpolator, which the object takes.
  for (const Case& c : cases) {
    const std::vector<std::vector<Value>> outputs =
        c.index == vop::kCreateScatteredDataInterpolator ? std::vector<std::vector<Value>>{{Value::H("scattered_data_interpolator")}} : c.outputs;
    RecordedCall r = RecordCall(c.index, outputs, c.call);
    EXPECT_EQ(vcore_test::describe(c.steps), vcore_test::describe(r.steps)) << c.what << " " << r.error;
    EXPECT_EQ("", r.error) << c.what;
  }
  vcore_test::unscript_all();
  EXPECT_EQ(2.5, value);
}

TEST(DataMemberSequences, CameraParameterMembers) {
  VCamPar cam, other;
  VPose pose;
  VTuple t(1.0), r0, r1, r2, r3;
  double d0 = 0;
  const VString dlt("normalized_dlt");
  const std::vector<Case> cases = {
      {"VectorToRelPose scalar: *this at 10 stored first, the second camera plain at 11, output 2 a double",
       vop::kVectorToRelPose, {Reals(7), Reals(1), Reals(1), Reals(1), Reals(1), Reals(1), Reals(1)},
       [&] { pose = cam.VectorToRelPose(t, t, t, t, t, t, t, t, t, t, other, dlt, &r0, &d0, &r1, &r2, &r3, &r3); },
       Call(vop::kVectorToRelPose, {{Step::StoreTuple, 10}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2},
                  {Step::StoreTuple, 3}, {Step::StoreTuple, 4}, {Step::StoreTuple, 5}, {Step::StoreTuple, 6},
                  {Step::StoreTuple, 7}, {Step::StoreTuple, 8}, {Step::StoreTuple, 9}, {Step::StoreTuple, 11},
                  {Step::StoreEnc, 12, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2},
                  {Step::InitOutp, 3}, {Step::InitOutp, 4}, {Step::InitOutp, 5}, {Step::InitOutp, 6}, {Step::Call},
                  {Step::LoadTuple, 0}, {Step::LoadTuple, 1}, {Step::LoadSingle, 2}, {Step::LoadTuple, 3},
                  {Step::LoadTuple, 4}, {Step::LoadTuple, 5}, {Step::LoadTuple, 6}})},
      {"DisparityToDistance scalar: *this at 0, the other camera and the pose plain", vop::kDisparityToDistance, {Reals(1)},
       [&] { d0 = cam.DisparityToDistance(other, pose, 2.0); },
       Call(vop::kDisparityToDistance, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreSingle, 3, 2},
                  {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}})},
  };
  RunCases(cases);
}

}  // namespace
