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
#include "../support/recorded_call.h"
#include "../support/temp_file.h"

using namespace VeskarLib;
using recorded_call::Fresh;
using recorded_call::Tool;
using sequence_cases::Call;
using sequence_cases::Join;
using vcore_test::Step;
using vcore_test::Value;

namespace {

constexpr int kGenEmpty = vop::kGenEmptyObjectModel3d;  // gen_empty_object_model_3d, run by VObjectModel3D()

// The nested call of VObjectModel3D(): a complete call of gen_empty_object_model_3d.
std::vector<Step> GenEmpty() {
  return {{Step::Create, kGenEmpty}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}, {Step::Delete, 0, 2}};
}


// A model of three points the core computes (made before the recording starts).
VObjectModel3D Points() { return VObjectModel3D(VTuple(0.0).Append(1.0).Append(2.0), VTuple(0.0).Append(0.0).Append(1.0), VTuple(0.0).Append(0.5).Append(0.5)); }

// Cases run against the computing core (no script): the operators the core computes, each making
// its models for real.
struct ComputedCase {
  const char* what;
  std::function<void()> call;
  std::vector<Step> steps;
};

void RunComputed(const std::vector<ComputedCase>& cases) {
  vcore_test::unscript_all();
  for (const ComputedCase& c : cases) {
    std::vector<Step> steps;
    EXPECT_EQ("", recorded_call::Record(c.call, &steps)) << c.what;
    EXPECT_EQ(vcore_test::describe(c.steps), vcore_test::describe(steps)) << c.what;
    EXPECT_EQ(0, vcore_test::counters().instances) << c.what;
  }
}

TEST(ObjectModel3DSequences, CreatingConstructorsNestedCreatesAndClone) {
  const VObjectModel3D model = Points();
  const VObjectModel3D other = Points();
  const VObjectModel3DArray two(std::vector<VObjectModel3D>{model, other}.data(), 2);
  VPose shift;
  shift.CreatePose(0.5, 0, 0, 0, 0, 0, "Rp+T", "gba", "point");
  VObjectModel3D result = Points();
  VObjectModel3DArray results;
  const std::vector<ComputedCase> cases = {
      {"the default constructor makes one empty model", [] { VObjectModel3D empty; }, GenEmpty()},
      {"the constructor from one point: three reals in place, the output into the object",
       [] { VObjectModel3D p(1.0, 2.0, 3.0); },
       Call(vop::kGenObjectModel3dFromPoints, {{Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}})},
      {"RigidTransObjectModel3d single form: the pose plain, the result made empty after the call and "
       "before the load",
       [&] { result = model.RigidTransObjectModel3d(shift); },
       Join({{{Step::Create, vop::kRigidTransObjectModel3d}, {Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::InitOutp, 0},
               {Step::Call}},
              GenEmpty(),
              {{Step::LoadSingle, 0}, {Step::Delete, 0, 2}}})},
      {"UnionObjectModel3d static form: the array's handles as one tuple, one model back with its nested create",
       [&] { result = VObjectModel3D::UnionObjectModel3d(two, "points_surface"); },
       Join({{{Step::Create, vop::kUnionObjectModel3d}, {Step::StoreTuple, 0}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0},
               {Step::Call}},
              GenEmpty(),
              {{Step::LoadSingle, 0}, {Step::Delete, 0, 2}}})},
      {"SelectPointsObjectModel3d static form: two models back, each element made empty first, all "
       "inside the open call",
       [&] { results = VObjectModel3D::SelectPointsObjectModel3d(two, "point_coord_x", 0.0, 5.0); },
       Join({{{Step::Create, vop::kSelectPointsObjectModel3d}, {Step::StoreTuple, 0}, {Step::StoreEnc, 1, 1}, {Step::StoreTuple, 2},
               {Step::StoreTuple, 3}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}},
              GenEmpty(), GenEmpty(),
              {{Step::Delete, 0, 2}}})},
      {"Clone: serialise, create empty, deserialise into the created model",
       [&] { result = model.Clone(); },
       Join({Call(vop::kSerializeObjectModel3d, {{Step::StoreSingle, 0, 16}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}}),
              GenEmpty(),
              Call(vop::kDeserializeObjectModel3d, {{Step::StoreSingle, 0, 16}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}})})},
      {"GenEmptyObjectModel3d: one call, the new model into the object", [&] { result.GenEmptyObjectModel3d(); },
       Call(kGenEmpty, {{Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}})},
      {"an array filled from a tuple of two handles makes two empty models first",
       [&] { results.SetFromTuple(two.ConvertToTuple()); },
       Join({GenEmpty(), GenEmpty()})},
  };
  RunComputed(cases);
  EXPECT_EQ(2, results.Length());
  EXPECT_FALSE(result == model) << "the clone holds a model of its own";
}

// The read transcodes its string inputs in all forms but the wide one, except the scale, a word that
// the VString and char forms pass raw; the status comes back with the interface encoding in every
// form, the wide one included.
TEST(ObjectModel3DSequences, TheReadPassesItsScaleRawAndReturnsItsStatusEncoded) {
  const veskar_test::TempFile file("om3d_seq", "points.ply");
  const std::string& path = file.path;
  Points().WriteObjectModel3d("ply", path.c_str(), "binary", "false");
  const std::wstring wide(path.begin(), path.end());
  VObjectModel3D model;
  VString status;
  VTuple statuses;
  const std::vector<Step> enc = {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1},
                                 {Step::StoreEnc, 3, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
                                 {Step::LoadSingle, 0}};
  std::vector<Step> raw = enc;
  raw[1] = {Step::StoreSingle, 1, 4};
  auto with = [](std::vector<Step> s, Step last) {
    s.push_back(last);
    return Call(vop::kReadObjectModel3d, std::move(s));
  };
  const std::vector<Step> wides = {{Step::StoreWide, 0}, {Step::StoreWide, 1}, {Step::StoreWide, 2},
                                   {Step::StoreWide, 3}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
                                   {Step::LoadSingle, 0}};
  const std::vector<ComputedCase> cases = {
      {"read constructor, char form", [&] { VObjectModel3D m(path.c_str(), "m", "file_type", "ply", &status); },
       with(raw, {Step::LoadString, 1})},
      {"read constructor, VString form",
       [&] { VObjectModel3D m(VString(path.c_str()), VString("m"), VString("file_type"), VString("ply"), &status); },
       with(raw, {Step::LoadString, 1})},
      {"read constructor, wide form: wide text in, the status still encoded",
       [&] { VObjectModel3D m(wide.c_str(), L"m", L"file_type", L"ply", &status); },
       with(wides, {Step::LoadString, 1})},
      {"ReadObjectModel3d char form", [&] { status = model.ReadObjectModel3d(path.c_str(), "m", "file_type", "ply"); },
       with(raw, {Step::LoadString, 1})},
      {"ReadObjectModel3d tuple form: the whole status with the interface encoding",
       [&] { statuses = model.ReadObjectModel3d(VString(path.c_str()), VTuple("m"), VTuple("file_type"), VTuple("ply")); },
       with(enc, {Step::LoadEnc, 1})},
      {"ReadObjectModel3d wide form", [&] { status = model.ReadObjectModel3d(wide.c_str(), L"m", L"file_type", L"ply"); },
       with(wides, {Step::LoadString, 1})},
  };
  RunComputed(cases);
}

TEST(ObjectModel3DSequences, ScriptedMembersOfTheTable) {
  VObjectModel3D model = Tool<VObjectModel3D>("object_model_3d");
  VWindow window = Tool<VWindow>("window");
  VImage image = Fresh<VImage>(), y, z;
  VRegion region = Fresh<VRegion>();
  VObjectModel3DArray none, results;
  VPoseArray poses;
  VHomMat3DArray mats;
  VPose pose;
  VCamPar cam;
  VTuple t(Vlong{1}), out, scores;
  double d = 0;
  Vlong l = 0;
  const std::vector<SequenceCase> cases = {
      // The names of the moments are text: transcoded in the string forms as in the static form.
      {"MomentsObjectModel3d VString form: the names raw", vop::kMomentsObjectModel3d, {{Value::D(1.5)}},
       [&] { d = model.MomentsObjectModel3d(VString("mean_points")); },
       Call(vop::kMomentsObjectModel3d, {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 4}, {Step::InitOutp, 0}, {Step::Call},
                   {Step::LoadSingle, 0}})},
      {"MomentsObjectModel3d char form: the names raw", vop::kMomentsObjectModel3d, {{Value::D(1.5)}},
       [&] { d = model.MomentsObjectModel3d("mean_points"); },
       Call(vop::kMomentsObjectModel3d, {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 4}, {Step::InitOutp, 0}, {Step::Call},
                   {Step::LoadSingle, 0}})},
      {"MomentsObjectModel3d wide form: wide text", vop::kMomentsObjectModel3d, {{Value::D(1.5)}},
       [&] { d = model.MomentsObjectModel3d(L"mean_points"); },
       Call(vop::kMomentsObjectModel3d, {{Step::StoreSingle, 0, 16}, {Step::StoreWide, 1}, {Step::InitOutp, 0}, {Step::Call},
                   {Step::LoadSingle, 0}})},
      {"MomentsObjectModel3d static form over an empty array", vop::kMomentsObjectModel3d, {{}},
       [&] { out = VObjectModel3D::MomentsObjectModel3d(none, t); },
       Call(vop::kMomentsObjectModel3d, {{Step::StoreTuple, 0}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::Call},
                   {Step::LoadTuple, 0}})},
      // The reference of the registration is text: transcoded in the string forms too.
      {"RegisterObjectModel3dGlobal char form: the matrices as one tuple, the reference transcoded, the index "
       "in place, the scores plain", vop::kRegisterObjectModel3dGlobal, {{}, {Value::D(0.5)}},
       [&] { mats = model.RegisterObjectModel3dGlobal(mats, "previous", 1, t, t, &scores); },
       Call(vop::kRegisterObjectModel3dGlobal, {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::StoreSingle, 2, 4},
                   {Step::StoreSingle, 3, 1}, {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::InitOutp, 0},
                   {Step::InitOutp, 1}, {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1}})},
      {"RegisterObjectModel3dGlobal VString form", vop::kRegisterObjectModel3dGlobal, {{}, {Value::D(0.5)}},
       [&] { mats = model.RegisterObjectModel3dGlobal(mats, VString("previous"), 1, t, t, &scores); },
       Call(vop::kRegisterObjectModel3dGlobal, {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::StoreSingle, 2, 4},
                   {Step::StoreSingle, 3, 1}, {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::InitOutp, 0},
                   {Step::InitOutp, 1}, {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1}})},
      {"RegisterObjectModel3dGlobal wide form: wide text, the tuples plain", vop::kRegisterObjectModel3dGlobal,
       {{}, {Value::D(0.5)}},
       [&] { mats = model.RegisterObjectModel3dGlobal(mats, L"previous", 1, t, t, &scores); },
       Call(vop::kRegisterObjectModel3dGlobal, {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::StoreWide, 2},
                   {Step::StoreSingle, 3, 1}, {Step::StoreTuple, 4}, {Step::StoreTuple, 5}, {Step::InitOutp, 0},
                   {Step::InitOutp, 1}, {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1}})},
      {"RegisterObjectModel3dGlobal static form", vop::kRegisterObjectModel3dGlobal, {{}, {}},
       [&] { mats = VObjectModel3D::RegisterObjectModel3dGlobal(none, mats, t, t, t, t, &scores); },
       Call(vop::kRegisterObjectModel3dGlobal, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreTuple, 3},
                   {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                   {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1}})},
      // Camera parameters name their camera type in text: passed with the interface encoding.
      {"RenderObjectModel3d: the camera parameters and the pose plain, one image back", vop::kRenderObjectModel3d, {},
       [&] { image = model.RenderObjectModel3d(cam, pose, t, t); },
       Call(vop::kRenderObjectModel3d, {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreEnc, 3, 1},
                   {Step::StoreEnc, 4, 1}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"RenderObjectModel3d static form: one image for the array", vop::kRenderObjectModel3d, {},
       [&] { image = VObjectModel3D::RenderObjectModel3d(none, cam, poses, t, t); },
       Call(vop::kRenderObjectModel3d, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreEnc, 3, 1},
                   {Step::StoreEnc, 4, 1}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"DispObjectModel3d: the model first at 1, the window at 0, the camera parameters plain, no output",
       vop::kDispObjectModel3d, {}, [&] { model.DispObjectModel3d(window, cam, pose, t, t); },
       Call(vop::kDispObjectModel3d, {{Step::StoreSingle, 1, 16}, {Step::StoreSingle, 0, 16}, {Step::StoreTuple, 2},
                   {Step::StoreTuple, 3}, {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::Call}})},
      {"DispObjectModel3d static form: the window at 0, the array at 1", vop::kDispObjectModel3d, {},
       [&] { VObjectModel3D::DispObjectModel3d(window, none, cam, poses, t, t); },
       Call(vop::kDispObjectModel3d, {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2},
                   {Step::StoreTuple, 3}, {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1}, {Step::Call}})},
      {"ObjectModel3dToXyz char form: three images, the type encoded, the camera parameters plain",
       vop::kObjectModel3dToXyz, {},
       [&] { image = model.ObjectModel3dToXyz(&y, &z, "cartesian", cam, pose); },
       Call(vop::kObjectModel3dToXyz, {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                   {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::Call},
                   {Step::LoadIconic, 1}, {Step::LoadIconic, 2}, {Step::LoadIconic, 3}})},
      {"ObjectModel3dToXyz wide form: the type wide, the camera parameters plain", vop::kObjectModel3dToXyz, {},
       [&] { image = model.ObjectModel3dToXyz(&y, &z, L"cartesian", cam, pose); },
       Call(vop::kObjectModel3dToXyz, {{Step::StoreSingle, 0, 16}, {Step::StoreWide, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                   {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::Call},
                   {Step::LoadIconic, 1}, {Step::LoadIconic, 2}, {Step::LoadIconic, 3}})},
      {"ProjectObjectModel3d char form: the camera parameters plain, contours back", vop::kProjectObjectModel3d, {},
       [&] { VXLDCont c = model.ProjectObjectModel3d(cam, pose, "data", "faces"); },
       Call(vop::kProjectObjectModel3d, {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreEnc, 3, 1},
                   {Step::StoreEnc, 4, 1}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"ReduceObjectModel3dByView static form: the region first, then the models, the camera parameters "
       "encoded, the poses plain; an empty output gives an empty array", vop::kReduceObjectModel3dByView, {{}},
       [&] { results = VObjectModel3D::ReduceObjectModel3dByView(region, none, cam, poses); },
       Call(vop::kReduceObjectModel3dByView, {{Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"SceneFlowCalib static form: five images, the strings encoded, both camera parameters and the pose plain",
       vop::kSceneFlowCalib, {{}},
       [&] { results = VObjectModel3D::SceneFlowCalib(image, image, image, image, image, t, t, t, t, cam, cam, pose); },
       Call(vop::kSceneFlowCalib, {{Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreIconic, 3}, {Step::StoreIconic, 4},
                   {Step::StoreIconic, 5}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreEnc, 2, 1},
                   {Step::StoreEnc, 3, 1}, {Step::StoreTuple, 4}, {Step::StoreTuple, 5}, {Step::StoreTuple, 6},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"GetDispObjectModel3dInfo: static with a window alone, one integer back", vop::kGetDispObjectModel3dInfo,
       {{Value::L(3)}},
       [&] { l = VObjectModel3D::GetDispObjectModel3dInfo(window, 1.0, 2.0, "object_index"); },
       Call(vop::kGetDispObjectModel3dInfo, {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2},
                   {Step::StoreEnc, 3, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}})},
      {"GetObjectModel3dParams: the names encoded, the values back with the interface encoding",
       vop::kGetObjectModel3dParams,
       {{Value::S("x")}}, [&] { out = model.GetObjectModel3dParams(t); },
       Call(vop::kGetObjectModel3dParams, {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::InitOutp, 0}, {Step::Call},
                   {Step::LoadEnc, 0}})},
      {"PrepareObjectModel3d wide form: wide texts, the tuples plain, no output", vop::kPrepareObjectModel3d, {},
       [&] { model.PrepareObjectModel3d(L"shape_based_matching_3d", L"true", t, t); },
       Call(vop::kPrepareObjectModel3d, {{Step::StoreSingle, 0, 16}, {Step::StoreWide, 1}, {Step::StoreWide, 2}, {Step::StoreTuple, 3},
                   {Step::StoreTuple, 4}, {Step::Call}})},
      {"TriangulateObjectModel3d static form: the information with the interface encoding",
       vop::kTriangulateObjectModel3d, {{}, {Value::L(1)}},
       [&] { results = VObjectModel3D::TriangulateObjectModel3d(none, "greedy", t, t, &out); },
       Call(vop::kTriangulateObjectModel3d, {{Step::StoreTuple, 0}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::StoreEnc, 3, 1},
                  {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadEnc, 1}})},
      {"ConnectionObjectModel3d char form: an array back, empty output, no nested create",
       vop::kConnectionObjectModel3d, {{}},
       [&] { results = model.ConnectionObjectModel3d("distance_3d", 1.0); },
       Call(vop::kConnectionObjectModel3d, {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreSingle, 2, 2},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
      {"GenBoxObjectModel3d static form: the poses as one tuple, the lengths plain", vop::kGenBoxObjectModel3d, {{}},
       [&] { results = VObjectModel3D::GenBoxObjectModel3d(poses, t, t, t); },
       Call(vop::kGenBoxObjectModel3d, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}})},
  };
  RunSequenceCases(cases);
  EXPECT_EQ(0, results.Length());
}

// Scripted model outputs: a returned model is made empty after the call and then takes the scripted
// model; every element of a returned array is made empty first and then replaced; a tool of another
// semantic type read into the object is refused and the object keeps its model.
TEST(ObjectModel3DSequences, ScriptedModelsReplaceTheEmptyOnes) {
  VObjectModel3D model = Tool<VObjectModel3D>("object_model_3d");
  const VObjectModel3D held = model;
  const VObjectModel3DArray none;
  VRegion region = Fresh<VRegion>();
  VCamPar cam;
  VPose pose;
  VPoseArray poses;
  VObjectModel3D one;
  VObjectModel3DArray two;
  VTuple status;
  const Value m = Value::H("object_model_3d");
  const std::vector<SequenceCase> cases = {
      {"ReduceObjectModel3dByView: the result made empty, then the scripted model loaded",
       vop::kReduceObjectModel3dByView, {{m}},
       [&] { one = model.ReduceObjectModel3dByView(region, cam, pose); },
       Join({{{Step::Create, vop::kReduceObjectModel3dByView}, {Step::StoreSingle, 0, 16}, {Step::StoreIconic, 1}, {Step::StoreTuple, 1},
               {Step::StoreTuple, 2}, {Step::InitOutp, 0}, {Step::Call}},
              GenEmpty(),
              {{Step::LoadSingle, 0}, {Step::Delete, 0, 2}}})},
      {"ReduceObjectModel3dByView static form: two models, each element made empty, then replaced",
       vop::kReduceObjectModel3dByView,
       {{m, m}}, [&] { two = VObjectModel3D::ReduceObjectModel3dByView(region, none, cam, poses); },
       Join({{{Step::Create, vop::kReduceObjectModel3dByView}, {Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1},
               {Step::StoreTuple, 2}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadTuple, 0}},
              GenEmpty(), GenEmpty(),
              {{Step::Delete, 0, 2}}})},
      {"ReadObjectModel3d of a tool of another type: refused, the instance ended, the model kept",
       vop::kReadObjectModel3d,
       {{Value::H("shape_model")}, {Value::S("")}},
       [&] { status = model.ReadObjectModel3d(VString("m.ply"), VTuple("m"), VTuple("file_type"), VTuple("ply")); },
       {{Step::Create, vop::kReadObjectModel3d}, {Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1},
        {Step::StoreEnc, 3, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call},
        {Step::Delete, 0, 9400, 0x3}},
       "AssertHandleType 2"},
  };
  RunSequenceCases(cases);
  EXPECT_TRUE(one.IsInitialized());
  EXPECT_FALSE(one == model);
  ASSERT_EQ(2, two.Length());
  EXPECT_TRUE(two.Tools()[0].IsInitialized());
  EXPECT_TRUE(two.Tools()[1].IsInitialized());
  EXPECT_FALSE(two.Tools()[0] == two.Tools()[1]) << "a new model for every value";
  EXPECT_TRUE(model == held) << "the refused read left the model as it was";
}

// A member whose model result the operator leaves empty: the nested create has run, the load fails
// with 7001, and the empty model goes with the result (the leak check of the test frame).
TEST(ObjectModel3DSequences, AnEmptyModelOutputFailsAfterTheNestedCreate) {
  VObjectModel3D model = Tool<VObjectModel3D>("object_model_3d");
  VRegion region = Fresh<VRegion>();
  VCamPar cam;
  VPose pose;
  RecordedCall r = RecordCall(vop::kReduceObjectModel3dByView, {{}}, [&] { VObjectModel3D m = model.ReduceObjectModel3dByView(region, cam, pose); });
  EXPECT_EQ("reduce_object_model_3d_by_view 7001", r.error);
  const std::vector<Step> want =
      Join({{{Step::Create, vop::kReduceObjectModel3dByView}, {Step::StoreSingle, 0, 16}, {Step::StoreIconic, 1}, {Step::StoreTuple, 1},
              {Step::StoreTuple, 2}, {Step::InitOutp, 0}, {Step::Call}},
             GenEmpty(),
             {{Step::Delete, 0, 7001, 1}}});
  EXPECT_EQ(vcore_test::describe(want), vcore_test::describe(r.steps));
  EXPECT_EQ(0, vcore_test::counters().instances);
  vcore_test::unscript_all();
}

}  // namespace
