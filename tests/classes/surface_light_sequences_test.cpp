// The call sequences of the deformable surface model and its matching result, the sheet-of-light
// model and the structured-light model as their class descriptions spell them out, typed by hand
// (not from the registry): where *this goes (control input 0, an array in its place, an output
// loaded into it), the object models by their handles, the store kind of every input (in place,
// tuple, transcoded, wide), the output order of find and refine in the two classes, the nested
// create of a returned 3D object model, and the creating constructors and Clone through the
// computing core where it keeps the model as a record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VDeformableSurfaceMatchingResult.h"
#include "VeskarLib/VDeformableSurfaceModel.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VObjectModel3D.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VSheetOfLightModel.h"
#include "VeskarLib/VStructuredLightModel.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/steps.h"
#include "error_codes.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Tool;
using sequence_cases::Join;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using sequence_cases::kGenEmpty;

// Create, the given steps, then the deletion with a code and the outputs still pending (bit k for
// output k): 7001 after a load found an empty output, 9400 after the type check refused a tool, 2
// where an output was dropped.
std::vector<Step> Ended(int index, std::vector<Step> steps, int code, unsigned pending) {
  // The list is taken by value, so the insertion and the append below change a copy and the
  // caller's steps stay as they were.
  steps.insert(steps.begin(), Create(index));
  // The mask names outputs that were initialised but not loaded: 1 is output 0 alone, 2 is output
  // 1 alone. The refine case with a null result loads output 0 and leaves output 1, so it ends
  // with code 2 and mask 2, two equal numbers with different meanings.
  steps.push_back(Delete(code, pending));
  return steps;
}

// The cases are scripted member calls, a case with an error failing with it and its steps ending with
// the deletion of the instance under the error's code; a nested VObjectModel3D() create is not
// scripted (the core computes gen_empty_object_model_3d). The sheet-of-light and structured-light
// models are records of the computing core, so their cases run unscripted (kComputed).

// A create or read that loads control output 0 into the object: the stores, then the handle load.
std::vector<Step> Creating(int index, std::vector<Step> stores) {
  // The outputs are initialised after the last store and before the call, and the load has to
  // follow the call. With no stores the result is Create, InitOutp(0), Call, LoadSingle(0),
  // Delete, which is the form used for the nested create of an empty object model.
  return CallSteps(index, Join(std::move(stores), {InitOutp(0), Call(), LoadSingle(0)}));
}

// Runs the model's members against scripted outputs and compares the recorded steps, then checks
// the values that reached the caller. Clone is handled apart at the end because it runs two
// operators, while a table case names one.
TEST(SurfaceLightSequences, DeformableSurfaceModelMembers) {
  // Being const, the object accepts const members alone, so the test would stop compiling if one
  // of the members called on it lost its const.
  const VDeformableSurfaceModel model = Tool<VDeformableSurfaceModel>(vsem::kDeformableSurfaceModel);
  // Refine takes two object models, this one at input 1 and the next at input 3. The expected
  // stores name them by position and type.
  const VObjectModel3D object = Tool<VObjectModel3D>(vsem::kObjectModel3d);
  const VObjectModel3D initial = Tool<VObjectModel3D>(vsem::kObjectModel3d);
  // The scalar find is the one case that writes this object, from its scripted output 1, so the
  // check after the run speaks for that case.
  VDeformableSurfaceMatchingResult result;
  // This element gives the array below a length of 1 at the start. The length of 0 found after the
  // run therefore shows that the general refine did load its empty output 1, and did not just skip
  // it.
  VDeformableSurfaceMatchingResult held = Tool<VDeformableSurfaceMatchingResult>(vsem::kDeformableSurfaceMatchingResult);
  VDeformableSurfaceMatchingResultArray results(&held, 1);  // cleared by the load of an empty output
  // The tuple goes in unchanged wherever a general form wants one. In the general find it is
  // stored plain at 3 and transcoded at 4 and 5, so the expected kinds come from the parameters
  // and not from what the tuple holds.
  VTuple t(Vlong{1}), scores, indices;
  // The starting zeros differ from the scripted 0.5 and 0.75, so a call that assigned nothing
  // would show. Both scripted numbers are exact in binary, which lets the checks compare with
  // plain equality.
  double score = 0, refined = 0;
  Vlong index = 0;
  // A scripted handle carries a semantic type, and loading it into an object checks that type.
  // With this one the constructors succeed; the case that scripts an object model in the same
  // place ends in the type check with output 0 still pending.
  const Value dsm = Value::H(vsem::kDeformableSurfaceModel);
  // Stands in output 1 of the scalar find, behind the score in output 0.
  const Value matched = Value::H(vsem::kDeformableSurfaceMatchingResult);
  // The stores of find and refine after *this: the object model at 1, the double at 2, input 3
  // (a second object model for refine, the minimum score for find), inputs 4 and 5 transcoded.
  auto searchStores = [](Step third, Step four, Step five) {
    // Nine steps: six stores, two output initialisations and the call. The loads are left to the
    // caller because they differ: two tuples for the general forms, two single values for the
    // scalar find, and output 0 alone for the refine with a null result. Create and Delete are
    // absent too, since CallSteps or Ended puts them around the joined list.
    return std::vector<Step>{StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreSingle(2, V_TYPE_DOUBLE), third, four, five,
                             InitOutp(0), InitOutp(1), Call()};
  };
  // The optional last field is the text of the expected error; a case without it has to succeed.
  // Null results are treated differently by the two forms covered here: the wide scalar refine
  // leaves output 1 unloaded, so its instance ends through Ended with mask 2, while the general
  // find loads output 1 as a tuple and drops it, ending like a normal call. An empty output is
  // fine for a tuple load, as the general refine shows with output 1 unscripted.
  const std::vector<SequenceCase> cases = {
      {"VDeformableSurfaceModel(VString): the file name transcoded, the model loaded into the object", vop::kReadDeformableSurfaceModel,
       {{Value::H(vsem::kDeformableSurfaceModel)}},
       [] { EXPECT_TRUE(VDeformableSurfaceModel(VString("model.dsm")).IsInitialized()); },
       Creating(vop::kReadDeformableSurfaceModel, {StoreEnc(0)})},
      {"VDeformableSurfaceModel(wchar_t*): the file name wide", vop::kReadDeformableSurfaceModel, {{dsm}},
       [] { VDeformableSurfaceModel m(L"model.dsm"); }, Creating(vop::kReadDeformableSurfaceModel, {StoreWide(0)})},
      {"VDeformableSurfaceModel(object, double, char*, char*): the object model's handle at 0, the double in "
       "place, both names transcoded",
       vop::kCreateDeformableSurfaceModel, {{Value::H(vsem::kDeformableSurfaceModel)}},
       [&] { EXPECT_TRUE(VDeformableSurfaceModel(object, 0.05, "scale_min", "0.9").IsInitialized()); },
       Creating(vop::kCreateDeformableSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreEnc(2), StoreEnc(3)})},
      {"VDeformableSurfaceModel(object, ...) answering an object model: refused in the type check, the "
       "instance ended", vop::kCreateDeformableSurfaceModel, {{Value::H(vsem::kObjectModel3d)}},
       [&] { VDeformableSurfaceModel m(object, 0.05, "scale_min", "0.9"); },
       Ended(vop::kCreateDeformableSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreEnc(2), StoreEnc(3),
                    InitOutp(0), Call()}, verr::kErrLibraryFailure, 1),
       "AssertHandleType 2"},
      {"VDeformableSurfaceModel(object, double, wchar_t*, wchar_t*): both names wide", vop::kCreateDeformableSurfaceModel, {{dsm}},
       [&] { VDeformableSurfaceModel m(object, 0.05, L"scale_min", L"0.9"); },
       Creating(vop::kCreateDeformableSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreWide(2),
                       StoreWide(3)})},
      {"ClearDeformableSurfaceModel static: an empty array as one empty tuple at 0", vop::kClearDeformableSurfaceModel, {},
       [] { VDeformableSurfaceModel::ClearDeformableSurfaceModel(VDeformableSurfaceModelArray()); },
       CallSteps(vop::kClearDeformableSurfaceModel, {StoreTuple(0), Call()})},
      {"ClearDeformableSurfaceModel on the object: its handle at 0", vop::kClearDeformableSurfaceModel, {},
       [&] { model.ClearDeformableSurfaceModel(); }, CallSteps(vop::kClearDeformableSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"RefineDeformableSurfaceModel general: both object models by handle, the scores and the results as "
       "tuples (an empty result output leaves the array empty)",
       vop::kRefineDeformableSurfaceModel, {{Value::D(0.75)}},
       [&] { scores = model.RefineDeformableSurfaceModel(object, 0.05, initial, t, t, &results); },
       CallSteps(vop::kRefineDeformableSurfaceModel, Join(searchStores(StoreSingle(3, V_TYPE_HANDLE), StoreEnc(4), StoreEnc(5)),
                       {LoadTuple(0), LoadTuple(1)}))},
      {"RefineDeformableSurfaceModel wide with a null result: output 0 answered, nothing loaded for the result",
       vop::kRefineDeformableSurfaceModel, {{Value::D(0.75)}},
       [&] { refined = model.RefineDeformableSurfaceModel(object, 0.05, initial, L"a", L"b", nullptr); },
       Ended(vop::kRefineDeformableSurfaceModel, Join(searchStores(StoreSingle(3, V_TYPE_HANDLE), StoreWide(4), StoreWide(5)), {LoadSingle(0)}), 2, 2)},
      {"FindDeformableSurfaceModel general with a null array: the minimum score a plain tuple at 3, the results "
       "read and dropped",
       vop::kFindDeformableSurfaceModel,
       {{Value::D(0.5)}}, [&] { scores = model.FindDeformableSurfaceModel(object, 0.05, t, t, t, nullptr); },
       CallSteps(vop::kFindDeformableSurfaceModel, Join(searchStores(StoreTuple(3), StoreEnc(4), StoreEnc(5)), {LoadTuple(0), LoadTuple(1)}))},
      {"FindDeformableSurfaceModel scalar: the minimum score a double; the score loaded first, then the "
       "result",
       vop::kFindDeformableSurfaceModel, {{Value::D(0.5)}, {matched}},
       [&] { score = model.FindDeformableSurfaceModel(object, 0.05, 0.3, t, t, &result); },
       CallSteps(vop::kFindDeformableSurfaceModel, Join(searchStores(StoreSingle(3, V_TYPE_DOUBLE), StoreEnc(4), StoreEnc(5)),
                       {LoadSingle(0), LoadSingle(1)}))},
      {"GetDeformableSurfaceModelParam char: the name transcoded, the values loaded with the encoding", vop::kGetDeformableSurfaceModelParam,
       {{Value::S("x")}}, [&] { t = model.GetDeformableSurfaceModelParam("num_samples"); },
       CallSteps(vop::kGetDeformableSurfaceModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"AddDeformableSurfaceModelReferencePoint scalar: three reals in place, one index back", vop::kAddDeformableSurfaceModelReferencePoint,
       {{Value::L(4)}}, [&] { index = model.AddDeformableSurfaceModelReferencePoint(1.0, 2.0, 3.0); },
       CallSteps(vop::kAddDeformableSurfaceModelReferencePoint, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE),
                   InitOutp(0), Call(), LoadSingle(0)})},
      {"AddDeformableSurfaceModelReferencePoint general: three plain tuples, every index back", vop::kAddDeformableSurfaceModelReferencePoint,
       {{Value::L(4), Value::L(5)}}, [&] { indices = model.AddDeformableSurfaceModelReferencePoint(t, t, t); },
       CallSteps(vop::kAddDeformableSurfaceModelReferencePoint, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), StoreTuple(3), InitOutp(0),
                   Call(), LoadTuple(0)})},
      {"AddDeformableSurfaceModelSample array: an empty array as one tuple at 1", vop::kAddDeformableSurfaceModelSample, {},
       [&] { model.AddDeformableSurfaceModelSample(VObjectModel3DArray()); },
       CallSteps(vop::kAddDeformableSurfaceModelSample, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), Call()})},
      {"AddDeformableSurfaceModelSample single: the object model's handle at 1", vop::kAddDeformableSurfaceModelSample, {},
       [&] { model.AddDeformableSurfaceModelSample(object); },
       CallSteps(vop::kAddDeformableSurfaceModelSample, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), Call()})},
      {"WriteDeformableSurfaceModel wide: the file name wide at 1", vop::kWriteDeformableSurfaceModel, {},
       [&] { model.WriteDeformableSurfaceModel(L"m.dsm"); }, CallSteps(vop::kWriteDeformableSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
  };
  // The lambdas fill the captured variables during this call, so the checks below have to stay
  // after it.
  RunSequenceCases(cases);
  // The handle came from output 1, while the score checked next came from output 0 of the same
  // call.
  EXPECT_TRUE(result.IsInitialized());
  EXPECT_EQ(0.5, score);
  // The score arrives although the result pointer was null and output 1 was never loaded.
  EXPECT_EQ(0.75, refined);
  // The scalar form returns the single scripted index, 4.
  EXPECT_EQ(4, index);
  // Output 0 is scripted with 4 and 5 as one list, hence a length of 2.
  EXPECT_EQ(2, indices.Length()) << "the general form answers every index";
  // It held one element before the run; the load of the unscripted output 1 in the general refine
  // replaced that with nothing.
  EXPECT_EQ(0, results.Length());

  // Clone: serialise into an item, then deserialise the item into the result built without a handle.
  VDeformableSurfaceModel clone;
  // Clone runs two operators in one member call. The arguments here script the first, which
  // answers a serialized item, and the last lambda scripts the second, which needs its answer in
  // place before Clone reaches it.
  RecordedCall r = RecordCall(vop::kSerializeDeformableSurfaceModel, {{Value::H(vsem::kSerializedItem)}}, [&] { clone = model.Clone(); }, [&] {
    vcore_test::Script deserialize;
    // One output holding one value: the handle of the model that the clone will own.
    deserialize.control_out = {{dsm}};
    vcore_test::script(vop::kDeserializeDeformableSurfaceModel, deserialize);
  });
  // Takes back both scripts, so that neither stays in force for the tests that follow.
  vcore_test::unscript_all();
  EXPECT_EQ("", r.error);
  // The two calls follow one another and are not nested: the serialising instance is deleted
  // before the deserialising one is created. The item loaded from output 0 of the first is the
  // handle stored at input 0 of the second. Comparing the described text makes a mismatch show
  // both sequences.
  EXPECT_EQ(vcore_test::describe(Join(Creating(vop::kSerializeDeformableSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE)}), Creating(vop::kDeserializeDeformableSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE)}))),
            vcore_test::describe(r.steps));
  EXPECT_TRUE(clone.IsInitialized());
  // The clone has to hold the handle that the deserialise script answered, not share the one of
  // the model it was made from.
  EXPECT_FALSE(clone == model);
  // No operator instance may be left open at this point, which also covers the calls that ended
  // early: the refused create and the refine that left an output pending.
  EXPECT_EQ(0, vcore_test::counters().instances);
}

// The place of the object differs between the members here. The getters and the clear store it at
// input 0, the static members take what they work on as arguments, and the non-const find and
// refine store the model at 0 and load output 1 into the object itself.
TEST(SurfaceLightSequences, DeformableSurfaceMatchingResultMembers) {
  const VDeformableSurfaceModel model = Tool<VDeformableSurfaceModel>(vsem::kDeformableSurfaceModel);
  const VObjectModel3D object = Tool<VObjectModel3D>(vsem::kObjectModel3d);
  // Not const, because the non-const find and refine replace the handle it holds.
  VDeformableSurfaceMatchingResult result = Tool<VDeformableSurfaceMatchingResult>(
      "deformable_surface_matching_result");
  // Takes a copy of the result in the middle of the run, as the reference for the last check.
  VDeformableSurfaceMatchingResult held;
  // The static refine scripts output 0 alone, so the tuple load of output 1 leaves this array
  // empty.
  VDeformableSurfaceMatchingResultArray results;
  VTuple t(Vlong{1}), got;
  double found = 0;
  // Scripts output 1 for both the find and the refine. The last check relies on the two answers
  // being different handles although they are scripted by the same value.
  const Value matched = Value::H(vsem::kDeformableSurfaceMatchingResult);
  // Scripted outputs are listed by output number, not by the order of loading. In the non-const
  // find the score stands first in the script as output 0, yet the steps initialise and load
  // output 1 before it. The static refine uses the plain order, 0 then 1, so the two step lists
  // cannot be swapped although the operator and the input positions agree.
  const std::vector<SequenceCase> cases = {
      {"GetDeformableSurfaceMatchingResult scalar: the name transcoded, the index in place, the values with "
       "the encoding",
       vop::kGetDeformableSurfaceMatchingResult,
       {{Value::D(1.5)}}, [&] { got = result.GetDeformableSurfaceMatchingResult("score", 0); },
       CallSteps(vop::kGetDeformableSurfaceMatchingResult, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetDeformableSurfaceMatchingResult general: both tuples transcoded", vop::kGetDeformableSurfaceMatchingResult, {{Value::D(1.5)}},
       [&] { got = result.GetDeformableSurfaceMatchingResult(t, t); },
       CallSteps(vop::kGetDeformableSurfaceMatchingResult, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"ClearDeformableSurfaceMatchingResult static: the array as one tuple at 0", vop::kClearDeformableSurfaceMatchingResult, {},
       [] { VDeformableSurfaceMatchingResult::ClearDeformableSurfaceMatchingResult(
                VDeformableSurfaceMatchingResultArray()); },
       CallSteps(vop::kClearDeformableSurfaceMatchingResult, {StoreTuple(0), Call()})},
      {"ClearDeformableSurfaceMatchingResult on the object", vop::kClearDeformableSurfaceMatchingResult, {},
       [&] { result.ClearDeformableSurfaceMatchingResult(); }, CallSteps(vop::kClearDeformableSurfaceMatchingResult, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"RefineDeformableSurfaceModel static: the model at 0, the object models at 1 and 3, outputs 0 then 1", vop::kRefineDeformableSurfaceModel,
       {{Value::D(0.5)}},
       [&] { VDeformableSurfaceMatchingResult::RefineDeformableSurfaceModel(model, object, 0.05, object, t, t,
                                                                            &results); },
       CallSteps(vop::kRefineDeformableSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_HANDLE),
                   StoreEnc(4), StoreEnc(5), InitOutp(0), InitOutp(1),
                   Call(), LoadTuple(0), LoadTuple(1)})},
      {"FindDeformableSurfaceModel non-const: output 1 initialised and loaded into the object first, then the "
       "score",
       vop::kFindDeformableSurfaceModel,
       {{Value::D(0.5)}, {matched}}, [&] { found = result.FindDeformableSurfaceModel(model, object, 0.05, 0.3, t, t); },
       CallSteps(vop::kFindDeformableSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE),
                   StoreEnc(4), StoreEnc(5), InitOutp(1), InitOutp(0),
                   Call(), LoadSingle(1), LoadSingle(0)})},
      {"RefineDeformableSurfaceModel non-const wide: the names wide, output 1 first", vop::kRefineDeformableSurfaceModel,
       {{Value::D(0.5)}, {matched}},
       [&] {
         // The copy has to be made inside the lambda: the find case earlier in the table has by
         // then replaced the first handle, and it is the found result that the refined one is
         // compared with.
         held = result;
         // The returned score is ignored here, but output 0 is still loaded, so LoadSingle(0)
         // stays in the expected steps.
         result.RefineDeformableSurfaceModel(model, object, 0.05, object, L"a", L"b");
       },
       CallSteps(vop::kRefineDeformableSurfaceModel, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_HANDLE),
                   StoreWide(4), StoreWide(5), InitOutp(1), InitOutp(0),
                   Call(), LoadSingle(1), LoadSingle(0)})},
  };
  RunSequenceCases(cases);
  // Both getter cases write this tuple, and both are scripted with one value.
  EXPECT_EQ(1, got.Length());
  // The score is output 0 even though it is loaded after the object's own output 1.
  EXPECT_EQ(0.5, found);
  EXPECT_FALSE(result == held) << "the refined result replaced the one found";
}

// Control and iconic parameters are counted apart, control from 0 and iconic from 1. That is why
// StoreIconic(1) and StoreTuple(1) can stand side by side in the profile cases without meaning the
// same slot, and why a returned image uses InitOutp(1) where a returned value uses InitOutp(0).
TEST(SurfaceLightSequences, SheetOfLightModelMembers) {
  // The setters, the reset and the clear are called on this const object as well, so they must
  // stay const members that work through the handle.
  const VSheetOfLightModel model = Tool<VSheetOfLightModel>(vsem::kSheetOfLightModel);
  const VImage image = recorded_call::Fresh<VImage>();
  // Two cases assign the second tuple, the parameter getter with 3 and the later query with a
  // name, so the check at the end sees the query's answer.
  VTuple t(Vlong{1}), got;
  double error = 0;
  // Building this object here keeps its own creation out of the recorded cases. The nested create
  // that the steps expect belongs to the object the member builds for its return value.
  VObjectModel3D result;
  // What an empty output does depends on the load. A single control value that is missing fails
  // with 7001, leaving output 0 pending (mask 1) and no load step, as in the calibration case. For
  // the returned object model the order is Create, StoreSingle(0), InitOutp(0), Call, the five
  // steps of the nested create, then Delete with 7001. Cases returning an image script no control
  // output and still succeed, because their load is LoadIconic(1).
  const std::vector<SequenceCase> cases = {
      {"VSheetOfLightModel(char*): the file name transcoded, the model loaded into the object", vop::kReadSheetOfLightModel,
       {{Value::H(vsem::kSheetOfLightModel)}}, [] { EXPECT_TRUE(VSheetOfLightModel("model.sol").IsInitialized()); },
       Creating(vop::kReadSheetOfLightModel, {StoreEnc(0)})},
      {"GetSheetOfLightResultObjectModel3d: the result built by a complete nested gen_empty_object_model_3d "
       "after the call and before the load, the load then replacing the empty model",
       vop::kGetSheetOfLightResultObjectModel3d,
       {{Value::H(vsem::kObjectModel3d)}}, [&] { result = model.GetSheetOfLightResultObjectModel3d(); },
       CallSteps(vop::kGetSheetOfLightResultObjectModel3d, Join(Join({StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call()}, Creating(kGenEmpty, {})),
                      {LoadSingle(0)}))},
      {"GetSheetOfLightResultObjectModel3d: an empty output fails after the nested create (the built result "
       "releases the empty model)",
       vop::kGetSheetOfLightResultObjectModel3d, {}, [&] { model.GetSheetOfLightResultObjectModel3d(); },
       Ended(vop::kGetSheetOfLightResultObjectModel3d, Join({StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call()}, Creating(kGenEmpty, {})), verr::kErrEmptyOutput, 1),
       "get_sheet_of_light_result_object_model_3d 7001"},
      {"CalibrateSheetOfLight: one real back", vop::kCalibrateSheetOfLight, {{Value::D(0.25)}}, [&] { error = model.CalibrateSheetOfLight(); },
       CallSteps(vop::kCalibrateSheetOfLight, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)})},
      {"CalibrateSheetOfLight with an empty output fails", vop::kCalibrateSheetOfLight, {}, [&] { model.CalibrateSheetOfLight(); },
       Ended(vop::kCalibrateSheetOfLight, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call()}, verr::kErrEmptyOutput, 1),
       "calibrate_sheet_of_light 7001"},
      {"GetSheetOfLightResult char: the name transcoded, iconic output 1 returned", vop::kGetSheetOfLightResult, {},
       [&] { model.GetSheetOfLightResult("z"); },
       CallSteps(vop::kGetSheetOfLightResult, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(1), Call(), LoadIconic(1)})},
      {"ApplySheetOfLightCalibration: *this, then the image at iconic 1", vop::kApplySheetOfLightCalibration, {},
       [&] { model.ApplySheetOfLightCalibration(image); },
       CallSteps(vop::kApplySheetOfLightCalibration, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), Call()})},
      {"SetProfileSheetOfLight: the tuple plain at 1 whatever it holds", vop::kSetProfileSheetOfLight, {},
       [&] { model.SetProfileSheetOfLight(image, VTuple("text")); },
       CallSteps(vop::kSetProfileSheetOfLight, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreTuple(1), Call()})},
      {"MeasureProfileSheetOfLight: the tuple plain at 1", vop::kMeasureProfileSheetOfLight, {}, [&] { model.MeasureProfileSheetOfLight(image, t); },
       CallSteps(vop::kMeasureProfileSheetOfLight, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreTuple(1), Call()})},
      {"SetSheetOfLightParam general: the name and the value tuple transcoded", vop::kSetSheetOfLightParam, {},
       [&] { model.SetSheetOfLightParam("method", t); }, CallSteps(vop::kSetSheetOfLightParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"SetSheetOfLightParam wide: both wide", vop::kSetSheetOfLightParam, {}, [&] { model.SetSheetOfLightParam(L"method", L"default"); },
       CallSteps(vop::kSetSheetOfLightParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), Call()})},
      {"GetSheetOfLightParam: the name transcoded, the values with the encoding", vop::kGetSheetOfLightParam, {{Value::L(3)}},
       [&] { got = model.GetSheetOfLightParam(VString("min_gray")); },
       CallSteps(vop::kGetSheetOfLightParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"QuerySheetOfLightParams wide: the query wide, the names with the encoding", vop::kQuerySheetOfLightParams, {{Value::S("min_gray")}},
       [&] { got = model.QuerySheetOfLightParams(L"create_model_params"); },
       CallSteps(vop::kQuerySheetOfLightParams, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"ResetSheetOfLightModel", vop::kResetSheetOfLightModel, {}, [&] { model.ResetSheetOfLightModel(); }, CallSteps(vop::kResetSheetOfLightModel, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"ClearSheetOfLightModel: on the object only", vop::kClearSheetOfLightModel, {}, [&] { model.ClearSheetOfLightModel(); },
       CallSteps(vop::kClearSheetOfLightModel, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
  };
  // The table order matters for the query's check below: the query case has to stay behind the
  // parameter getter, which writes the same tuple.
  RunSequenceCases(cases);
  EXPECT_TRUE(result.IsInitialized()) << "the scripted model replaced the empty one";
  // The value is from the successful calibration; the failing case discards its result and so
  // cannot disturb it.
  EXPECT_EQ(0.25, error);
  // Reading element 0 as a string works because the last writer was scripted with a string; the
  // getter before it answered an integer.
  EXPECT_EQ("min_gray", std::string(got[0].S().Text()));
}

// Besides the steps, this test follows one object through a successful read and a refused one, to
// show that the handle changes in the first and survives the second.
TEST(SurfaceLightSequences, StructuredLightModelMembers) {
  const VStructuredLightModel model = Tool<VStructuredLightModel>(vsem::kStructuredLightModel);
  // Starts as a copy of the model, so it is initialised from the beginning. A successful read is
  // therefore proved by the object no longer being equal to the model, not by its being
  // initialised.
  VStructuredLightModel read = model, held;
  const VImage image = recorded_call::Fresh<VImage>();
  // Serves as both name and value in the general setter. An integer will do as a name because the
  // case looks at how the inputs are stored, not at what the parameter does.
  VTuple t(Vlong{1});
  // The two read cases at the end must keep their order, since the refused one starts from the
  // handle that the successful one loaded. The refused read has no LoadSingle(0): the sequence
  // goes from Call straight to Delete, with output 0 pending as mask 1.
  const std::vector<SequenceCase> cases = {
      {"ClearStructuredLightModel static: an empty array as one empty tuple at 0", vop::kClearStructuredLightModel, {},
       [] { VStructuredLightModel::ClearStructuredLightModel(VStructuredLightModelArray()); },
       CallSteps(vop::kClearStructuredLightModel, {StoreTuple(0), Call()})},
      {"DecodeStructuredLightPattern: *this, then the image at iconic 1", vop::kDecodeStructuredLightPattern, {},
       [&] { model.DecodeStructuredLightPattern(image); }, CallSteps(vop::kDecodeStructuredLightPattern, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), Call()})},
      {"GenStructuredLightPattern: iconic output 1 returned", vop::kGenStructuredLightPattern, {}, [&] { model.GenStructuredLightPattern(); },
       CallSteps(vop::kGenStructuredLightPattern, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(1), Call(), LoadIconic(1)})},
      {"GetStructuredLightModelParam wide: the name wide, the values with the encoding", vop::kGetStructuredLightModelParam, {{Value::L(1)}},
       [&] { model.GetStructuredLightModelParam(L"min_stripe_width"); },
       CallSteps(vop::kGetStructuredLightModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetStructuredLightObject VString: the name transcoded, iconic output 1 as a VObject", vop::kGetStructuredLightObject, {},
       [&] { model.GetStructuredLightObject(VString("decoded_image")); },
       CallSteps(vop::kGetStructuredLightObject, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(1), Call(), LoadIconic(1)})},
      {"SetStructuredLightModelParam scalar: the name transcoded, the integer in place", vop::kSetStructuredLightModelParam, {},
       [&] { model.SetStructuredLightModelParam("min_stripe_width", 4); },
       CallSteps(vop::kSetStructuredLightModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), Call()})},
      {"SetStructuredLightModelParam general: both tuples transcoded", vop::kSetStructuredLightModelParam, {},
       [&] { model.SetStructuredLightModelParam(t, t); }, CallSteps(vop::kSetStructuredLightModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"ReadStructuredLightModel wide: the file name wide, the model into the object", vop::kReadStructuredLightModel,
       {{Value::H(vsem::kStructuredLightModel)}}, [&] { read.ReadStructuredLightModel(L"m.slm"); },
       Creating(vop::kReadStructuredLightModel, {StoreWide(0)})},
      {"ReadStructuredLightModel answering a sheet-of-light model: refused in the type check, the instance "
       "ended, the model kept",
       vop::kReadStructuredLightModel, {{Value::H(vsem::kSheetOfLightModel)}},
       [&] {
         // Copied before the call, because the call fails and nothing after it in the lambda would
         // run. At this moment the object holds the handle from the wide read.
         held = read;
         // The script answers a handle of the sheet-of-light type, so the type check stops the
         // load before the object's own handle is replaced.
         read.ReadStructuredLightModel("m.slm");
       },
       Ended(vop::kReadStructuredLightModel, {StoreEnc(0), InitOutp(0), Call()}, verr::kErrLibraryFailure, 1), "AssertHandleType 2"},
  };
  RunSequenceCases(cases);
  EXPECT_TRUE(read.IsInitialized());
  // Shows that the wide read did replace the handle. Without this check the next one would also
  // hold if neither read had changed anything.
  EXPECT_FALSE(read == model);
  EXPECT_TRUE(read == held) << "the refused load left the model read before";
}

// The creating constructors and Clone against the computing core, where both models are records:
// the region stored before the control inputs, the string's encoding, the integer in place, one call
// per constructor, and Clone's two calls.
TEST(SurfaceLightSequences, CreatingConstructorsAndCloneThroughTheCore) {
  // The region and the two models below are built ahead of the table, so their own operator calls
  // are not part of a case's steps. The models serve as sources for the Clone cases.
  const VRegion region(0.0, 0.0, 4.0, 4.0);
  const VSheetOfLightModel sheet(region, "min_gray", 50);
  const VStructuredLightModel structured("deflectometry");
  // Two complete calls in a row, the second taking the item loaded by the first as its input 0.
  // The structured-light case has the same shape but its own pair of operators, so it spells its
  // list out.
  const std::vector<Step> cloneSteps = Join(Creating(vop::kSerializeSheetOfLightModel, {StoreSingle(0, V_TYPE_HANDLE)}), Creating(vop::kDeserializeSheetOfLightModel, {StoreSingle(0, V_TYPE_HANDLE)}));
  // With kComputed in place of an operator and no scripted outputs, the core produces the handles
  // itself. For the region, name and integer form the full sequence is Create, StoreIconic(1),
  // StoreEnc(0), StoreSingle(1), InitOutp(0), Call, LoadSingle(0), Delete. The iconic store comes
  // first although its number is higher than that of the name, and it shares the number 1 with the
  // integer because the two kinds are counted apart.
  const std::vector<SequenceCase> cases = {
      {"VSheetOfLightModel(region, char*, Vlong): the region at iconic 1 first, the name transcoded, the integer "
       "in place", kComputed, {},
       [&] { VSheetOfLightModel m(region, "min_gray", 50); },
       Creating(vop::kCreateSheetOfLightModel, {StoreIconic(1), StoreEnc(0), StoreSingle(1, V_TYPE_LONG)})},
      {"VSheetOfLightModel(region, VTuple, VTuple): both tuples transcoded", kComputed, {},
       [&] { VSheetOfLightModel m(region, VTuple("min_gray"), VTuple(Vlong{50})); },
       Creating(vop::kCreateSheetOfLightModel, {StoreIconic(1), StoreEnc(0), StoreEnc(1)})},
      {"VSheetOfLightModel(region, wchar_t*, Vlong): the name wide", kComputed, {},
       [&] { VSheetOfLightModel m(region, L"min_gray", 50); },
       Creating(vop::kCreateSheetOfLightModel, {StoreIconic(1), StoreWide(0), StoreSingle(1, V_TYPE_LONG)})},
      {"VStructuredLightModel(char*): one call, create_structured_light_model, the kind transcoded", kComputed, {},
       [] { VStructuredLightModel m("deflectometry"); }, Creating(vop::kCreateStructuredLightModel, {StoreEnc(0)})},
      {"VStructuredLightModel(wchar_t*): the kind wide", kComputed, {},
       [] { VStructuredLightModel m(L"deflectometry"); },
       Creating(vop::kCreateStructuredLightModel, {StoreWide(0)})},
      {"VSheetOfLightModel::Clone: serialise into an item, deserialise the item into the result", kComputed, {},
       [&] { sheet.Clone(); }, cloneSteps},
      {"VStructuredLightModel::Clone: the same with its own operators", kComputed, {}, [&] { structured.Clone(); },
       Join(Creating(vop::kSerializeStructuredLightModel, {StoreSingle(0, V_TYPE_HANDLE)}), Creating(vop::kDeserializeStructuredLightModel, {StoreSingle(0, V_TYPE_HANDLE)}))},
  };
  // No checks follow, as the lambdas keep nothing: the temporaries end inside the calls and the
  // expected steps carry the whole test.
  RunSequenceCases(cases);
}

}  // namespace
