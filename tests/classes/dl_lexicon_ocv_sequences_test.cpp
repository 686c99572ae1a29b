// The call sequences of the deep-learning classifier and its two result classes, the deep-learning
// model, the lexicon and the verification tool as their class descriptions spell them out, typed by
// hand (not from the registry): every creating constructor kind, a sample of each class's members in
// their string, tuple and wide forms, the static clears over arrays, the image selection of
// GetDlClassifierResult passed plainly in its string forms, the dictionary results built by VDict's
// and VDictArray's creating constructors, Clone, and the failure paths that must keep the object's
// tool.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VDict.h"
#include "VeskarLib/VDlClassifier.h"
#include "VeskarLib/VDlClassifierResult.h"
#include "VeskarLib/VDlClassifierTrainResult.h"
#include "VeskarLib/VDlModel.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VLexicon.h"
#include "VeskarLib/VOCV.h"
#include "VeskarLib/VSerializedItem.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/steps.h"
#include "error_codes.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Tool;
using vcore_test::Step;
using vcore_test::Value;

namespace {

constexpr int kApplyClassifier = vop::kApplyDlClassifier, kReadClassifier = vop::kReadDlClassifier, kTrainClassifier = vop::kTrainDlClassifierBatch;
constexpr int kSerializeClassifier = vop::kSerializeDlClassifier, kDeserializeClassifier = vop::kDeserializeDlClassifier;
constexpr int kGetClassifierResult = vop::kGetDlClassifierResult;
constexpr int kSerializeModel = vop::kSerializeDlModel;
constexpr int kApplyModel = vop::kApplyDlModel, kCreateDetection = vop::kCreateDlModelDetection, kReadModel = vop::kReadDlModel, kTrainModel = vop::kTrainDlModelBatch;
constexpr int kCreateOcv = vop::kCreateOcvProj;

// The given input stores, then output 0 loaded into the object: a creating constructor or member.
std::vector<Step> Creating(int index, std::vector<Step> stores) {
  stores.insert(stores.end(), {InitOutp(0), Call(), LoadSingle(0)});
  return CallSteps(index, std::move(stores));
}

// A member or constructor that loads output 0 into a tool object: its operator, the call and the
// input stores. Against a scripted operator (the deep-learning tools, which the bundled core does not
// keep) output 0 answers a fresh handle of the tool's semantic type; the record operators of the
// lexicon and the verification tool run unscripted against the bundled core. Either way the load
// takes the handle and the call ends with success.
struct LoadCase {
  const char* what;
  int index;
  std::function<void()> call;
  std::vector<Step> stores;
  const char* type = nullptr;  // the semantic type a scripted operator answers
};

void RunScriptedLoads(const std::vector<LoadCase>& cases) {
  for (const LoadCase& c : cases) {
    ASSERT_NE(nullptr, c.type) << c.what;
    RecordedCall r = RecordCall(c.index, {{Value::H(c.type)}}, c.call);
    EXPECT_EQ("", r.error) << c.what;
    EXPECT_EQ(vcore_test::describe(Creating(c.index, c.stores)), vcore_test::describe(r.steps)) << c.what;
  }
  vcore_test::unscript_all();
  EXPECT_EQ(0, vcore_test::counters().instances);
}

void RunRecordLoads(const std::vector<LoadCase>& cases) {
  vcore_test::unscript_all();
  for (const LoadCase& c : cases) {
    std::vector<Step> steps;
    EXPECT_EQ("", recorded_call::Record(c.call, &steps)) << c.what;
    EXPECT_EQ(vcore_test::describe(Creating(c.index, c.stores)), vcore_test::describe(steps)) << c.what;
  }
}

VImage Image() { return recorded_call::Fresh<VImage>(); }

TEST(DlLexiconOcvSequences, DeepLearningClassifierAndItsResults) {
  const VDlClassifier classifier = Tool<VDlClassifier>(vsem::kDlClassifier);
  const VDlClassifierResult result = Tool<VDlClassifierResult>(vsem::kDlClassifierResult);
  VDlClassifierTrainResult train = Tool<VDlClassifierTrainResult>(vsem::kDlClassifierTrainResult);
  const VImage image = Image();
  const VTuple t("key");
  VTuple answer;
  RunScriptedLoads({
      {"VDlClassifier(const char*): read_dl_classifier, the file name transcoded", kReadClassifier,
       [] { EXPECT_TRUE(VDlClassifier("net.vdc").IsInitialized()); }, {StoreEnc(0)}, vsem::kDlClassifier},
      {"VDlClassifier(const wchar_t*): the file name wide", kReadClassifier, [] { VDlClassifier c(L"net.vdc"); },
       {StoreWide(0)}, vsem::kDlClassifier},
      {"ReadDlClassifier VString: into *this", kReadClassifier,
       [] {
         VDlClassifier c;
         c.ReadDlClassifier(VString("net.vdc"));
         EXPECT_TRUE(c.IsInitialized());
       },
       {StoreEnc(0)}, vsem::kDlClassifier},
      {"ApplyDlClassifier: the own handle first, then the image; the result loaded from output 0",
       kApplyClassifier, [&] { EXPECT_TRUE(classifier.ApplyDlClassifier(image).IsInitialized()); }, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1)},
       "dl_classifier_result"},
      {"VDlClassifierResult(image, classifier): the image, then the classifier's handle at 0", kApplyClassifier,
       [&] { VDlClassifierResult r(image, classifier); }, {StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE)}, vsem::kDlClassifierResult},
      {"VDlClassifierTrainResult(image, classifier, labels): the labels transcoded", kTrainClassifier,
       [&] { VDlClassifierTrainResult r(image, classifier, t); }, {StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1)},
       "dl_classifier_train_result"},
      {"TrainDlClassifierBatch: the same stores, output 0 into *this", kTrainClassifier,
       [&] { train.TrainDlClassifierBatch(image, classifier, t); }, {StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1)},
       "dl_classifier_train_result"},
      {"DeserializeDlClassifier: the item's handle at 0", kDeserializeClassifier,
       [&] { VDlClassifier c; c.DeserializeDlClassifier(VSerializedItem()); }, {StoreSingle(0, V_TYPE_HANDLE)}, vsem::kDlClassifier},
  });
  const std::vector<SequenceCase> cases = {
      {"ClearDlClassifier static: the array's handles as one tuple", vop::kClearDlClassifier, {},
       [] { VDlClassifier::ClearDlClassifier(VDlClassifierArray()); }, CallSteps(vop::kClearDlClassifier, {StoreTuple(0), Call()})},
      {"ClearDlClassifierResult const: the own handle", vop::kClearDlClassifierResult, {}, [&] { result.ClearDlClassifierResult(); },
       CallSteps(vop::kClearDlClassifierResult, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"ClearDlClassifierTrainResult static over an empty array", vop::kClearDlClassifierTrainResult, {},
       [] { VDlClassifierTrainResult::ClearDlClassifierTrainResult(VDlClassifierTrainResultArray()); },
       CallSteps(vop::kClearDlClassifierTrainResult, {StoreTuple(0), Call()})},
      {"GetDlClassifierParam VString: the name transcoded, the values decoded", vop::kGetDlClassifierParam, {},
       [&] { answer = classifier.GetDlClassifierParam(VString("batch_size")); },
       CallSteps(vop::kGetDlClassifierParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetDlClassifierParam wide: name and value wide", vop::kSetDlClassifierParam, {},
       [&] { classifier.SetDlClassifierParam(L"batch_size", L"4"); },
       CallSteps(vop::kSetDlClassifierParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), Call()})},
      {"SetDlClassifierParam tuples: both transcoded", vop::kSetDlClassifierParam, {}, [&] { classifier.SetDlClassifierParam(t, t); },
       CallSteps(vop::kSetDlClassifierParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"WriteDlClassifier char: the file name transcoded", vop::kWriteDlClassifier, {},
       [&] { classifier.WriteDlClassifier("net.vdc"); }, CallSteps(vop::kWriteDlClassifier, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), Call()})},
      {"GetDlClassifierTrainResult wide: the name wide, the values decoded", vop::kGetDlClassifierTrainResult, {},
       [&] { answer = train.GetDlClassifierTrainResult(L"loss"); },
       CallSteps(vop::kGetDlClassifierTrainResult, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadEnc(0)})},
  };
  RunSequenceCases(cases);
}

// The image selection of get_dl_classifier_result (an index or 'all', plain ASCII) goes plainly in
// the VString and char* forms; the result name is transcoded there, both are in the tuple form, and
// the wide form passes both wide.
TEST(DlLexiconOcvSequences, ClassifierResultSelectionIsPlainInTheStringForms) {
  const VDlClassifierResult result = Tool<VDlClassifierResult>(vsem::kDlClassifierResult);
  VTuple answer;
  auto steps = [](Step index, Step name) {
    return CallSteps(kGetClassifierResult, {StoreSingle(0, V_TYPE_HANDLE), index, name, InitOutp(0), Call(), LoadEnc(0)});
  };
  const std::vector<SequenceCase> cases = {
      {"VString: index plain, name transcoded", kGetClassifierResult, {{Value::S("cat")}},
       [&] { answer = result.GetDlClassifierResult(VString("all"), VString("predicted_classes")); },
       steps(StoreSingle(1, V_TYPE_STRING), StoreEnc(2))},
      {"char*: index plain, name transcoded", kGetClassifierResult, {{Value::S("cat")}},
       [&] { answer = result.GetDlClassifierResult("0", "predicted_classes"); }, steps(StoreSingle(1, V_TYPE_STRING), StoreEnc(2))},
      {"VTuple: both transcoded", kGetClassifierResult, {{Value::S("cat")}},
       [&] { answer = result.GetDlClassifierResult(VTuple(Vlong{0}), VTuple("predicted_classes")); },
       steps(StoreEnc(1), StoreEnc(2))},
      {"wchar_t*: both wide", kGetClassifierResult, {{Value::S("cat")}},
       [&] { answer = result.GetDlClassifierResult(L"all", L"predicted_classes"); }, steps(StoreWide(1), StoreWide(2))},
  };
  RunSequenceCases(cases);
  EXPECT_STREQ("cat", answer[0].S().Text());
}

TEST(DlLexiconOcvSequences, DeepLearningModel) {
  const VDlModel model = Tool<VDlModel>(vsem::kDlModel);
  VDlModel target = Tool<VDlModel>(vsem::kDlModel);
  const VDict dict = Tool<VDict>(vsem::kDict);
  VTuple answer;
  RunScriptedLoads({
      {"VDlModel(const char*, Vlong, VDict): backbone transcoded, the count in place, the dictionary's handle",
       kCreateDetection, [&] { VDlModel m("backbone.vdm", 3, dict); }, {StoreEnc(0), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_HANDLE)}, vsem::kDlModel},
      {"VDlModel(const wchar_t*, Vlong, VDict): the backbone wide", kCreateDetection,
       [&] { VDlModel m(L"backbone.vdm", 3, dict); }, {StoreWide(0), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_HANDLE)}, vsem::kDlModel},
      {"VDlModel(const VString&): read_dl_model", kReadModel, [] { VDlModel m(VString("model.vdm")); }, {StoreEnc(0)},
       "dl_model"},
      {"VDlModel(const wchar_t*): read_dl_model, the name wide", kReadModel, [] { VDlModel m(L"model.vdm"); },
       {StoreWide(0)}, vsem::kDlModel},
      {"CreateDlModelDetection VString: into *this", kCreateDetection,
       [&] { target.CreateDlModelDetection(VString("backbone.vdm"), 2, dict); }, {StoreEnc(0), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_HANDLE)},
       "dl_model"},
  });
  const std::vector<SequenceCase> cases = {
      {"SetDlModelParam wide name and real: the name wide, the real in place", vop::kSetDlModelParam, {},
       [&] { model.SetDlModelParam(L"learning_rate", 0.5); }, CallSteps(vop::kSetDlModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"SetDlModelParam (VString, VTuple): both transcoded", vop::kSetDlModelParam, {},
       [&] { model.SetDlModelParam(VString("class_ids"), VTuple(Vlong{1})); },
       CallSteps(vop::kSetDlModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"GetDlModelParam char: the name transcoded, the values decoded", vop::kGetDlModelParam, {},
       [&] { answer = model.GetDlModelParam("batch_size"); },
       CallSteps(vop::kGetDlModelParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"ClearDlModel static: the array's handles as one tuple", vop::kClearDlModel, {},
       [] { VDlModel::ClearDlModel(VDlModelArray()); }, CallSteps(vop::kClearDlModel, {StoreTuple(0), Call()})},
      {"WriteDlModel wide", vop::kWriteDlModel, {}, [&] { model.WriteDlModel(L"model.vdm"); },
       CallSteps(vop::kWriteDlModel, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
      {"ApplyDlModel over no samples: an empty tuple of handles, the outputs transcoded, no element built",
       kApplyModel, {}, [&] { VDictArray r = model.ApplyDlModel(VDictArray(), VTuple("image")); },
       CallSteps(kApplyModel, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreEnc(2), InitOutp(0), Call(), LoadTuple(0)})},
  };
  RunSequenceCases(cases);

  // TrainDlModelBatch: the result is built by VDict(), a complete create_dict between the member's
  // call and its load, which then replaces the created dictionary with the answered one.
  VDict trained;
  RecordedCall r = RecordCall(kTrainModel, {{Value::H(vsem::kDict)}}, [&] { trained = model.TrainDlModelBatch(dict); });
  vcore_test::unscript_all();
  EXPECT_EQ("", r.error);
  EXPECT_EQ(vcore_test::describe({Create(kTrainModel), StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), InitOutp(0), Call(),
                                  Create(vop::kCreateDict), InitOutp(0), Call(),
                                  LoadSingle(0), Delete(), LoadSingle(0),
                                  Delete()}),
            vcore_test::describe(r.steps));
  EXPECT_TRUE(trained.IsInitialized());
  EXPECT_FALSE(trained == dict);
}

// The dictionaries that apply_dl_model answers become the elements of the result array: each element
// first runs create_dict while the member's own call is still open, then takes its output handle,
// which releases the created dictionary; the caller ends up owning exactly the answered ones.
TEST(DlLexiconOcvSequences, ApplyDlModelBuildsOneDictionaryPerAnsweredHandle) {
  const VDlModel model = Tool<VDlModel>(vsem::kDlModel);
  const VDict first, second;
  VDictArray results;
  RecordedCall r = RecordCall(kApplyModel, {{Value::L(first.GetHandle()), Value::L(second.GetHandle())}},
                              [&] { results = model.ApplyDlModel(VDictArray(), VTuple("image")); });
  vcore_test::unscript_all();
  EXPECT_EQ("", r.error);
  const std::vector<Step> nested = {Create(vop::kCreateDict), InitOutp(0), Call(),
                                    LoadSingle(0), Delete()};
  std::vector<Step> want = {Create(kApplyModel), StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreEnc(2), InitOutp(0),
                            Call(), LoadTuple(0)};
  want.insert(want.end(), nested.begin(), nested.end());
  want.insert(want.end(), nested.begin(), nested.end());
  want.push_back(Delete());
  EXPECT_EQ(vcore_test::describe(want), vcore_test::describe(r.steps));
  ASSERT_EQ(2, results.Length());
  EXPECT_TRUE(results.Tools()[0] == first);
  EXPECT_TRUE(results.Tools()[1] == second);
}

TEST(DlLexiconOcvSequences, LexiconConstructorsAndMembers) {
  const VLexicon lexicon = Tool<VLexicon>(vsem::kLexicon);
  VLexicon target = Tool<VLexicon>(vsem::kLexicon);
  const VTuple words("pear");
  VString suggestion;
  Vlong corrections = -1, found = -1;
  VTuple inspected;
  RunScriptedLoads({
      {"VLexicon(const char*, const char*): import_lexicon, both transcoded", vop::kImportLexicon,
       [] { VLexicon l("fruit", "fruit.txt"); }, {StoreEnc(0), StoreEnc(1)}, vsem::kLexicon},
      {"VLexicon(const wchar_t*, const wchar_t*): both wide", vop::kImportLexicon,
       [] { VLexicon l(L"fruit", L"fruit.txt"); }, {StoreWide(0), StoreWide(1)}, vsem::kLexicon},
      {"ImportLexicon VString: into *this", vop::kImportLexicon,
       [&] { target.ImportLexicon(VString("fruit"), VString("fruit.txt")); }, {StoreEnc(0), StoreEnc(1)}, vsem::kLexicon},
  });
  RunRecordLoads({
      {"VLexicon(const char*, const VTuple&) with one word: create_lexicon, both transcoded", vop::kCreateLexicon,
       [&] { VLexicon l("fruit", words); }, {StoreEnc(0), StoreEnc(1)}},
      {"VLexicon(const VString&, const VTuple&): both transcoded", vop::kCreateLexicon,
       [&] { VLexicon l(VString("fruit"), words); }, {StoreEnc(0), StoreEnc(1)}},
      {"VLexicon(const wchar_t*, const VTuple&): the name wide, the words (text) transcoded", vop::kCreateLexicon,
       [&] { VLexicon l(L"fruit", words); }, {StoreWide(0), StoreEnc(1)}},
      {"CreateLexicon wide: into *this, the words (text) transcoded", vop::kCreateLexicon,
       [&] { target.CreateLexicon(L"fruit", words); }, {StoreWide(0), StoreEnc(1)}},
  });
  const std::vector<SequenceCase> cases = {
      {"SuggestLexicon: the word transcoded; the suggestion one decoded string, the count an integer", vop::kSuggestLexicon,
       {{Value::S("pear"), Value::S("peer")}, {Value::L(1)}},
       [&] { suggestion = lexicon.SuggestLexicon("peer", &corrections); },
       CallSteps(vop::kSuggestLexicon, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), InitOutp(1), Call(), LoadString(0),
                  LoadSingle(1)})},
      {"LookupLexicon wide: the word wide, one integer back", vop::kLookupLexicon, {{Value::L(1)}},
       [&] { found = lexicon.LookupLexicon(L"pear"); },
       CallSteps(vop::kLookupLexicon, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadSingle(0)})},
      {"InspectLexicon: the words decoded", vop::kInspectLexicon, {{Value::S("pear")}}, [&] { inspected = lexicon.InspectLexicon(); },
       CallSteps(vop::kInspectLexicon, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadEnc(0)})},
      {"ClearLexicon: the own handle", vop::kClearLexicon, {}, [&] { lexicon.ClearLexicon(); }, CallSteps(vop::kClearLexicon, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
  };
  RunSequenceCases(cases);
  EXPECT_STREQ("pear", suggestion.Text()) << "only the first suggestion";
  EXPECT_EQ(1, corrections);
  EXPECT_EQ(1, found);
  EXPECT_EQ(1, inspected.Length());
}

TEST(DlLexiconOcvSequences, VerificationToolConstructorsAndMembers) {
  const VOCV ocv = Tool<VOCV>(vsem::kOcv);
  VOCV target = Tool<VOCV>(vsem::kOcv);
  const VImage image = Image();
  const VTuple names("A");
  VTuple qualities;
  double quality = 0;
  const std::vector<Step> wide_verify = {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreWide(1), StoreWide(2), StoreWide(3), StoreWide(4), StoreWide(5), StoreSingle(6, V_TYPE_DOUBLE)};
  RunScriptedLoads({
      {"VOCV(const char*): read_ocv, never create_ocv_proj", vop::kReadOcv, [] { VOCV o("tool.ocv"); }, {StoreEnc(0)}, vsem::kOcv},
      {"VOCV(const VString&): read_ocv", vop::kReadOcv, [] { VOCV o(VString("tool.ocv")); }, {StoreEnc(0)}, vsem::kOcv},
      {"VOCV(const wchar_t*): read_ocv, the name wide", vop::kReadOcv, [] { VOCV o(L"tool.ocv"); }, {StoreWide(0)}, vsem::kOcv},
  });
  RunRecordLoads({
      {"VOCV(const VTuple&) with one name: create_ocv_proj, transcoded", kCreateOcv, [&] { VOCV o(names); },
       {StoreEnc(0)}},
      {"CreateOcvProj wide: into *this", kCreateOcv, [&] { target.CreateOcvProj(L"A"); }, {StoreWide(0)}},
      {"CreateOcvProj char: transcoded", kCreateOcv, [&] { target.CreateOcvProj("A"); }, {StoreEnc(0)}},
      {"CreateOcvProj VString: transcoded", kCreateOcv, [&] { target.CreateOcvProj(VString("A")); }, {StoreEnc(0)}},
  });
  const std::vector<SequenceCase> cases = {
      {"DoOcvSimple general: the tool, the image, five strings transcoded, the real in place; every quality",
       vop::kDoOcvSimple, {{Value::D(0.9), Value::D(0.7)}},
       [&] { qualities = ocv.DoOcvSimple(image, names, VString("true"), "true", "false", "false", 10.0); },
       CallSteps(vop::kDoOcvSimple, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreEnc(1), StoreEnc(2), StoreEnc(3), StoreEnc(4), StoreEnc(5), StoreSingle(6, V_TYPE_DOUBLE), InitOutp(0),
                  Call(), LoadTuple(0)})},
      {"DoOcvSimple wide: the five strings wide, the first quality as a real", vop::kDoOcvSimple,
       {{Value::D(0.9), Value::D(0.7)}},
       [&] { quality = ocv.DoOcvSimple(image, L"A", L"true", L"true", L"false", L"false", 10.0); },
       [&] {
         std::vector<Step> s = wide_verify;
         s.insert(s.end(), {InitOutp(0), Call(), LoadSingle(0)});
         return CallSteps(vop::kDoOcvSimple, s);
       }()},
      {"TraindOcvProj char: the tool, the image, name and mode transcoded", vop::kTraindOcvProj, {},
       [&] { ocv.TraindOcvProj(image, "A", "single"); }, CallSteps(vop::kTraindOcvProj, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreEnc(1), StoreEnc(2), Call()})},
      {"WriteOcv wide", vop::kWriteOcv, {}, [&] { ocv.WriteOcv(L"tool.ocv"); }, CallSteps(vop::kWriteOcv, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
      {"CloseOcv: the own handle", vop::kCloseOcv, {}, [&] { ocv.CloseOcv(); }, CallSteps(vop::kCloseOcv, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
  };
  RunSequenceCases(cases);
  EXPECT_EQ(2, qualities.Length());
  EXPECT_EQ(0.9, quality) << "the single forms answer the first quality";
}

// Clone of the serialisable classes: serialise into a local item, then deserialise into a result
// built empty. The verification record runs through the bundled core; the deep-learning tools, which
// it does not keep, show the serialise operator each Clone starts with.
TEST(DlLexiconOcvSequences, CloneSerialisesThenDeserialises) {
  const VOCV ocv(VTuple("A"));
  VOCV clone;
  std::vector<Step> steps;
  vcore_test::unscript_all();
  EXPECT_EQ("", recorded_call::Record([&] { clone = ocv.Clone(); }, &steps));
  std::vector<Step> want = Creating(vop::kSerializeOcv, {StoreSingle(0, V_TYPE_HANDLE)});
  const std::vector<Step> second = Creating(vop::kDeserializeOcv, {StoreSingle(0, V_TYPE_HANDLE)});
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(vcore_test::describe(want), vcore_test::describe(steps));
  EXPECT_TRUE(clone.IsInitialized());
  EXPECT_FALSE(clone == ocv) << "a tool of its own";

  const VDlClassifier classifier = Tool<VDlClassifier>(vsem::kDlClassifier);
  const VDlModel model = Tool<VDlModel>(vsem::kDlModel);
  const struct {
    const char* error;
    int index;
    std::function<void()> clone;
  } starts[] = {
      {"serialize_dl_classifier 9050", kSerializeClassifier, [&] { VDlClassifier c = classifier.Clone(); }},
      {"serialize_dl_model 9050", kSerializeModel, [&] { VDlModel m = model.Clone(); }},
  };
  for (const auto& c : starts) {
    EXPECT_EQ(c.error, recorded_call::Record(c.clone, &steps));
    ASSERT_LE(4u, steps.size());
    EXPECT_EQ(vcore_test::describe({Create(c.index), StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call()}),
              vcore_test::describe(std::vector<Step>(steps.begin(), steps.begin() + 4)));
  }
}

// A failing training step, read, create or import leaves the object with the tool it held and no
// procedure instance open.
TEST(DlLexiconOcvSequences, FailuresKeepTheHeldTool) {
  VDlClassifierTrainResult train = Tool<VDlClassifierTrainResult>(vsem::kDlClassifierTrainResult);
  VDlClassifier classifier = Tool<VDlClassifier>(vsem::kDlClassifier);
  VDlModel model = Tool<VDlModel>(vsem::kDlModel);
  VLexicon lexicon = Tool<VLexicon>(vsem::kLexicon);
  const VImage image = Image();
  vcore_test::Script fail;
  fail.call = verr::kErrParamValue;
  const struct {
    const char* what;
    int index;
    VHandle* object;
    std::function<void()> call;
  } cases[] = {
      {"TrainDlClassifierBatch", kTrainClassifier, &train,
       [&] { train.TrainDlClassifierBatch(image, classifier, VTuple("cat")); }},
      {"ReadDlClassifier", kReadClassifier, &classifier, [&] { classifier.ReadDlClassifier("net.vdc"); }},
      {"CreateDlModelDetection", kCreateDetection, &model,
       [&] { model.CreateDlModelDetection("backbone.vdm", 2, VDict()); }},
      {"ImportLexicon", vop::kImportLexicon, &lexicon, [&] { lexicon.ImportLexicon("fruit", "fruit.txt"); }},
  };
  for (const auto& c : cases) {
    const Vlong before = c.object->GetHandle();
    vcore_test::unscript_all();
    vcore_test::script(c.index, fail);
    EXPECT_THROW(c.call(), VOperatorException) << c.what;
    EXPECT_EQ(before, c.object->GetHandle()) << c.what;
    EXPECT_EQ(0, vcore_test::counters().instances) << c.what;
  }
}

// A tool of another semantic type answered where a member loads into *this: the type check refuses
// it, the call's instance is ended with the output pending and the object keeps the tool it held.
TEST(DlLexiconOcvSequences, ALoadOfAnotherToolTypeKeepsTheHeldTool) {
  VDlClassifier classifier = Tool<VDlClassifier>(vsem::kDlClassifier);
  VLexicon lexicon = Tool<VLexicon>(vsem::kLexicon);
  const struct {
    const char* what;
    int index;
    const char* answered;
    VHandle* object;
    std::function<void()> call;
    std::vector<Step> stores;
  } cases[] = {
      {"ReadDlClassifier answering a deep-learning model", kReadClassifier, "dl_model", &classifier,
       [&] { classifier.ReadDlClassifier("net.vdc"); }, {StoreEnc(0)}},
      {"ImportLexicon answering a verification tool", vop::kImportLexicon, "ocv", &lexicon,
       [&] { lexicon.ImportLexicon("fruit", "fruit.txt"); }, {StoreEnc(0), StoreEnc(1)}},
  };
  for (const auto& c : cases) {
    const Vlong before = c.object->GetHandle();
    RecordedCall r = RecordCall(c.index, {{Value::H(c.answered)}}, c.call);
    EXPECT_EQ("AssertHandleType 2", r.error) << c.what;
    std::vector<Step> want = c.stores;
    want.insert(want.begin(), Create(c.index));
    want.insert(want.end(), {InitOutp(0), Call(), Delete(verr::kErrLibraryFailure, 1)});
    EXPECT_EQ(vcore_test::describe(want), vcore_test::describe(r.steps)) << c.what;
    EXPECT_EQ(before, c.object->GetHandle()) << c.what;
    EXPECT_EQ(0, vcore_test::counters().instances) << c.what;
  }
  vcore_test::unscript_all();
}

}  // namespace
