// The call sequences of the matching tool classes as their class descriptions spell them out, typed
// by hand (not from the registry), so that a wrong member row or parameter description shows up
// here: where *this goes (control input 0, an array in its place, an output loaded into it), the
// store kind of every input (in place, tuple, transcoded, wide, raw), camera parameters and poses
// passed plainly, the output order, the loads, the nested identity call of a matrix result, and
// the constructors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VComponentModel.h"
#include "VeskarLib/VComponentTraining.h"
#include "VeskarLib/VDeformableModel.h"
#include "VeskarLib/VDescriptorModel.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VNCCModel.h"
#include "VeskarLib/VObjectModel3D.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VShapeModel.h"
#include "VeskarLib/VShapeModel3D.h"
#include "VeskarLib/VSurfaceMatchingResult.h"
#include "VeskarLib/VSurfaceModel.h"
#include "VeskarLib/VTemplate.h"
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
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;
using veskar_test::ScriptedReals;

namespace {

using sequence_cases::Identity;
using sequence_cases::kIdentity;

// The given steps (from Create to the operator's run), then the load of the new tool at output 0
// and Delete with success.
std::vector<Step> Loaded(std::vector<Step> head) {
  // The list is taken by value, so it can be extended without touching the caller's steps. A head
  // ending in Call() becomes Call(), LoadSingle(0), Delete(). Delete stands last because the
  // output has to be read while the instance still exists.
  head.push_back(LoadSingle(0));
  head.push_back(Delete());
  return head;
}

// Runs the cases in list order, each one recorded separately and then compared with its expected
// steps and error. The calls work on objects that the test captured by reference, so a tool loaded
// by one case is still loaded in the next. Moving a case can therefore change what later ones
// start from.
void RunCases(const std::vector<SequenceCase>& cases) {
  for (const SequenceCase& c : cases) {
    RecordedCall r = RecordCall(c.index, c.outputs, c.call, [] {
      // A member that returns a matrix builds it with VHomMat2D(), which runs the identity
      // operator. Nine values are enough for that constructor. They are zeros rather than a real
      // identity matrix, and no case reads them.
      Script identity;
      identity.control_out = {std::vector<Value>(9, Value::D(0.0))};
      vcore_test::script(kIdentity, identity);
    });
    // The description of the case goes along as the message, so a failure names the call form and
    // not only a step number.
    ExpectRecorded(c.error, c.steps, r, c.what);
  }
  // Done once after the last case, so that neither the identity script nor an operator's script
  // answers in the next test.
  vcore_test::unscript_all();
}

// Covers the forms a shape model call can take: loading into *this, a constructor, a member with
// *this at control input 0, and a static member with an array there. The first case loads the
// model that the later members use.
TEST(MatchingSequences, ShapeModelCreationStorageAndSearch) {
  // held stays empty until the second case copies the model into it.
  VShapeModel model, held;
  VShapeModelArray three;
  VImage image = Fresh<VImage>();
  VXLDCont contours = Fresh<VXLDCont>();
  // One integer is enough, since the kind of store follows from the parameter's type and not from
  // the length of the tuple. Although t has a single element, it is expected as StoreTuple or
  // StoreEnc and not as StoreSingle.
  VTuple t(Vlong{1}), r0, r1, r2, r3, r4;
  double d[6] = {};
  VString metric;
  // The braces matter too: with round brackets, VHomMat2D matrix(VTuple()) would declare a
  // function instead of an object.
  VHomMat2D matrix{VTuple()};  // no identity call: the bundled core does not compute it
  // The fields are the description, the operator, the scripted outputs, the call, the expected
  // steps and, where a failure is wanted, its error text. A plain literal is expected as StoreEnc
  // and an L"" literal as StoreWide, so the two spellings of one member cannot be exchanged. Lists
  // given to CallSteps leave out Create and Delete; lists written in full name them. Empty
  // scripted outputs are allowed where the results are tuples, as in FindShapeModel: its four
  // loads are still expected.
  const std::vector<SequenceCase> cases = {
      {"CreateShapeModel scalar: the image at iconic 1, numbers in place, both strings transcoded, the "
       "model into *this",
       vop::kCreateShapeModel, {{Value::H(vsem::kShapeModel)}},
       [&] { model.CreateShapeModel(image, 4, -0.5, 1.0, 0.1, "auto", "use_polarity", 30, 10); },
       {Create(vop::kCreateShapeModel), StoreIconic(1), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_DOUBLE),
        StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreEnc(4), StoreEnc(5),
        StoreSingle(6, V_TYPE_LONG), StoreSingle(7, V_TYPE_LONG), InitOutp(0), Call(),
        LoadSingle(0), Delete()}},
      {"CreateShapeModel answering a template: refused in the type check, the instance ended, the model kept",
       vop::kCreateShapeModel, {{Value::H(vsem::kTemplate)}},
       [&] {
         // The copy is made inside the call because it has to happen when this case runs. When the
         // list is built, no case has run and the model is still empty.
         held = model;
         // The scripted answer is a template handle, so the type check refuses it. The expected
         // steps have no LoadSingle(0), and Delete carries the library failure code, because the
         // instance must be ended on this path as well.
         model.CreateShapeModel(image, 4, -0.5, 1.0, 0.1, "auto", "use_polarity", 30, 10);
       },
       {Create(vop::kCreateShapeModel), StoreIconic(1), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_DOUBLE),
        StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreEnc(4), StoreEnc(5),
        StoreSingle(6, V_TYPE_LONG), StoreSingle(7, V_TYPE_LONG), InitOutp(0), Call(),
        Delete(verr::kErrLibraryFailure, 1)},
       "AssertHandleType 2"},
      {"VShapeModel(contours, ...) general: the tuples transcoded, the last integer in place", vop::kCreateShapeModelXld,
       {{Value::H(vsem::kShapeModel)}},
       [&] { EXPECT_TRUE(VShapeModel(contours, t, -0.5, 1.0, t, t, "use_polarity", Vlong{30}).IsInitialized()); },
       Loaded({Create(vop::kCreateShapeModelXld), StoreIconic(1), StoreEnc(0), StoreSingle(1, V_TYPE_DOUBLE),
               StoreSingle(2, V_TYPE_DOUBLE), StoreEnc(3), StoreEnc(4), StoreEnc(5),
               StoreSingle(6, V_TYPE_LONG), InitOutp(0), Call()})},
      {"WriteShapeModel wide: the file name wide at control input 1", vop::kWriteShapeModel, {},
       [&] { model.WriteShapeModel(L"m.shm"); }, CallSteps(vop::kWriteShapeModel, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
      {"SetShapeModelMetric char form: the matrix plain, the metric transcoded", vop::kSetShapeModelMetric, {},
       [&] { model.SetShapeModelMetric(image, matrix, "use_polarity"); },
       CallSteps(vop::kSetShapeModelMetric, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreTuple(1), StoreEnc(2), Call()})},
      {"SetShapeModelParam: both tuples transcoded", vop::kSetShapeModelParam, {}, [&] { model.SetShapeModelParam(t, t); },
       CallSteps(vop::kSetShapeModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"GetShapeModelParams general: output 0 returned, 4 to 6 as tuples, the metric one string", vop::kGetShapeModelParams,
       {{Value::L(4)}, ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(2), ScriptedReals(2), ScriptedReals(2), {Value::S("m")}, {Value::L(3)}},
       [&] {
         // Receives output 8, the last of the nine. Output 0 has no pointer because it is the
         // return value.
         Vlong minContrast = 0;
         // The nine scripted outputs line up with the steps: 4 is returned, d[0] to d[2] take one
         // real each from outputs 1 to 3, r0 to r2 take two values each from 4 to 6, then come the
         // metric and the integer 3.
         EXPECT_EQ(4, model.GetShapeModelParams(&d[0], &d[1], &d[2], &r0, &r1, &r2, &metric, &minContrast));
       },
       CallSteps(vop::kGetShapeModelParams, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
                  InitOutp(4), InitOutp(5), InitOutp(6), InitOutp(7),
                  InitOutp(8), Call(), LoadSingle(0), LoadSingle(1),
                  LoadSingle(2), LoadSingle(3), LoadTuple(4), LoadTuple(5),
                  LoadTuple(6), LoadString(7), LoadSingle(8)})},
      {"FindShapeModel general: *this before the image, control 6 transcoded, 7 plain", vop::kFindShapeModel, {},
       [&] { model.FindShapeModel(image, -0.5, 1.0, 0.5, 1, 0.5, t, t, 0.9, &r0, &r1, &r2, &r3); },
       CallSteps(vop::kFindShapeModel, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
                  StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_DOUBLE),
                  StoreEnc(6), StoreTuple(7), StoreSingle(8, V_TYPE_DOUBLE), InitOutp(0),
                  InitOutp(1), InitOutp(2), InitOutp(3), Call(),
                  LoadTuple(0), LoadTuple(1), LoadTuple(2), LoadTuple(3)})},
      {"FindShapeModels static: the image first, the array as one tuple at 0, control 6 transcoded", vop::kFindShapeModels, {},
       [&] { VShapeModel::FindShapeModels(image, three, t, t, t, t, t, t, t, t, &r0, &r1, &r2, &r3, &r4); },
       CallSteps(vop::kFindShapeModels, {StoreIconic(1), StoreTuple(0), StoreTuple(1), StoreTuple(2),
                  StoreTuple(3), StoreTuple(4), StoreTuple(5), StoreEnc(6),
                  StoreTuple(7), StoreTuple(8), InitOutp(0), InitOutp(1),
                  InitOutp(2), InitOutp(3), InitOutp(4), Call(), LoadTuple(0),
                  LoadTuple(1), LoadTuple(2), LoadTuple(3), LoadTuple(4)})},
      {"FindShapeModels wide on one model: *this as the one model, the string wide, five tuples", vop::kFindShapeModels, {},
       [&] { model.FindShapeModels(image, -0.5, 1.0, 0.5, 1, 0.5, L"least_squares", 0, 0.9, &r0, &r1, &r2, &r3, &r4); },
       CallSteps(vop::kFindShapeModels, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
                  StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_DOUBLE), StoreWide(6),
                  StoreSingle(7, V_TYPE_LONG), StoreSingle(8, V_TYPE_DOUBLE), InitOutp(0), InitOutp(1),
                  InitOutp(2), InitOutp(3), InitOutp(4), Call(), LoadTuple(0),
                  LoadTuple(1), LoadTuple(2), LoadTuple(3), LoadTuple(4)})},
  };
  RunCases(cases);
  // Checked after all cases, so it covers the refused answer and every later call that used the
  // model.
  EXPECT_TRUE(model.IsInitialized());
  // held was copied just before the refused load. Equality shows that the old handle stayed, where
  // the check above would also pass if another handle had taken its place.
  EXPECT_TRUE(model == held) << "the refused load left the model loaded before";
}

// These operators have long parameter lists in which neighbours of the same C++ type are stored
// differently, so the expected kinds are given position by position. The forms that share the
// contour block build it with two small helpers, and the others are written out.
TEST(MatchingSequences, DeformableModelDepartures) {
  VDeformableModel model;
  // An empty array is enough for the static clear: what counts is that the array arrives as one
  // tuple at control input 0, not as one handle per element.
  VDeformableModelArray none;
  VImage image = Fresh<VImage>(), image2 = Fresh<VImage>();
  VXLDCont contours = Fresh<VXLDCont>();
  VTuple t(Vlong{1}), r0, r1;
  VCamPar cam;
  VPose pose;
  VHomMat2D matrix{VTuple()};  // no identity call: the bundled core does not compute it
  // One handle value of the right class serves as the answer of each creating or reading operator
  // in this test, so the type check accepts all of them.
  const Value dfm = Value::H(vsem::kDeformableModel);
  // The store steps of the contour block in the wide form from control input `first` on: 0 an
  // integer, 1 and 2 raw, 3 and 4 reals, 5 raw, 6 and 7 reals, 8 raw, 9 a real, 10 and 11 wide, 12
  // an integer, 13 and 14 raw.
  auto wideBlock = [](int first) {
    std::vector<Step> s = {StoreSingle(first, V_TYPE_LONG),     StoreTuple(first + 1),
                           StoreTuple(first + 2),     StoreSingle(first + 3, V_TYPE_DOUBLE),
                           StoreSingle(first + 4, V_TYPE_DOUBLE), StoreTuple(first + 5),
                           StoreSingle(first + 6, V_TYPE_DOUBLE), StoreSingle(first + 7, V_TYPE_DOUBLE),
                           StoreTuple(first + 8),     StoreSingle(first + 9, V_TYPE_DOUBLE),
                           StoreWide(first + 10),     StoreWide(first + 11),
                           StoreSingle(first + 12, V_TYPE_LONG), StoreTuple(first + 13),
                           StoreTuple(first + 14)};
    return s;
  };
  // Joins the parts in the order in which a call runs: Create, the given head, the block, the
  // output, the call. For the calibrated constructor that is 1 + 3 + 15 + 2 = 21 steps, and Loaded
  // adds the last two.
  auto withCall = [](int index, std::vector<Step> head, const std::vector<Step>& block) {
    // Create goes in front of the head, so a caller lists only what is stored before the block.
    // The head is a copy, which leaves the caller's list as it was.
    head.insert(head.begin(), Create(index));
    head.insert(head.end(), block.begin(), block.end());
    head.push_back(InitOutp(0));
    head.push_back(Call());
    return head;
  };
  // Three forms recur here. Wide calls leave their tuples raw and mark only the strings as wide.
  // General calls transcode the tuples at some positions and store others plainly, so two
  // arguments t in one call may need different steps. Scalar calls put numbers in place. The
  // camera parameters and the pose are plain in each form. The last case builds its steps in a
  // function because a nested call sits in the middle of them.
  const std::vector<SequenceCase> cases = {
      {"CreateLocalDeformableModelXld wide: 10 and 11 wide, 13 and 14 raw, 1, 2, 5, 8 raw tuples", vop::kCreateLocalDeformableModelXld, {{dfm}},
       [&] { model.CreateLocalDeformableModelXld(contours, 4, t, t, 0.1, 0.9, t, 0.9, 1.1, t, 0.1, L"auto",
                                                 L"ignore_local_polarity", 5, t, t); },
       Loaded(withCall(vop::kCreateLocalDeformableModelXld, {StoreIconic(1)}, wideBlock(0)))},
      {"VXLDCont::CreatePlanarUncalibDeformableModelXld scalar: 'auto' as the angle start, the angle "
       "extent and the largest scales tuples, the steps and smallest scales reals, 10, 11, 13, 14 transcoded",
       vop::kCreatePlanarUncalibDeformableModelXld, {{dfm}},
       [&] {
         // Arguments follow the control inputs from 0: 4 is input 0, the two "auto" tuples are 1
         // and 2, the third is 5, and VTuple(1.1) is 8. These four are expected as plain tuples
         // even where they hold a string, whereas the two t at 13 and 14 are transcoded.
         VDeformableModel made = contours.CreatePlanarUncalibDeformableModelXld(
             4, VTuple("auto"), VTuple("auto"), 0.1, 0.9, VTuple("auto"), 0.1, 0.9, VTuple(1.1), 0.1, "none",
             "ignore_local_polarity", 5, t, t);
         // Checked inside the call because the new model lives only there. Its release at the
         // closing brace adds no step to the expected list.
         EXPECT_TRUE(made.IsInitialized());
       },
       Loaded({Create(vop::kCreatePlanarUncalibDeformableModelXld), StoreIconic(1),
               StoreSingle(0, V_TYPE_LONG), StoreTuple(1), StoreTuple(2), StoreSingle(3, V_TYPE_DOUBLE),
               StoreSingle(4, V_TYPE_DOUBLE), StoreTuple(5), StoreSingle(6, V_TYPE_DOUBLE),
               StoreSingle(7, V_TYPE_DOUBLE), StoreTuple(8), StoreSingle(9, V_TYPE_DOUBLE), StoreEnc(10),
               StoreEnc(11), StoreSingle(12, V_TYPE_LONG), StoreEnc(13),
               StoreEnc(14), InitOutp(0), Call()})},
      {"VXLDCont::CreateLocalDeformableModelXld general: the smallest scales and the metric single values, "
       "every other parameter a tuple",
       vop::kCreateLocalDeformableModelXld, {{dfm}},
       [&] {
         // Only the two 0.9 at inputs 4 and 7 and the 5 at input 12 are stored in place as
         // numbers. The metric is a VString and is transcoded like a literal. Among the tuples, 1,
         // 2, 5 and 8 stay plain and the rest are transcoded.
         VDeformableModel made = contours.CreateLocalDeformableModelXld(t, t, t, t, 0.9, t, t, 0.9, t, t, t,
                                                                         VString("use_polarity"), 5, t, t);
         EXPECT_TRUE(made.IsInitialized());
       },
       Loaded({Create(vop::kCreateLocalDeformableModelXld), StoreIconic(1), StoreEnc(0),
               StoreTuple(1), StoreTuple(2), StoreEnc(3), StoreSingle(4, V_TYPE_DOUBLE),
               StoreTuple(5), StoreEnc(6), StoreSingle(7, V_TYPE_DOUBLE), StoreTuple(8),
               StoreEnc(9), StoreEnc(10), StoreEnc(11), StoreSingle(12, V_TYPE_LONG),
               StoreEnc(13), StoreEnc(14), InitOutp(0), Call()})},
      {"VDeformableModel(contours, camera, pose, ...) wide: the camera parameters and pose plain, the "
       "block from control input 2 (12 and 13 wide, 15 and 16 raw)",
       vop::kCreatePlanarCalibDeformableModelXld, {{dfm}},
       [&] {
         // The camera parameters and the pose take control inputs 0 and 1, so each later argument
         // sits two places higher than in the uncalibrated forms: the 4 is input 2, and the
         // strings are 12 and 13.
         VDeformableModel made(contours, cam, pose, 4, t, t, 0.1, 0.9, t, 0.9, 1.1, t, 0.1, L"auto",
                               L"ignore_local_polarity", 5, t, t);
         EXPECT_TRUE(made.IsInitialized());
       },
       Loaded(withCall(vop::kCreatePlanarCalibDeformableModelXld, {StoreIconic(1), StoreTuple(0), StoreTuple(1)}, wideBlock(2)))},
      {"CreatePlanarCalibDeformableModel general: the camera parameters plain where the operator transcodes",
       vop::kCreatePlanarCalibDeformableModel, {{dfm}},
       [&] { model.CreatePlanarCalibDeformableModel(image, cam, pose, t, t, t, t, 0.9, t, t, 1.1, t, t, t,
                                                    VString("use_polarity"), t, t, t, t); },
       {Create(vop::kCreatePlanarCalibDeformableModel), StoreIconic(1), StoreTuple(0), StoreTuple(1),
        StoreEnc(2), StoreTuple(3), StoreTuple(4), StoreEnc(5),
        StoreSingle(6, V_TYPE_DOUBLE), StoreTuple(7), StoreEnc(8), StoreSingle(9, V_TYPE_DOUBLE),
        StoreTuple(10), StoreEnc(11), StoreEnc(12), StoreEnc(13),
        StoreEnc(14), StoreEnc(15), StoreEnc(16), StoreEnc(17),
        InitOutp(0), Call(), LoadSingle(0), Delete()}},
      {"CreatePlanarCalibDeformableModel wide: 12 and 13 wide; 14, 16 and 17 raw; 15 an integer", vop::kCreatePlanarCalibDeformableModel, {{dfm}},
       [&] { model.CreatePlanarCalibDeformableModel(image, cam, pose, 4, t, t, 0.1, 0.9, t, 0.9, 1.1, t, 0.1,
                                                    L"auto", L"use_polarity", t, 5, t, t); },
       {Create(vop::kCreatePlanarCalibDeformableModel), StoreIconic(1), StoreTuple(0), StoreTuple(1),
        StoreSingle(2, V_TYPE_LONG), StoreTuple(3), StoreTuple(4), StoreSingle(5, V_TYPE_DOUBLE),
        StoreSingle(6, V_TYPE_DOUBLE), StoreTuple(7), StoreSingle(8, V_TYPE_DOUBLE), StoreSingle(9, V_TYPE_DOUBLE),
        StoreTuple(10), StoreSingle(11, V_TYPE_DOUBLE), StoreWide(12), StoreWide(13),
        StoreTuple(14), StoreSingle(15, V_TYPE_LONG), StoreTuple(16), StoreTuple(17),
        InitOutp(0), Call(), LoadSingle(0), Delete()}},
      {"ReadDeformableModel wide: the file name wide", vop::kReadDeformableModel, {{dfm}}, [&] { model.ReadDeformableModel(L"m.dfm"); },
       CallSteps(vop::kReadDeformableModel, {StoreWide(0), InitOutp(0), Call(), LoadSingle(0)})},
      {"ClearDeformableModel static: the array as one tuple at control input 0", vop::kClearDeformableModel, {},
       [&] { VDeformableModel::ClearDeformableModel(none); },
       CallSteps(vop::kClearDeformableModel, {StoreTuple(0), Call()})},
      {"ClearDeformableModel const: *this as the handle", vop::kClearDeformableModel, {}, [&] { model.ClearDeformableModel(); },
       CallSteps(vop::kClearDeformableModel, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"GetDeformableModelParams wide: the name wide, the values still with the interface encoding", vop::kGetDeformableModelParams,
       {{Value::S("x")}}, [&] { r0 = model.GetDeformableModelParams(L"angle_start"); },
       CallSteps(vop::kGetDeformableModelParams, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetLocalDeformableModelMetric wide: both images, the string wide", vop::kSetLocalDeformableModelMetric, {},
       [&] { model.SetLocalDeformableModelMetric(image, image2, L"use_polarity"); },
       CallSteps(vop::kSetLocalDeformableModelMetric, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreWide(1), Call()})},
      {"SetPlanarCalibDeformableModelMetric wide: the pose plain, the string wide", vop::kSetPlanarCalibDeformableModelMetric, {},
       [&] { model.SetPlanarCalibDeformableModelMetric(image, pose, L"use_polarity"); },
       CallSteps(vop::kSetPlanarCalibDeformableModelMetric, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreTuple(1), StoreWide(2), Call()})},
      {"FindPlanarUncalibDeformableModel scalar: the matrix built by VHomMat2D() after the call, one "
       "identity call nested before the load",
       vop::kFindPlanarUncalibDeformableModel, {ScriptedReals(9), ScriptedReals(1)},
       [&] { matrix = model.FindPlanarUncalibDeformableModel(image, 0, 1, 1, 1, 1, 1, 1, 0, 0.5, Vlong{1}, 0.5, t, t, &r1); },
       [&] {
         // The function is called on the spot, and its result is the list of steps for this case.
         // The order shown is the point of the case: outer stores, outer call, the whole identity
         // call, then the outer loads.
         std::vector<Step> s = {Create(vop::kFindPlanarUncalibDeformableModel), StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1)};
         // Inputs 1 to 7 are written as the integers 0 and 1 in the call, yet they must arrive as
         // reals, because the parameter type decides and not the literal.
         for (int i = 1; i <= 7; ++i) s.push_back(StoreSingle(i, V_TYPE_DOUBLE));
         // Input 10 is stored in place because the call passes Vlong{1}; that argument also
         // selects the form that returns one matrix. The part ends with the outer Call(), so
         // whatever follows happens after the operator has run.
         const std::vector<Step> rest = {StoreSingle(8, V_TYPE_LONG), StoreSingle(9, V_TYPE_DOUBLE),
                                         StoreSingle(10, V_TYPE_LONG), StoreSingle(11, V_TYPE_DOUBLE),
                                         StoreEnc(12), StoreEnc(13), InitOutp(0),
                                         InitOutp(1), Call()};
         s.insert(s.end(), rest.begin(), rest.end());
         // The result object is built before it is loaded, and building it runs the identity
         // operator. These steps therefore come between the outer call and the first outer load.
         const std::vector<Step> id = Identity();
         s.insert(s.end(), id.begin(), id.end());
         // From here on the steps belong to the outer instance again: the nine matrix values, then
         // the score. Its Delete comes last, after the nested instance has come and gone.
         s.push_back(LoadTuple(0));
         s.push_back(LoadTuple(1));
         s.push_back(Delete());
         return s;
       }()},
  };
  // The matrix variable was built from an empty tuple, so the one identity call recorded in the
  // last case comes from the result and not from the variable.
  RunCases(cases);
}

// Mixes members of three tool classes that differ in where the model goes: into *this, at control
// input 0, as an array, or nowhere, as in DetermineNccModelParams, which starts with the image.
TEST(MatchingSequences, TemplateNccAndDescriptorMembers) {
  // This template never receives a handle in this test, and neither does ncc. Control input 0 is
  // still expected as a handle, so the members can be recorded without creating a tool first.
  VTemplate tpl;
  VNCCModel ncc;
  VNCCModelArray models;
  VDescriptorModel desc;
  VDescriptorModelArray none;
  // One image serves all cases, since only its place among the inputs is checked and not its
  // pixels.
  VImage image = Fresh<VImage>();
  VTuple t(Vlong{1}), r0, r1, r2, r3, r4;
  double d[4] = {};
  // Used by two cases: once filled through a pointer with the last output, once assigned from a
  // return value with output 0.
  VString metric;
  // Two cases without scripted outputs show a difference between the result types. FindNccModels
  // loads five tuples, and an empty tuple is a valid answer. BestMatch returns single reals, and
  // no value at all is an error there, reported as best_match with code 7001.
  // GetDescriptorModelParams loads even its real tuples with the encoding, whereas
  // DetermineNccModelParams does so for the names only and loads the values plainly.
  const std::vector<SequenceCase> cases = {
      {"VTemplate(image, ...) wide: both strings wide", vop::kCreateTemplateRot, {{Value::H(vsem::kTemplate)}},
       [&] { EXPECT_TRUE(VTemplate(image, 4, -0.5, 1.0, 0.1, L"sort", L"original").IsInitialized()); },
       {Create(vop::kCreateTemplateRot), StoreIconic(1), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_DOUBLE),
        StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreWide(4), StoreWide(5),
        InitOutp(0), Call(), LoadSingle(0), Delete()}},
      {"FastMatchMg general: the tuple raw; the region answered", vop::kFastMatchMg, {},
       [&] { VRegion found = tpl.FastMatchMg(image, 20.0, t); },
       CallSteps(vop::kFastMatchMg, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), StoreTuple(2),
                   InitOutp(1), Call(), LoadIconic(1)})},
      {"BestMatchMg general: the tuple at 4 transcoded, three reals answered in the general form too", vop::kBestMatchMg,
       {ScriptedReals(1), ScriptedReals(1), ScriptedReals(1)}, [&] { tpl.BestMatchMg(image, 20.0, VString("false"), 4, t, &d[0], &d[1], &d[2]); },
       CallSteps(vop::kBestMatchMg, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), StoreEnc(2),
                   StoreSingle(3, V_TYPE_LONG), StoreEnc(4), InitOutp(0), InitOutp(1),
                   InitOutp(2), Call(), LoadSingle(0), LoadSingle(1),
                   LoadSingle(2)})},
      {"BestMatch scalar: an empty output is 7001", vop::kBestMatch, {},
       [&] { tpl.BestMatch(image, 20.0, "false", &d[0], &d[1], &d[2]); },
       {Create(vop::kBestMatch), StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), StoreEnc(2),
        InitOutp(0), InitOutp(1), InitOutp(2), Call()},
       "best_match 7001"},
      {"DetermineNccModelParams static wide: no model; both strings wide; the names with the encoding",
       vop::kDetermineNccModelParams, {{Value::S("num_levels")}, {Value::L(4)}},
       [&] { r0 = VNCCModel::DetermineNccModelParams(image, 4, -0.5, 1.0, L"use_polarity", L"all", &r1); },
       CallSteps(vop::kDetermineNccModelParams, {StoreIconic(1), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_DOUBLE),
                  StoreSingle(2, V_TYPE_DOUBLE), StoreWide(3), StoreWide(4), InitOutp(0),
                  InitOutp(1), Call(), LoadEnc(0), LoadTuple(1)})},
      {"GetNccModelParams: output 0 returned, the metric one string", vop::kGetNccModelParams,
       {{Value::L(4)}, ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), {Value::S("use_polarity")}},
       [&] { EXPECT_EQ(4, ncc.GetNccModelParams(&d[0], &d[1], &d[2], &metric)); },
       CallSteps(vop::kGetNccModelParams, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
                  InitOutp(4), Call(), LoadSingle(0), LoadSingle(1),
                  LoadSingle(2), LoadSingle(3), LoadString(4)})},
      {"FindNccModels static: the models as one tuple, control 6 transcoded", vop::kFindNccModels, {},
       [&] { VNCCModel::FindNccModels(image, models, t, t, t, t, t, t, t, &r0, &r1, &r2, &r3, &r4); },
       CallSteps(vop::kFindNccModels, {StoreIconic(1), StoreTuple(0), StoreTuple(1), StoreTuple(2),
                   StoreTuple(3), StoreTuple(4), StoreTuple(5), StoreEnc(6),
                   StoreTuple(7), InitOutp(0), InitOutp(1), InitOutp(2),
                   InitOutp(3), InitOutp(4), Call(), LoadTuple(0),
                   LoadTuple(1), LoadTuple(2), LoadTuple(3), LoadTuple(4)})},
      {"CreateUncalibDescriptorModel wide: the detector wide, the four tuples raw, the model into *this", vop::kCreateUncalibDescriptorModel,
       {{Value::H(vsem::kDescriptorModel)}},
       [&] { desc.CreateUncalibDescriptorModel(image, L"harris", t, t, t, t, 42); },
       {Create(vop::kCreateUncalibDescriptorModel), StoreIconic(1), StoreWide(0), StoreTuple(1),
        StoreTuple(2), StoreTuple(3), StoreTuple(4), StoreSingle(5, V_TYPE_LONG),
        InitOutp(0), Call(), LoadSingle(0), Delete()}},
      {"GetDescriptorModelParams: the detector type and all four tuples with the encoding", vop::kGetDescriptorModelParams,
       {{Value::S("harris")}, {Value::S("a")}, ScriptedReals(1), {Value::S("b")}, ScriptedReals(1)},
       [&] { metric = desc.GetDescriptorModelParams(&r0, &r1, &r2, &r3); },
       CallSteps(vop::kGetDescriptorModelParams, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
                  InitOutp(4), Call(), LoadString(0), LoadEnc(1), LoadEnc(2),
                  LoadEnc(3), LoadEnc(4)})},
      {"ClearDescriptorModel static over an empty array: an empty tuple at 0", vop::kClearDescriptorModel, {},
       [&] { VDescriptorModel::ClearDescriptorModel(none); }, CallSteps(vop::kClearDescriptorModel, {StoreTuple(0), Call()})},
  };
  RunCases(cases);
}

// The cases have outputs of several kinds in one call: a tool into *this, a region, tuples, poses.
// The order in which these are prepared and loaded differs from member to member and is what most
// of the expected lists pin down.
TEST(MatchingSequences, ComponentAnd3DAndSurfaceMembers) {
  VComponentTraining training;
  VComponentModel component;
  VShapeModel3D model3d;
  VSurfaceModel surface;
  VSurfaceMatchingResult result;
  // Filled by the static search as its last output. No outputs are scripted for that case, so the
  // array is loaded from an empty tuple and ends up without elements.
  VSurfaceMatchingResultArray results;
  // Built from an empty handle, with braces so that it is not read as a function declaration. It
  // appears at control input 1 of both surface cases as a handle in place.
  VObjectModel3D object{VHandle()};
  VImage image = Fresh<VImage>(), image2 = Fresh<VImage>();
  // The second region starts empty and takes the iconic result of two cases, one after the other.
  VRegion region = Fresh<VRegion>(), out;
  VTuple t(Vlong{1}), r0, r1, r2;
  VCamPar cam;
  VPose pose;
  // InitOutp and the loads carry only a number, and iconic and control outputs are counted
  // separately. In GetComponentRelations InitOutp(1) therefore appears twice: first for the
  // region, later for the second tuple. LoadIconic tells the region apart when it is loaded. In
  // TrainModelComponents the control output into *this comes before the region, in
  // GetComponentRelations the region comes first, and RefineSurfaceModelPoseImage starts with
  // output 2, since that one goes into *this.
  const std::vector<SequenceCase> cases = {
      {"TrainModelComponents: control output 0 (into *this) prepared and loaded before iconic output 1", vop::kTrainModelComponents,
       {{Value::H(vsem::kComponentTraining)}},
       [&] { out = training.TrainModelComponents(image, region, image2, 1, 2, 3, 0.5, 1, 2, 0.5, "speed",
                                                 "rigidity", 0.1, 0.2); },
       {Create(vop::kTrainModelComponents), StoreIconic(1), StoreIconic(2), StoreIconic(3),
        StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_DOUBLE),
        StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_DOUBLE), StoreEnc(7),
        StoreEnc(8), StoreSingle(9, V_TYPE_DOUBLE), StoreSingle(10, V_TYPE_DOUBLE), InitOutp(0),
        InitOutp(1), Call(), LoadSingle(0), LoadIconic(1), Delete()}},
      {"GetComponentRelations general: the region first, then seven tuples", vop::kGetComponentRelations, {},
       [&] { out = training.GetComponentRelations(0, t, &r0, &r1, &r2, &r0, &r1, &r2, &r0); },
       CallSteps(vop::kGetComponentRelations, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreEnc(2), InitOutp(1),
                   InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
                   InitOutp(4), InitOutp(5), InitOutp(6), Call(),
                   LoadIconic(1), LoadTuple(0), LoadTuple(1), LoadTuple(2),
                   LoadTuple(3), LoadTuple(4), LoadTuple(5), LoadTuple(6)})},
      {"VComponentModel(training, ...) scalar: the training result a handle at 0, stores of 1 to 9; the model "
       "and then the rank loaded",
       vop::kCreateTrainedComponentModel, {{Value::H(vsem::kComponentModel)}, {Value::L(2)}},
       [&] {
         // Starts at 0 so that the 2 checked below can only have come from the scripted output 1.
         Vlong rank = 0;
         // training was loaded by the first case and goes in as a handle at control input 0. The
         // numbers after it are inputs 1 to 6, with 10 and 4 as integers among the reals, and the
         // three strings are inputs 7 to 9.
         VComponentModel made(training, -0.5, 1.0, 10, 0.5, 4, 0.1, "none", "use_polarity", "false", &rank);
         EXPECT_TRUE(made.IsInitialized());
         // The rank is read after the model. Both outputs have to be loaded before the instance
         // ends, so the constructor cannot stop once it has its handle.
         EXPECT_EQ(2, rank);
       },
       {Create(vop::kCreateTrainedComponentModel), StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
        StoreSingle(3, V_TYPE_LONG), StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_DOUBLE),
        StoreEnc(7), StoreEnc(8), StoreEnc(9), InitOutp(0),
        InitOutp(1), Call(), LoadSingle(0), LoadSingle(1), Delete()}},
      {"ProjectShapeModel3d wide: camera parameters and pose plain, the string wide", vop::kProjectShapeModel3d, {},
       [&] { VXLDCont c = model3d.ProjectShapeModel3d(cam, pose, L"true", 0.5); },
       CallSteps(vop::kProjectShapeModel3d, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), StoreWide(3),
                   StoreSingle(4, V_TYPE_DOUBLE), InitOutp(1), Call(), LoadIconic(1)})},
      {"SetSurfaceModelParam scalar: the name transcoded, the value a real in place", vop::kSetSurfaceModelParam, {},
       [&] { surface.SetSurfaceModelParam("pose_restriction_max_angle_diff", 0.5); },
       CallSteps(vop::kSetSurfaceModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"FindSurfaceModel static general: model and object model handles, the result array emptied", vop::kFindSurfaceModel, {},
       [&] { VPoseArray poses = VSurfaceMatchingResult::FindSurfaceModel(surface, object, 0.05, 0.2, t, "false",
                                                                         t, t, &r1, &results); },
       CallSteps(vop::kFindSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreSingle(2, V_TYPE_DOUBLE),
                   StoreSingle(3, V_TYPE_DOUBLE), StoreTuple(4), StoreEnc(5), StoreEnc(6),
                   StoreEnc(7), InitOutp(0), InitOutp(1), InitOutp(2),
                   Call(), LoadTuple(0), LoadTuple(1), LoadTuple(2)})},
      {"RefineSurfaceModelPoseImage wide into *this: output 2 prepared and loaded first, the tuples raw",
       vop::kRefineSurfaceModelPoseImage, {ScriptedReals(7), ScriptedReals(1), {Value::H(vsem::kSurfaceMatchingResult)}},
       [&] { VPose p = result.RefineSurfaceModelPoseImage(image, surface, object, pose, 0.5, L"true", t, t, &r1); },
       {Create(vop::kRefineSurfaceModelPoseImage), StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE),
        StoreTuple(2), StoreSingle(3, V_TYPE_DOUBLE), StoreWide(4), StoreTuple(5),
        StoreTuple(6), InitOutp(2), InitOutp(0), InitOutp(1), Call(),
        LoadSingle(2), LoadTuple(0), LoadTuple(1), Delete()}},
  };
  // The order of the cases matters here: the component case takes the training result that the
  // first case loaded.
  RunCases(cases);
  // Both objects began empty, so a handle in them now proves that the output was loaded into *this
  // and not into a temporary object. For the matching result that was output 2 of its operator.
  EXPECT_TRUE(training.IsInitialized());
  EXPECT_TRUE(result.IsInitialized());
}

// A member whose matrix result runs hom_mat2d_identity after its own CallProcedure: when that nested
// call fails, the member's own instance is ended too and no half-built result stays alive (the test
// frame checks the core's counters after every test).
TEST(MatchingSequences, AFailedNestedCreateEndsTheOuterCallAndLeavesNoResult) {
  VDeformableModel model;
  VDescriptorModel desc;
  // The outer operators are meant to succeed here. The only scripted failure is in the identity
  // call that runs while the result is being built.
  VImage image = Fresh<VImage>();
  VTuple t(Vlong{1}), r1;
  double score = 0;
  struct Nested {
    const char* what;
    int index;
    std::function<void()> call;
    const char* error;  // the scalar form passes the nested failure on; the array load names its own operator
  };
  // The two planar cases differ in one argument, the number of matches: Vlong{1} selects the form
  // with one matrix, t the form with an array. Failures are reported differently. With one matrix
  // the constructor's exception passes through and names hom_mat2d_identity. With an array the
  // elements are built during the load, and the error names the outer operator. Code 5001 stays
  // the same in both.
  const std::vector<Nested> cases = {
      {"FindPlanarUncalibDeformableModel scalar", vop::kFindPlanarUncalibDeformableModel,
       [&] { model.FindPlanarUncalibDeformableModel(image, 0, 1, 1, 1, 1, 1, 1, 0, 0.5, Vlong{1}, 0.5, t, t, &r1); },
       "hom_mat2d_identity 5001"},
      {"FindPlanarUncalibDeformableModel general (one element per 9 values)", vop::kFindPlanarUncalibDeformableModel,
       [&] { model.FindPlanarUncalibDeformableModel(image, 0, 1, 1, 1, 1, 1, 1, 0, 0.5, t, 0.5, t, t, &r1); },
       "find_planar_uncalib_deformable_model 5001"},
      {"FindUncalibDescriptorModel scalar", vop::kFindUncalibDescriptorModel,
       [&] { desc.FindUncalibDescriptorModel(image, t, t, t, t, 0.5, 4, "num_points", &score); },
       "hom_mat2d_identity 5001"},
  };
  for (const Nested& c : cases) {
    // Output 0 holds 18 values, enough for two matrices of nine, so the array form really has
    // elements to build. The single forms fail before they look at the values, so the same outputs
    // serve all three cases.
    RecordedCall r = RecordCall(c.index, {ScriptedReals(18), ScriptedReals(1)}, c.call, [] {
      Script failing;
      // Makes the nested operator fail when it is called, that is, after its own instance was
      // created. There is then an inner instance to end as well as the outer one.
      failing.call = 5001;
      vcore_test::script(kIdentity, failing);
    });
    EXPECT_EQ(c.error, r.error) << c.what;
    // The nested instance and then the member's own are deleted, both before the exception leaves.
    ASSERT_GE(r.steps.size(), 2u) << c.what;
    // The size was checked first because size() - 2 is unsigned and would wrap round to a huge
    // index if fewer than two steps had been recorded.
    const Step& nested = r.steps[r.steps.size() - 2];
    // The last step has to be the outer Delete: the inner instance is created later and ended
    // earlier, like a nested scope.
    const Step& outer = r.steps.back();
    EXPECT_EQ(Step::Delete, nested.kind) << c.what;
    // The nested Delete carries the code of the failure, which tells it apart from an instance
    // that ended normally.
    EXPECT_EQ(5001, nested.detail) << c.what;
    EXPECT_EQ(Step::Delete, outer.kind) << c.what;
    // A count of zero is stronger than the two steps above, since it would also reveal an instance
    // that was created but never ended.
    EXPECT_EQ(0L, vcore_test::counters().instances) << c.what;
  }
  // The failing identity script must not outlive this test, or the next VHomMat2D() built without
  // values would fail with 5001.
  vcore_test::unscript_all();
}

}  // namespace
