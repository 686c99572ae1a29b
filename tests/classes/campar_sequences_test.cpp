// The call sequences of the camera parameter members from 3D projection to calibration, typed by hand
// from the class description (not from the registry): where *this goes, the four members that load
// into *this, results whose construction runs an operator of its own, pose arrays in and out, the
// stores that differ between the forms of one member, and the pose and matrix members over arrays.
// Then the members the bundled core computes, end to end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VCalibData.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VCameraSetupModel.h"
#include "VeskarLib/VDescriptorModel.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VHomMat3D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VObjectModel3D.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VScene3D.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VShapeModel3D.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/steps.h"
#include "support/scripted_values.h"
#include "error_codes.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using recorded_call::Tool;
using sequence_cases::Join;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using sequence_cases::Identity;
using sequence_cases::kGenEmpty;
using sequence_cases::kIdentity;
using sequence_cases::kIdentity3d;


// The steps of `index` up to its CallProcedure, then `after` (nested calls and loads), then Delete.
std::vector<Step> Around(int index, const std::vector<Step>& before, const std::vector<Step>& nested,
                         const std::vector<Step>& after) {
  // The nested steps land between the two outer parts because a helper operator runs while the
  // outer call is still open. For CamParToCamMat, before ends in Call(), nested is the identity
  // and after holds the loads. HandEyeCalibration splits elsewhere: there before holds stores
  // alone, nested is the join of the pose array, and after starts with the store of the joined
  // tuple and contains the Call() itself.
  return CallSteps(index, Join(Join(before, nested), after));
}

using sequence_cases::ScriptIdentities;
using veskar_test::ScriptedReals;

// ScriptIdentities goes along as the preparation of the cases: a result matrix built by default
// runs an identity operator inside the measured call, and that nested operator needs a scripted
// answer too.
void RunCases(const std::vector<SequenceCase>& cases) { RunSequenceCases(cases, ScriptIdentities); }

// The values of a tuple as text, for comparisons of whole tuples.
std::string Text(const VTuple& t) {
  // An empty tuple gives an empty string, so two empty tuples compare equal.
  std::string out;
  for (Vlong i = 0; i < t.Length(); ++i) {
    if (i) out += ",";
    // Strings appear as their text; other elements go through D() and std::to_string, which prints
    // six decimals. A pixel size of 1e-5 becomes 0.000010, and differences well below a millionth
    // disappear, so this suits comparisons of copied or cleanly computed values rather than tight
    // numeric checks.
    out += static_cast<int>(t[i].Type()) == V_TYPE_STRING ? std::string(t[i].S().Text()) : std::to_string(t[i].D());
  }
  return out;
}

// Here the camera parameters are a target, not an input. No row expects a store for cam, whose old
// values do not reach the operator; what shows that *this was the destination is the load of
// output 0 and the tuple cam holds afterwards.
TEST(CamParSequences, MembersThatLoadIntoThis) {
  // The single starting value differs in length from the nine values scripted for output 0 in the
  // rows below, so a length of nine at the end can only have come from a load.
  VCamPar cam(VTuple(1.0)), other;
  VHomMat2D matrix(VTuple(2.0));
  VSerializedItem item = Tool<VSerializedItem>(vsem::kSerializedItem);
  VXLDCont contours = Fresh<VXLDCont>(), selected;
  // The C++ type of the argument picks the overload, and the overload decides the store: a VString
  // is expected as StoreEnc(0), the wide literal in the next row as StoreWide(0).
  const VString file("cam.dat");
  // A row gives its description, the operator, one list of scripted values per control output, the
  // call, and the expected steps. CallSteps adds the frame that opens and deletes the call, so the
  // rows list just what happens in between. In the contour row InitOutp(0) is the control output
  // for *this and InitOutp(1) the iconic result; both must be prepared before Call(), and *this is
  // loaded first.
  const std::vector<SequenceCase> cases = {
      {"ReadCamPar: the file name transcoded, output 0 into *this plain (no *this stored)", vop::kReadCamPar, {ScriptedReals(9, 0.5)},
       [&] { cam.ReadCamPar(file); },
       CallSteps(vop::kReadCamPar, {StoreEnc(0), InitOutp(0), Call(), LoadTuple(0)})},
      {"ReadCamPar wide: the file name as wide text", vop::kReadCamPar, {ScriptedReals(9, 0.5)}, [&] { cam.ReadCamPar(L"cam.dat"); },
       CallSteps(vop::kReadCamPar, {StoreWide(0), InitOutp(0), Call(), LoadTuple(0)})},
      {"DeserializeCamPar: the item as a handle at 0, output 0 into *this plain", vop::kDeserializeCamPar, {ScriptedReals(9, 0.5)},
       [&] { cam.DeserializeCamPar(item); },
       CallSteps(vop::kDeserializeCamPar, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadTuple(0)})},
      {"CamMatToCamPar: the matrix plain at 0, the real and two integers in place", vop::kCamMatToCamPar, {ScriptedReals(9, 0.5)},
       [&] { cam.CamMatToCamPar(matrix, 0.0, 640, 480); },
       CallSteps(vop::kCamMatToCamPar, {StoreTuple(0), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_LONG),
                   StoreSingle(3, V_TYPE_LONG), InitOutp(0), Call(), LoadTuple(0)})},
      {"RadialDistortionSelfCalibration wide: control output 0 prepared and loaded before the contours", vop::kRadialDistortionSelfCalibration,
       {ScriptedReals(9, 0.5)}, [&] { selected = cam.RadialDistortionSelfCalibration(contours, 640, 480, 0.05, 42, L"division",
                                                                        L"variable", 0.0); },
       CallSteps(vop::kRadialDistortionSelfCalibration, {StoreIconic(1), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG),
                   StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_LONG), StoreWide(4), StoreWide(5),
                   StoreSingle(6, V_TYPE_DOUBLE), InitOutp(0), InitOutp(1), Call(),
                   LoadTuple(0), LoadIconic(1)})},
  };
  // The lambdas capture by reference, so cam keeps what the calls loaded and can be examined after
  // the run.
  RunCases(cases);
  EXPECT_EQ(9, cam.ConvertToTuple().Length()) << "the last load into *this replaced the earlier values";

  // A failing read leaves *this as it was.
  const VTuple before = cam.ConvertToTuple();
  // The scripts of the table go first, so that the failing script below is the one in force for
  // the read.
  vcore_test::unscript_all();
  Script failing;
  // This is the scripted result of the call itself. The member has to turn it into a
  // VOperatorException before it reaches the load of output 0, which is why cam can still hold its
  // nine values.
  failing.call = 5200;
  vcore_test::script(vop::kReadCamPar, failing);
  EXPECT_THROW(cam.ReadCamPar("missing.dat"), VOperatorException);
  EXPECT_EQ(Text(before), Text(cam.ConvertToTuple()));
  // Scripts outlive the test body, so they are removed here; otherwise a later test that calls the
  // same operator would get this failure.
  vcore_test::unscript_all();
}

// A homogeneous matrix is not empty when constructed by default: its constructor runs an identity
// operator. A member returning one therefore makes two calls, its own and the identity, and the
// order of the two relative to the loads is what is checked here.
TEST(CamParSequences, ResultsBuiltByAnOperatorOfTheirOwn) {
  // Scripted before the declarations because constructing matrix and matrix3d already runs the
  // identity operators. The scripts are dropped again after the declarations so that the cases
  // start from their own.
  ScriptIdentities();
  VCamPar cam;
  VPose pose;
  VHomMat2D matrix;
  VHomMat3D matrix3d;
  Vlong width = 0, height = 0;
  vcore_test::unscript_all();
  // In the first row the outer call has already returned when the result matrix is constructed, so
  // the identity's steps stand between Call() and LoadTuple(0). The load then overwrites the
  // identity values with the nine scripted ones, and only after that are width and height taken
  // from outputs 1 and 2.
  const std::vector<SequenceCase> cases = {
      {"CamParToCamMat: the identity of the result runs after the call, then outputs 0, 1, 2", vop::kCamParToCamMat,
       {ScriptedReals(9, 0.5), {Value::L(640)}, {Value::L(480)}}, [&] { matrix = cam.CamParToCamMat(&width, &height); },
       Around(vop::kCamParToCamMat, {StoreTuple(0), InitOutp(0), InitOutp(1), InitOutp(2), Call()},
              Identity(kIdentity), {LoadTuple(0), LoadSingle(1), LoadSingle(2)})},
      {"CamParPoseToHomMat3d: *this and the pose plain, the 3D identity before the load", vop::kCamParPoseToHomMat3d, {ScriptedReals(12, 0.5)},
       [&] { matrix3d = cam.CamParPoseToHomMat3d(pose); },
       Around(vop::kCamParPoseToHomMat3d, {StoreTuple(0), StoreTuple(1), InitOutp(0), Call()},
              Identity(kIdentity3d), {LoadTuple(0)})},
  };
  RunCases(cases);
  // The scripted integers of outputs 1 and 2 arrive through the two pointers, in the order width,
  // height.
  EXPECT_EQ(640, width);
  EXPECT_EQ(480, height);

  // An empty output 0 gives an empty matrix although the identity ran.
  RecordedCall r = RecordCall(vop::kCamParToCamMat, {{}, {Value::L(1)}, {Value::L(1)}},
                              [&] { matrix = cam.CamParToCamMat(&width, &height); }, ScriptIdentities);
  EXPECT_EQ("", r.error);
  // Loading replaces the whole tuple: no scripted values means length 0, not the identity left
  // over from construction.
  EXPECT_EQ(0, matrix.ConvertToTuple().Length());
  vcore_test::unscript_all();
}

// Tool results: a single 3D object model is built by gen_empty_object_model_3d after the call and
// before its load, another tool without a call; an empty output then fails that load (and the empty
// model is released). An array of models is built without a call, so an empty output runs none.
TEST(CamParSequences, ToolResults) {
  // The form of the result decides what an empty output means. A single tool needs one handle, so
  // the call fails; an array can have no elements, so the same output is a valid result. The first
  // table covers the failing forms and the second the arrays.
  VCamPar cam, other;
  VPose pose;
  VImage image = Fresh<VImage>();
  VRegion region = Fresh<VRegion>();
  // Built from an empty handle because the default constructor would run gen_empty_object_model_3d
  // at this point. The live model is assigned further down, just before it is needed.
  VObjectModel3D model(VHandle{});
  VObjectModel3DArray models;
  VPoseArray poses;
  VTuple t(0.5);
  // The stores shared by the member forms called on cam: *this at control input 4 comes first,
  // then the five images at 1 to 5. The VPose form cannot reuse them, since there *this is the
  // pose at 6 and the camera at 4 is stored later as an ordinary argument.
  const std::vector<Step> flowStores = {
      StoreTuple(4), StoreIconic(1), StoreIconic(2), StoreIconic(3),
      StoreIconic(4), StoreIconic(5)};
  VShapeModel3D shape;
  // These rows need their own struct because the calls are meant to fail. Besides the steps, a row
  // carries the operator name expected in the error text and whether a nested call is due.
  struct Single {
    const char* what;
    int index;
    const char* op;
    bool nested;  // the result's default constructor runs gen_empty_object_model_3d
    std::function<void()> call;
    // Runs from the first store up to and including Call(). The opening Create, the nested call
    // and the closing Delete with its error code are added in the loop.
    std::vector<Step> before;
  } singles[] = {
      {"SceneFlowCalib char: two reals, two strings transcoded, the second camera parameters and the pose plain",
       vop::kSceneFlowCalib, "scene_flow_calib", true,
       [&] { model = cam.SceneFlowCalib(image, image, image, image, image, 0.5, 0.5, "a", "b", other, pose); },
       Join(flowStores, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreEnc(2),
                         StoreEnc(3), StoreTuple(5), StoreTuple(6), InitOutp(0),
                         Call()})},
      {"ReduceObjectModel3dByView on one model: *this at 1, the model a handle at 0, the pose plain", vop::kReduceObjectModel3dByView,
       "reduce_object_model_3d_by_view", true, [&] { model = cam.ReduceObjectModel3dByView(region, model, pose); },
       {StoreTuple(1), StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreTuple(2),
        InitOutp(0), Call()}},
      {"VPose::SceneFlowCalib wide: *this at 6, both cameras plain, the strings wide", vop::kSceneFlowCalib, "scene_flow_calib", true,
       [&] { model = pose.SceneFlowCalib(image, image, image, image, image, 0.5, 0.5, L"a", L"b", cam, other); },
       {StoreTuple(6), StoreIconic(1), StoreIconic(2), StoreIconic(3),
        StoreIconic(4), StoreIconic(5), StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE),
        StoreWide(2), StoreWide(3), StoreTuple(4), StoreTuple(5), InitOutp(0),
        Call()}},
      {"CreateShapeModel3d char: the generic name transcoded, its value one integer; a plain tool result", vop::kCreateShapeModel3d,
       "create_shape_model_3d", false,
       [&] { shape = cam.CreateShapeModel3d(model, 0, 0, 0, "gba", 0, 1, 0, 1, 0, 1, 0.1, 0.2, 10, "num_levels", 3); },
       {StoreTuple(1), StoreSingle(0, V_TYPE_HANDLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE),
        StoreSingle(4, V_TYPE_DOUBLE), StoreEnc(5), StoreSingle(6, V_TYPE_DOUBLE), StoreSingle(7, V_TYPE_DOUBLE),
        StoreSingle(8, V_TYPE_DOUBLE), StoreSingle(9, V_TYPE_DOUBLE), StoreSingle(10, V_TYPE_DOUBLE), StoreSingle(11, V_TYPE_DOUBLE),
        StoreSingle(12, V_TYPE_DOUBLE), StoreSingle(13, V_TYPE_DOUBLE), StoreSingle(14, V_TYPE_LONG), StoreEnc(15),
        StoreSingle(16, V_TYPE_LONG), InitOutp(0), Call()}},
  };
  // The lambdas refer to model by reference, so assigning it after the table is filled still
  // reaches them. It stays live through the loop because a failing call throws before its result
  // is assigned to model.
  model = VObjectModel3D();  // a live empty model as the argument of the reduction
  for (const Single& c : singles) {
    RecordedCall r = RecordCall(c.index, {{}}, c.call);
    // The recorded error is the operator name, a space and the code, for instance
    // "scene_flow_calib 7001". It must name the outer operator even where
    // gen_empty_object_model_3d ran last.
    EXPECT_EQ(std::string(c.op) + " 7001", r.error) << c.what;
    std::vector<Step> want = Join({Create(c.index)}, c.before);
    // For SceneFlowCalib the full order is: create the outer call, stores, InitOutp(0), Call(),
    // then a complete gen_empty_object_model_3d call with its own load, then the outer Delete.
    // CreateShapeModel3d skips the middle part since its result is constructed without an
    // operator.
    if (c.nested) want = Join(want, CallSteps(kGenEmpty, {InitOutp(0), Call(), LoadSingle(0)}));
    want.push_back(Delete(verr::kErrEmptyOutput, 1));  // the empty output ends the call before it is loaded
    EXPECT_EQ(vcore_test::describe(want), vcore_test::describe(r.steps)) << c.what;
  }

  // LoadTuple accepts an empty output, so these calls close with a plain Delete. The third and
  // fourth arguments are stored by StoreEnc although t holds a real: the parameter, not the value,
  // chooses the store. The static VPose form has no *this to put first, so its inputs go in the
  // order 0, 1, 2.
  const std::vector<SequenceCase> arrays = {
      {"SceneFlowCalib general: an empty output gives an empty array, no model built", vop::kSceneFlowCalib, {{}},
       [&] { models = cam.SceneFlowCalib(image, image, image, image, image, t, t, t, t, other, pose); },
       CallSteps(vop::kSceneFlowCalib, Join(flowStores, {StoreTuple(0), StoreTuple(1), StoreEnc(2),
                                    StoreEnc(3), StoreTuple(5), StoreTuple(6),
                                    InitOutp(0), Call(), LoadTuple(0)}))},
      {"VPose::ReduceObjectModel3dByView static: the models, the camera and the poses as tuples", vop::kReduceObjectModel3dByView, {{}},
       [&] { models = VPose::ReduceObjectModel3dByView(region, models, cam, poses); },
       CallSteps(vop::kReduceObjectModel3dByView, {StoreIconic(1), StoreTuple(0), StoreTuple(1), StoreTuple(2),
                   InitOutp(0), Call(), LoadTuple(0)})},
  };
  RunCases(arrays);
  EXPECT_EQ(0, models.Length());
  vcore_test::unscript_all();
}

// Two things are checked together: where the helper calls for pose arrays fall among the steps,
// and that the same argument may be stored in different ways depending on the overload that takes
// it.
TEST(CamParSequences, PoseArraysAndTheStoresThatDifferBetweenForms) {
  VCamPar cam, other;
  VPose pose, out;
  // Two poses of different content make an array whose join takes two elements, matching
  // ArrayJoins(2) in the rows that pass poses in.
  VPose two[] = {VPose(VTuple(1.0)), VPose(VTuple(2.0))};
  VPoseArray poses(two, 2), found;
  VImage image = Fresh<VImage>(), map;
  VXLDCont contour = Fresh<VXLDCont>();
  VCalibData calib = Tool<VCalibData>(vsem::kCalibData);
  VCameraSetupModel setup = Tool<VCameraSetupModel>(vsem::kCameraSetupModel);
  VDescriptorModel descriptor = Tool<VDescriptorModel>(vsem::kDescriptorModel);
  VTuple t(0.5), r0, r1;
  double d0 = 0;
  // Typed as VString to select the VString and tuple overloads; the rows that use literals select
  // the char and wide ones.
  const VString scale("mm"), type("area_scan_division");
  // Read the rows of one operator against each other. The scale of GenImageToWorldPlaneMap is
  // StoreEnc(6) when it comes as a tuple but StoreSingle(6, V_TYPE_STRING) as a char literal, and
  // the index tuple of SetCalibDataCamParam is StoreEnc(1) with a VString type but StoreTuple(1)
  // with a wide one. Pose arrays going in are joined before their single store; those coming out
  // are cut after their load, except in CameraCalibration, where another load comes between the
  // two.
  const std::vector<SequenceCase> cases = {
      {"HandEyeCalibration scalar: *this at 7 first, the robot poses joined after it, one real back", vop::kHandEyeCalibration,
       {ScriptedReals(7, 0.5), ScriptedReals(7, 0.5), ScriptedReals(1, 0.5)},
       [&] { out = cam.HandEyeCalibration(t, t, t, t, t, t, poses, "nonlinear", "error_pose", &pose, &d0); },
       Around(vop::kHandEyeCalibration, {StoreTuple(7), StoreTuple(0), StoreTuple(1), StoreTuple(2),
                     StoreTuple(3), StoreTuple(4), StoreTuple(5)},
              sequence_cases::ArrayJoins(2), {StoreTuple(6), StoreEnc(8), StoreEnc(9), InitOutp(0),
                         InitOutp(1), InitOutp(2), Call(), LoadTuple(0),
                         LoadTuple(1), LoadSingle(2)})},
      {"CameraCalibration general: *this at 5, the start poses joined, the final poses cut into two", vop::kCameraCalibration,
       {ScriptedReals(9, 0.5), ScriptedReals(14, 0.5), ScriptedReals(2, 0.5)}, [&] { other = cam.CameraCalibration(t, t, t, t, t, poses, t, &found, &r0); },
       Join(Join({Create(vop::kCameraCalibration), StoreTuple(5), StoreTuple(0), StoreTuple(1),
                  StoreTuple(2), StoreTuple(3), StoreTuple(4)},
                 sequence_cases::ArrayJoins(2)),
            Join(Join({StoreTuple(6), StoreEnc(7), InitOutp(0), InitOutp(1),
                       InitOutp(2), Call(), LoadTuple(0), LoadTuple(1)},
                      sequence_cases::ArrayCuts(2)),
                 {LoadTuple(2), Delete()}))},
      {"GetRectanglePose general: the contour, the weighting transcoded, the poses cut after the load", vop::kGetRectanglePose,
       {ScriptedReals(14, 0.5), ScriptedReals(2, 0.5), ScriptedReals(2, 0.5)},
       [&] { found = cam.GetRectanglePose(contour, t, t, VString("tukey"), 2.0, &r0, &r1); },
       Join(Join({Create(vop::kGetRectanglePose), StoreTuple(0), StoreIconic(1), StoreTuple(1),
                  StoreTuple(2), StoreEnc(3), StoreSingle(4, V_TYPE_DOUBLE), InitOutp(0),
                  InitOutp(1), InitOutp(2), Call(), LoadTuple(0)},
                 sequence_cases::ArrayCuts(2)),
            {LoadTuple(1), LoadTuple(2), Delete()})},
      {"GetCirclePose char: still a tuple back, the radius in place, the output type transcoded", vop::kGetCirclePose,
       {ScriptedReals(6, 0.5), ScriptedReals(6, 0.5)}, [&] { r0 = cam.GetCirclePose(contour, 0.01, "pose", &r1); },
       CallSteps(vop::kGetCirclePose, {StoreTuple(0), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), StoreEnc(2),
                   InitOutp(0), InitOutp(1), Call(), LoadTuple(0), LoadTuple(1)})},
      {"GenImageToWorldPlaneMap general: the scale tuple transcoded at 6", vop::kGenImageToWorldPlaneMap, {},
       [&] { map = cam.GenImageToWorldPlaneMap(pose, 640, 480, 320, 240, VTuple(scale), type); },
       CallSteps(vop::kGenImageToWorldPlaneMap, {StoreTuple(0), StoreTuple(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
                   StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), StoreEnc(6), StoreEnc(7),
                   InitOutp(1), Call(), LoadIconic(1)})},
      {"GenImageToWorldPlaneMap char: the scale as the caller's bytes, the map type transcoded", vop::kGenImageToWorldPlaneMap, {},
       [&] { map = cam.GenImageToWorldPlaneMap(pose, 640, 480, 320, 240, "mm", "bilinear"); },
       CallSteps(vop::kGenImageToWorldPlaneMap, {StoreTuple(0), StoreTuple(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG),
                   StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_STRING), StoreEnc(7),
                   InitOutp(1), Call(), LoadIconic(1)})},
      {"ImagePointsToWorldPlane VString: the scale plain at 4, both outputs tuples", vop::kImagePointsToWorldPlane, {ScriptedReals(2, 0.5), ScriptedReals(2, 0.5)},
       [&] { cam.ImagePointsToWorldPlane(pose, t, t, scale, &r0, &r1); },
       CallSteps(vop::kImagePointsToWorldPlane, {StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3),
                   StoreSingle(4, V_TYPE_STRING), InitOutp(0), InitOutp(1), Call(),
                   LoadTuple(0), LoadTuple(1)})},
      {"ImageToWorldPlane wide: the scale and the interpolation wide", vop::kImageToWorldPlane, {},
       [&] { map = cam.ImageToWorldPlane(image, pose, 320, 240, L"mm", L"bilinear"); },
       CallSteps(vop::kImageToWorldPlane, {StoreTuple(0), StoreIconic(1), StoreTuple(1), StoreSingle(2, V_TYPE_LONG),
                   StoreSingle(3, V_TYPE_LONG), StoreWide(4), StoreWide(5), InitOutp(1),
                   Call(), LoadIconic(1)})},
      {"SetCalibDataCamParam VString: *this at 3, the indices and the type transcoded", vop::kSetCalibDataCamParam, {},
       [&] { cam.SetCalibDataCamParam(calib, t, type); },
       CallSteps(vop::kSetCalibDataCamParam, {StoreTuple(3), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2),
                   Call()})},
      {"SetCalibDataCamParam wide: the index tuple plain, the type wide", vop::kSetCalibDataCamParam, {},
       [&] { cam.SetCalibDataCamParam(calib, t, L"area_scan_division"); },
       CallSteps(vop::kSetCalibDataCamParam, {StoreTuple(3), StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreWide(2),
                   Call()})},
      {"SetCameraSetupCamParam char: *this at 3, the type transcoded, the pose tuple plain", vop::kSetCameraSetupCamParam, {},
       [&] { cam.SetCameraSetupCamParam(setup, t, "area_scan_division", t); },
       CallSteps(vop::kSetCameraSetupCamParam, {StoreTuple(3), StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreEnc(2),
                   StoreTuple(4), Call()})},
      {"ChangeRadialDistortionCamPar char: *this at 1, the mode transcoded at 0, the new camera loaded plain", vop::kChangeRadialDistortionCamPar,
       {ScriptedReals(9, 0.5)}, [&] { other = cam.ChangeRadialDistortionCamPar("fixed", 0.5); },
       CallSteps(vop::kChangeRadialDistortionCamPar, {StoreTuple(1), StoreEnc(0), StoreSingle(2, V_TYPE_DOUBLE), InitOutp(0),
                   Call(), LoadTuple(0)})},
      {"GenRadialDistortionMap: *this plain, the second camera parameters plain", vop::kGenRadialDistortionMap, {},
       [&] { map = cam.GenRadialDistortionMap(other, "bilinear"); },
       CallSteps(vop::kGenRadialDistortionMap, {StoreTuple(0), StoreTuple(1), StoreEnc(2), InitOutp(1),
                   Call(), LoadIconic(1)})},
      {"ChangeRadialDistortionPoints: *this at 2, the target camera parameters plain at 3", vop::kChangeRadialDistortionPoints, {ScriptedReals(2, 0.5), ScriptedReals(2, 0.5)},
       [&] { cam.ChangeRadialDistortionPoints(t, t, other, &r0, &r1); },
       CallSteps(vop::kChangeRadialDistortionPoints, {StoreTuple(2), StoreTuple(0), StoreTuple(1), StoreTuple(3),
                   InitOutp(0), InitOutp(1), Call(), LoadTuple(0), LoadTuple(1)})},
      {"GetLineOfSight: *this at 2, six tuples back", vop::kGetLineOfSight, {ScriptedReals(1, 0.5), ScriptedReals(1, 0.5), ScriptedReals(1, 0.5), ScriptedReals(1, 0.5), ScriptedReals(1, 0.5), ScriptedReals(1, 0.5)},
       [&] { cam.GetLineOfSight(t, t, &r0, &r0, &r0, &r1, &r1, &r1); },
       CallSteps(vop::kGetLineOfSight, {StoreTuple(2), StoreTuple(0), StoreTuple(1), InitOutp(0),
                   InitOutp(1), InitOutp(2), InitOutp(3), InitOutp(4),
                   InitOutp(5), Call(), LoadTuple(0), LoadTuple(1), LoadTuple(2),
                   LoadTuple(3), LoadTuple(4), LoadTuple(5)})},
      {"VPose::FindCalibDescriptorModel static: the scores prepared and loaded first, then the poses cut", vop::kFindCalibDescriptorModel,
       {ScriptedReals(14, 0.5), ScriptedReals(2, 0.5)},
       [&] { r0 = VPose::FindCalibDescriptorModel(image, descriptor, t, t, t, t, t, 2, cam, t, &found); },
       Join(Join({Create(vop::kFindCalibDescriptorModel), StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1),
                  StoreEnc(2), StoreEnc(3), StoreEnc(4), StoreTuple(5),
                  StoreSingle(6, V_TYPE_LONG), StoreTuple(7), StoreEnc(8), InitOutp(1),
                  InitOutp(0), Call(), LoadTuple(1), LoadTuple(0)},
                 sequence_cases::ArrayCuts(2)),
            {Delete()})},
  };
  RunCases(cases);
  // The last row scripts 14 values for the poses, and a pose takes 7, so the cut gives 14 / 7 = 2
  // poses.
  EXPECT_EQ(2, found.Length());
  // The scores of the last row, loaded from output 1 ahead of the poses. GetLineOfSight had left
  // one value in r0, so a length of two shows that this call replaced it.
  EXPECT_EQ(2, r0.Length());
}

// Camera parameters of the model the bundled core computes: focus 10 mm, no distortion, pixels of
// 10 um, the principal point at (320, 240) of a 640 x 480 image.
VCamPar Pinhole() {
  const char* model = "area_scan_division";
  // Element 0 is the model name and eight numbers follow, nine elements together. The position
  // gives a number its meaning: 1 is the focus, 2 the distortion, 3 and 4 the pixel size, 5 and 6
  // the principal point, 7 and 8 the image size.
  VTuple t(model);
  for (double v : {0.01, 0.0, 1e-5, 1e-5, 320.0, 240.0, 640.0, 480.0}) t.Append(VTuple(v));
  return VCamPar(t);
}

// Nothing is scripted here: the results come from the bundled core's own computation, so any
// script left behind by another test has to go first.
TEST(CamParEndToEnd, ProjectionLinesOfSightAndTheCameraMatrix) {
  vcore_test::unscript_all();
  const VCamPar cam = Pinhole();
  VTuple row, column;
  cam.Project3dPoint(VTuple(0.001), VTuple(0.0), VTuple(1.0), &row, &column);
  ASSERT_EQ(1, row.Length());
  // With y = 0 the point lies on the optical axis vertically, so the row is the principal point's
  // 240.
  EXPECT_DOUBLE_EQ(240.0, row[0].D());
  EXPECT_DOUBLE_EQ(321.0, column[0].D()) << "1 mm at 1 m through a 10 mm lens is 10 um: one pixel";

  VTuple px, py, pz, qx, qy, qz;
  // The line runs from the projection centre to the plane z = 1. Column 330 is 10 pixels right of
  // 320, that is 10 * 1e-5 = 1e-4 m on the sensor; divided by the focus of 0.01 m this gives x =
  // 0.01 at z = 1.
  cam.GetLineOfSight(VTuple(240.0), VTuple(330.0), &px, &py, &pz, &qx, &qy, &qz);
  EXPECT_DOUBLE_EQ(0.0, pz[0].D());
  EXPECT_DOUBLE_EQ(1.0, qz[0].D());
  EXPECT_DOUBLE_EQ(0.01, qx[0].D());

  Vlong width = 0, height = 0;
  const VHomMat2D matrix = cam.CamParToCamMat(&width, &height);
  EXPECT_EQ(640, width);
  EXPECT_EQ(480, height);
  // The matrix is compared row by row: focus over pixel size is 0.01 / 1e-5 = 1000 on the
  // diagonal, 320 and 240 stand in the last column, and the last row is 0, 0, 1.
  EXPECT_EQ(Text(VTuple(1000.0).Append(VTuple(0.0)).Append(VTuple(320.0)).Append(VTuple(0.0))
                     .Append(VTuple(1000.0)).Append(VTuple(240.0)).Append(VTuple(0.0)).Append(VTuple(0.0))
                     .Append(VTuple(1.0))),
            Text(matrix));

  // Back from the matrix into *this: the same camera matrix again.
  VCamPar back(VTuple(7.0));
  // The matrix holds the focus and the pixel size only as their quotient, 1000, so the original
  // pair cannot be recovered from it. That is why the check below compares the matrices made from
  // both cameras and not the parameters themselves.
  back.CamMatToCamPar(matrix, 0.0, width, height);
  // The value 7.0 that back started with is gone: a complete camera has the model name and eight
  // numbers.
  EXPECT_EQ(9, back.ConvertToTuple().Length());
  EXPECT_EQ(Text(matrix), Text(back.CamParToCamMat(&width, &height)));

  // The distortion is element 2 of the tuple, after the model name and the focus.
  const VCamPar changed = cam.ChangeRadialDistortionCamPar("fixed", -100.0);
  EXPECT_DOUBLE_EQ(-100.0, changed.ConvertToTuple()[2].D());
  EXPECT_DOUBLE_EQ(0.0, cam.ConvertToTuple()[2].D()) << "a const member leaves *this unchanged";

  // A camera of a model the core does not compute is refused, and the refusal names the operator.
  try {
    (void)VCamPar(VTuple("line_scan")).CamParToCamMat(&width, &height);
    ADD_FAILURE() << "a model the core does not compute";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(std::string("cam_par_to_cam_mat"), e.ProcName().Text());
  }
}

// Serialising and cloning must carry the values over unchanged, and a refused item must not
// disturb the target. The last part uses both cameras, the original and the one read back, in one
// scene.
TEST(CamParEndToEnd, SerialisedFormAndSceneCameras) {
  vcore_test::unscript_all();
  const VCamPar cam = Pinhole();
  const VSerializedItem item = cam.SerializeCamPar();
  VCamPar back;
  // The target is a default-constructed camera, so what it holds afterwards comes from the item.
  back.DeserializeCamPar(item);
  EXPECT_EQ(Text(cam.ConvertToTuple()), Text(back.ConvertToTuple()));
  EXPECT_EQ(Text(cam.ConvertToTuple()), Text(cam.Clone().ConvertToTuple()));

  // An item of another kind is refused before the load: *this keeps its values.
  const VSerializedItem poseItem = VPose(VTuple(0.0).Append(VTuple(0.0)).Append(VTuple(1.0)).Append(VTuple(0.0))
                                             .Append(VTuple(0.0)).Append(VTuple(0.0)).Append(VTuple(Vlong{0})))
                                       .SerializePose();
  // The item holds a complete pose of six reals and an integer type, so it is its kind that gets
  // it refused and not damaged content.
  EXPECT_THROW(back.DeserializeCamPar(poseItem), VOperatorException);
  EXPECT_EQ(Text(cam.ConvertToTuple()), Text(back.ConvertToTuple()));

  VScene3D scene;
  // The return value is the index of the camera in the scene. It counts from 0 in the order of
  // adding, so the expected 0 and 1 depend on a new scene and on the order of these two calls.
  EXPECT_EQ(0, cam.AddScene3dCamera(scene));
  EXPECT_EQ(1, back.AddScene3dCamera(scene));
}

// The static member is run twice: once against a script to record its steps, and once against the
// bundled core to see its effect on the matrices.
TEST(MatrixArrays, TheStaticClearTakesEveryMatrixOfTheArray) {
  vcore_test::unscript_all();
  VMatrix two[] = {VMatrix(1, 1, 1.0), VMatrix(1, 1, 2.0)};
  // The array refers to the same matrices as the elements of two, which is what lets the last
  // check observe the clear through two.
  const VMatrixArray matrices(two, 2);
  EXPECT_EQ(2, matrices.Length());
  // The script answers this call in place of the core, so the matrices are still live for the
  // actual clear that follows.
  RecordedCall r = RecordCall(vop::kClearMatrix, {}, [&] { VMatrix::ClearMatrix(matrices); });
  EXPECT_EQ("", r.error);
  // One StoreTuple with both handles and a single Call() are expected, not one call per matrix.
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kClearMatrix, {StoreTuple(0), Call()})), vcore_test::describe(r.steps));
  // Without this the second ClearMatrix would again get the scripted answer and leave the matrices
  // uncleared.
  vcore_test::unscript_all();
  VMatrix::ClearMatrix(matrices);
  for (const VMatrix& m : two) EXPECT_THROW((void)m.GetFullMatrix(), VOperatorException) << "the matrix is cleared";
}

}  // namespace
