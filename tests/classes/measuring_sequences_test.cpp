// The call sequences of the measuring, inspection and identification tool classes as their
// descriptions spell them out, typed by hand (not from the registry), so that a wrong member row or
// parameter description shows up here: where the tool goes, the store kind of every input (in place,
// tuple, transcoded, wide, raw), the outputs and their loads; the creating constructors and default
// constructors, the three calls of VMetrologyModel::Clone, the nested creates of the array elements,
// and the integer that CopyMetrologyModel hands out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VBarCode.h"
#include "VeskarLib/VBeadInspectionModel.h"
#include "VeskarLib/VColorTransLUT.h"
#include "VeskarLib/VDataCode2D.h"
#include "VeskarLib/VDict.h"
#include "VeskarLib/VFunction1D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VMeasure.h"
#include "VeskarLib/VMetrologyModel.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSampleIdentifier.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTextModel.h"
#include "VeskarLib/VTextResult.h"
#include "VeskarLib/VTextureInspectionModel.h"
#include "VeskarLib/VTextureInspectionResult.h"
#include "VeskarLib/VVariationModel.h"
#include "VeskarLib/VXLD.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/steps.h"
#include "support/scripted_values.h"
#include "error_codes.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;
using veskar_test::ScriptedReals;

namespace {


// Runs call against the bundled core (nothing scripted) with the recording on.
std::vector<Step> RecordBundled(const std::function<void()>& call, std::string* error = nullptr) {
  // Scripts are set through free functions, not through an object a test owns, so one left behind
  // by an earlier recording would still answer here. Clearing them first makes the operators run
  // in the bundled core, which is what lets the constructors recorded through this helper complete
  // with a real tool.
  vcore_test::unscript_all();
  std::vector<Step> steps;
  // Record returns the exception text instead of letting the exception out, and an empty string
  // means that nothing was thrown. Without an error pointer a failure is therefore reported as a
  // test failure here, while the steps recorded up to that point are still returned and can be
  // compared by the caller.
  std::string e = recorded_call::Record(call, &steps);
  if (error)
    *error = e;
  else
    EXPECT_EQ("", e);
  return steps;
}


TEST(MeasuringSequences, MeasureConstructorsAndMembers) {
  // The generate operators make measure records in the bundled core, so the constructors run whole.
  std::vector<Step> steps = RecordBundled([] { VMeasure m(10.0, 20.0, 0.5, 30.0, 5.0, 640, 480, "bilinear"); });
  // CallSteps lists what lies between an operator's Create and Delete and supplies those two
  // itself; the clone test below writes the same create_metrology_model sequence out in full.
  // Control inputs count from 0, so the five reals sit at 0 to 4, the two integers at 5 and 6 and
  // the text at 7. Both sides are compared as described text, so a mismatch prints the two
  // sequences.
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kGenMeasureRectangle2, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_LONG), StoreEnc(7),
                                            InitOutp(0), Call(), LoadSingle(0)})),
            vcore_test::describe(steps))
      << "rectangle, char twin: reals and integers in place, the interpolation transcoded";
  // One value serves for all six arguments because only the way each is stored is compared, and a
  // tuple argument is stored as a tuple even when it holds a single real.
  VTuple one(1.5);
  // Width and height have no tuple form in this constructor, so they stay integers in place at 6
  // and 7 between the raw tuples and the text. A VString is transcoded just like a char literal:
  // both give StoreEnc.
  steps = RecordBundled([&] { VMeasure m(one, one, one, one, one, one, 640, 480, VString("nearest_neighbor")); });
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kGenMeasureArc, {StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3), StoreTuple(4), StoreTuple(5), StoreSingle(6, V_TYPE_LONG), StoreSingle(7, V_TYPE_LONG),
                                            StoreEnc(8), InitOutp(0), Call(), LoadSingle(0)})),
            vcore_test::describe(steps))
      << "arc, general: the six values raw tuples";
  // Only the literal's type differs from the first recording, so only input 7 may change, from
  // StoreEnc to StoreWide. If another step moved too, the two overloads would have drifted apart
  // in more than their text.
  steps = RecordBundled([] { VMeasure m(10.0, 20.0, 0.5, 30.0, 5.0, 640, 480, L"bilinear"); });
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kGenMeasureRectangle2, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_LONG), StoreWide(7),
                                            InitOutp(0), Call(), LoadSingle(0)})),
            vcore_test::describe(steps))
      << "rectangle, wide twin";

  // The empty handle gives an object without a tool, which is enough for calls whose answers are
  // scripted; the handle is still stored as input 0. The braces matter: with parentheses, VMeasure
  // m(VHandle()) would declare a function named m.
  VMeasure m{VHandle()};
  VImage image = Fresh<VImage>();
  const double samples[] = {0.0, 1.0};
  VFunction1D function;
  function.SetFromTuple(VTuple(samples, 2));  // the tuple as it stands (the tuple constructor runs create_funct_1d_array)
  VTuple r[11];
  // Each case holds a description, the operator, the scripted control outputs, the call and the
  // steps expected from it. Empty outputs do where results are loaded as tuples, since an empty
  // answer just gives an empty tuple. The tool is control input 0, so a member's own control
  // arguments start at 1. Iconic objects are numbered separately from 1, which is why
  // StoreIconic(1) and StoreSingle(1, ...) stand side by side in MeasurePos.
  const std::vector<SequenceCase> cases = {
      {"MeasurePos char twin: the image at 1, both texts transcoded, four raw tuples", vop::kMeasurePos, {},
       [&] { m.MeasurePos(image, 1.0, 30.0, "all", "all", &r[0], &r[1], &r[2], &r[3]); },
       CallSteps(vop::kMeasurePos, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreEnc(3), StoreEnc(4), InitOutp(0),
                  InitOutp(1), InitOutp(2), InitOutp(3), Call(), LoadTuple(0),
                  LoadTuple(1), LoadTuple(2), LoadTuple(3)})},
      {"MeasureThresh wide twin: the selection wide, three raw tuples", vop::kMeasureThresh, {},
       [&] { m.MeasureThresh(image, 1.0, 128.0, L"all", &r[0], &r[1], &r[2]); },
       CallSteps(vop::kMeasureThresh, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreWide(3), InitOutp(0), InitOutp(1),
                  InitOutp(2), Call(), LoadTuple(0), LoadTuple(1),
                  LoadTuple(2)})},
      {"SetFuzzyMeasure wide twin: the set type wide, the function's tuple raw", vop::kSetFuzzyMeasure, {},
       [&] { m.SetFuzzyMeasure(L"contrast", function); },
       CallSteps(vop::kSetFuzzyMeasure, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), Call()})},
      {"SetFuzzyMeasureNormPair general: the pair sizes a raw tuple, the set type transcoded", vop::kSetFuzzyMeasureNormPair, {},
       [&] { m.SetFuzzyMeasureNormPair(VTuple(10.0), VString("size"), function); },
       CallSteps(vop::kSetFuzzyMeasureNormPair, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreEnc(2), StoreTuple(3), Call()})},
      {"TranslateMeasure scalar: two reals in place", vop::kTranslateMeasure, {}, [&] { m.TranslateMeasure(3.0, 4.0); },
       CallSteps(vop::kTranslateMeasure, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"FuzzyMeasurePos: three reals, the transition transcoded, five raw tuples", vop::kFuzzyMeasurePos, {},
       [&] { m.FuzzyMeasurePos(image, 1.0, 30.0, 0.5, "all", &r[0], &r[1], &r[2], &r[3], &r[4]); },
       CallSteps(vop::kFuzzyMeasurePos, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreEnc(4), InitOutp(0),
                  InitOutp(1), InitOutp(2), InitOutp(3), InitOutp(4), Call(),
                  LoadTuple(0), LoadTuple(1), LoadTuple(2), LoadTuple(3),
                  LoadTuple(4)})},
  };
  // The calls hold references to m, image, function and r, so the cases have to run while these
  // locals exist. They share r as well, so after this line it holds only what the last case to use
  // each element left there.
  RunSequenceCases(cases);

  // The fuzzy function is passed as it is and is unchanged; a null output of MeasurePos is dropped
  // while the other three are filled.
  EXPECT_EQ(2, function.ConvertToTuple().Length());
  // Four answers are scripted, one for each control output, although the caller takes just three.
  // The third must be consumed and dropped in its own place: if the null pointer shifted the
  // outputs, r[3] would be given the wrong answer.
  RecordedCall rc = RecordCall(vop::kMeasurePos, {ScriptedReals(2), ScriptedReals(2), ScriptedReals(2), ScriptedReals(2)},
                               [&] { m.MeasurePos(image, 1.0, 30.0, "all", "all", &r[0], &r[1], nullptr, &r[3]); });
  vcore_test::unscript_all();
  EXPECT_EQ("", rc.error);
  // With two reals in each of the three tuples this is 2 + 2 - 2 = 2. If r[3] had stayed empty the
  // sum would be 4, and if r[0] or r[1] had stayed empty it would be 0.
  EXPECT_EQ(2, r[0].Length() + r[1].Length() - r[3].Length());
}

TEST(MeasuringSequences, MetrologyStringFormsAndTheirDepartures) {
  // The empty handle is passed on purpose: the default constructor of this class runs
  // create_metrology_model, which these cases do not want. The selections, names and contents used
  // below are then never checked against a real model, only against the recorded steps.
  VMetrologyModel model{VHandle()};
  // The tuple t holds one integer, yet it is expected as StoreEnc wherever it stands for names or
  // values in the char and general forms. The store kind follows from the chosen overload and the
  // parameter, not from what the tuple contains. Vlong is spelled out because a bare 0 is also a
  // null pointer constant.
  VTuple t(Vlong{0}), r0, r1;
  VXLDCont contour;
  Vlong index = 0;
  double instances = 0;
  // Three patterns run through these cases. A char text that selects an object or instance goes
  // raw as V_TYPE_STRING, while other char texts are transcoded. The general form transcodes the
  // selection too. The wide form stores its texts wide and leaves the accompanying tuples raw.
  // InitOutp shows only a number, and iconic outputs, counted from 1, come before control outputs,
  // counted from 0: GetMetrologyObjectMeasures therefore expects 1, 0, 1, being the contour and
  // then the two tuples.
  const std::vector<SequenceCase> cases = {
      {"ClearMetrologyObject char: the selection raw", vop::kClearMetrologyObject, {}, [&] { model.ClearMetrologyObject("all"); },
       CallSteps(vop::kClearMetrologyObject, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), Call()})},
      {"ClearMetrologyObject general: the selection transcoded", vop::kClearMetrologyObject, {},
       [&] { model.ClearMetrologyObject(VTuple("all")); }, CallSteps(vop::kClearMetrologyObject, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), Call()})},
      {"ClearMetrologyObject wide", vop::kClearMetrologyObject, {}, [&] { model.ClearMetrologyObject(L"all"); },
       CallSteps(vop::kClearMetrologyObject, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
      {"GetMetrologyObjectResultContour char: the index in place, the instance raw", vop::kGetMetrologyObjectResultContour, {},
       [&] { contour = model.GetMetrologyObjectResultContour(0, "all", 1.5); },
       CallSteps(vop::kGetMetrologyObjectResultContour, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_STRING), StoreSingle(3, V_TYPE_DOUBLE), InitOutp(1), Call(), LoadIconic(1)})},
      {"GetMetrologyObjectResultContour general: index and instance transcoded", vop::kGetMetrologyObjectResultContour, {},
       [&] { contour = model.GetMetrologyObjectResultContour(t, VTuple("all"), 1.5); },
       CallSteps(vop::kGetMetrologyObjectResultContour, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreSingle(3, V_TYPE_DOUBLE), InitOutp(1), Call(), LoadIconic(1)})},
      {"AddMetrologyObjectGeneric char: the shape transcoded, its parameters raw, four reals, names and "
       "values transcoded",
       vop::kAddMetrologyObjectGeneric,
       {{Value::L(0)}}, [&] { index = model.AddMetrologyObjectGeneric("circle", t, 20.0, 5.0, 1.0, 30.0, t, t); },
       CallSteps(vop::kAddMetrologyObjectGeneric, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreTuple(2), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE), StoreSingle(6, V_TYPE_DOUBLE), StoreEnc(7), StoreEnc(8), InitOutp(0),
                  Call(), LoadSingle(0)})},
      {"AddMetrologyObjectGeneric wide: the shape wide, every tuple raw", vop::kAddMetrologyObjectGeneric, {{Value::L(0)}},
       [&] { index = model.AddMetrologyObjectGeneric(L"circle", t, 20.0, 5.0, 1.0, 30.0, t, t); },
       CallSteps(vop::kAddMetrologyObjectGeneric, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE), StoreSingle(6, V_TYPE_DOUBLE), StoreTuple(7), StoreTuple(8),
                  InitOutp(0), Call(), LoadSingle(0)})},
      {"SetMetrologyModelParam char: name and value transcoded", vop::kSetMetrologyModelParam, {},
       [&] { model.SetMetrologyModelParam("reference_system", "image"); },
       CallSteps(vop::kSetMetrologyModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"TransformMetrologyObject char: the selection raw, the mode transcoded", vop::kTransformMetrologyObject, {},
       [&] { model.TransformMetrologyObject("all", 1.0, 2.0, 0.5, "absolute"); },
       CallSteps(vop::kTransformMetrologyObject, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreEnc(5), Call()})},
      {"TransformMetrologyObject wide: both strings wide", vop::kTransformMetrologyObject, {},
       [&] { model.TransformMetrologyObject(L"all", 1.0, 2.0, 0.5, L"absolute"); },
       CallSteps(vop::kTransformMetrologyObject, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreWide(5), Call()})},
      {"CopyMetrologyObject char: the selection raw, one integer answered", vop::kCopyMetrologyObject, {{Value::L(3)}},
       [&] { EXPECT_EQ(3, model.CopyMetrologyObject("all")); },
       CallSteps(vop::kCopyMetrologyObject, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), InitOutp(0), Call(), LoadSingle(0)})},
      {"CopyMetrologyObject general: the selection transcoded, a tuple answered", vop::kCopyMetrologyObject, {{Value::L(3), Value::L(4)}},
       [&] { EXPECT_EQ(2, model.CopyMetrologyObject(VTuple("all")).Length()); },
       CallSteps(vop::kCopyMetrologyObject, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadTuple(0)})},
      {"GetMetrologyObjectNumInstances scalar: an integer in, a real out", vop::kGetMetrologyObjectNumInstances, {{Value::D(2.0)}},
       [&] { instances = model.GetMetrologyObjectNumInstances(Vlong{0}); },
       CallSteps(vop::kGetMetrologyObjectNumInstances, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), Call(), LoadSingle(0)})},
      {"GetMetrologyObjectResult char: index in place, instance raw, names and values transcoded, decoded", vop::kGetMetrologyObjectResult,
       {}, [&] { r0 = model.GetMetrologyObjectResult(0, "all", t, t); },
       CallSteps(vop::kGetMetrologyObjectResult, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_STRING), StoreEnc(3), StoreEnc(4), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetMetrologyObjectResult wide: instance wide, names and values raw, still decoded", vop::kGetMetrologyObjectResult, {},
       [&] { r0 = model.GetMetrologyObjectResult(0, L"all", t, t); },
       CallSteps(vop::kGetMetrologyObjectResult, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreWide(2), StoreTuple(3), StoreTuple(4), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetMetrologyObjectMeasures char: selection raw, transition transcoded, two raw tuples", vop::kGetMetrologyObjectMeasures, {},
       [&] { contour = model.GetMetrologyObjectMeasures("all", "all", &r0, &r1); },
       CallSteps(vop::kGetMetrologyObjectMeasures, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), StoreEnc(2), InitOutp(1), InitOutp(0), InitOutp(1), Call(),
                  LoadIconic(1), LoadTuple(0), LoadTuple(1)})},
      {"ResetMetrologyObjectFuzzyParam char: raw", vop::kResetMetrologyObjectFuzzyParam, {}, [&] { model.ResetMetrologyObjectFuzzyParam("all"); },
       CallSteps(vop::kResetMetrologyObjectFuzzyParam, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), Call()})},
      {"ResetMetrologyObjectParam char: raw", vop::kResetMetrologyObjectParam, {}, [&] { model.ResetMetrologyObjectParam("all"); },
       CallSteps(vop::kResetMetrologyObjectParam, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), Call()})},
      {"GetMetrologyObjectFuzzyParam char: selection raw, names transcoded, values not decoded", vop::kGetMetrologyObjectFuzzyParam, {},
       [&] { r0 = model.GetMetrologyObjectFuzzyParam("all", t); },
       CallSteps(vop::kGetMetrologyObjectFuzzyParam, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), StoreEnc(2), InitOutp(0), Call(), LoadTuple(0)})},
      {"GetMetrologyObjectFuzzyParam wide: selection wide, names raw", vop::kGetMetrologyObjectFuzzyParam, {},
       [&] { r0 = model.GetMetrologyObjectFuzzyParam(L"all", t); },
       CallSteps(vop::kGetMetrologyObjectFuzzyParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), InitOutp(0), Call(), LoadTuple(0)})},
      {"GetMetrologyObjectParam char: selection raw, names transcoded, values decoded", vop::kGetMetrologyObjectParam, {},
       [&] { r0 = model.GetMetrologyObjectParam("all", t); },
       CallSteps(vop::kGetMetrologyObjectParam, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), StoreEnc(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetMetrologyObjectParam wide: selection wide, names raw", vop::kGetMetrologyObjectParam, {},
       [&] { r0 = model.GetMetrologyObjectParam(L"all", t); },
       CallSteps(vop::kGetMetrologyObjectParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetMetrologyObjectParam general: both transcoded", vop::kGetMetrologyObjectParam, {},
       [&] { r0 = model.GetMetrologyObjectParam(VTuple("all"), t); },
       CallSteps(vop::kGetMetrologyObjectParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetMetrologyObjectFuzzyParam char: selection raw, names transcoded, the function raw", vop::kSetMetrologyObjectFuzzyParam, {},
       [&] { model.SetMetrologyObjectFuzzyParam("all", t, t); },
       CallSteps(vop::kSetMetrologyObjectFuzzyParam, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), StoreEnc(2), StoreTuple(3), Call()})},
      {"SetMetrologyObjectFuzzyParam wide: selection wide, names raw", vop::kSetMetrologyObjectFuzzyParam, {},
       [&] { model.SetMetrologyObjectFuzzyParam(L"all", t, t); },
       CallSteps(vop::kSetMetrologyObjectFuzzyParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), StoreTuple(3), Call()})},
      {"SetMetrologyObjectParam char: selection raw, names and values transcoded", vop::kSetMetrologyObjectParam, {},
       [&] { model.SetMetrologyObjectParam("all", t, t); }, CallSteps(vop::kSetMetrologyObjectParam, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), StoreEnc(2), StoreEnc(3), Call()})},
      {"SetMetrologyObjectParam wide: selection wide, names and values raw", vop::kSetMetrologyObjectParam, {},
       [&] { model.SetMetrologyObjectParam(L"all", t, t); },
       CallSteps(vop::kSetMetrologyObjectParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), StoreTuple(3), Call()})},
      {"AddMetrologyObjectCircleMeasure scalar: seven reals, names and values transcoded", vop::kAddMetrologyObjectCircleMeasure, {{Value::L(0)}},
       [&] { index = model.AddMetrologyObjectCircleMeasure(10.0, 20.0, 5.0, 20.0, 5.0, 1.0, 30.0, t, t); },
       CallSteps(vop::kAddMetrologyObjectCircleMeasure, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE), StoreSingle(6, V_TYPE_DOUBLE), StoreSingle(7, V_TYPE_DOUBLE), StoreEnc(8), StoreEnc(9),
                  InitOutp(0), Call(), LoadSingle(0)})},
      {"AlignMetrologyModel general: three raw tuples", vop::kAlignMetrologyModel, {}, [&] { model.AlignMetrologyModel(t, t, t); },
       CallSteps(vop::kAlignMetrologyModel, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), StoreTuple(3), Call()})},
  };
  // Cases that load a single value, such as AddMetrologyObjectGeneric with its scripted 0, need
  // exactly that answer, because an empty one raises an error instead of giving a default. The
  // CopyMetrologyObject cases check their answers inside the call itself, so those checks run here
  // too.
  RunSequenceCases(cases);
  // The variable started at 0, so 2.0 can only be the scripted real, delivered by the
  // GetMetrologyObjectNumInstances case.
  EXPECT_EQ(2.0, instances);
}

TEST(MeasuringSequences, MetrologyCreatingConstructorsAndClone) {
  std::vector<Step> steps = RecordBundled([] { VMetrologyModel m; });
  // A single output and no input: the constructor asks the core for a new model and loads its
  // handle from output 0. The clone sequence below contains this same block as its middle part.
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kCreateMetrologyModel, {InitOutp(0), Call(), LoadSingle(0)})),
            vcore_test::describe(steps))
      << "the default constructor creates a model";
  VMetrologyModel empty{VHandle()};
  EXPECT_FALSE(empty.IsInitialized()) << "built from an empty handle: no model, no call";

  VMetrologyModel model;
  // A real model in the bundled core is needed here, because Clone is recorded without scripts and
  // serialise and deserialise have to work on something. Both the model's own create and this
  // setting happen before the recording starts and so do not appear in it.
  model.SetMetrologyModelImageSize(640, 480);
  // Starting from an empty handle keeps this object from making a model of its own, so the
  // assignment below has nothing to release and the counts taken later include just model and its
  // clone.
  VMetrologyModel clone{VHandle()};
  steps = RecordBundled([&] { clone = model.Clone(); });
  // Create and Delete are written out because the sequence spans three operators. The middle block
  // comes from the default constructor of the result object, whose fresh model is then replaced by
  // the handle that the deserialise loads. Each Delete precedes the next Create, so no two
  // operator instances are open at once.
  const std::vector<Step> three = {
      Create(vop::kSerializeMetrologyModel), StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0), Delete(),
      Create(vop::kCreateMetrologyModel), InitOutp(0), Call(), LoadSingle(0), Delete(),
      Create(vop::kDeserializeMetrologyModel), StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0),
      Delete()};
  EXPECT_EQ(vcore_test::describe(three), vcore_test::describe(steps))
      << "serialise, the result's own create, deserialise: one after the other";
  EXPECT_TRUE(clone.IsInitialized());
  // Equality goes by the tool an object holds and not by its settings: the clone was made from
  // model's data but is a tool of its own, so the two differ.
  EXPECT_FALSE(clone == model);

  // A failing create of the result (step 2) destroys the item and passes the exception on.
  Script fail;
  // The code set here is what the operator's call itself answers. The failure thus comes at the
  // Call step, after the instance was created, which is the point where an instance could be left
  // open.
  fail.call = verr::kErrParamValue;
  vcore_test::unscript_all();
  vcore_test::script(vop::kCreateMetrologyModel, fail);
  // The serialise before it is not scripted and succeeds, so the exception rises while the
  // serialised item already exists and the result object is still under construction.
  EXPECT_THROW(model.Clone(), VOperatorException);
  vcore_test::unscript_all();
  // The counter covers open operator instances, and each Create needs its Delete even when the
  // call in between failed. A value above 0 here would mean that the throwing path skipped a
  // Delete.
  EXPECT_EQ(0, vcore_test::counters().instances);
  // A failing deserialise (step 3) destroys the result with the model its constructor made.
  const vcore_test::Counters before = vcore_test::counters();
  vcore_test::script(vop::kDeserializeMetrologyModel, fail);
  EXPECT_THROW(model.Clone(), VOperatorException);
  vcore_test::unscript_all();
  EXPECT_EQ(before, vcore_test::counters());

  // The file constructor passes its name as read_metrology_model's input 0.
  RecordedCall r = RecordCall(vop::kReadMetrologyModel, {}, [] { VMetrologyModel m(L"model.mtr"); });
  vcore_test::unscript_all();
  EXPECT_NE("", r.error) << "no handle scripted";
  // The size has to be asserted before the iterators below are moved four steps on, since going
  // past the end of a shorter vector is undefined. Only four steps are compared: whatever follows
  // the Call belongs to the failure and is not the subject here.
  ASSERT_GE(r.steps.size(), 4u);
  EXPECT_EQ(vcore_test::describe(std::vector<Step>{Create(vop::kReadMetrologyModel), StoreWide(0), InitOutp(0), Call()}),
            vcore_test::describe(std::vector<Step>(r.steps.begin(), r.steps.begin() + 4)));
}

// The elements of the arrays of the classes whose default constructor creates: one create per
// element, each released by the assignment that follows; a create that fails destroys what was
// built and leaves nothing behind.
TEST(MeasuringSequences, NestedCreatesOfArrayElements) {
  // These three objects run their own creates before the recording starts, so the creates counted
  // below are those of the array's elements alone.
  VMetrologyModel models[3];
  std::vector<Step> steps = RecordBundled([&] {
    VMetrologyModelArray array(models, 3);
    // An assertion that fails inside the lambda leaves only the lambda, not the test; it still
    // keeps the loop below from reaching elements that are not there.
    ASSERT_EQ(3, array.Length());
    // Each element was default constructed with a model of its own and then assigned. Being equal
    // to models[i] shows that it now holds that tool and no longer the one made for it.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(array.Tools()[i] == models[i]);
  });
  int creates = 0;
  // In a Create step the index field carries the operator's id. Only creates of this one operator
  // are counted, so the other steps may vary without affecting the result, which is 3 for three
  // elements.
  for (const Step& s : steps) creates += s.kind == Step::Create && s.index == vop::kCreateMetrologyModel;
  EXPECT_EQ(3, creates);

  VTextModel texts[2];
  VTextModelArray text_array(texts, 2);
  // The handles are taken out before the create is made to fail, so the refill below is given
  // valid tools and the scripted failure is the only reason for it to throw.
  VTuple handles = text_array.ConvertToTuple();
  Script fail;
  fail.call = verr::kErrParamValue;
  vcore_test::unscript_all();
  vcore_test::script(vop::kCreateTextModel, fail);
  // SetFromTuple drops the present elements before it builds new ones, and building one runs
  // create_text_model. The first create fails, so the array goes from two elements to none; the
  // old contents are not restored.
  EXPECT_THROW(text_array.SetFromTuple(handles), VOperatorException);
  EXPECT_EQ(0, text_array.Length()) << "the old elements released, the new ones never built";
  // The failure set for create_text_model is removed before the next one is set, so the second
  // check depends on create_metrology_model alone.
  vcore_test::unscript_all();
  vcore_test::script(vop::kCreateMetrologyModel, fail);
  // The source objects were built long before the script was set, so the throw comes from the
  // array's own elements. The constructor never finishes, so no array destructor runs and the
  // constructor itself has to clean up.
  EXPECT_THROW(VMetrologyModelArray(models, 3), VOperatorException);
  vcore_test::unscript_all();
  EXPECT_EQ(0, vcore_test::counters().instances);
}

// CopyMetrologyModel answers the copy as an integer that the core holds until an object takes it
// over: one take-over owns it, a second one shares it without freeing it twice, and an integer
// never taken over stays counted until clear_all_metrology_models frees it.
TEST(MeasuringSequences, CopiedModelIntegerIsHeldUntilTakenOver) {
  VMetrologyModel model;
  model.SetMetrologyModelImageSize(640, 480);
  // The base is taken after model exists, so model's handle is already part of it. The checks
  // below expect base + 1 while a copy is alive and base once it has gone.
  const vcore_test::Counters base = vcore_test::counters();

  Vlong copy = model.CopyMetrologyModel("all");
  EXPECT_EQ(base.handles + 1, vcore_test::counters().handles) << "the copy lives on with the core's hold";
  {
    // The constructor from an integer takes over the hold the core had on the copy. From here the
    // copy's life is bound to this object and ends with the enclosing block, which is why the
    // count is checked after the brace.
    VMetrologyModel taken(copy);
    EXPECT_FALSE(taken == model);
    VTuple width = taken.GetMetrologyModelParam("image_width");
    ASSERT_EQ(1, width.Length());
    // The width was set on model and never on the copy, so reading 640 here shows that the copy
    // carries the settings across while being a separate tool.
    EXPECT_EQ(640, width[0].L());
  }
  EXPECT_EQ(base.handles, vcore_test::counters().handles) << "taken over once: freed with its object";
  // The braces are needed: written as a statement, VMetrologyModel(copy) would declare a new
  // variable named copy instead of building an object from the integer.
  EXPECT_THROW(VMetrologyModel{copy}, VOperatorException) << "the integer of a freed copy names nothing";

  copy = model.CopyMetrologyModel(VTuple("all"));
  {
    VMetrologyModel first(copy);
    // The hold was already taken over by first, so second only shares the tool. The tool must
    // outlive whichever object goes first and be freed with the other; the count after the block
    // shows that it was.
    VMetrologyModel second(copy);
    EXPECT_TRUE(first == second);
  }
  EXPECT_EQ(base.handles, vcore_test::counters().handles) << "taken over twice: freed once, never twice";

  copy = model.CopyMetrologyModel("all");
  {
    VMetrologyModelArray array;
    // Building the element first creates a model of its own, which the tool named by the integer
    // then replaces. The count after the block returns to the base only if both the created model
    // and the copy are freed.
    array.SetFromTuple(VTuple(copy));  // an array element from the integer takes it over too
    ASSERT_EQ(1, array.Length());
    // The element answers the very integer that CopyMetrologyModel gave out, so the array refers
    // to that tool and has not made another copy.
    EXPECT_EQ(copy, array.Tools()[0].GetHandle());
  }
  EXPECT_EQ(base.handles, vcore_test::counters().handles) << "taken over by an array element";

  copy = model.CopyMetrologyModel(L"all");
  (void)copy;
  EXPECT_EQ(base.handles + 1, vcore_test::counters().handles) << "never taken over: still counted";
  // The count falls from base + 1 to base and no further. As model is included in the base, the
  // clear frees the copy that only its integer holds and leaves the tool still held by an object.
  ClearAllMetrologyModels();
  EXPECT_EQ(base.handles, vcore_test::counters().handles) << "freed by clear_all_metrology_models";
}

// Every way a tool reaches an integer owner (Detach, InvalidateHandle, a member that answers a bare
// integer) against every way the integer is taken over (X(Vlong), SetHandle, an array element, the
// type's clear_all): until the take-over the integer names a live tool with its contents, whatever
// became of the objects that held it; the take-over owns it, and the tool ends with that owner.
TEST(IntegerOwners, TheIntegerNamesALiveToolUntilItIsTakenOver) {
  // The image size gives each tool a content that can be recognised later: a new owner that reads
  // 640 has reached this tool and not an empty model that its own constructor made.
  const auto made = [] {
    VMetrologyModel m;
    m.SetMetrologyModelImageSize(640, 480);
    return m;
  };
  const auto width = [](const VMetrologyModel& m) {
    VTuple w = m.GetMetrologyModelParam("image_width");
    // An answer that is not exactly one value gives -1, which can never equal the expected 640.
    // The mismatch is then reported by the check in the loop instead of an index running past an
    // empty tuple.
    return w.Length() == 1 ? w[0].L() : -1;
  };
  // Each row makes an integer that holds a tool on its own. The first two build a model and let
  // the object go out of scope as the function returns; the third works on the model it is given
  // and leaves that one untouched.
  const struct {
    const char* what;
    std::function<Vlong(const VMetrologyModel& original)> hand_over;
  } owners[] = {
      {"Detach, then the object goes",
       [&](const VMetrologyModel&) {
         VMetrologyModel m = made();
         m.Detach();
         // After Detach the object still knows its integer, so it can be read at this point. The
         // value is computed before m is destroyed, and that destruction must not end the tool.
         return m.GetHandle();
       }},
      {"InvalidateHandle",
       [&](const VMetrologyModel&) {
         VMetrologyModel m = made();
         // The integer has to be read before InvalidateHandle, which leaves the object
         // uninitialised; that is the difference from the Detach row, where it can still be read
         // afterwards.
         const Vlong n = m.GetHandle();
         m.InvalidateHandle();
         EXPECT_FALSE(m.IsInitialized());
         return n;
       }},
      {"CopyMetrologyModel", [](const VMetrologyModel& original) { return original.CopyMetrologyModel("all"); }},
  };
  // Each row takes the integer over with objects that live only inside the function. By the time
  // it returns, the new owner is gone, so the caller can check at once that the tool ended with
  // it.
  const struct {
    const char* what;
    std::function<Vlong(Vlong n)> take_over;  // answers the image width the new owner reads
    // False for the clear, which frees the tool without building an object: there is nothing to
    // read a width from, and the 0 it returns is not compared.
    bool reads;
  } takers[] = {
      {"X(Vlong)", [&](Vlong n) { return width(VMetrologyModel(n)); }, true},
      {"SetHandle",
       [&](Vlong n) {
         // The default constructor has already created a model here, so SetHandle must release
         // that one as well as take the new one over. If it did not, the count in the loop would
         // end one above the base.
         VMetrologyModel m;
         m.SetHandle(n);
         return width(m);
       },
       true},
      {"an array element",
       [&](Vlong n) {
         VMetrologyModelArray a;
         a.SetFromTuple(VTuple(n));
         // The length is checked first because an element may be read only if the array has one;
         // otherwise -1 makes the width check fail with its message.
         return a.Length() == 1 ? width(a.Tools()[0]) : -1;
       },
       true},
      {"clear_all_metrology_models",
       [](Vlong) {
         ClearAllMetrologyModels();
         return Vlong{0};
       },
       false},
  };
  for (const auto& owner : owners) {
    // Three ways of handing over times four ways of taking over give twelve pairs. Each starts
    // from a new original and a new base count, so the handles of one pair do not enter the
    // expectations of the next.
    for (const auto& taker : takers) {
      const std::string what = std::string(owner.what) + ", taken over by " + taker.what;
      // This model exists before the count is taken and lives until the end of the iteration. It
      // serves as the source for CopyMetrologyModel, and in the clear_all rows the unchanged base
      // shows that a tool still held by an object survives the clear.
      const VMetrologyModel original = made();
      const long base = vcore_test::counters().handles;
      const Vlong n = owner.hand_over(original);
      ASSERT_NE(0, n) << what;
      EXPECT_EQ(base + 1, vcore_test::counters().handles) << what << ": the integer keeps its tool";
      // A refused take-over is turned into a recorded failure that names the pair, so the
      // remaining pairs are still tried instead of the exception ending the whole test.
      try {
        const Vlong read = taker.take_over(n);
        if (taker.reads) {
          EXPECT_EQ(640, read) << what << ": the new owner reads the tool's contents";
        }
      } catch (const VException& e) {
        ADD_FAILURE() << what << ": the take-over threw " << e.ErrorCode();
      }
      // Any object made by the taker has been destroyed by now, so a count of base means that the
      // tool went with it: base + 1 after the hand-over, base again here.
      EXPECT_EQ(base, vcore_test::counters().handles) << what << ": the tool ended with its owner";
      EXPECT_THROW(VMetrologyModel{n}, VOperatorException) << what << ": the integer names nothing now";
    }
  }
}

// The dictionary of the fault report: its integer, handed over by InvalidateHandle, still names the
// dictionary with its entries, and a take-over owns it.
TEST(IntegerOwners, AnInvalidatedDictionaryLivesOnForItsInteger) {
  const long base = vcore_test::counters().handles;
  Vlong n = 0;
  {
    VDict d;
    d.SetDictTuple("camera", VTuple("left"));
    // The entry is stored and the integer read while the object still holds the dictionary. After
    // InvalidateHandle the integer in n is the only way left to reach it, since d is destroyed at
    // the end of the block.
    n = d.GetHandle();
    d.InvalidateHandle();
  }
  try {
    // The object is local to the try block, so it takes the dictionary over, reads the entry and
    // frees it on leaving. That is what the final count, equal to the one at the start, depends
    // on.
    VDict again(n);
    VTuple camera = again.GetDictTuple("camera");
    ASSERT_EQ(1, camera.Length());
    EXPECT_STREQ("left", camera[0].S());
  } catch (const VException& e) {
    ADD_FAILURE() << "the integer of the dictionary was refused: " << e.ErrorCode();
  }
  EXPECT_EQ(base, vcore_test::counters().handles);
}

// In legacy handle mode a fresh tool arrives as its integer, which owns it as a Detach's integer
// does: the tool lives for the integer until a clear of the tool, which drops the integer's share
// (as it drops the share of a detached object's integer).
TEST(IntegerOwners, ALegacyOutputIntegerOwnsItsToolUntilTheToolIsCleared) {
  const long base = vcore_test::counters().handles;
  // The mode is set through a free function and stays until it is set back below. The checks in
  // between are EXPECTs, which do not leave the test when they fail, so the reset is still
  // reached.
  vcore_test::set_legacy_handle_mode(true);
  VTuple dict, value;
  // These operator functions report through a return code instead of an exception, and 2 is the
  // code expected from each call here. The handle comes back in the tuple dict, which also serves
  // as the input of the following calls.
  EXPECT_EQ(2u, create_dict(&dict));
  EXPECT_EQ(1, dict.Type()) << "an integer";
  EXPECT_EQ(2u, set_dict_tuple(dict, VTuple("k"), VTuple(Vlong(5))));
  EXPECT_EQ(2u, get_dict_tuple(dict, VTuple("k"), &value));
  EXPECT_EQ(1, value.Length());
  // No object holds this dictionary, only the integer in the tuple, and still it counts as one
  // live handle after being written and read.
  EXPECT_EQ(base + 1, vcore_test::counters().handles);
  // The clear is done while the legacy mode is still on, on the same integer that create_dict gave
  // out.
  EXPECT_EQ(2u, clear_handle(dict));
  vcore_test::set_legacy_handle_mode(false);
  EXPECT_EQ(base, vcore_test::counters().handles) << "the clear dropped the integer's share";
  {
    VDict detached;
    detached.Detach();
    // Detach leaves the tool to its integer, so without this call it would outlive the object, as
    // in the Detach row of the table above. Clearing through the detached object ends it.
    detached.ClearHandle();
  }
  EXPECT_EQ(base, vcore_test::counters().handles) << "so does the clear of a detached tool";
}

TEST(MeasuringSequences, BarCodeAndDataCodeDepartures) {
  VBarCode bar{VHandle()};
  VDataCode2D code{VHandle()};
  VImage image = Fresh<VImage>();
  VTuple t(Vlong{0}), r0, r1;
  VObject object;
  VXLDCont contours;
  Vlong n = 0;
  VString s;
  // The text selecting a candidate goes raw in the char and VString forms, wide in the wide form
  // and transcoded in the general form, as with the metrology selections. The static clear takes
  // an array, so input 0 is a tuple, here an empty one, instead of a handle. FindDataCode2d shows
  // how the overload decides the loads: the general form loads a raw and a decoded tuple, the
  // scalar one a single integer and a string.
  const std::vector<SequenceCase> cases = {
      {"GetBarCodeResult char: the candidate raw, the name transcoded, decoded", vop::kGetBarCodeResult, {},
       [&] { r0 = bar.GetBarCodeResult("all", "decoded_strings"); },
       CallSteps(vop::kGetBarCodeResult, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), StoreEnc(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetBarCodeResult wide: both wide", vop::kGetBarCodeResult, {}, [&] { r0 = bar.GetBarCodeResult(L"all", L"decoded_strings"); },
       CallSteps(vop::kGetBarCodeResult, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetBarCodeResult general: both transcoded", vop::kGetBarCodeResult, {},
       [&] { r0 = bar.GetBarCodeResult(VTuple("all"), VString("decoded_strings")); },
       CallSteps(vop::kGetBarCodeResult, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetBarCodeObject VString: the candidate raw", vop::kGetBarCodeObject, {},
       [&] { object = bar.GetBarCodeObject(VString("all"), VString("symbol_regions")); },
       CallSteps(vop::kGetBarCodeObject, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), StoreEnc(2), InitOutp(1), Call(), LoadIconic(1)})},
      {"SetBarCodeParamSpecific wide: names wide, the value tuple raw", vop::kSetBarCodeParamSpecific, {},
       [&] { bar.SetBarCodeParamSpecific(L"EAN-13", L"check_char", t); },
       CallSteps(vop::kSetBarCodeParamSpecific, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), StoreTuple(3), Call()})},
      {"SetBarCodeParamSpecific char: the value tuple transcoded", vop::kSetBarCodeParamSpecific, {},
       [&] { bar.SetBarCodeParamSpecific("EAN-13", "check_char", t); },
       CallSteps(vop::kSetBarCodeParamSpecific, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3), Call()})},
      {"DecodeBarCodeRectangle2 general: the type transcoded, the rectangle raw tuples", vop::kDecodeBarCodeRectangle2, {},
       [&] { r0 = bar.DecodeBarCodeRectangle2(image, t, t, t, t, t, t); },
       CallSteps(vop::kDecodeBarCodeRectangle2, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreEnc(1), StoreTuple(2), StoreTuple(3), StoreTuple(4), StoreTuple(5), StoreTuple(6),
                   InitOutp(0), Call(), LoadEnc(0)})},
      {"SetBarCodeParam scalar: the name transcoded, the value a real", vop::kSetBarCodeParam, {},
       [&] { bar.SetBarCodeParam("element_size_min", 2.0); }, CallSteps(vop::kSetBarCodeParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"ClearBarCodeModel of an empty array: an empty tuple at input 0", vop::kClearBarCodeModel, {},
       [&] { VBarCode::ClearBarCodeModel(VBarCodeArray()); }, CallSteps(vop::kClearBarCodeModel, {StoreTuple(0), Call()})},
      {"GetDataCode2dResults char: the candidate raw, the names transcoded", vop::kGetDataCode2dResults, {},
       [&] { r0 = code.GetDataCode2dResults("general", "result_num"); },
       CallSteps(vop::kGetDataCode2dResults, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_STRING), StoreEnc(2), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetDataCode2dResults general and wide", vop::kGetDataCode2dResults, {},
       [&] {
         r0 = code.GetDataCode2dResults(VTuple("general"), VTuple("result_num"));
         // Two calls of the same operator run in one case, so the recording holds two complete
         // sequences, general first and wide second. The expected steps are joined in that same
         // order.
         r0 = code.GetDataCode2dResults(L"general", L"result_num");
       },
       [] {
         std::vector<Step> a = CallSteps(vop::kGetDataCode2dResults, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), InitOutp(0), Call(), LoadEnc(0)});
         std::vector<Step> b = CallSteps(vop::kGetDataCode2dResults, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), InitOutp(0), Call(), LoadEnc(0)});
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }()},
      {"GetDataCode2dObjects(Vlong, const char*): the integer in place, the name transcoded", vop::kGetDataCode2dObjects, {},
       [&] { object = code.GetDataCode2dObjects(0, "candidate_xld"); },
       CallSteps(vop::kGetDataCode2dObjects, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreEnc(2), InitOutp(1), Call(), LoadIconic(1)})},
      {"FindDataCode2d general: contours, the integers raw, the strings decoded", vop::kFindDataCode2d,
       {{Value::L(7)}, {Value::S("text")}}, [&] { contours = code.FindDataCode2d(image, t, t, &r0, &r1); },
       CallSteps(vop::kFindDataCode2d, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreEnc(1), StoreEnc(2), InitOutp(1), InitOutp(0),
                   InitOutp(1), Call(), LoadIconic(1), LoadTuple(0),
                   LoadEnc(1)})},
      {"FindDataCode2d scalar: one integer and one string", vop::kFindDataCode2d, {{Value::L(7)}, {Value::S("text")}},
       [&] { contours = code.FindDataCode2d(image, "stop_after_result_num", 1, &n, &s); },
       CallSteps(vop::kFindDataCode2d, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), InitOutp(1), InitOutp(0),
                   InitOutp(1), Call(), LoadIconic(1), LoadSingle(0),
                   LoadString(1)})},
  };
  RunSequenceCases(cases);
  // n began at 0 and is written only by the scalar FindDataCode2d case, so 7 is the integer
  // scripted there.
  EXPECT_EQ(7, n);

  // Empty answers where one value is expected fail, and no region or contours are returned.
  VRegion region;
  // The member must return one string through s, but nothing is scripted, so loading it fails. The
  // error text is the operator's name followed by the code, here 7001 for the missing value.
  RecordedCall r = RecordCall(vop::kFindBarCode, {}, [&] { region = bar.FindBarCode(image, "EAN-13", &s); });
  EXPECT_EQ("find_bar_code 7001", r.error);
  // The same call succeeded in the cases above with 7 and "text" scripted. Only the empty outputs
  // differ, and they make it fail because an integer and a string are expected.
  r = RecordCall(vop::kFindDataCode2d, {}, [&] { contours = code.FindDataCode2d(image, "stop_after_result_num", 1, &n, &s); });
  EXPECT_EQ("find_data_code_2d 7001", r.error);
  r = RecordCall(vop::kFindDataCode2d, {}, [&] { contours = code.FindDataCode2d(image, "stop_after_result_num", 1, nullptr, nullptr); });
  EXPECT_EQ("", r.error) << "null pointers discard the empty outputs";
  vcore_test::unscript_all();
  // The call to find_bar_code threw before its result could be assigned, so region still has the
  // null key it was constructed with.
  EXPECT_EQ(nullptr, region.Key());
}

TEST(MeasuringSequences, VariationTextSampleTextureAndBeadMembers) {
  VVariationModel variation{VHandle()};
  VTextResult result{VHandle()};
  VSampleIdentifier sample{VHandle()};
  VTextureInspectionModel texture{VHandle()};
  VImage image = Fresh<VImage>(), other;
  VXLD bead = Fresh<VXLD>();
  VTuple t(Vlong{0}), r0;
  VObject object;
  // None of the tools has a handle, and the integer tuple t stands in for all sorts of arguments,
  // since only the steps are compared. PrepareSampleIdentifier shows the split between the twins
  // most clearly: the same two tuples go raw beside a wide text and transcoded beside a char text.
  // GetVariationModel has two iconic outputs, set up as 1 and 2 and loaded in that order.
  const std::vector<SequenceCase> cases = {
      {"PrepareVariationModel scalar: two reals in place", vop::kPrepareVariationModel, {}, [&] { variation.PrepareVariationModel(20.0, 3.0); },
       CallSteps(vop::kPrepareVariationModel, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"PrepareVariationModel general: two raw tuples", vop::kPrepareVariationModel, {},
       [&] { variation.PrepareVariationModel(VTuple(20.0), VTuple(3.0)); },
       CallSteps(vop::kPrepareVariationModel, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), Call()})},
      {"GetVariationModel: both images in order", vop::kGetVariationModel, {}, [&] { object = variation.GetVariationModel(&other); },
       CallSteps(vop::kGetVariationModel, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(1), InitOutp(2), Call(), LoadIconic(1),
                 LoadIconic(2)})},
      {"GetTextResult wide: the name wide, the values decoded", vop::kGetTextResult, {},
       [&] { r0 = result.GetTextResult(L"class"); },
       CallSteps(vop::kGetTextResult, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"GetTextObject general: the names transcoded", vop::kGetTextObject, {}, [&] { object = result.GetTextObject(VTuple("all_lines")); },
       CallSteps(vop::kGetTextObject, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(1), Call(), LoadIconic(1)})},
      {"ClearTextResult of an empty array", vop::kClearTextResult, {}, [&] { VTextResult::ClearTextResult(VTextResultArray()); },
       CallSteps(vop::kClearTextResult, {StoreTuple(0), Call()})},
      {"PrepareSampleIdentifier wide: the string wide, both tuples raw", vop::kPrepareSampleIdentifier, {},
       [&] { sample.PrepareSampleIdentifier(L"true", t, t); }, CallSteps(vop::kPrepareSampleIdentifier, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), StoreTuple(3), Call()})},
      {"PrepareSampleIdentifier char: all three transcoded", vop::kPrepareSampleIdentifier, {},
       [&] { sample.PrepareSampleIdentifier("true", t, t); }, CallSteps(vop::kPrepareSampleIdentifier, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3), Call()})},
      {"SetSampleIdentifierParam scalar: the name transcoded, the value a real", vop::kSetSampleIdentifierParam, {},
       [&] { sample.SetSampleIdentifierParam("rating_method", 2.0); }, CallSteps(vop::kSetSampleIdentifierParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"ApplySampleIdentifier scalar: an integer and a real answered raw", vop::kApplySampleIdentifier, {{Value::L(4)}, {Value::D(0.5)}},
       [&] {
         // The outputs are scripted as 4 and 0.5: the first comes back as the return value, the
         // second through the pointer. Starting rating at 0 makes sure that the 0.5 was really
         // written.
         double rating = 0;
         EXPECT_EQ(4, sample.ApplySampleIdentifier(image, 1, 0.0, t, t, &rating));
         EXPECT_EQ(0.5, rating);
       },
       CallSteps(vop::kApplySampleIdentifier, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_DOUBLE), StoreEnc(3), StoreEnc(4), InitOutp(0),
                  InitOutp(1), Call(), LoadSingle(0), LoadSingle(1)})},
      {"RemoveTextureInspectionModelImage: the indices raw", vop::kRemoveTextureInspectionModelImage, {},
       [&] { r0 = texture.RemoveTextureInspectionModelImage(t); },
       CallSteps(vop::kRemoveTextureInspectionModelImage, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), InitOutp(0), Call(), LoadTuple(0)})},
      {"RemoveTextureInspectionModelImage static of an empty array: an empty tuple, the indices raw", vop::kRemoveTextureInspectionModelImage, {},
       [&] { r0 = VTextureInspectionModel::RemoveTextureInspectionModelImage(VTextureInspectionModelArray(), t); },
       CallSteps(vop::kRemoveTextureInspectionModelImage, {StoreTuple(0), StoreTuple(1), InitOutp(0), Call(), LoadTuple(0)})},
      {"TrainTextureInspectionModel: member and static pass the same single input", vop::kTrainTextureInspectionModel, {},
       [&] {
         texture.TrainTextureInspectionModel();
         // The static is reached through the result class but takes the model as its argument.
         // With a single object given, it stores that handle as input 0, so the second half of the
         // recording must equal the first.
         VTextureInspectionResult::TrainTextureInspectionModel(texture);
       },
       [] {
         std::vector<Step> a = CallSteps(vop::kTrainTextureInspectionModel, {StoreSingle(0, V_TYPE_HANDLE), Call()});
         // The copy is needed because a vector must not be given a range of its own elements to
         // insert: growing it could invalidate the very iterators being read.
         const std::vector<Step> b = a;
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }()},
      {"GetTextureInspectionModelParam wide: the name wide, the values decoded", vop::kGetTextureInspectionModelParam, {},
       [&] { r0 = texture.GetTextureInspectionModelParam(L"patch_size"); },
       CallSteps(vop::kGetTextureInspectionModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
  };
  RunSequenceCases(cases);

  // Creating members against the bundled core: the creation inputs in order, then output 0 into the
  // object.
  VBeadInspectionModel model{VHandle()};
  // The operator makes a new tool, so no handle is stored and the control inputs start at 0. The
  // contour is iconic input 1 and is stored first, followed by the six control values at 0 to 5.
  RecordedCall bead_call = RecordCall(vop::kCreateBeadInspectionModel, {}, [&] { model.CreateBeadInspectionModel(bead, t, t, t, "light", t, t); });
  vcore_test::unscript_all();
  EXPECT_NE("", bead_call.error) << "no handle scripted";
  const std::vector<Step> bead_steps = {Create(vop::kCreateBeadInspectionModel), StoreIconic(1), StoreTuple(0), StoreTuple(1), StoreTuple(2),
                                        StoreEnc(3), StoreEnc(4), StoreEnc(5), InitOutp(0), Call()};
  // This guards the iterator arithmetic below, which needs at least ten recorded steps. The list
  // stops at the Call because the missing handle makes everything after it part of the failure.
  ASSERT_GE(bead_call.steps.size(), bead_steps.size());
  EXPECT_EQ(vcore_test::describe(bead_steps),
            vcore_test::describe(std::vector<Step>(bead_call.steps.begin(),
                                                   bead_call.steps.begin() + static_cast<long>(bead_steps.size()))))
      << "the first three creation tuples raw, the last three transcoded";
  EXPECT_FALSE(model.IsInitialized()) << "a failed create leaves the object as it was";
  std::vector<Step> steps;
  // Here the bundled core runs the operator, so the call completes and the handle is loaded into
  // variation, which held no tool before.
  steps = RecordBundled([&] { variation.CreateVariationModel(640, 480, L"byte", L"standard"); });
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kCreateVariationModel, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreWide(2), StoreWide(3), InitOutp(0), Call(),
                                           LoadSingle(0)})),
            vcore_test::describe(steps));
  VTextModel text_model;
  // The object already owns a model from its default constructor, made before the recording. The
  // expected steps contain only the new create, so letting go of the old model adds no operator
  // call.
  steps = RecordBundled([&] { text_model.CreateTextModelReader(VString("auto"), VTuple("Universal_Rej.occ")); });
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kCreateTextModelReader, {StoreEnc(0), StoreEnc(1), InitOutp(0), Call(), LoadSingle(0)})),
            vcore_test::describe(steps));
  steps = RecordBundled([] { VTextModel m; });
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kCreateTextModel, {InitOutp(0), Call(), LoadSingle(0)})),
            vcore_test::describe(steps))
      << "the text model's default constructor creates";
  VTextResult plain;
  EXPECT_FALSE(plain.IsInitialized()) << "a text result's default constructor does not";
}

}  // namespace

namespace {

// Outputs the core answers empty or the caller does not want: a null control output is dropped, a
// null iconic output fails after the operator ran and delivers nothing, an empty answer where one
// value is expected fails; nothing leaks and no instance stays open.
TEST(MeasuringSequences, NullAndEmptyOutputs) {
  VBeadInspectionModel bead{VHandle()};
  VSampleIdentifier sample{VHandle()};
  VVariationModel variation{VHandle()};
  VColorTransLUT table{VHandle()};
  VImage image = Fresh<VImage>(), result;
  VXLD right, error_segment, left;
  VTuple t(Vlong{0}), values;
  struct NullCase {
    const char* what;
    int index;
    // One inner list for each control output; an operator with nothing scripted answers its
    // control outputs empty. Iconic outputs have no entry here.
    std::vector<std::vector<Value>> outputs;
    std::function<void()> call;
    const char* error;  // "<operator> <code>" of the exception, "" for none
  };
  // Two codes are told apart: 7001 when a single value is expected and the answer is empty, 7403
  // when the pointer for an iconic output is null. The first two rows show the contrast on one
  // operator, where a null tuple is accepted and the contours are still delivered, while a null
  // contour pointer is an error.
  const std::vector<NullCase> cases = {
      {"ApplyBeadInspectionModel with a null tuple: the contours still come", vop::kApplyBeadInspectionModel, {{Value::S("no_bead")}},
       [&] { left = bead.ApplyBeadInspectionModel(image, &right, &error_segment, nullptr); }, ""},
      {"ApplyBeadInspectionModel with a null contour output", vop::kApplyBeadInspectionModel, {},
       [&] { left = bead.ApplyBeadInspectionModel(image, nullptr, &error_segment, &values); },
       "apply_bead_inspection_model 7403"},
      {"ApplySampleIdentifier scalar of empty answers", vop::kApplySampleIdentifier, {},
       [&] {
         double rating = 0;
         (void)sample.ApplySampleIdentifier(image, 1, 0.0, t, t, &rating);
       },
       "apply_sample_identifier 7001"},
      {"ApplySampleIdentifier general of empty answers: empty tuples", vop::kApplySampleIdentifier, {},
       [&] {
         // The tuple starts with one value so that an untouched output would be noticed. Both
         // lengths must be 0 after the call; had rating kept its 9, the sum would be 1.
         VTuple rating(Vlong{9});
         EXPECT_EQ(0, sample.ApplySampleIdentifier(image, 1, 0.0, t, t, &rating).Length() + rating.Length());
       },
       ""},
      {"AddSampleIdentifierTrainingData of an empty answer", vop::kAddSampleIdentifierTrainingData, {},
       [&] { (void)sample.AddSampleIdentifierTrainingData(image, 0, t, t); }, "add_sample_identifier_training_data 7001"},
      {"GetVariationModel with a null second image", vop::kGetVariationModel, {}, [&] { result = variation.GetVariationModel(nullptr); },
       "get_variation_model 7403"},
      {"ApplyColorTransLut with a null image output", vop::kApplyColorTransLut, {},
       [&] { result = table.ApplyColorTransLut(image, image, image, nullptr, nullptr); }, "apply_color_trans_lut 7403"},
  };
  for (const NullCase& c : cases) {
    RecordedCall r = RecordCall(c.index, c.outputs, c.call);
    EXPECT_EQ(c.error, r.error) << c.what;
    // This is checked after each case, for those that throw as well as those that succeed, so an
    // operator instance left open is reported with the case that caused it.
    EXPECT_EQ(0, vcore_test::counters().instances) << c.what;
  }
  vcore_test::unscript_all();
  // The two cases that assign to result both throw before the assignment, so it keeps the null key
  // of an image that was never filled.
  EXPECT_EQ(nullptr, result.Key()) << "no image delivered";
}

// One operator, two exported names: the member on the table and VImage's static pass the same input.
TEST(MeasuringSequences, TwinNamesPassTheSameInputs) {
  VColorTransLUT table{VHandle()};
  // All four calls are recorded first and the scripts cleared before anything is compared, so the
  // expectations below work only on stored steps.
  RecordedCall a = RecordCall(vop::kClearColorTransLut, {}, [&] { table.ClearColorTransLut(); });
  RecordedCall b = RecordCall(vop::kClearColorTransLut, {}, [&] { VImage::ClearColorTransLut(table); });
  VTextModel model{VHandle()};
  VImage image = Fresh<VImage>();
  RecordedCall c = RecordCall(vop::kFindText, {}, [&] { VTextResult result = model.FindText(image); });
  // The arguments are given in the opposite order to the member call above, with the image first
  // and the model second, and the recorded store order follows that difference.
  RecordedCall d = RecordCall(vop::kFindText, {}, [&] { VTextResult result(image, model); });
  vcore_test::unscript_all();
  EXPECT_EQ(vcore_test::describe(CallSteps(vop::kClearColorTransLut, {StoreSingle(0, V_TYPE_HANDLE), Call()})), vcore_test::describe(a.steps));
  EXPECT_EQ(vcore_test::describe(a.steps), vcore_test::describe(b.steps));
  EXPECT_EQ("find_text 7001", c.error) << "no handle scripted";
  // The same two inputs; the model's member stores its object first, the constructor of the result
  // (which takes the model as an argument) stores the image first.
  const std::vector<Step> head = {InitOutp(0), Call(), Delete(verr::kErrEmptyOutput, 1)};
  // The input numbers are the same in both lists, the model as control input 0 and the image as
  // iconic input 1. Only their order changes, so the operator receives the same values either way.
  std::vector<Step> member = {Create(vop::kFindText), StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1)};
  std::vector<Step> ctor = {Create(vop::kFindText), StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE)};
  member.insert(member.end(), head.begin(), head.end());
  ctor.insert(ctor.end(), head.begin(), head.end());
  EXPECT_EQ(vcore_test::describe(member), vcore_test::describe(c.steps));
  EXPECT_EQ(vcore_test::describe(ctor), vcore_test::describe(d.steps));
}

}  // namespace
