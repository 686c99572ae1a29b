// The call sequences of VScene3D members as the class description spells them out, typed by hand
// (not from the registry): the scene at control input 1 where a window comes first, the camera
// selection stored plain in the text forms of DisplayScene3d, data values stored plain, arrays of
// models and poses stored as one tuple each, the static clear over an array, and the add members
// that answer every index the operator gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VObjectModel3D.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VScene3D.h"
#include "VeskarLib/VWindow.h"
#include "veskarcore/veskarcore_testctl.h"
#include "../support/recorded_call.h"

using namespace VeskarLib;
using recorded_call::Tool;
using sequence_cases::Call;
using sequence_cases::Case;
using vcore_test::Step;
using vcore_test::Value;

namespace {

// Create, the given steps, Delete with success.


TEST(SceneMemberSequences, DeparturesOfTheMemberTable) {
  VScene3D scene = Tool<VScene3D>("scene_3d");
  VWindow window = Tool<VWindow>("window");
  VObjectModel3D model = Tool<VObjectModel3D>("object_model_3d");
  VObjectModel3DArray models;
  VPoseArray poses;
  VPose pose;
  VCamPar cam;
  VTuple t(Vlong{1}), indices;
  Vlong one = 0;
  const std::vector<Case> cases = {
      {"GetDisplayScene3dInfo scalar: the scene stored first at 1, then the window at 0, the information transcoded, one integer back",
       vop::kGetDisplayScene3dInfo,
       {{Value::L(7)}}, [&] { one = scene.GetDisplayScene3dInfo(window, 1.5, 2.5, "depth"); },
       Call(vop::kGetDisplayScene3dInfo, {{Step::StoreSingle, 1, 16}, {Step::StoreSingle, 0, 16}, {Step::StoreSingle, 2, 2},
                   {Step::StoreSingle, 3, 2}, {Step::StoreEnc, 4, 1}, {Step::InitOutp, 0}, {Step::Call},
                   {Step::LoadSingle, 0}})},
      {"DisplayScene3d char form: the scene first at 1, the window at 0, the camera selection plain",
       vop::kDisplayScene3d, {},
       [&] { scene.DisplayScene3d(window, "0"); },
       Call(vop::kDisplayScene3d, {{Step::StoreSingle, 1, 16}, {Step::StoreSingle, 0, 16}, {Step::StoreSingle, 2, 4}, {Step::Call}})},
      {"DisplayScene3d tuple form: the selection transcoded", vop::kDisplayScene3d,
       {}, [&] { scene.DisplayScene3d(window, t); },
       Call(vop::kDisplayScene3d, {{Step::StoreSingle, 1, 16}, {Step::StoreSingle, 0, 16}, {Step::StoreEnc, 2, 1}, {Step::Call}})},
      {"DisplayScene3d wide form: the selection wide", vop::kDisplayScene3d,
       {}, [&] { scene.DisplayScene3d(window, L"0"); },
       Call(vop::kDisplayScene3d, {{Step::StoreSingle, 1, 16}, {Step::StoreSingle, 0, 16}, {Step::StoreWide, 2}, {Step::Call}})},
      {"AddScene3dCamera: the camera parameters plain (a data value), one index back", vop::kAddScene3dCamera,
       {{Value::L(0)}},
       [&] { one = scene.AddScene3dCamera(cam); },
       Call(vop::kAddScene3dCamera, {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::InitOutp, 0}, {Step::Call},
                   {Step::LoadSingle, 0}})},
      {"AddScene3dInstance array form: models and poses as one tuple each, every index back", vop::kAddScene3dInstance,
       {{Value::L(3), Value::L(4), Value::L(5)}}, [&] { indices = scene.AddScene3dInstance(models, poses); },
       Call(vop::kAddScene3dInstance, {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::InitOutp, 0},
                   {Step::Call}, {Step::LoadTuple, 0}})},
      {"AddScene3dInstance single form: the model's handle, the pose plain, one index back", vop::kAddScene3dInstance,
       {{Value::L(3)}},
       [&] { one = scene.AddScene3dInstance(model, pose); },
       Call(vop::kAddScene3dInstance, {{Step::StoreSingle, 0, 16}, {Step::StoreSingle, 1, 16}, {Step::StoreTuple, 2}, {Step::InitOutp, 0},
                   {Step::Call}, {Step::LoadSingle, 0}})},
      {"AddScene3dLabel string form: the text transcoded, the reference point plain, the generic tuples "
       "transcoded", vop::kAddScene3dLabel, {{Value::L(2)}}, [&] { one = scene.AddScene3dLabel("label", t, t, t); },
       Call(vop::kAddScene3dLabel, {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreTuple, 2}, {Step::StoreEnc, 3, 1},
                   {Step::StoreEnc, 4, 1}, {Step::InitOutp, 0}, {Step::Call}, {Step::LoadSingle, 0}})},
      {"ClearScene3d static form: the array's handles as one tuple", vop::kClearScene3d, {},
       [&] { VScene3D::ClearScene3d(VScene3DArray()); },
       Call(vop::kClearScene3d, {{Step::StoreTuple, 0}, {Step::Call}})},
      {"SetScene3dInstancePose array form: the indices plain, the poses as one tuple", vop::kSetScene3dInstancePose, {},
       [&] { scene.SetScene3dInstancePose(t, poses); },
       Call(vop::kSetScene3dInstancePose, {{Step::StoreSingle, 0, 16}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::Call}})},
  };
  RunSequenceCases(cases);
  EXPECT_EQ(indices.Length(), 3) << "the array form answers every index";
}

}  // namespace
