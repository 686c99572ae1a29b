// The call sequences of the multilayer perceptron, support vector machine and training-data members
// as their class descriptions spell them out, typed by hand (not from the registry): where each
// handle goes, which inputs are transcoded in which form, the outputs loaded into the object or
// answered, the static clears over arrays, the creating constructors and Clone. The training mode of
// VClassSvm::TrainClassSvm is transcoded in its VString and const char* forms too (a plain store
// would hand non-ASCII mode text to the core in the wrong encoding).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "error_codes.h"
#include "operator_ids.h"
#include "VeskarLib/VClassGmm.h"
#include "VeskarLib/VClassKnn.h"
#include "VeskarLib/VClassLUT.h"
#include "VeskarLib/VClassMlp.h"
#include "VeskarLib/VClassSvm.h"
#include "VeskarLib/VClassTrainData.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/steps.h"
#include "support/scripted_values.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using recorded_call::Tool;
using vcore_test::Step;
using vcore_test::Value;
using veskar_test::ScriptedReals;

namespace {

// A member call against its scripted operator. A tool output is scripted as a fresh handle
// (Value::H); a LoadSingle(0) of a tool of another semantic type fails in the runtime's type check. For a
// failing case `error` names the failure and `steps` runs up to it; every case also proves that no
// further operator ran (a tool result is built without a handle and takes the loaded one).

// A call whose null output pointers drop those outputs: no LoadSingle(0) for them, and the delete finds them
// still pending (bit k for output k).
std::vector<Step> CallDropping(int index, std::vector<Step> steps, unsigned pending) {
  // CallSteps has to run first: it closes the sequence, and the mask on the next line belongs to
  // that closing step.
  steps = CallSteps(index, std::move(steps));
  // The mask is built from output indices: for ClassifyClassMlp with a null confidence pointer,
  // output 1 stays unread, so the mask is 0x2. For GetParamsClassMlp, outputs 1, 4 and 5 stay
  // unread, giving 0x2 | 0x10 | 0x20 = 0x32. A wrong bit here would hide an output that was loaded
  // or forgotten.
  steps.back().pending = pending;
  return steps;
}

// Create, the stores, the initialisations, the call: the head of a call that fails at a tool LoadSingle(0).
std::vector<Step> UpToCall(int index, std::vector<Step> steps) {
  // The create step alone is added and nothing closes the sequence, unlike CallSteps. A case that
  // expects the ending of the failed call among its steps writes the Delete itself, with its error
  // code and pending mask.
  steps.insert(steps.begin(), Create(index));
  return steps;
}

// Runs the cases in table order, and that order matters: the calls write to variables shared by
// the whole test, so a later case can rely on what an earlier one loaded. A case that gives no
// `error` text is expected to succeed.
void RunCases(const std::vector<SequenceCase>& cases) {
  for (const SequenceCase& c : cases) {
    // The scripted outputs hold one inner list per control output, in output order. A list left
    // out or empty means the operator answers no value there, which is how the 7001 cases provoke
    // their error.
    RecordedCall r = RecordCall(c.index, c.outputs, c.call);
    ExpectRecorded(c.error, c.steps, r, c.what);
    // Counting the create steps over the whole recording catches an operator run to build or
    // release a result object, in failing cases as well. A default constructor that created its
    // own tool would raise the count to 2.
    EXPECT_EQ(1, std::count_if(r.steps.begin(), r.steps.end(), [](const Step& s) { return s.kind == Step::Create; }))
        << c.what << ": a further operator ran";
    // The instance has to be ended on the failure path too, when a load throws halfway through a
    // call. Checking inside the loop ties a leaked instance to the first case that leaves one
    // behind.
    EXPECT_EQ(0, vcore_test::counters().instances) << c.what;
  }
  // Scripts stay installed in the core after the calls that used them. Left in place, they would
  // answer the same operators in later tests instead of the core's own computation.
  vcore_test::unscript_all();
}


// Runs `call` against the bundled core (no script): it must succeed with exactly `steps`.
void ExpectComputedSteps(const char* what, const std::function<void()>& call, const std::vector<Step>& steps) {
  // A script left for one of these operators would replace the core's answer, so the scripts go
  // before the recording starts.
  vcore_test::unscript_all();
  std::vector<Step> got;
  // An empty text from Record stands for a call that raised no error. The steps are still compared
  // below when it fails, so the output shows how far the call came.
  EXPECT_EQ("", recorded_call::Record(call, &got)) << what;
  // Both lists are compared as text, so a mismatch prints the two sequences readably. An extra,
  // missing or reordered step makes the texts differ.
  EXPECT_EQ(vcore_test::describe(steps), vcore_test::describe(got)) << what;
}

// Each case calls one member form and lists its stores, output initialisations, call and loads in
// the exact order expected. After the table has run, the assertions check that the loaded values
// also reached the right return value, pointer or object.
TEST(ClassifyMlpSequences, MembersOfTheMemberTable) {
  // Being const, this object also makes the compiler check that the members called on it can be
  // used on a const classifier. The forms that load a new tool into their object are called on
  // `empty` instead.
  const VClassMlp mlp = Tool<VClassMlp>(vsem::kClassMlp);
  // `empty` starts without a handle, so the first SelectFeatureSetMlp case shows that the member
  // needs none of its own. `held` later keeps a second reference to whatever that case loaded.
  VClassMlp empty, held;
  VClassTrainData got_data;
  VClassLUT lut;
  const VClassTrainData data = Tool<VClassTrainData>(vsem::kClassTrainData);
  const VImage image = Fresh<VImage>();
  const VRegion region = Fresh<VRegion>();
  // One integer tuple serves as the general tuple input throughout. Whether it is stored
  // transcoded or plain therefore depends on the member and not on the content: CreateClassLutMlp
  // stores `t` with StoreEnc, ClassifyClassMlp the same `t` with StoreTuple.
  VTuple t(Vlong{1}), r0, r1, features;
  // Several cases write to these variables, so an assertion after the run sees the last writer.
  // `l1` first becomes 3 in the ClassifyClassMlp case with the null pointer and then 1 in
  // GetParamsClassMlp.
  Vlong l0 = 0, l1 = 0, l2 = 0;
  double d0 = 0;
  VString s0, s1;
  // When adding a case, keep its place in mind: the general SelectFeatureSetMlp case needs the
  // classifier loaded by the scalar case before it. Iconic objects count from 1 and control
  // parameters from 0, inputs and outputs separately, so StoreSingle(1) and InitOutp(1) in one
  // case mean different parameters.
  const std::vector<SequenceCase> cases = {
      {"ClassifyImageClassMlp: the image at iconic 1, the threshold a real at 1, the region iconic output 1",
       vop::kClassifyImageClassMlp, {}, [&] { mlp.ClassifyImageClassMlp(image, 0.5); },
       CallSteps(vop::kClassifyImageClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), InitOutp(1), Call(),
                  LoadIconic(1)})},
      {"AddSamplesImageClassMlp: image and region at iconic 1 and 2", vop::kAddSamplesImageClassMlp, {},
       [&] { mlp.AddSamplesImageClassMlp(image, region); },
       CallSteps(vop::kAddSamplesImageClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), Call()})},
      {"AddClassTrainDataMlp: the classifier first at 0, the training data at 1", vop::kAddClassTrainDataMlp, {},
       [&] { mlp.AddClassTrainDataMlp(data); }, CallSteps(vop::kAddClassTrainDataMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), Call()})},
      {"GetClassTrainDataMlp: the result built without a handle takes output 0", vop::kGetClassTrainDataMlp,
       {{Value::H(vsem::kClassTrainData)}}, [&] { got_data = mlp.GetClassTrainDataMlp(); },
       CallSteps(vop::kGetClassTrainDataMlp, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)})},
      {"CreateClassLutMlp: both tuples transcoded, the table built without a handle", vop::kCreateClassLutMlp, {{Value::H(vsem::kClassLut)}},
       [&] { lut = mlp.CreateClassLutMlp(t, t); },
       CallSteps(vop::kCreateClassLutMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), InitOutp(0), Call(),
                   LoadSingle(0)})},
      {"SelectFeatureSetMlp scalar on an empty object: no own handle read, the training data at 0, the texts "
       "transcoded, the real plain, output 0 into the object first",
       vop::kSelectFeatureSetMlp, {{Value::H(vsem::kClassMlp)}, {Value::S("f1")}, ScriptedReals(1, 0.5)},
       [&] { features = empty.SelectFeatureSetMlp(data, "greedy", "mode", 0.5, &r1); },
       CallSteps(vop::kSelectFeatureSetMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2),
                   StoreSingle(3, V_TYPE_DOUBLE), InitOutp(0), InitOutp(1), InitOutp(2),
                   Call(), LoadSingle(0), LoadEnc(1), LoadTuple(2)})},
      {"SelectFeatureSetMlp general: every input at 1 to 3 transcoded; a tool of another type is refused and "
       "the object keeps the one it loaded before", vop::kSelectFeatureSetMlp, {{Value::H(vsem::kClassSvm)}, {}, {}},
       [&] {
         // The copy is taken inside the call because `empty` still has no handle while the table
         // is being built. By the time this case runs, the scalar case before it has loaded a
         // classifier, and that is the one to compare with afterwards.
         held = empty;
         // The script answers a class_svm at output 0, and the type check refuses it before
         // outputs 1 and 2 are read. The delete therefore finds three outputs pending, bits 1 + 2
         // + 4 = 7; the refused output counts as pending too.
         empty.SelectFeatureSetMlp(data, "greedy", t, t, &r1);
       },
       UpToCall(vop::kSelectFeatureSetMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2),
                       StoreEnc(3), InitOutp(0), InitOutp(1), InitOutp(2),
                       Call(), Delete(verr::kErrLibraryFailure, 7)}),
       "AssertHandleType 2"},
      {"ClearClassMlp static: the array's handles as one tuple (empty)", vop::kClearClassMlp, {},
       [&] { VClassMlp::ClearClassMlp(VClassMlpArray()); }, CallSteps(vop::kClearClassMlp, {StoreTuple(0), Call()})},
      {"ClearSamplesClassMlp on *this", vop::kClearSamplesClassMlp, {}, [&] { mlp.ClearSamplesClassMlp(); },
       CallSteps(vop::kClearSamplesClassMlp, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"WriteSamplesClassMlp wide: the file name wide", vop::kWriteSamplesClassMlp, {}, [&] { mlp.WriteSamplesClassMlp(L"s.mtf"); },
       CallSteps(vop::kWriteSamplesClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
      {"ClassifyClassMlp scalar: both inputs plain tuples, the class and its confidence as single values", vop::kClassifyClassMlp,
       {{Value::L(2)}, {Value::D(0.9)}}, [&] { l0 = mlp.ClassifyClassMlp(t, t, &d0); },
       CallSteps(vop::kClassifyClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), InitOutp(0), InitOutp(1),
                   Call(), LoadSingle(0), LoadSingle(1)})},
      {"ClassifyClassMlp scalar: a null double* drops the confidence", vop::kClassifyClassMlp, {{Value::L(3)}, {Value::D(0.9)}},
       [&] { l1 = mlp.ClassifyClassMlp(t, t, static_cast<double*>(nullptr)); },
       CallDropping(vop::kClassifyClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), InitOutp(0),
                           InitOutp(1), Call(), LoadSingle(0)}, 0x2)},
      {"ClassifyClassMlp scalar: no class answered is error 7001", vop::kClassifyClassMlp, {}, [&] { mlp.ClassifyClassMlp(t, t, &d0); },
       UpToCall(vop::kClassifyClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), InitOutp(0), InitOutp(1),
                       Call()}),
       "classify_class_mlp 7001"},
      {"TrainClassMlp: numbers in place, the error returned, the log through the tuple", vop::kTrainClassMlp,
       {{Value::D(0.01)}, ScriptedReals(3, 0.5)}, [&] { d0 = mlp.TrainClassMlp(200, 1.0, 0.01, &r0); },
       CallSteps(vop::kTrainClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE),
                   InitOutp(0), InitOutp(1), Call(), LoadSingle(0),
                   LoadTuple(1)})},
      {"GetRejectionParamsClassMlp wide: the name wide, the values still decoded", vop::kGetRejectionParamsClassMlp, {{Value::S("1.0")}},
       [&] { r0 = mlp.GetRejectionParamsClassMlp(L"threshold"); },
       CallSteps(vop::kGetRejectionParamsClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetRejectionParamsClassMlp char form: name and value transcoded", vop::kSetRejectionParamsClassMlp, {},
       [&] { mlp.SetRejectionParamsClassMlp("threshold", "0.1"); },
       CallSteps(vop::kSetRejectionParamsClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"AddSampleClassMlp second form: the features a plain tuple, the target an integer", vop::kAddSampleClassMlp, {},
       [&] { mlp.AddSampleClassMlp(t, Vlong{4}); },
       CallSteps(vop::kAddSampleClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreSingle(2, V_TYPE_LONG), Call()})},
      {"GetRegularizationParamsClassMlp: the name transcoded, the values loaded plainly", vop::kGetRegularizationParamsClassMlp, {ScriptedReals(1, 0.5)},
       [&] { r0 = mlp.GetRegularizationParamsClassMlp("weight_prior"); },
       CallSteps(vop::kGetRegularizationParamsClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadTuple(0)})},
      {"SetRegularizationParamsClassMlp general: the name transcoded, the tuple plain", vop::kSetRegularizationParamsClassMlp, {},
       [&] { mlp.SetRegularizationParamsClassMlp(VString("weight_prior"), t); },
       CallSteps(vop::kSetRegularizationParamsClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreTuple(2), Call()})},
      {"GetParamsClassMlp: output 0 returned, null pointers drop their outputs, the texts decoded", vop::kGetParamsClassMlp,
       {{Value::L(2)}, {Value::L(3)}, {Value::L(1)}, {Value::S("softmax")}, {Value::S("none")}, {Value::L(0)}},
       [&] { l2 = mlp.GetParamsClassMlp(nullptr, &l1, &s0, nullptr, nullptr); },
       CallDropping(vop::kGetParamsClassMlp, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
                           InitOutp(4), InitOutp(5), Call(), LoadSingle(0),
                           LoadSingle(2), LoadString(3)}, 0x2 | 0x10 | 0x20)},
  };
  RunCases(cases);
  // From the scalar ClassifyClassMlp case, whose script answers class 2 at output 0. The
  // null-pointer case stores its class 3 in `l1`, and the 7001 case discards its result, so
  // neither disturbs this value.
  EXPECT_EQ(2, l0);
  // Output 0 is the return value, so the nth pointer belongs to output n. The second pointer
  // receives output 2, scripted as 1; a member that skipped the null first pointer when counting
  // would deliver 3 here.
  EXPECT_EQ(1, l1) << "the third output, through the second pointer";
  EXPECT_EQ(2, l2);
  // The third pointer receives output 3, the first of the two texts. Had the outputs shifted by
  // one, the text would be "none" or the load would meet an integer.
  EXPECT_STREQ("softmax", s0.Text());
  // `got_data` was declared without a handle, so it can be initialised here only through the
  // result of GetClassTrainDataMlp. The same holds for `lut` and CreateClassLutMlp.
  EXPECT_TRUE(got_data.IsInitialized());
  EXPECT_TRUE(lut.IsInitialized());
  // The object had no handle before the table ran, so this proves that SelectFeatureSetMlp stored
  // its first output in the object it was called on and did not merely return the features.
  EXPECT_TRUE(empty.IsInitialized());
  EXPECT_TRUE(held == empty) << "the refused LoadSingle(0) left the classifier loaded before";
  // The scalar case returned this text as output 1. The later general call throws before it
  // returns, and its result is not assigned, so `features` still holds the first answer.
  EXPECT_STREQ("f1", features[0].S().Text());
}

// A tool of another semantic type where the member loads into *this: the runtime's type check
// names both types, the call's instance is ended and the classifier keeps the tool it held.
TEST(ClassifyMlpSequences, ALoadOfAnotherToolTypeKeepsTheHeldTool) {
  // Unlike the refused case in the table above, the object starts with a tool of its own, not with
  // one loaded by an earlier call.
  VClassMlp mlp = Tool<VClassMlp>(vsem::kClassMlp);
  // The copy refers to the same handle, so comparing the two after the refused load tells whether
  // `mlp` was changed.
  const VClassMlp held = mlp;
  const VClassTrainData data = Tool<VClassTrainData>(vsem::kClassTrainData);
  VTuple score;
  // The script is set by hand here and not through RunCases, because the test needs the exception
  // object itself to check its message text and code.
  vcore_test::Script s;
  // The three outputs follow the operator's order: the new tool, the selected feature names, the
  // scores. Outputs 1 and 2 are well formed, so the tool type at output 0 is what makes the call
  // fail.
  s.control_out = {{Value::H(vsem::kClassSvm)}, {Value::S("f1")}, ScriptedReals(1, 0.5)};
  vcore_test::script(vop::kSelectFeatureSetMlp, s);
  try {
    mlp.SelectFeatureSetMlp(data, "greedy", "mode", 0.5, &score);
    ADD_FAILURE() << "the LoadSingle(0) of a class_svm tool into a VClassMlp succeeded";
  } catch (const VException& e) {
    // The whole message is compared: the expected type comes from the class that loads, the other
    // from the handle the operator answered. Both have to be right, or a maintainer would be sent
    // to the wrong object.
    EXPECT_STREQ("Handle type mismatch (expected class_mlp, got class_svm)", e.ErrorMessage().Text());
    EXPECT_EQ(2u, e.ErrorCode());
  }
  // Equality compares handles, so this fails if the load had released or emptied the old tool
  // before it checked the type of the new one.
  EXPECT_TRUE(held == mlp);
  // The exception leaves the member between its call and its normal end, so the operator instance
  // has to be released while the stack unwinds.
  EXPECT_EQ(0, vcore_test::counters().instances);
  vcore_test::unscript_all();
}

// Works like the perceptron table, with the differences that matter for this class: a member that
// replaces the held classifier, one that answers a new one, and the several text forms of the
// training call.
TEST(ClassifySvmSequences, MembersOfTheMemberTable) {
  const VClassSvm svm = Tool<VClassSvm>(vsem::kClassSvm);
  // `target` begins with a classifier so that its replacement can be observed. `before` and
  // `reduced` begin without a handle and are filled by the cases.
  VClassSvm target = Tool<VClassSvm>(vsem::kClassSvm), before, reduced;
  const VClassTrainData data = Tool<VClassTrainData>(vsem::kClassTrainData);
  const VImage image = Fresh<VImage>();
  VTuple t(Vlong{1}), r0;
  // `l0` is written twice: GetSupportVectorNumClassSvm returns 5, then GetParamsClassSvm returns
  // 2. The assertion after the run sees the second value.
  Vlong l0 = 0, l1 = 0;
  double d0 = 0;
  VString kernel, mode;
  // In the GetParamsClassSvm case the seven pointers belong to outputs 1 to 7. The null ones are
  // the third, sixth and seventh, so the delete finds bits 3, 6 and 7 pending: 0x8 | 0x40 | 0x80 =
  // 0xC8.
  const std::vector<SequenceCase> cases = {
      {"ClassifyImageClassSvm: the image at iconic 1, no further control input", vop::kClassifyImageClassSvm, {},
       [&] { svm.ClassifyImageClassSvm(image); },
       CallSteps(vop::kClassifyImageClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), InitOutp(1), Call(), LoadIconic(1)})},
      {"SelectFeatureSetSvm wide: the training data at 0, both texts wide, the real plain, the new classifier "
       "replaces the one the object held", vop::kSelectFeatureSetSvm,
       {{Value::H(vsem::kClassSvm)}, {Value::S("f1")}, ScriptedReals(1, 0.5)},
       [&] {
         // The old handle has to be copied before the call, since loading output 0 overwrites the
         // one in `target`.
         before = target;
         // The handle stored at input 0 is the training data's, not the one `target` holds. The
         // object called on serves as the place for output 0, and the scores go through the
         // pointer into `r0`.
         target.SelectFeatureSetSvm(data, L"greedy", L"mode", 0.5, &r0);
       },
       CallSteps(vop::kSelectFeatureSetSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2),
                   StoreSingle(3, V_TYPE_DOUBLE), InitOutp(0), InitOutp(1), InitOutp(2),
                   Call(), LoadSingle(0), LoadEnc(1), LoadTuple(2)})},
      {"ClearClassSvm static over an empty array", vop::kClearClassSvm, {}, [&] { VClassSvm::ClearClassSvm(VClassSvmArray()); },
       CallSteps(vop::kClearClassSvm, {StoreTuple(0), Call()})},
      {"ClassifyClassSvm: its one form, both tuples plain", vop::kClassifyClassSvm, {{Value::L(1), Value::L(0)}},
       [&] { r0 = svm.ClassifyClassSvm(t, t); },
       CallSteps(vop::kClassifyClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), InitOutp(0), Call(),
                   LoadTuple(0)})},
      {"ReduceClassSvm: the method transcoded, numbers in place, a new classifier built without a handle", vop::kReduceClassSvm,
       {{Value::H(vsem::kClassSvm)}}, [&] { reduced = svm.ReduceClassSvm("bottom_up", 2, 0.001); },
       CallSteps(vop::kReduceClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_DOUBLE),
                   InitOutp(0), Call(), LoadSingle(0)})},
      {"TrainClassSvm tuple form: the mode transcoded", vop::kTrainClassSvm, {}, [&] { svm.TrainClassSvm(0.001, t); },
       CallSteps(vop::kTrainClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreEnc(2), Call()})},
      {"TrainClassSvm VString form: the mode raw, unlike the tuple form", vop::kTrainClassSvm, {},
       [&] { svm.TrainClassSvm(0.001, VString("default")); },
       CallSteps(vop::kTrainClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_STRING), Call()})},
      {"TrainClassSvm char form: the mode raw, unlike the tuple form", vop::kTrainClassSvm, {},
       [&] { svm.TrainClassSvm(0.001, "default"); },
       CallSteps(vop::kTrainClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_STRING), Call()})},
      {"TrainClassSvm wide form: the mode wide", vop::kTrainClassSvm, {}, [&] { svm.TrainClassSvm(0.001, L"default"); },
       CallSteps(vop::kTrainClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreWide(2), Call()})},
      {"GetSupportVectorNumClassSvm: the count returned, the counts per machine through the tuple", vop::kGetSupportVectorNumClassSvm,
       {{Value::L(5)}, {Value::L(2), Value::L(3)}}, [&] { l0 = svm.GetSupportVectorNumClassSvm(&r0); },
       CallSteps(vop::kGetSupportVectorNumClassSvm, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), Call(), LoadSingle(0),
                   LoadTuple(1)})},
      {"GetSupportVectorClassSvm: no value answered is error 7001", vop::kGetSupportVectorClassSvm, {},
       [&] { svm.GetSupportVectorClassSvm(0); },
       UpToCall(vop::kGetSupportVectorClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), Call()}),
       "get_support_vector_class_svm 7001"},
      {"GetSampleClassSvm: no target answered is error 7001", vop::kGetSampleClassSvm, {ScriptedReals(2, 0.5)},
       [&] { svm.GetSampleClassSvm(0, &l1); },
       UpToCall(vop::kGetSampleClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), InitOutp(1), Call()}),
       "get_sample_class_svm 7001"},
      {"GetSampleClassSvm: a null Vlong* drops the target", vop::kGetSampleClassSvm, {ScriptedReals(2, 0.5), {Value::L(1)}},
       [&] { r0 = svm.GetSampleClassSvm(0, nullptr); },
       CallDropping(vop::kGetSampleClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), InitOutp(1), Call(),
                           LoadTuple(0)}, 0x2)},
      {"GetParamsClassSvm: output 0 returned, the kernel, mode and preprocessing decoded", vop::kGetParamsClassSvm,
       {{Value::L(2)}, {Value::S("rbf")}, {Value::D(0.02)}, {Value::D(0.05)}, {Value::L(3)}, {Value::S("one-versus-one")},
        {Value::S("normalization")}, {Value::L(2)}},
       [&] { l0 = svm.GetParamsClassSvm(&kernel, &d0, nullptr, &l1, &mode, nullptr, nullptr); },
       CallDropping(vop::kGetParamsClassSvm, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
                           InitOutp(4), InitOutp(5), InitOutp(6), InitOutp(7),
                           Call(), LoadSingle(0), LoadString(1), LoadSingle(2),
                           LoadSingle(4), LoadString(5)}, 0x8 | 0x40 | 0x80)},
  };
  RunCases(cases);
  EXPECT_EQ(2, l0);
  // Output 4 through the fourth pointer, scripted as 3. The earlier GetSampleClassSvm case also
  // passes `&l1`, but its script has no value for the target and the case ends in error 7001.
  EXPECT_EQ(3, l1);
  // Output 2, scripted as 0.02. Its neighbour at output 3 is 0.05 and is dropped by a null
  // pointer, so a shift by one output would show up here.
  EXPECT_EQ(0.02, d0);
  EXPECT_STREQ("rbf", kernel.Text());
  EXPECT_STREQ("one-versus-one", mode.Text());
  // The last writer of `r0` is GetSampleClassSvm with the null target pointer. Its script answers
  // two reals at output 0, which shows that dropping the target leaves the returned features
  // intact.
  EXPECT_EQ(2, r0.Length()) << "the sample's features";
  EXPECT_TRUE(target.IsInitialized());
  // `before` holds the handle from the start of the test. Equal handles would mean that the member
  // had dropped the selected classifier or had only returned the feature names.
  EXPECT_FALSE(target == before) << "the selected classifier replaced the old one";
  EXPECT_TRUE(reduced.IsInitialized());
  // Reducing answers a classifier of its own, so the result must not share the handle of the one
  // it was made from.
  EXPECT_FALSE(reduced == svm);
}

// Covers the same operators from the side of the training data, where the object's own handle is
// input 1 of the four AddClassTrainData members and input 0 of the selecting ones. The step lists
// pin both the index and the order of the stores.
TEST(ClassifyTrainDataSequences, MembersOfTheMemberTable) {
  // `data` is not const because GetClassTrainDataSvm loads into it. `old_data` and `new_data`
  // start empty and take copies of its handle before the two loads at the end of the table.
  VClassTrainData data = Tool<VClassTrainData>(vsem::kClassTrainData), sub, old_data, new_data;
  // These three are declared without a handle, and the SelectFeatureSet cases assign them the
  // classifier each member returns. No classifier may be created on the way, which RunCases checks
  // by counting the create steps.
  VClassMlp selected;
  VClassKnn knn_selected;
  VClassGmm gmm_selected;
  VTuple indices, scores;
  const VClassMlp mlp = Tool<VClassMlp>(vsem::kClassMlp);
  const VClassGmm gmm = Tool<VClassGmm>(vsem::kClassGmm);
  const VClassKnn knn = Tool<VClassKnn>(vsem::kClassKnn);
  const VClassSvm svm = Tool<VClassSvm>(vsem::kClassSvm);
  VTuple t(Vlong{1}), r0, r1;
  Vlong l0 = 0, l1 = 0;
  // The two GetClassTrainDataSvm cases have to stay in this order: the second one checks that the
  // data loaded by the first survives a refused load. A null Vlong* drops its output and leaves it
  // pending, while null VTuple pointers, as in the Knn case, still have their outputs loaded.
  const std::vector<SequenceCase> cases = {
      {"SelectSubFeatureClassTrainData: the indices transcoded, new data built without a handle", vop::kSelectSubFeatureClassTrainData,
       {{Value::H(vsem::kClassTrainData)}}, [&] { sub = data.SelectSubFeatureClassTrainData(t); },
       CallSteps(vop::kSelectSubFeatureClassTrainData, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadSingle(0)})},
      {"SetFeatureLengthsClassTrainData: the lengths plain, the names transcoded", vop::kSetFeatureLengthsClassTrainData, {},
       [&] { data.SetFeatureLengthsClassTrainData(t, t); },
       CallSteps(vop::kSetFeatureLengthsClassTrainData, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreEnc(2), Call()})},
      // The classifier's own member stores input 0 first (ClassifyMlpSequences); this one stores its own
      // handle at 1 first.
      {"AddClassTrainDataGmm: the own handle first at 1, then the classifier at 0", vop::kAddClassTrainDataGmm, {},
       [&] { data.AddClassTrainDataGmm(gmm); },
       CallSteps(vop::kAddClassTrainDataGmm, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"AddClassTrainDataMlp: the own handle first at 1", vop::kAddClassTrainDataMlp, {}, [&] { data.AddClassTrainDataMlp(mlp); },
       CallSteps(vop::kAddClassTrainDataMlp, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"AddClassTrainDataKnn: the own handle first at 1", vop::kAddClassTrainDataKnn, {}, [&] { data.AddClassTrainDataKnn(knn); },
       CallSteps(vop::kAddClassTrainDataKnn, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"AddClassTrainDataSvm: the own handle first at 1", vop::kAddClassTrainDataSvm, {}, [&] { data.AddClassTrainDataSvm(svm); },
       CallSteps(vop::kAddClassTrainDataSvm, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"GetSampleNumClassTrainData: no count answered is error 7001", vop::kGetSampleNumClassTrainData, {},
       [&] { data.GetSampleNumClassTrainData(); },
       UpToCall(vop::kGetSampleNumClassTrainData, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call()}), "get_sample_num_class_train_data 7001"},
      {"GetSampleClassTrainData: the features returned, the class through the Vlong*", vop::kGetSampleClassTrainData,
       {ScriptedReals(3, 0.5), {Value::L(2)}}, [&] { r0 = data.GetSampleClassTrainData(1, &l0); },
       CallSteps(vop::kGetSampleClassTrainData, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), InitOutp(1), Call(),
                   LoadTuple(0), LoadSingle(1)})},
      {"GetSampleClassTrainData: a null Vlong* drops the class", vop::kGetSampleClassTrainData, {ScriptedReals(3, 0.5), {Value::L(2)}},
       [&] { r1 = data.GetSampleClassTrainData(1, nullptr); },
       CallDropping(vop::kGetSampleClassTrainData, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), InitOutp(1), Call(),
                           LoadTuple(0)}, 0x2)},
      {"GetSampleClassTrainData: no class answered is error 7001", vop::kGetSampleClassTrainData, {ScriptedReals(3, 0.5)},
       [&] { data.GetSampleClassTrainData(1, &l1); },
       UpToCall(vop::kGetSampleClassTrainData, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), InitOutp(1), Call()}),
       "get_sample_class_train_data 7001"},
      {"AddSampleClassTrainData char form: the order transcoded, both tuples plain", vop::kAddSampleClassTrainData, {},
       [&] { data.AddSampleClassTrainData("row", t, t); },
       CallSteps(vop::kAddSampleClassTrainData, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreTuple(2), StoreTuple(3), Call()})},
      {"AddSampleClassTrainData wide form: the order wide, both tuples plain", vop::kAddSampleClassTrainData, {},
       [&] { data.AddSampleClassTrainData(L"row", t, t); },
       CallSteps(vop::kAddSampleClassTrainData, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), StoreTuple(3), Call()})},
      {"SelectFeatureSetMlp: the own handle at 0, a new classifier built without a handle takes output 0", vop::kSelectFeatureSetMlp,
       {{Value::H(vsem::kClassMlp)}, {Value::S("f1")}, ScriptedReals(1, 0.5)},
       [&] { selected = data.SelectFeatureSetMlp("greedy", "mode", 0.5, &indices, &scores); },
       CallSteps(vop::kSelectFeatureSetMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreSingle(3, V_TYPE_DOUBLE),
                   InitOutp(0), InitOutp(1), InitOutp(2), Call(), LoadSingle(0),
                   LoadEnc(1), LoadTuple(2)})},
      {"SelectFeatureSetGmm general: the three inputs transcoded", vop::kSelectFeatureSetGmm,
       {{Value::H(vsem::kClassGmm)}, {Value::S("f1")}, ScriptedReals(1, 0.5)},
       [&] { gmm_selected = data.SelectFeatureSetGmm("greedy", t, t, &indices, &scores); },
       CallSteps(vop::kSelectFeatureSetGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3),
                   InitOutp(0), InitOutp(1), InitOutp(2), Call(), LoadSingle(0),
                   LoadEnc(1), LoadTuple(2)})},
      {"SelectFeatureSetKnn wide: both texts wide, the real plain, null tuple pointers still take their loads",
       vop::kSelectFeatureSetKnn, {{Value::H(vsem::kClassKnn)}, {Value::S("f1")}, ScriptedReals(1, 0.5)},
       [&] { knn_selected = data.SelectFeatureSetKnn(L"greedy", L"mode", 0.5, nullptr, nullptr); },
       CallSteps(vop::kSelectFeatureSetKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), StoreSingle(3, V_TYPE_DOUBLE),
                   InitOutp(0), InitOutp(1), InitOutp(2), Call(), LoadSingle(0),
                   LoadEnc(1), LoadTuple(2)})},
      {"GetClassTrainDataSvm: the classifier the only input, output 0 into the object", vop::kGetClassTrainDataSvm,
       {{Value::H(vsem::kClassTrainData)}},
       [&] {
         // Keeps the handle `data` has held since the start of the test, because the call below
         // replaces it.
         old_data = data;
         data.GetClassTrainDataSvm(svm);
       },
       CallSteps(vop::kGetClassTrainDataSvm, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)})},
      {"GetClassTrainDataSvm: a classifier where training data belongs is refused, the object keeps its data",
       vop::kGetClassTrainDataSvm, {{Value::H(vsem::kClassSvm)}},
       [&] {
         // This copy is taken after the case before has loaded new data. It serves two comparisons
         // at the end: it must differ from `old_data`, and `data` must still equal it.
         new_data = data;
         // The script answers a class_svm where class_train_data is expected. The operator has a
         // single output and it is refused, so the delete reports pending mask 1, against 7 for
         // the three outputs of SelectFeatureSetMlp.
         data.GetClassTrainDataSvm(svm);
       },
       UpToCall(vop::kGetClassTrainDataSvm, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), Delete(verr::kErrLibraryFailure, 1)}),
       "AssertHandleType 2"},
  };
  RunCases(cases);
  // The class that GetSampleClassTrainData wrote through its pointer, output 1 scripted as 2. The
  // case without an answered class passes `l1`, so it cannot overwrite this value.
  EXPECT_EQ(2, l0);
  // The features from the case with the null class pointer: three scripted reals, complete
  // although output 1 was never loaded.
  EXPECT_EQ(3, r1.Length());
  EXPECT_TRUE(sub.IsInitialized());
  EXPECT_TRUE(selected.IsInitialized());
  // This classifier came from the call with two null tuple pointers, so null pointers for the
  // indices and scores do not prevent the returned tool from being loaded.
  EXPECT_TRUE(knn_selected.IsInitialized());
  EXPECT_TRUE(gmm_selected.IsInitialized());
  // Compares the handle from before the successful load with the one from after it. Both are kept
  // as copies, so the refused load that follows cannot affect the result.
  EXPECT_FALSE(old_data == new_data) << "the loaded training data replaced the old";
  EXPECT_TRUE(data == new_data) << "the refused LoadSingle(0) left the data loaded before";
}

// The creating constructors and Clone run against the bundled core, which keeps these tools as
// records: every step of the whole call.
TEST(ClassifyMlpSvmSequences, CreatingConstructorsAndClone) {
  // The objects are declared outside the recorded calls because the later steps reuse them: the
  // constructors fill them first, and Clone then needs their records in the core.
  VClassTrainData data;
  VClassMlp mlp;
  VClassSvm svm;
  // Assigning the temporary to `data` must add no step of its own. The expected list is one
  // complete create call, so an operator run for the move or for releasing the temporary would
  // make the comparison fail.
  ExpectComputedSteps("VClassTrainData(Vlong): the integer the one input of create_class_train_data",
                      [&] { data = VClassTrainData(5); },
                      CallSteps(vop::kCreateClassTrainData, {StoreSingle(0, V_TYPE_LONG), InitOutp(0), Call(), LoadSingle(0)}));
  // The seven arguments map to inputs 0 to 6 in order, with the two texts at 3 and 4 between the
  // integers. The const char* forms are transcoded, in contrast to the wide texts of the next
  // constructor.
  ExpectComputedSteps("VClassMlp(..., const char*, const char*, ...): the two texts transcoded",
                      [&] { mlp = VClassMlp(3, 4, 2, "softmax", "none", 0, 42); },
                      CallSteps(vop::kCreateClassMlp, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG),
                                  StoreEnc(3), StoreEnc(4), StoreSingle(5, V_TYPE_LONG),
                                  StoreSingle(6, V_TYPE_LONG), InitOutp(0), Call(), LoadSingle(0)}));
  // Eight inputs: integers at 0, 4 and 7, reals at 2 and 3, wide texts at 1, 5 and 6. Store kinds
  // alternate, so two swapped parameters of different type would be noticed.
  ExpectComputedSteps("VClassSvm(..., const wchar_t*, ...): the three texts wide",
                      [&] { svm = VClassSvm(3, L"rbf", 0.02, 0.05, 2, L"one-versus-one", L"none", 0); },
                      CallSteps(vop::kCreateClassSvm, {StoreSingle(0, V_TYPE_LONG), StoreWide(1), StoreSingle(2, V_TYPE_DOUBLE),
                                  StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_LONG), StoreWide(5),
                                  StoreWide(6), StoreSingle(7, V_TYPE_LONG), InitOutp(0),
                                  Call(), LoadSingle(0)}));
  // An assertion that stops the test, because the checks below read the handle value of `data` and
  // clone it.
  ASSERT_TRUE(data.IsInitialized());
  // An integer argument could also be taken for a raw handle value. The cast reads the handle the
  // object holds, and a value of 5 would mean that the argument had been adopted instead of passed
  // to the operator.
  EXPECT_NE(5, static_cast<Vlong>(data)) << "the integer is no handle value";
  // The same argument as before must still lead to a full create call and to a different handle.
  // The comparison runs inside the recorded call, so it is also shown to run no operator.
  ExpectComputedSteps("VClassTrainData(Vlong) again: new training data for every construction",
                      [&] { EXPECT_FALSE(VClassTrainData(5) == data); },
                      CallSteps(vop::kCreateClassTrainData, {StoreSingle(0, V_TYPE_LONG), InitOutp(0), Call(), LoadSingle(0)}));

  // Clone: serialise into a local item, deserialise that into the result built without a handle.
  const auto clone_steps = [&](int serialize, int deserialize) {
    // The tool's own handle is the input and the serialised item the output. CallSteps covers the
    // instance from create to delete, so the first operator has ended before the second begins.
    std::vector<Step> steps = CallSteps(serialize, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)});
    // The steps look the same as those of the first call, but the roles are exchanged: the handle
    // stored at 0 is now the item's, and the handle loaded at 0 is the new tool's.
    const std::vector<Step> second =
        CallSteps(deserialize, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)});
    steps.insert(steps.end(), second.begin(), second.end());
    return steps;
  };
  VClassTrainData data_clone;
  VClassMlp mlp_clone;
  VClassSvm svm_clone;
  // The recording holds exactly two operator calls. A result object that created a tool of its own
  // before taking the loaded handle would add a third.
  ExpectComputedSteps("VClassTrainData::Clone", [&] { data_clone = data.Clone(); },
                      clone_steps(vop::kSerializeClassTrainData, vop::kDeserializeClassTrainData));
  ExpectComputedSteps("VClassMlp::Clone", [&] { mlp_clone = mlp.Clone(); },
                      clone_steps(vop::kSerializeClassMlp, vop::kDeserializeClassMlp));
  ExpectComputedSteps("VClassSvm::Clone", [&] { svm_clone = svm.Clone(); },
                      clone_steps(vop::kSerializeClassSvm, vop::kDeserializeClassSvm));
  // Handles are compared, not contents: a Clone that merely copied the reference would compare
  // equal, and a change to the clone would then reach the original.
  EXPECT_FALSE(mlp_clone == mlp);
  EXPECT_FALSE(svm_clone == svm);
  EXPECT_FALSE(data_clone == data);

  // The serialise members answer the item with one call: its default construction runs none.
  ExpectComputedSteps("VClassMlp::SerializeClassMlp", [&] { mlp.SerializeClassMlp(); },
                      CallSteps(vop::kSerializeClassMlp, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)}));
}

}  // namespace
