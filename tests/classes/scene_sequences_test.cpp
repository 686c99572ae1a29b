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
#include "support/recorded_call.h"
#include "support/steps.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Tool;
using vcore_test::Step;
using vcore_test::Value;

namespace {

// Create, the given steps, Delete with success.


TEST(SceneMemberSequences, DeparturesOfTheMemberTable) {
  // The lambdas in the table capture these locals by reference, so they are declared ahead of the
  // table and have to stay alive until RunSequenceCases has returned.
  VScene3D scene = Tool<VScene3D>(vsem::kScene3d);
  VWindow window = Tool<VWindow>(vsem::kWindow);
  VObjectModel3D model = Tool<VObjectModel3D>(vsem::kObjectModel3d);
  // Both arrays stay empty. The array forms still owe one StoreTuple per array, and the three
  // indices of the instance case come from its scripted output, not from the number of models.
  VObjectModel3DArray models;
  VPoseArray poses;
  VPose pose;
  VCamPar cam;
  // The same one-integer tuple serves in several places, which shows that the store kind follows
  // the parameter and not the content: AddScene3dLabel stores it plain at 2 but transcoded at 3
  // and 4, and DisplayScene3d transcodes it at 2.
  VTuple t(Vlong{1}), indices;
  // Four cases write here, scripted with 7, 0, 3 and 2, each overwriting the last. What they check
  // is the LoadSingle(0) step, not the number left behind.
  Vlong one = 0;
  // A case holds its title, the operator, the scripted control outputs, the member call and the
  // expected steps. The outputs are a list of lists, one inner list per output: three values
  // inside one inner list are one output of length 3, and an empty outer list scripts nothing. The
  // number in a step is the parameter's index, while the position in the list is the order of the
  // calls, so StoreSingle(1) before StoreSingle(0) in the window members is deliberate and must
  // not be sorted.
  const std::vector<SequenceCase> cases = {
      {"GetDisplayScene3dInfo scalar: the scene stored first at 1, then the window at 0, the information transcoded, one integer back",
       vop::kGetDisplayScene3dInfo,
       {{Value::L(7)}}, [&] { one = scene.GetDisplayScene3dInfo(window, 1.5, 2.5, "depth"); },
       CallSteps(vop::kGetDisplayScene3dInfo, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), StoreSingle(2, V_TYPE_DOUBLE),
                   StoreSingle(3, V_TYPE_DOUBLE), StoreEnc(4), InitOutp(0), Call(),
                   LoadSingle(0)})},
      {"DisplayScene3d char form: the scene first at 1, the window at 0, the camera selection plain",
       vop::kDisplayScene3d, {},
       [&] { scene.DisplayScene3d(window, "0"); },
       CallSteps(vop::kDisplayScene3d, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), StoreSingle(2, V_TYPE_STRING), Call()})},
      {"DisplayScene3d tuple form: the selection transcoded", vop::kDisplayScene3d,
       {}, [&] { scene.DisplayScene3d(window, t); },
       CallSteps(vop::kDisplayScene3d, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(2), Call()})},
      {"DisplayScene3d wide form: the selection wide", vop::kDisplayScene3d,
       {}, [&] { scene.DisplayScene3d(window, L"0"); },
       CallSteps(vop::kDisplayScene3d, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), StoreWide(2), Call()})},
      {"AddScene3dCamera: the camera parameters plain (a data value), one index back", vop::kAddScene3dCamera,
       {{Value::L(0)}},
       [&] { one = scene.AddScene3dCamera(cam); },
       CallSteps(vop::kAddScene3dCamera, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), InitOutp(0), Call(),
                   LoadSingle(0)})},
      {"AddScene3dInstance array form: models and poses as one tuple each, every index back", vop::kAddScene3dInstance,
       {{Value::L(3), Value::L(4), Value::L(5)}}, [&] { indices = scene.AddScene3dInstance(models, poses); },
       CallSteps(vop::kAddScene3dInstance, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), InitOutp(0),
                   Call(), LoadTuple(0)})},
      {"AddScene3dInstance single form: the model's handle, the pose plain, one index back", vop::kAddScene3dInstance,
       {{Value::L(3)}},
       [&] { one = scene.AddScene3dInstance(model, pose); },
       CallSteps(vop::kAddScene3dInstance, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreTuple(2), InitOutp(0),
                   Call(), LoadSingle(0)})},
      {"AddScene3dLabel string form: the text transcoded, the reference point plain, the generic tuples "
       "transcoded", vop::kAddScene3dLabel, {{Value::L(2)}}, [&] { one = scene.AddScene3dLabel("label", t, t, t); },
       CallSteps(vop::kAddScene3dLabel, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreTuple(2), StoreEnc(3),
                   StoreEnc(4), InitOutp(0), Call(), LoadSingle(0)})},
      {"ClearScene3d static form: the array's handles as one tuple", vop::kClearScene3d, {},
       [&] { VScene3D::ClearScene3d(VScene3DArray()); },
       CallSteps(vop::kClearScene3d, {StoreTuple(0), Call()})},
      {"SetScene3dInstancePose array form: the indices plain, the poses as one tuple", vop::kSetScene3dInstancePose, {},
       [&] { scene.SetScene3dInstancePose(t, poses); },
       CallSteps(vop::kSetScene3dInstancePose, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), Call()})},
  };
  // The member calls happen in here, so a value captured by a lambda can be checked after this
  // line but not before it.
  RunSequenceCases(cases);
  // The script answers 3, 4 and 5 in output 0. LoadTuple(0) keeps all three, where the
  // LoadSingle(0) of the single form takes one value.
  EXPECT_EQ(indices.Length(), 3) << "the array form answers every index";
}

}  // namespace
