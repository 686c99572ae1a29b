// The call sequences of VObjectModel3D as the class description spells them out, typed by hand
// (not from the registry): the creating default constructor and the empty model it makes before
// every returned model and every element of a returned array (nested creates), Clone's three
// calls, the static members over an array, the model as the second handle or after a window, the
// read and the registration with their string inputs transcoded, the camera parameters passed with
// the interface encoding, and the wide forms that store their strings as wide text.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHomMat3D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VObjectModel3D.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VWindow.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/temp_file.h"
#include "support/steps.h"
#include "error_codes.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using recorded_call::Tool;
using sequence_cases::Join;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using sequence_cases::GenEmpty;
using sequence_cases::kGenEmpty;

// A model of three points the core computes (made before the recording starts).
VObjectModel3D Points() { return VObjectModel3D(VTuple(0.0).Append(1.0).Append(2.0), VTuple(0.0).Append(0.0).Append(1.0), VTuple(0.0).Append(0.5).Append(0.5)); }

// Cases run against the computing core (no script): the operators the core computes, each making
// its models for real.
struct ComputedCase {
  // Title of the case, printed with each of the three checks in RunComputed.
  const char* what;
  // The member call to record. The lambdas capture objects of the test by reference, so those
  // objects must outlive the run. There is no list of scripted outputs as in a SequenceCase,
  // because the core computes the results.
  std::function<void()> call;
  // The whole sequence in the order the core sees it, nested calls included. A returned model, for
  // example, shows the complete GenEmpty steps between Call and LoadSingle(0) of the outer
  // operator.
  std::vector<Step> steps;
};

// Records each case in turn and checks three things: the error text, the steps, and that no
// operator instance stays open. A failed check does not stop the cases after it, which matters
// because later cases may use objects assigned by earlier ones.
void RunComputed(const std::vector<ComputedCase>& cases) {
  // A script left by an earlier test would answer in place of the computing core, so all scripts
  // are dropped before the first case.
  vcore_test::unscript_all();
  for (const ComputedCase& c : cases) {
    // A new vector for each case, so the steps of one case cannot mix with those of the next.
    std::vector<Step> steps;
    // Record runs the call, fills steps and returns the error text, so it has to come before the
    // comparison of the steps.
    EXPECT_EQ("", recorded_call::Record(c.call, &steps)) << c.what;
    EXPECT_EQ(vcore_test::describe(c.steps), vcore_test::describe(steps)) << c.what;
    // Checked after each case and not once at the end, so an instance left open is reported under
    // the title of the case that left it.
    EXPECT_EQ(0, vcore_test::counters().instances) << c.what;
  }
}

// Covers the places where a model is created in passing. A default constructed VObjectModel3D
// issues a call of its own, so the expected lists depend on how many models a member constructs
// and at what moment.
TEST(ObjectModel3DSequences, CreatingConstructorsNestedCreatesAndClone) {
  const VObjectModel3D model = Points();
  const VObjectModel3D other = Points();
  // The vector is a temporary that ends with this statement, so its pointer serves the constructor
  // alone. The array is passed to the static members below and also supplies the two handles of
  // the last case.
  const VObjectModel3DArray two(std::vector<VObjectModel3D>{model, other}.data(), 2);
  VPose shift;
  // The pose is created here and not inside a lambda, so that its own operator call does not show
  // up among the recorded steps.
  shift.CreatePose(0.5, 0, 0, 0, 0, 0, "Rp+T", "gba", "point");
  // Constructed before the recording starts. The cases assign to this existing object, so the one
  // GenEmpty in the RigidTransObjectModel3d case belongs to the returned model and not to the
  // variable that takes it.
  VObjectModel3D result = Points();
  VObjectModel3DArray results;
  // Cases without a nested call use CallSteps; the others write Create and Delete out, because the
  // GenEmpty steps must fall inside the open call. Their place differs: a single model is made
  // empty before LoadSingle(0), while for an array LoadTuple(0) comes first and one GenEmpty per
  // handle follows, two for SelectPointsObjectModel3d. Clone is three separate calls one after the
  // other, so its GenEmpty is not nested in another operator.
  const std::vector<ComputedCase> cases = {
      {"the default constructor makes one empty model", [] { VObjectModel3D empty; }, GenEmpty()},
      {"the constructor from one point: three reals in place, the output into the object",
       [] { VObjectModel3D p(1.0, 2.0, 3.0); },
       CallSteps(vop::kGenObjectModel3dFromPoints, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
                   InitOutp(0), Call(), LoadSingle(0)})},
      {"RigidTransObjectModel3d single form: the pose plain, the result made empty after the call and "
       "before the load",
       [&] { result = model.RigidTransObjectModel3d(shift); },
       Join({{Create(vop::kRigidTransObjectModel3d), StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), InitOutp(0),
               Call()},
              GenEmpty(),
              {LoadSingle(0), Delete()}})},
      {"UnionObjectModel3d static form: the array's handles as one tuple, one model back with its nested create",
       [&] { result = VObjectModel3D::UnionObjectModel3d(two, "points_surface"); },
       Join({{Create(vop::kUnionObjectModel3d), StoreTuple(0), StoreEnc(1), InitOutp(0),
               Call()},
              GenEmpty(),
              {LoadSingle(0), Delete()}})},
      {"SelectPointsObjectModel3d static form: two models back, each element made empty first, all "
       "inside the open call",
       [&] { results = VObjectModel3D::SelectPointsObjectModel3d(two, "point_coord_x", 0.0, 5.0); },
       Join({{Create(vop::kSelectPointsObjectModel3d), StoreTuple(0), StoreEnc(1), StoreTuple(2),
               StoreTuple(3), InitOutp(0), Call(), LoadTuple(0)},
              GenEmpty(), GenEmpty(),
              {Delete()}})},
      {"Clone: serialise, create empty, deserialise into the created model",
       [&] { result = model.Clone(); },
       Join({CallSteps(vop::kSerializeObjectModel3d, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)}),
              GenEmpty(),
              CallSteps(vop::kDeserializeObjectModel3d, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)})})},
      {"GenEmptyObjectModel3d: one call, the new model into the object", [&] { result.GenEmptyObjectModel3d(); },
       CallSteps(kGenEmpty, {InitOutp(0), Call(), LoadSingle(0)})},
      {"an array filled from a tuple of two handles makes two empty models first",
       [&] { results.SetFromTuple(two.ConvertToTuple()); },
       Join({GenEmpty(), GenEmpty()})},
  };
  RunComputed(cases);
  // The last case filled the array from the two handles of two, so the length shows that both were
  // taken and not just that two empty models were made.
  EXPECT_EQ(2, results.Length());
  EXPECT_FALSE(result == model) << "the clone holds a model of its own";
}

// The read transcodes its string inputs in all forms but the wide one, except the scale, a word that
// the VString and char forms pass raw; the status comes back with the interface encoding in every
// form, the wide one included.
TEST(ObjectModel3DSequences, TheReadPassesItsScaleRawAndReturnsItsStatusEncoded) {
  // The cases run on the computing core and open the file for real, so it has to exist until
  // RunComputed has returned.
  const veskar_test::TempFile file("om3d_seq", "points.ply");
  // A reference into file, which the lambdas use through path.c_str().
  const std::string& path = file.path;
  // Written before the recording starts, so the write is not part of any expected list. A read of
  // a file that is not there would throw, and the case would report an error in place of its
  // steps.
  Points().WriteObjectModel3d("ply", path.c_str(), "binary", "false");
  // Turns each char into one wchar_t without any decoding, which gives the same path as long as it
  // consists of ASCII characters.
  const std::wstring wide(path.begin(), path.end());
  // Default constructed outside the recording, so the empty model it makes is not seen by the
  // member cases, which load the new model into this object.
  VObjectModel3D model;
  VString status;
  VTuple statuses;
  // The steps the forms have in common, up to the load of the model. Inputs 0 to 3 are the file
  // name, the scale, the parameter names and the parameter values. The load of output 1, the
  // status, is left off because it depends on the form.
  const std::vector<Step> enc = {StoreEnc(0), StoreEnc(1), StoreEnc(2),
                                 StoreEnc(3), InitOutp(0), InitOutp(1), Call(),
                                 LoadSingle(0)};
  std::vector<Step> raw = enc;
  // Position 1 in the list is also control input 1, the scale, because the four stores come first.
  // Putting a step in front of them would make this line replace the wrong one.
  raw[1] = StoreSingle(1, V_TYPE_STRING);
  // Completes a list with the load of the status and wraps it as a call of the read operator. The
  // list is taken by value, so raw and wides can be used for several cases without growing from
  // one to the next.
  auto with = [](std::vector<Step> s, Step last) {
    // The model is output 0 and the status output 1, so this load belongs behind the LoadSingle(0)
    // that ends the common list.
    s.push_back(last);
    return CallSteps(vop::kReadObjectModel3d, std::move(s));
  };
  // Here the scale is wide text like the other three inputs, so the exception made in raw does not
  // apply.
  const std::vector<Step> wides = {StoreWide(0), StoreWide(1), StoreWide(2),
                                   StoreWide(3), InitOutp(0), InitOutp(1), Call(),
                                   LoadSingle(0)};
  // The type that receives the status decides its load: LoadString(1) for one VString, LoadEnc(1)
  // for the tuple form. The constructor cases contain no GenEmpty, since these constructors read
  // straight into the object and do not make an empty model first, unlike the default constructor.
  const std::vector<ComputedCase> cases = {
      {"read constructor, char form", [&] { VObjectModel3D m(path.c_str(), "m", "file_type", "ply", &status); },
       with(raw, LoadString(1))},
      {"read constructor, VString form",
       [&] { VObjectModel3D m(VString(path.c_str()), VString("m"), VString("file_type"), VString("ply"), &status); },
       with(raw, LoadString(1))},
      {"read constructor, wide form: wide text in, the status still encoded",
       [&] { VObjectModel3D m(wide.c_str(), L"m", L"file_type", L"ply", &status); },
       with(wides, LoadString(1))},
      {"ReadObjectModel3d char form", [&] { status = model.ReadObjectModel3d(path.c_str(), "m", "file_type", "ply"); },
       with(raw, LoadString(1))},
      {"ReadObjectModel3d tuple form: the whole status with the interface encoding",
       [&] { statuses = model.ReadObjectModel3d(VString(path.c_str()), VTuple("m"), VTuple("file_type"), VTuple("ply")); },
       with(enc, LoadEnc(1))},
      {"ReadObjectModel3d wide form", [&] { status = model.ReadObjectModel3d(wide.c_str(), L"m", L"file_type", L"ply"); },
       with(wides, LoadString(1))},
  };
  RunComputed(cases);
}

// Goes through the members with scripted answers, so that the steps can be checked without data
// the operators could really work on. The arrays passed in are empty, and so are the model arrays
// that come back.
TEST(ObjectModel3DSequences, ScriptedMembersOfTheTable) {
  // The scripts answer for the operators, so a handle of the right semantic type is enough and the
  // model needs no points.
  VObjectModel3D model = Tool<VObjectModel3D>(vsem::kObjectModel3d);
  // The window is control input 0 wherever it is used. In the member form of DispObjectModel3d
  // this moves the model to input 1, although the model is still stored first.
  VWindow window = Tool<VWindow>(vsem::kWindow);
  // The render and ObjectModel3dToXyz cases assign image, and SceneFlowCalib later passes it as
  // all five iconic inputs. In ObjectModel3dToXyz the returned image is iconic output 1, while y
  // and z take outputs 2 and 3 through their pointers.
  VImage image = Fresh<VImage>(), y, z;
  VRegion region = Fresh<VRegion>();
  // none stays empty throughout. An empty array is still stored, as one tuple, so the static forms
  // show StoreTuple where the member forms show StoreSingle with a handle.
  VObjectModel3DArray none, results;
  VPoseArray poses;
  // Both the argument and the result of the registration cases. Their output 0 is scripted empty,
  // so each of these cases starts with an empty array again.
  VHomMat3DArray mats;
  VPose pose;
  VCamPar cam;
  // t stands for the tuple inputs. The same tuple is stored by StoreEnc or by StoreTuple depending
  // on the parameter and the form: the last two inputs of RegisterObjectModel3dGlobal are encoded
  // in the char form and plain in the wide one.
  VTuple t(Vlong{1}), out, scores;
  double d = 0;
  Vlong l = 0;
  // The third field has one list per control output. An empty field means there is none, as for
  // DispObjectModel3d; {{}} means one output without values; and {{}, {Value::D(0.5)}} gives the
  // registration no matrices and a single score. Model arrays are scripted empty here, so no
  // element is constructed and no GenEmpty appears; sequences with nested creates are left to the
  // next test.
  const std::vector<SequenceCase> cases = {
      // The names of the moments are text: transcoded in the string forms as in the static form.
      {"MomentsObjectModel3d VString form: the names raw", vop::kMomentsObjectModel3d, {{Value::D(1.5)}},
       [&] { d = model.MomentsObjectModel3d(VString("mean_points")); },
       CallSteps(vop::kMomentsObjectModel3d, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), InitOutp(0), Call(),
                   LoadSingle(0)})},
      {"MomentsObjectModel3d char form: the names raw", vop::kMomentsObjectModel3d, {{Value::D(1.5)}},
       [&] { d = model.MomentsObjectModel3d("mean_points"); },
       CallSteps(vop::kMomentsObjectModel3d, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), InitOutp(0), Call(),
                   LoadSingle(0)})},
      {"MomentsObjectModel3d wide form: wide text", vop::kMomentsObjectModel3d, {{Value::D(1.5)}},
       [&] { d = model.MomentsObjectModel3d(L"mean_points"); },
       CallSteps(vop::kMomentsObjectModel3d, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(),
                   LoadSingle(0)})},
      {"MomentsObjectModel3d static form over an empty array", vop::kMomentsObjectModel3d, {{}},
       [&] { out = VObjectModel3D::MomentsObjectModel3d(none, t); },
       CallSteps(vop::kMomentsObjectModel3d, {StoreTuple(0), StoreEnc(1), InitOutp(0), Call(),
                   LoadTuple(0)})},
      // The reference of the registration is text: transcoded in the string forms too.
      {"RegisterObjectModel3dGlobal char form: the matrices as one tuple, the reference transcoded, the index "
       "in place, the scores plain", vop::kRegisterObjectModel3dGlobal, {{}, {Value::D(0.5)}},
       [&] { mats = model.RegisterObjectModel3dGlobal(mats, "previous", 1, t, t, &scores); },
       CallSteps(vop::kRegisterObjectModel3dGlobal, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreSingle(2, V_TYPE_STRING),
                   StoreSingle(3, V_TYPE_LONG), StoreEnc(4), StoreEnc(5), InitOutp(0),
                   InitOutp(1), Call(), LoadTuple(0), LoadTuple(1)})},
      {"RegisterObjectModel3dGlobal VString form", vop::kRegisterObjectModel3dGlobal, {{}, {Value::D(0.5)}},
       [&] { mats = model.RegisterObjectModel3dGlobal(mats, VString("previous"), 1, t, t, &scores); },
       CallSteps(vop::kRegisterObjectModel3dGlobal, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreSingle(2, V_TYPE_STRING),
                   StoreSingle(3, V_TYPE_LONG), StoreEnc(4), StoreEnc(5), InitOutp(0),
                   InitOutp(1), Call(), LoadTuple(0), LoadTuple(1)})},
      {"RegisterObjectModel3dGlobal wide form: wide text, the tuples plain", vop::kRegisterObjectModel3dGlobal,
       {{}, {Value::D(0.5)}},
       [&] { mats = model.RegisterObjectModel3dGlobal(mats, L"previous", 1, t, t, &scores); },
       CallSteps(vop::kRegisterObjectModel3dGlobal, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreWide(2),
                   StoreSingle(3, V_TYPE_LONG), StoreTuple(4), StoreTuple(5), InitOutp(0),
                   InitOutp(1), Call(), LoadTuple(0), LoadTuple(1)})},
      {"RegisterObjectModel3dGlobal static form", vop::kRegisterObjectModel3dGlobal, {{}, {}},
       [&] { mats = VObjectModel3D::RegisterObjectModel3dGlobal(none, mats, t, t, t, t, &scores); },
       CallSteps(vop::kRegisterObjectModel3dGlobal, {StoreTuple(0), StoreTuple(1), StoreEnc(2), StoreTuple(3),
                   StoreEnc(4), StoreEnc(5), InitOutp(0), InitOutp(1),
                   Call(), LoadTuple(0), LoadTuple(1)})},
      // Camera parameters name their camera type in text: passed with the interface encoding.
      {"RenderObjectModel3d: the camera parameters and the pose plain, one image back", vop::kRenderObjectModel3d, {},
       [&] { image = model.RenderObjectModel3d(cam, pose, t, t); },
       CallSteps(vop::kRenderObjectModel3d, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), StoreEnc(3),
                   StoreEnc(4), InitOutp(1), Call(), LoadIconic(1)})},
      {"RenderObjectModel3d static form: one image for the array", vop::kRenderObjectModel3d, {},
       [&] { image = VObjectModel3D::RenderObjectModel3d(none, cam, poses, t, t); },
       CallSteps(vop::kRenderObjectModel3d, {StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreEnc(3),
                   StoreEnc(4), InitOutp(1), Call(), LoadIconic(1)})},
      {"DispObjectModel3d: the model first at 1, the window at 0, the camera parameters plain, no output",
       vop::kDispObjectModel3d, {}, [&] { model.DispObjectModel3d(window, cam, pose, t, t); },
       CallSteps(vop::kDispObjectModel3d, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), StoreTuple(2),
                   StoreTuple(3), StoreEnc(4), StoreEnc(5), Call()})},
      {"DispObjectModel3d static form: the window at 0, the array at 1", vop::kDispObjectModel3d, {},
       [&] { VObjectModel3D::DispObjectModel3d(window, none, cam, poses, t, t); },
       CallSteps(vop::kDispObjectModel3d, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2),
                   StoreTuple(3), StoreEnc(4), StoreEnc(5), Call()})},
      {"ObjectModel3dToXyz char form: three images, the type encoded, the camera parameters plain",
       vop::kObjectModel3dToXyz, {},
       [&] { image = model.ObjectModel3dToXyz(&y, &z, "cartesian", cam, pose); },
       CallSteps(vop::kObjectModel3dToXyz, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreTuple(2), StoreTuple(3),
                   InitOutp(1), InitOutp(2), InitOutp(3), Call(),
                   LoadIconic(1), LoadIconic(2), LoadIconic(3)})},
      {"ObjectModel3dToXyz wide form: the type wide, the camera parameters plain", vop::kObjectModel3dToXyz, {},
       [&] { image = model.ObjectModel3dToXyz(&y, &z, L"cartesian", cam, pose); },
       CallSteps(vop::kObjectModel3dToXyz, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), StoreTuple(3),
                   InitOutp(1), InitOutp(2), InitOutp(3), Call(),
                   LoadIconic(1), LoadIconic(2), LoadIconic(3)})},
      {"ProjectObjectModel3d char form: the camera parameters plain, contours back", vop::kProjectObjectModel3d, {},
       [&] { VXLDCont c = model.ProjectObjectModel3d(cam, pose, "data", "faces"); },
       CallSteps(vop::kProjectObjectModel3d, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), StoreEnc(3),
                   StoreEnc(4), InitOutp(1), Call(), LoadIconic(1)})},
      {"ReduceObjectModel3dByView static form: the region first, then the models, the camera parameters "
       "encoded, the poses plain; an empty output gives an empty array", vop::kReduceObjectModel3dByView, {{}},
       [&] { results = VObjectModel3D::ReduceObjectModel3dByView(region, none, cam, poses); },
       CallSteps(vop::kReduceObjectModel3dByView, {StoreIconic(1), StoreTuple(0), StoreTuple(1), StoreTuple(2),
                   InitOutp(0), Call(), LoadTuple(0)})},
      {"SceneFlowCalib static form: five images, the strings encoded, both camera parameters and the pose plain",
       vop::kSceneFlowCalib, {{}},
       [&] { results = VObjectModel3D::SceneFlowCalib(image, image, image, image, image, t, t, t, t, cam, cam, pose); },
       CallSteps(vop::kSceneFlowCalib, {StoreIconic(1), StoreIconic(2), StoreIconic(3), StoreIconic(4),
                   StoreIconic(5), StoreTuple(0), StoreTuple(1), StoreEnc(2),
                   StoreEnc(3), StoreTuple(4), StoreTuple(5), StoreTuple(6),
                   InitOutp(0), Call(), LoadTuple(0)})},
      {"GetDispObjectModel3dInfo: static with a window alone, one integer back", vop::kGetDispObjectModel3dInfo,
       {{Value::L(3)}},
       [&] { l = VObjectModel3D::GetDispObjectModel3dInfo(window, 1.0, 2.0, "object_index"); },
       CallSteps(vop::kGetDispObjectModel3dInfo, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
                   StoreEnc(3), InitOutp(0), Call(), LoadSingle(0)})},
      {"GetObjectModel3dParams: the names encoded, the values back with the interface encoding",
       vop::kGetObjectModel3dParams,
       {{Value::S("x")}}, [&] { out = model.GetObjectModel3dParams(t); },
       CallSteps(vop::kGetObjectModel3dParams, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(),
                   LoadEnc(0)})},
      {"PrepareObjectModel3d wide form: wide texts, the tuples plain, no output", vop::kPrepareObjectModel3d, {},
       [&] { model.PrepareObjectModel3d(L"shape_based_matching_3d", L"true", t, t); },
       CallSteps(vop::kPrepareObjectModel3d, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), StoreTuple(3),
                   StoreTuple(4), Call()})},
      {"TriangulateObjectModel3d static form: the information with the interface encoding",
       vop::kTriangulateObjectModel3d, {{}, {Value::L(1)}},
       [&] { results = VObjectModel3D::TriangulateObjectModel3d(none, "greedy", t, t, &out); },
       CallSteps(vop::kTriangulateObjectModel3d, {StoreTuple(0), StoreEnc(1), StoreEnc(2), StoreEnc(3),
                  InitOutp(0), InitOutp(1), Call(), LoadTuple(0), LoadEnc(1)})},
      {"ConnectionObjectModel3d char form: an array back, empty output, no nested create",
       vop::kConnectionObjectModel3d, {{}},
       [&] { results = model.ConnectionObjectModel3d("distance_3d", 1.0); },
       CallSteps(vop::kConnectionObjectModel3d, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE),
                   InitOutp(0), Call(), LoadTuple(0)})},
      {"GenBoxObjectModel3d static form: the poses as one tuple, the lengths plain", vop::kGenBoxObjectModel3d, {{}},
       [&] { results = VObjectModel3D::GenBoxObjectModel3d(poses, t, t, t); },
       CallSteps(vop::kGenBoxObjectModel3d, {StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3),
                   InitOutp(0), Call(), LoadTuple(0)})},
  };
  RunSequenceCases(cases);
  // The array was last assigned by the GenBoxObjectModel3d case, whose one output is scripted
  // empty. No values must give an array of length 0 and not one holding an empty model.
  EXPECT_EQ(0, results.Length());
}

// Scripted model outputs: a returned model is made empty after the call and then takes the scripted
// model; every element of a returned array is made empty first and then replaced; a tool of another
// semantic type read into the object is refused and the object keeps its model.
TEST(ObjectModel3DSequences, ScriptedModelsReplaceTheEmptyOnes) {
  VObjectModel3D model = Tool<VObjectModel3D>(vsem::kObjectModel3d);
  // A copy that shares the handle of model. It is what the object is compared with after the
  // refused read.
  const VObjectModel3D held = model;
  const VObjectModel3DArray none;
  VRegion region = Fresh<VRegion>();
  VCamPar cam;
  VPose pose;
  VPoseArray poses;
  VObjectModel3D one;
  VObjectModel3DArray two;
  // Assigned by the refused read alone. That call throws before it returns, so the assignment does
  // not take place.
  VTuple status;
  // A scripted handle of the model type. The same value stands twice in the array case, and the
  // check further down expects two different models from it.
  const Value m = Value::H(vsem::kObjectModel3d);
  // The first two cases differ in where the empty models are made: before LoadSingle(0) for one
  // model, after LoadTuple(0) for the two elements. The third has a sixth field, the expected
  // error text. Its list goes from Call straight to Delete, without a load step: the handle of the
  // wrong type is refused and the status behind it is not read any more.
  const std::vector<SequenceCase> cases = {
      {"ReduceObjectModel3dByView: the result made empty, then the scripted model loaded",
       vop::kReduceObjectModel3dByView, {{m}},
       [&] { one = model.ReduceObjectModel3dByView(region, cam, pose); },
       Join({{Create(vop::kReduceObjectModel3dByView), StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreTuple(1),
               StoreTuple(2), InitOutp(0), Call()},
              GenEmpty(),
              {LoadSingle(0), Delete()}})},
      {"ReduceObjectModel3dByView static form: two models, each element made empty, then replaced",
       vop::kReduceObjectModel3dByView,
       {{m, m}}, [&] { two = VObjectModel3D::ReduceObjectModel3dByView(region, none, cam, poses); },
       Join({{Create(vop::kReduceObjectModel3dByView), StoreIconic(1), StoreTuple(0), StoreTuple(1),
               StoreTuple(2), InitOutp(0), Call(), LoadTuple(0)},
              GenEmpty(), GenEmpty(),
              {Delete()}})},
      {"ReadObjectModel3d of a tool of another type: refused, the instance ended, the model kept",
       vop::kReadObjectModel3d,
       {{Value::H(vsem::kShapeModel)}, {Value::S("")}},
       [&] { status = model.ReadObjectModel3d(VString("m.ply"), VTuple("m"), VTuple("file_type"), VTuple("ply")); },
       {Create(vop::kReadObjectModel3d), StoreEnc(0), StoreEnc(1), StoreEnc(2),
        StoreEnc(3), InitOutp(0), InitOutp(1), Call(),
        Delete(verr::kErrLibraryFailure, 0x3)},
       "AssertHandleType 2"},
  };
  // The objects checked below are assigned while this runs, so the checks have to come after it.
  RunSequenceCases(cases);
  EXPECT_TRUE(one.IsInitialized());
  // The returned model came from the script, so it must not be the one the member was called on.
  EXPECT_FALSE(one == model);
  // An ASSERT, because the lines below index elements 0 and 1 and must not run on a shorter array.
  ASSERT_EQ(2, two.Length());
  EXPECT_TRUE(two.Tools()[0].IsInitialized());
  EXPECT_TRUE(two.Tools()[1].IsInitialized());
  EXPECT_FALSE(two.Tools()[0] == two.Tools()[1]) << "a new model for every value";
  // model is the target of the refused read. If the new handle were taken over before its type is
  // checked, the two would differ here.
  EXPECT_TRUE(model == held) << "the refused read left the model as it was";
}

// A member whose model result the operator leaves empty: the nested create has run, the load fails
// with 7001, and the empty model goes with the result (the leak check of the test frame).
TEST(ObjectModel3DSequences, AnEmptyModelOutputFailsAfterTheNestedCreate) {
  VObjectModel3D model = Tool<VObjectModel3D>(vsem::kObjectModel3d);
  VRegion region = Fresh<VRegion>();
  VCamPar cam;
  VPose pose;
  // {{}} scripts output 0 as present but without a value. The operator itself succeeds, and the
  // failure comes when the member loads the model. The call is recorded directly, so that the
  // error text and the steps can be compared one by one.
  RecordedCall r = RecordCall(vop::kReduceObjectModel3dByView, {{}}, [&] { VObjectModel3D m = model.ReduceObjectModel3dByView(region, cam, pose); });
  // The text names the outer operator and not the nested create, which has finished without an
  // error by then.
  EXPECT_EQ("reduce_object_model_3d_by_view 7001", r.error);
  // The same list as for the scripted model in the test above up to GenEmpty. After that
  // LoadSingle(0) is missing, because the load failed, and the closing Delete carries the error.
  const std::vector<Step> want =
      Join({{Create(vop::kReduceObjectModel3dByView), StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreTuple(1),
              StoreTuple(2), InitOutp(0), Call()},
             GenEmpty(),
             {Delete(verr::kErrEmptyOutput, 1)}});
  EXPECT_EQ(vcore_test::describe(want), vcore_test::describe(r.steps));
  // The exception leaves the member between the nested create and the end of the call, so the open
  // instance has to be closed during unwinding.
  EXPECT_EQ(0, vcore_test::counters().instances);
  // Drops the empty output scripted above, so that later tests in the same process get the
  // computing core again.
  vcore_test::unscript_all();
}

}  // namespace
