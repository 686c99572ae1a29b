// The call sequences of the calibration data, camera setup and stereo model classes as their class
// descriptions spell them out, typed by hand (not from the registry): where *this and the camera
// setup model go, the store kind of every input (in place, tuple, transcoded, wide), the camera
// parameters passed with the interface encoding in every form (they name their camera type in
// text), poses passed plainly, the outputs and their order, the nested create of a 3D object model
// result, the creating constructors (the one from a Vlong of the camera setup model creates) and
// Clone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VCalibData.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VCameraSetupModel.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VObjectModel3D.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VStereoModel.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/steps.h"
#include "error_codes.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Tool;
using sequence_cases::Join;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using sequence_cases::GenEmpty;
using sequence_cases::kGenEmpty;
using sequence_cases::Made;

// Camera parameters that name their camera type in text, as real ones do.
VCamPar Camera() {
  // Nine elements of mixed type: the text at index 0, six reals, then the two integers 640 and
  // 480. The text makes this a mixed tuple, where a purely numeric one would not show how text
  // inside camera parameters is passed.
  VTuple t("area_scan_division");
  t.Append(VTuple(0.016)).Append(VTuple(-500.0)).Append(VTuple(5e-6)).Append(VTuple(5e-6));
  t.Append(VTuple(320.0)).Append(VTuple(240.0)).Append(VTuple(Vlong{640})).Append(VTuple(Vlong{480}));
  return VCamPar(t);
}

// Runs call against the bundled core (nothing scripted) with the recording on.
std::vector<Step> RecordBundled(const std::function<void()>& call) {
  // Scripts left over from an earlier call would answer in place of the bundled core, so they are
  // removed before the recording starts.
  vcore_test::unscript_all();
  std::vector<Step> steps;
  // Record answers the error as text and an empty string when the call went through. The check is
  // not fatal: the steps gathered so far are still returned, and the caller's comparison then
  // shows where the sequence broke off.
  EXPECT_EQ("", recorded_call::Record(call, &steps));
  return steps;
}

// Each case gives a label, the operator, its scripted outputs, the call and the expected steps. In
// the outputs the outer braces count outputs and the inner ones the values of one output, so
// {{Value::L(0)}, {Value::L(1)}} is two outputs of one integer each. Control parameters are
// numbered from 0 and iconic ones from 1, which is why FindCalibObject expects both StoreIconic(1)
// and StoreSingle(1).
TEST(CalibrationSequences, CalibDataMembers) {
  // The object under test takes control input 0 in every case, so the explicit arguments start at
  // control input 1. A wrong offset would show as a shifted index in each later store step.
  const VCalibData calib = Tool<VCalibData>(vsem::kCalibData);
  const VCamPar cam = Camera();
  VImage image = recorded_call::Fresh<VImage>();
  // This pose is written by the GetCalibDataObservPose case and is then the input of the
  // SetCalibDataObservPose case after it, so the order of the two cases decides what the second
  // one passes.
  VPose pose;
  // The tuple holds one integer and no text, yet some cases expect it transcoded. The store kind
  // follows from the chosen overload and the parameter's place, not from the content:
  // SetCalibDataObservPoints passes this same tuple four times and expects it plain at 4, 5 and 7
  // but transcoded at 6.
  VTuple t(Vlong{1}), r0, r1;
  double error = 0;
  // The lambdas capture the locals above by reference and run only when the cases are executed, so
  // those locals must outlive the list. Several cases assign r0, and each of them replaces the
  // value of the one before.
  const std::vector<SequenceCase> cases = {
      {"SetCalibDataCamParam VString: the indices and the type transcoded, the camera parameters too (they "
       "name the camera type)",
       vop::kSetCalibDataCamParam, {}, [&] { calib.SetCalibDataCamParam(t, VString("area_scan_division"), cam); },
       CallSteps(vop::kSetCalibDataCamParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreTuple(3), Call()})},
      {"SetCalibDataCamParam wide: the indices plain, the type wide, the camera parameters plain",
       vop::kSetCalibDataCamParam, {}, [&] { calib.SetCalibDataCamParam(t, L"area_scan_division", cam); },
       CallSteps(vop::kSetCalibDataCamParam, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreWide(2), StoreTuple(3), Call()})},
      {"SetCalibDataCalibObject scalar: the description a real in place", vop::kSetCalibDataCalibObject, {},
       [&] { calib.SetCalibDataCalibObject(0, 0.5); }, CallSteps(vop::kSetCalibDataCalibObject, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"SetCalibDataCalibObject general: the description transcoded", vop::kSetCalibDataCalibObject, {},
       [&] { calib.SetCalibDataCalibObject(0, VTuple("plate.descr")); },
       CallSteps(vop::kSetCalibDataCalibObject, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreEnc(2), Call()})},
      {"GetCalibData wide: the strings wide, the index in place, the values still decoded", vop::kGetCalibData,
       {{Value::S("x")}}, [&] { r0 = calib.GetCalibData(L"camera", 0, L"params"); },
       CallSteps(vop::kGetCalibData, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreSingle(2, V_TYPE_LONG), StoreWide(3), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetCalibData general: every input transcoded", vop::kSetCalibData, {},
       [&] { calib.SetCalibData(VString("model"), t, VString("reference_camera"), t); },
       CallSteps(vop::kSetCalibData, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3), StoreEnc(4), Call()})},
      {"RemoveCalibData char: the type transcoded, the index in place", vop::kRemoveCalibData, {},
       [&] { calib.RemoveCalibData("calib_obj_pose", 3); }, CallSteps(vop::kRemoveCalibData, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), Call()})},
      {"FindCalibObject: *this, then the image, three indices, the generic tuples transcoded", vop::kFindCalibObject, {},
       [&] { calib.FindCalibObject(image, 0, 1, 2, t, t); },
       CallSteps(vop::kFindCalibObject, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG), StoreEnc(4), StoreEnc(5), Call()})},
      {"GetCalibDataObservContours wide: the name wide, iconic output 1 returned", vop::kGetCalibDataObservContours, {},
       [&] { VXLDCont c = calib.GetCalibDataObservContours(L"marks", 0, 0, 0); },
       CallSteps(vop::kGetCalibDataObservContours, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG), StoreSingle(4, V_TYPE_LONG), InitOutp(1), Call(),
                   LoadIconic(1)})},
      {"GetCalibDataObservPose: output 0 loaded into a pose", vop::kGetCalibDataObservPose, {std::vector<Value>(7, Value::D(0.5))},
       [&] { pose = calib.GetCalibDataObservPose(0, 0, 1); },
       CallSteps(vop::kGetCalibDataObservPose, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG), InitOutp(0), Call(), LoadTuple(0)})},
      {"SetCalibDataObservPose: the pose plain at 4", vop::kSetCalibDataObservPose, {}, [&] { calib.SetCalibDataObservPose(0, 0, 1, pose); },
       CallSteps(vop::kSetCalibDataObservPose, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG), StoreTuple(4), Call()})},
      {"GetCalibDataObservPoints: four outputs in order, the null targets handed to their loaders (which drop them)",
       vop::kGetCalibDataObservPoints,
       {{Value::D(1)}, {Value::D(2)}, {Value::L(3)}, {Value::D(4)}},
       [&] { calib.GetCalibDataObservPoints(0, 0, 1, &r0, nullptr, &r1, nullptr); },
       CallSteps(vop::kGetCalibDataObservPoints, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG), InitOutp(0), InitOutp(1), InitOutp(2),
                   InitOutp(3), Call(), LoadTuple(0), LoadTuple(1), LoadTuple(2),
                   LoadTuple(3)})},
      {"SetCalibDataObservPoints: rows, columns and pose plain, the index transcoded", vop::kSetCalibDataObservPoints, {},
       [&] { calib.SetCalibDataObservPoints(0, 0, 1, t, t, t, t); },
       CallSteps(vop::kSetCalibDataObservPoints, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG), StoreTuple(4), StoreTuple(5), StoreEnc(6), StoreTuple(7), Call()})},
      {"QueryCalibDataObservIndices char: output 0 returned, output 1 through the pointer", vop::kQueryCalibDataObservIndices,
       {{Value::L(0)}, {Value::L(1)}}, [&] { r0 = calib.QueryCalibDataObservIndices("camera", 0, &r1); },
       CallSteps(vop::kQueryCalibDataObservIndices, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), InitOutp(0), InitOutp(1), Call(),
                   LoadTuple(0), LoadTuple(1)})},
      {"CalibrateCameras: the error loaded as one real", vop::kCalibrateCameras, {{Value::D(0.25)}},
       [&] { error = calib.CalibrateCameras(); },
       CallSteps(vop::kCalibrateCameras, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)})},
      {"WriteCalibData wide: the file name wide", vop::kWriteCalibData, {}, [&] { calib.WriteCalibData(L"calib.ccd"); },
       CallSteps(vop::kWriteCalibData, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
  };
  // The calls run here. The checks after this line read what the lambdas left in the captured
  // locals, so they cannot move above it.
  RunSequenceCases(cases);
  // The scripted 0.25 has an exact binary form and passes through unchanged, so comparing for
  // equality is sound.
  EXPECT_EQ(0.25, error);
  // The scripted output held seven reals, and all of them must arrive in the pose.
  EXPECT_EQ(7, pose.ConvertToTuple().Length());
  // The last case to assign r0 is QueryCalibDataObservIndices, whose output 0 is scripted with one
  // integer.
  EXPECT_EQ(1, r0.Length());

  // An empty error output is no error value: the scalar load refuses it.
  RecordedCall empty = RecordCall(vop::kCalibrateCameras, {}, [&] { calib.CalibrateCameras(); });
  // The recorded error is the operator's name followed by the code. The empty braces script no
  // output values, so the call itself succeeds and the refusal comes from reading the single real.
  EXPECT_EQ("calibrate_cameras 7001", empty.error);
  // An empty pose output leaves the pose empty.
  RecordedCall no_pose = RecordCall(vop::kGetCalibDataObservPose, {}, [&] { pose = calib.GetCalibDataObservPose(0, 0, 1); });
  vcore_test::unscript_all();
  // A tuple load accepts an empty output, unlike the scalar load above. The pose held seven values
  // from the earlier case, so a length of 0 also shows that the assignment replaced them.
  EXPECT_EQ("", no_pose.error);
  EXPECT_EQ(0, pose.ConvertToTuple().Length());
}

// Wide and narrow forms of one operator are paired here because they differ in more than the text:
// in CreateStereoModel the trailing tuple is stored plain next to wide texts and transcoded next
// to char texts.
TEST(CalibrationSequences, CameraSetupModelMembers) {
  const VCameraSetupModel setup = Tool<VCameraSetupModel>(vsem::kCameraSetupModel);
  const VCamPar cam = Camera();
  VTuple t(Vlong{0}), got;
  // Two separate targets keep both results alive at the same time, which the comparison after the
  // run needs. With one shared target the second call would replace the first result.
  VStereoModel wide, narrow;
  // The lists given to Made stop at the call, while those given to CallSteps spell out their
  // loads. Whatever is expected after the call of a creating member therefore comes from Made, and
  // adding a load step to such a list would expect it twice.
  const std::vector<SequenceCase> cases = {
      {"SetCameraSetupCamParam VString: index, pose and camera parameters plain, the type transcoded",
       vop::kSetCameraSetupCamParam, {}, [&] { setup.SetCameraSetupCamParam(t, VString("area_scan_division"), cam, t); },
       CallSteps(vop::kSetCameraSetupCamParam, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreEnc(2), StoreTuple(3), StoreTuple(4), Call()})},
      {"SetCameraSetupCamParam wide: the type wide, the camera parameters plain", vop::kSetCameraSetupCamParam, {},
       [&] { setup.SetCameraSetupCamParam(t, L"area_scan_division", cam, t); },
       CallSteps(vop::kSetCameraSetupCamParam, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreWide(2), StoreTuple(3), StoreTuple(4), Call()})},
      {"SetCameraSetupParam scalar: the index in place, the name transcoded, the value a real", vop::kSetCameraSetupParam, {},
       [&] { setup.SetCameraSetupParam(0, "coord_transf_pose", 0.5); },
       CallSteps(vop::kSetCameraSetupParam, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreEnc(2), StoreSingle(3, V_TYPE_DOUBLE), Call()})},
      {"SetCameraSetupParam general: all three transcoded", vop::kSetCameraSetupParam, {},
       [&] { setup.SetCameraSetupParam(t, VString("coord_transf_pose"), t); },
       CallSteps(vop::kSetCameraSetupParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3), Call()})},
      {"GetCameraSetupParam wide: the name wide, the values still decoded", vop::kGetCameraSetupParam, {{Value::D(1.0)}},
       [&] { got = setup.GetCameraSetupParam(0, L"pose"); },
       CallSteps(vop::kGetCameraSetupParam, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreWide(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"CreateStereoModel wide: *this at 0, the texts wide, the tuple plain, output 0 loaded as a stereo model", vop::kCreateStereoModel,
       {{Value::H(vsem::kStereoModel)}}, [&] { wide = setup.CreateStereoModel(L"surface_pairwise", L"x", t); },
       Made(vop::kCreateStereoModel, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), StoreTuple(3), InitOutp(0), Call()})},
      {"CreateStereoModel char: all three transcoded", vop::kCreateStereoModel, {{Value::H(vsem::kStereoModel)}},
       [&] { narrow = setup.CreateStereoModel("surface_pairwise", "x", t); },
       Made(vop::kCreateStereoModel, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3), InitOutp(0), Call()})},
  };
  RunSequenceCases(cases);
  // The scripted output is one real, so the returned tuple has one element.
  EXPECT_EQ(1, got.Length());
  EXPECT_TRUE(wide.IsInitialized());
  EXPECT_TRUE(narrow.IsInitialized());
  EXPECT_FALSE(wide == narrow) << "a new model for every call";
}

// The order of the cases matters in this test: the refused create needs the model that the case
// before it loaded into made. Two cases write their steps from Create to Delete by hand instead of
// using CallSteps, the refused create and the scalar ReconstructPointsStereo, as their closing
// Delete step carries values of its own.
TEST(CalibrationSequences, StereoModelMembers) {
  const VStereoModel stereo = Tool<VStereoModel>(vsem::kStereoModel);
  const VCameraSetupModel setup = Tool<VCameraSetupModel>(vsem::kCameraSetupModel);
  // made receives a model from the general create, and held keeps a second reference to it across
  // the refused create.
  VStereoModel made, held;
  VObjectModel3D surface, named;
  VImage image = recorded_call::Fresh<VImage>();
  VTuple t(Vlong{0}), r0, r1;
  // The targets start at 0, a value that none of their scripted outputs has, so a load that was
  // skipped by mistake cannot pass the checks below.
  double x = 0, z = 0;
  Vlong index = 0;
  // The kind given to a scripted handle is what the library's type check sees. The refused create
  // scripts a camera setup model in the same place to make that check fail.
  const Value stereoType = Value::H(vsem::kStereoModel), modelType = Value::H(vsem::kObjectModel3d);
  // Where a member returns a 3D object model, Join puts the whole nested create between the
  // member's call and its load. Null targets differ by form: a scalar output with a null target
  // has its InitOutp step but no load, while a tuple output with a null target still shows its
  // LoadTuple step, as in GetStereoModelImagePairs.
  const std::vector<SequenceCase> cases = {
      {"VStereoModel(setup, char...): the setup's handle at 0, the texts and the tuple transcoded", vop::kCreateStereoModel,
       {{stereoType}}, [&] { EXPECT_TRUE(VStereoModel(setup, "surface_pairwise", "x", t).IsInitialized()); },
       Made(vop::kCreateStereoModel, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3), InitOutp(0), Call()})},
      {"VStereoModel(setup, wide...): the texts wide, the tuple plain", vop::kCreateStereoModel, {{stereoType}},
       [&] { EXPECT_TRUE(VStereoModel(setup, L"surface_pairwise", L"x", t).IsInitialized()); },
       Made(vop::kCreateStereoModel, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), StoreTuple(3), InitOutp(0), Call()})},
      {"CreateStereoModel general: the setup at 0, output 0 into *this", vop::kCreateStereoModel, {{stereoType}},
       [&] { made.CreateStereoModel(setup, VString("surface_pairwise"), t, t); },
       Made(vop::kCreateStereoModel, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3), InitOutp(0), Call()})},
      {"CreateStereoModel answering a camera setup model: refused in the type check, the instance ended, the "
       "model kept",
       vop::kCreateStereoModel, {{Value::H(vsem::kCameraSetupModel)}},
       [&] {
         // The reference is taken before the refused call. Taken afterwards, it would equal made
         // whatever the call had done to it.
         held = made;
         // The operator itself succeeds here and answers a handle of the wrong kind, so the
         // exception comes from the library's check and not from the core's call.
         made.CreateStereoModel(setup, VString("surface_pairwise"), t, t);
       },
       {Create(vop::kCreateStereoModel), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3), InitOutp(0), Call(),
        Delete(verr::kErrLibraryFailure, 1)},
       "AssertHandleType 2"},
      {"ReconstructSurfaceStereo: the result's empty model made after the call and before the load, which "
       "replaces it",
       vop::kReconstructSurfaceStereo, {{modelType}}, [&] { surface = stereo.ReconstructSurfaceStereo(image); },
       CallSteps(vop::kReconstructSurfaceStereo, Join(Join({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), InitOutp(0), Call()}, GenEmpty()),
                      {LoadSingle(0)}))},
      {"GetStereoModelObjectModel3d wide: the name wide, the nested create before the load", vop::kGetStereoModelObjectModel3d, {{modelType}},
       [&] { named = stereo.GetStereoModelObjectModel3d(L"m3d"); },
       CallSteps(vop::kGetStereoModelObjectModel3d, Join(Join({StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call()}, GenEmpty()),
                       {LoadSingle(0)}))},
      {"ReconstructPointsStereo scalar: five outputs in order; outputs 1 and 3 with null targets are not read", vop::kReconstructPointsStereo,
       {{Value::D(1)}, {Value::D(2)}, {Value::D(3)}, {Value::D(4)}, {Value::L(5)}},
       [&] { stereo.ReconstructPointsStereo(1.5, 2.5, t, 0, 1, &x, nullptr, &z, nullptr, &index); },
       {Create(vop::kReconstructPointsStereo), StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreTuple(3), StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), InitOutp(0),
        InitOutp(1), InitOutp(2), InitOutp(3), InitOutp(4), Call(),
        LoadSingle(0), LoadSingle(2), LoadSingle(4), Delete(2, 0xA)}},
      {"GetStereoModelObject scalar: the index in place, the name transcoded, iconic output 1 returned", vop::kGetStereoModelObject, {},
       [&] { VObject o = stereo.GetStereoModelObject(0, "from_image_rect"); },
       CallSteps(vop::kGetStereoModelObject, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreEnc(2), InitOutp(1), Call(), LoadIconic(1)})},
      {"GetStereoModelImagePairs: output 0 returned, output 1 handed to its loader with the null target", vop::kGetStereoModelImagePairs,
       {{Value::L(0)}, {Value::L(1)}}, [&] { r0 = stereo.GetStereoModelImagePairs(nullptr); },
       CallSteps(vop::kGetStereoModelImagePairs, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), Call(), LoadTuple(0),
                  LoadTuple(1)})},
      {"SetStereoModelParam wide: the name wide, the values plain", vop::kSetStereoModelParam, {},
       [&] { stereo.SetStereoModelParam(L"sub_sampling_step", t); },
       CallSteps(vop::kSetStereoModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), Call()})},
      {"SetStereoModelParam VString: name and values transcoded", vop::kSetStereoModelParam, {},
       [&] { stereo.SetStereoModelParam(VString("sub_sampling_step"), t); },
       CallSteps(vop::kSetStereoModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"GetStereoModelParam wide: the name wide, the values still decoded", vop::kGetStereoModelParam, {{Value::S("x")}},
       [&] { r1 = stereo.GetStereoModelParam(L"method"); },
       CallSteps(vop::kGetStereoModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
  };
  RunSequenceCases(cases);
  // The general create filled made, and the refused one after it must not have cleared it.
  EXPECT_TRUE(made.IsInitialized());
  EXPECT_TRUE(made == held) << "the refused load left the model loaded before";
  EXPECT_TRUE(surface.IsInitialized());
  EXPECT_TRUE(named.IsInitialized());
  // Each member's result is a handle of its own, even though both were scripted from the same
  // value.
  EXPECT_FALSE(surface == named);
  // Outputs 0, 2 and 4 were scripted as 1, 3 and 5. Seeing exactly these in x, z and index proves
  // that leaving out the null targets at 1 and 3 does not shift the later outputs.
  EXPECT_EQ(1.0, x);
  EXPECT_EQ(3.0, z);
  EXPECT_EQ(5, index);
  EXPECT_EQ(1, r0.Length());
  EXPECT_EQ(1, r1.Length());

  // The scalar form refuses an empty output at the first one; the outputs before it keep their values.
  x = z = 0;
  // Only output 0 is scripted, with the value 8. Output 1 has a null target and is passed over, so
  // the first empty output that is read is output 2, the one meant for z.
  RecordedCall empty = RecordCall(vop::kReconstructPointsStereo, {{Value::D(8)}}, [&] {
    stereo.ReconstructPointsStereo(1.5, 2.5, t, 0, 1, &x, nullptr, &z, nullptr, &index);
  });
  vcore_test::unscript_all();
  // The code is the same 7001 that the empty error of CalibrateCameras gives, here with this
  // operator's name.
  EXPECT_EQ("reconstruct_points_stereo 7001", empty.error);
  EXPECT_EQ(8.0, x);
  // The exception left the member in the middle of its loads, and the instance must have been
  // ended all the same.
  EXPECT_EQ(0, vcore_test::counters().instances);
}

// A nested create of the 3D object model result that fails ends the member's own call as well and
// leaves no half-built result (the test frame checks the core's counters after every test).
TEST(CalibrationSequences, AFailedNestedCreateEndsTheStereoMemberCall) {
  // The two members reach the nested create from different inputs, an image and a text, but share
  // what follows: call, nested create, load. A failure in the middle step is the moment when two
  // operator instances are open at once.
  const VStereoModel stereo = Tool<VStereoModel>(vsem::kStereoModel);
  VImage image = recorded_call::Fresh<VImage>();
  const struct {
    const char* what;
    int index;
    std::function<void()> call;
  } cases[] = {
      {"ReconstructSurfaceStereo", vop::kReconstructSurfaceStereo, [&] { VObjectModel3D m = stereo.ReconstructSurfaceStereo(image); }},
      {"GetStereoModelObjectModel3d", vop::kGetStereoModelObjectModel3d, [&] { VObjectModel3D m = stereo.GetStereoModelObjectModel3d("m3d"); }},
  };
  for (const auto& c : cases) {
    // The member's own operator is scripted to succeed. Its output is an integer and no handle,
    // which does no harm because the nested create fails before that output is loaded. The last
    // argument adds the failing script for the nested operator to the one RecordCall sets up.
    RecordedCall r = RecordCall(c.index, {{Value::L(0)}}, c.call, [] {
      Script failing;
      // The nested operator's call answers this code, and the same number must come back in the
      // recorded error.
      failing.call = 5001;
      vcore_test::script(kGenEmpty, failing);
    });
    // The error names the nested operator, not the member that was called.
    EXPECT_EQ("gen_empty_object_model_3d 5001", r.error) << c.what;
    // The next check indexes with size() - 2, which is unsigned and would wrap to a huge index for
    // fewer than two steps. The fatal form of the check leaves the test before that can happen.
    ASSERT_GE(r.steps.size(), 2u) << c.what;
    // The last two steps must both be deletes, one for the nested instance and one for the
    // member's own, with no load between or after them.
    EXPECT_EQ(Step::Delete, r.steps[r.steps.size() - 2].kind) << c.what;
    EXPECT_EQ(Step::Delete, r.steps.back().kind) << c.what;
    EXPECT_EQ(0, vcore_test::counters().instances) << c.what;
  }
  // The failing script would otherwise stay in place and break later tests that create an empty 3D
  // object model.
  vcore_test::unscript_all();
}

// The creating constructors and Clone against the bundled core, which keeps calibration data and
// camera setup models as records.
TEST(CalibrationSequences, CreatingConstructorsAndClone) {
  // The tail shared by all creating calls below: output 0 is announced, the operator is called and
  // the new handle is loaded. Joined to the three inputs of the first constructor it gives
  // StoreEnc(0), StoreSingle(1), StoreSingle(2), InitOutp(0), Call, LoadSingle(0).
  const std::vector<Step> created = {InitOutp(0), Call(), LoadSingle(0)};
  // The object is built and destroyed within the recording. As the expected list holds nothing but
  // the create call, this also shows that giving up the handle runs no further operator.
  std::vector<Step> steps = RecordBundled([] { VCalibData c("calibration_object", 1, 1); });
  // Both sequences are compared as text, so a mismatch prints the expected and the recorded steps
  // in readable form.
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kCreateCalibData, Join({StoreEnc(0), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG)}, created))), vcore_test::describe(steps));
  steps = RecordBundled([] { VCalibData c(L"calibration_object", 1, 1); });
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kCreateCalibData, Join({StoreWide(0), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG)}, created))), vcore_test::describe(steps));

  // The constructor from one Vlong creates a model with the integer as the operator's input, also for
  // an integer that is the value of an existing handle.
  const VCameraSetupModel first(2);
  // The handle is read as an integer while first is still alive, so the number passed to the
  // constructor really is the value of an existing handle.
  const Vlong value = static_cast<Vlong>(VTuple(first)[0].L());
  VCameraSetupModel second;
  steps = RecordBundled([&] { second = VCameraSetupModel(value); });
  // The store at input 0 has the integer type. A constructor that took the number for a handle
  // would record no create call at all, and second would then equal first.
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kCreateCameraSetupModel, Join({StoreSingle(0, V_TYPE_LONG)}, created))), vcore_test::describe(steps));
  EXPECT_TRUE(second.IsInitialized());
  EXPECT_FALSE(second == first);

  // Clone: serialise, then deserialise into the result built without a handle.
  const VCalibData calib("calibration_object", 1, 1);
  VCalibData clone;
  // Nothing is scripted, so the bundled core has to produce a serialised item that it can read
  // back itself.
  steps = RecordBundled([&] { clone = calib.Clone(); });
  // The two calls follow each other without nesting: the serialising one loads its item and ends
  // before the deserialising one begins. That item is the handle stored at input 0 of the second
  // call.
  EXPECT_EQ(vcore_test::describe(Join(CallSteps(vop::kSerializeCalibData, Join({StoreSingle(0, V_TYPE_HANDLE)}, created)), CallSteps(vop::kDeserializeCalibData, Join({StoreSingle(0, V_TYPE_HANDLE)}, created)))),
            vcore_test::describe(steps));
  VCameraSetupModel setup_clone;
  // The second class must show the same two-call shape, with its own pair of operators.
  steps = RecordBundled([&] { setup_clone = first.Clone(); });
  EXPECT_EQ(vcore_test::describe(Join(CallSteps(vop::kSerializeCameraSetupModel, Join({StoreSingle(0, V_TYPE_HANDLE)}, created)), CallSteps(vop::kDeserializeCameraSetupModel, Join({StoreSingle(0, V_TYPE_HANDLE)}, created)))),
            vcore_test::describe(steps));
  // A clone is a new model with a handle of its own. Equality here would mean that Clone had
  // merely handed out another reference to first.
  EXPECT_FALSE(setup_clone == first);
}

}  // namespace
