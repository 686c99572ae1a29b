// The call sequences of the OCR classifier classes as their class descriptions spell them out, typed
// by hand (not from the registry), so that a wrong member row or parameter description shows up
// here: *this at control input 0 before the regions and the image, the store kind of every input
// (in place, plain tuple, transcoded, wide), the training mode of the SVM training members
// transcoded in every form but the wide one, the output order with the classifier loaded into *this
// first, the loads of each form, the static clears over an array, the creating constructors, and
// the two calls of Clone. Creating calls run through the bundled core, which keeps these
// classifiers as records; the computing operators are scripted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VOCRBox.h"
#include "VeskarLib/VOCRCnn.h"
#include "VeskarLib/VOCRKnn.h"
#include "VeskarLib/VOCRMlp.h"
#include "VeskarLib/VOCRSvm.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "veskarcore/veskarcore_testctl.h"
#include "../support/recorded_call.h"
#include "tool_end_to_end.h"

using namespace VeskarLib;
using recorded_call::Tool;
using sequence_cases::Call;
using sequence_cases::Case;
using sequence_cases::Join;
using sequence_cases::kComputed;
using vcore_test::Step;
using vcore_test::Value;

namespace {


// Create, the given steps, then the Delete of a load that failed with `code` while `pending` (a
// bit per control output) was still to be loaded.
std::vector<Step> Failed(int index, std::vector<Step> steps, int code, unsigned pending) {
  steps.insert(steps.begin(), Step{Step::Create, index});
  steps.push_back(Step{Step::Delete, 0, code, pending});
  return steps;
}

Step Int(int i) { return {Step::StoreSingle, i, 1}; }
Step Real(int i) { return {Step::StoreSingle, i, 2}; }
Step Enc(int i) { return {Step::StoreEnc, i, 1}; }
Step Wide(int i) { return {Step::StoreWide, i}; }
Step Plain(int i) { return {Step::StoreTuple, i}; }
Step Init(int i) { return {Step::InitOutp, i}; }
const Step kThis{Step::StoreSingle, 0, 16};  // the classifier's own handle at control input 0
const Step kRegions{Step::StoreIconic, 1};
const Step kImage{Step::StoreIconic, 2};
const Step kRun{Step::Call};
// The loads of a feature selection: the classifier at output 0, the selected features decoded, their
// scores plain.
const std::vector<Step> kSelected = {{Step::LoadSingle, 0}, {Step::LoadEnc, 1}, {Step::LoadTuple, 2}};

// Init of outputs 0..n-1 and the call.
std::vector<Step> InitAndCall(std::vector<Step> head, int n) {
  for (int i = 0; i < n; ++i) head.push_back(Init(i));
  head.push_back(kRun);
  return head;
}

// One serialise and one deserialise call of a Clone, each ended by its own PostCall.
std::vector<Step> CloneSteps(int serialize, int deserialize) {
  return Join(Call(serialize, {kThis, Init(0), kRun, {Step::LoadSingle, 0}}),
              Call(deserialize, {{Step::StoreSingle, 0, 16}, Init(0), kRun, {Step::LoadSingle, 0}}));
}

TEST(OcrSequences, BoxClassifierConstructorsCloneAndMembers) {
  const VTuple chars = VTuple("a").TupleConcat(VTuple("b"));
  VOCRBox box(8, 10, 1, "default", chars);
  VOCRBox made, clone;
  VRegion regions = recorded_call::Fresh<VRegion>();
  VImage image = recorded_call::Fresh<VImage>();
  VTuple t(Vlong{1}), r0, r1;
  Vlong l[5] = {};
  double conf = 0;
  tool_end_to_end::TempFile file("ocr", "box_sequences");
  box.WriteOcr(file.path.c_str());
  const std::wstring wide(file.path.begin(), file.path.end());
  const std::vector<Case> cases = {
      {"VOCRBox(Vlong, Vlong, Vlong, char*, VTuple): three integers in place, the features and the "
       "characters transcoded, the new box loaded",
       kComputed, {}, [&] { made = VOCRBox(8, 10, 1, "default", chars); },
       Call(vop::kCreateOcrClassBox, {Int(0), Int(1), Int(2), Enc(3), Enc(4), Init(0), kRun, {Step::LoadSingle, 0}})},
      {"VOCRBox wide: the features wide, the characters (text) transcoded", kComputed, {},
       [&] { made = VOCRBox(8, 10, 1, L"default", chars); },
       Call(vop::kCreateOcrClassBox, {Int(0), Int(1), Int(2), Wide(3), {Step::StoreEnc, 4, 1}, Init(0), kRun, {Step::LoadSingle, 0}})},
      {"CreateOcrClassBox general: both tuples transcoded, into *this", kComputed, {},
       [&] { made.CreateOcrClassBox(8, 10, 1, VTuple("default"), chars); },
       Call(vop::kCreateOcrClassBox, {Int(0), Int(1), Int(2), Enc(3), Enc(4), Init(0), kRun, {Step::LoadSingle, 0}})},
      {"VOCRBox(const wchar_t*): read_ocr with the file name wide", kComputed, {},
       [&] { made = VOCRBox(wide.c_str()); }, Call(vop::kReadOcr, {Wide(0), Init(0), kRun, {Step::LoadSingle, 0}})},
      {"ReadOcr VString: the file name transcoded", kComputed, {}, [&] { made.ReadOcr(VString(file.path.c_str())); },
       Call(vop::kReadOcr, {Enc(0), Init(0), kRun, {Step::LoadSingle, 0}})},
      {"WriteOcr char: *this, the file name transcoded", kComputed, {}, [&] { box.WriteOcr(file.path.c_str()); },
       Call(vop::kWriteOcr, {kThis, Enc(1), kRun})},
      {"Clone: serialize_ocr into an item, deserialize_ocr into the new box", kComputed, {},
       [&] { clone = box.Clone(); }, CloneSteps(vop::kSerializeOcr, vop::kDeserializeOcr)},
      {"DoOcrSingle: *this, the regions, the image; the classes decoded, the confidences plain", vop::kDoOcrSingle,
       {{Value::S("a"), Value::S("b")}, {Value::D(0.5), Value::D(0.25)}},
       [&] { r0 = box.DoOcrSingle(regions, image, &r1); },
       Call(vop::kDoOcrSingle, Join(InitAndCall({kThis, kRegions, kImage}, 2), {{Step::LoadEnc, 0}, {Step::LoadTuple, 1}}))},
      {"DoOcrMulti with a double*: one string and one real", vop::kDoOcrMulti, {{Value::S("a")}, {Value::D(0.5)}},
       [&] { EXPECT_STREQ("a", box.DoOcrMulti(regions, image, &conf).Text()); },
       Call(vop::kDoOcrMulti, Join(InitAndCall({kThis, kRegions, kImage}, 2), {{Step::LoadString, 0}, {Step::LoadSingle, 1}}))},
      {"InfoOcrClassBox: five integers, then features and characters decoded", vop::kInfoOcrClassBox,
       {{Value::L(8)}, {Value::L(10)}, {Value::L(1)}, {Value::L(7)}, {Value::L(9)}, {Value::S("f")}, {Value::S("a")}},
       [&] { box.InfoOcrClassBox(&l[0], &l[1], &l[2], &l[3], &l[4], &r0, &r1); },
       Call(vop::kInfoOcrClassBox, Join(InitAndCall({kThis}, 7),
                      {{Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadSingle, 2}, {Step::LoadSingle, 3},
                       {Step::LoadSingle, 4}, {Step::LoadEnc, 5}, {Step::LoadEnc, 6}}))},
      {"TraindOcrClassBox general: the classes transcoded, one real answered in the tuple form too", vop::kTraindOcrClassBox,
       {{Value::D(0.75)}}, [&] { EXPECT_EQ(0.75, box.TraindOcrClassBox(regions, image, t)); },
       Call(vop::kTraindOcrClassBox, Join(InitAndCall({kThis, kRegions, kImage, Enc(1)}, 1), {{Step::LoadSingle, 0}}))},
      {"TrainfOcrClassBox wide: the training file wide, one real", vop::kTrainfOcrClassBox, {{Value::D(0.5)}},
       [&] { conf = box.TrainfOcrClassBox(L"train.trf"); },
       Call(vop::kTrainfOcrClassBox, Join(InitAndCall({kThis, Wide(1)}, 1), {{Step::LoadSingle, 0}}))},
      {"OcrChangeChar: the characters transcoded", vop::kOcrChangeChar, {}, [&] { box.OcrChangeChar(chars); },
       Call(vop::kOcrChangeChar, {kThis, Enc(1), kRun})},
      {"CloseOcr: only *this", vop::kCloseOcr, {}, [&] { box.CloseOcr(); }, Call(vop::kCloseOcr, {kThis, kRun})},
      {"TestdOcrClassBox general: every confidence, plainly", vop::kTestdOcrClassBox, {{Value::D(0.5), Value::D(0.25)}},
       [&] { r0 = box.TestdOcrClassBox(regions, image, t); },
       Call(vop::kTestdOcrClassBox, Join(InitAndCall({kThis, kRegions, kImage, Enc(1)}, 1), {{Step::LoadTuple, 0}}))},
      {"TestdOcrClassBox char: the class transcoded, one real", vop::kTestdOcrClassBox, {{Value::D(0.5)}},
       [&] { conf = box.TestdOcrClassBox(regions, image, "a"); },
       Call(vop::kTestdOcrClassBox, Join(InitAndCall({kThis, kRegions, kImage, Enc(1)}, 1), {{Step::LoadSingle, 0}}))},
      {"OcrGetFeatures: the image at iconic input 1, the features plain", vop::kOcrGetFeatures, {{Value::D(1.0)}},
       [&] { r0 = box.OcrGetFeatures(image); },
       Call(vop::kOcrGetFeatures, Join(InitAndCall({kThis, {Step::StoreIconic, 1}}, 1), {{Step::LoadTuple, 0}}))},
  };
  RunSequenceCases(cases);
  EXPECT_FALSE(clone == box) << "the clone holds a box of its own";
}

TEST(OcrSequences, ConvolutionalClassifierMembers) {
  const VOCRCnn cnn = Tool<VOCRCnn>("ocr_cnn");
  VOCRCnn target, held, deserialized;
  VRegion regions = recorded_call::Fresh<VRegion>();
  VImage image = recorded_call::Fresh<VImage>();
  VTuple t(Vlong{3}), r0, r1;
  VString word;
  double d[2] = {};
  const std::vector<Case> cases = {
      {"VOCRCnn(const wchar_t*): read_ocr_class_cnn with the name wide; an empty answer is no classifier",
       vop::kReadOcrClassCnn, {}, [&] { VOCRCnn made(L"font.occ"); }, Failed(vop::kReadOcrClassCnn, {Wide(0), Init(0), kRun}, 7001, 1),
       "read_ocr_class_cnn 7001"},
      {"ReadOcrClassCnn char: the name transcoded, the classifier into *this", vop::kReadOcrClassCnn, {{Value::H("ocr_cnn")}},
       [&] { target.ReadOcrClassCnn("font.occ"); }, Call(vop::kReadOcrClassCnn, {Enc(0), Init(0), kRun, {Step::LoadSingle, 0}})},
      {"ReadOcrClassCnn answering a perceptron classifier: refused in the type check, the instance ended, the "
       "classifier kept",
       vop::kReadOcrClassCnn, {{Value::H("ocr_mlp")}},
       [&] {
         held = target;
         target.ReadOcrClassCnn("font.occ");
       },
       Failed(vop::kReadOcrClassCnn, {Enc(0), Init(0), kRun}, 9400, 1), "AssertHandleType 2"},
      {"DeserializeOcrClassCnn: the item's handle at control input 0", vop::kDeserializeOcrClassCnn, {{Value::H("ocr_cnn")}},
       [&] { deserialized.DeserializeOcrClassCnn(VSerializedItem()); },
       Call(vop::kDeserializeOcrClassCnn, {{Step::StoreSingle, 0, 16}, Init(0), kRun, {Step::LoadSingle, 0}})},
      {"ClearOcrClassCnn static over an empty array: an empty tuple at 0", vop::kClearOcrClassCnn, {},
       [&] { VOCRCnn::ClearOcrClassCnn(VOCRCnnArray()); }, Call(vop::kClearOcrClassCnn, {Plain(0), kRun})},
      {"ClearOcrClassCnn on *this", vop::kClearOcrClassCnn, {}, [&] { cnn.ClearOcrClassCnn(); }, Call(vop::kClearOcrClassCnn, {kThis, kRun})},
      {"DoOcrSingleClassCnn scalar: the number of classes a plain tuple; one class, one real", vop::kDoOcrSingleClassCnn,
       {{Value::S("a")}, {Value::D(0.5)}}, [&] { word = cnn.DoOcrSingleClassCnn(regions, image, t, &d[0]); },
       Call(vop::kDoOcrSingleClassCnn, Join(InitAndCall({kThis, kRegions, kImage, Plain(1)}, 2),
                       {{Step::LoadString, 0}, {Step::LoadSingle, 1}}))},
      {"DoOcrMultiClassCnn general: the classes decoded, the confidences plain", vop::kDoOcrMultiClassCnn,
       {{Value::S("a"), Value::S("b")}, {Value::D(0.5), Value::D(0.5)}},
       [&] { r0 = cnn.DoOcrMultiClassCnn(regions, image, &r1); },
       Call(vop::kDoOcrMultiClassCnn, Join(InitAndCall({kThis, kRegions, kImage}, 2), {{Step::LoadEnc, 0}, {Step::LoadTuple, 1}}))},
      {"DoOcrWordCnn general: the expression transcoded, two integers; classes decoded, confidences "
       "plain, the word one string, the score one real",
       vop::kDoOcrWordCnn, {{Value::S("a")}, {Value::D(0.5)}, {Value::S("ab")}, {Value::D(0.9)}},
       [&] { r0 = cnn.DoOcrWordCnn(regions, image, VString(".*"), 3, 1, &r1, &word, &d[1]); },
       Call(vop::kDoOcrWordCnn, Join(InitAndCall({kThis, kRegions, kImage, Enc(1), Int(2), Int(3)}, 4),
                       {{Step::LoadEnc, 0}, {Step::LoadTuple, 1}, {Step::LoadString, 2}, {Step::LoadSingle, 3}}))},
      {"DoOcrWordCnn wide: the expression wide, the strings still decoded", vop::kDoOcrWordCnn,
       {{Value::S("a")}, {Value::D(0.5)}, {Value::S("ab")}, {Value::D(0.9)}},
       [&] { word = cnn.DoOcrWordCnn(regions, image, L".*", 3, 1, &d[0], &word, &d[1]); },
       Call(vop::kDoOcrWordCnn, Join(InitAndCall({kThis, kRegions, kImage, Wide(1), Int(2), Int(3)}, 4),
                       {{Step::LoadString, 0}, {Step::LoadSingle, 1}, {Step::LoadString, 2}, {Step::LoadSingle, 3}}))},
      {"GetParamsOcrClassCnn VString: the name transcoded, the values decoded", vop::kGetParamsOcrClassCnn, {{Value::S("x")}},
       [&] { r0 = cnn.GetParamsOcrClassCnn(VString("classes")); },
       Call(vop::kGetParamsOcrClassCnn, Join(InitAndCall({kThis, Enc(1)}, 1), {{Step::LoadEnc, 0}}))},
      {"QueryParamsOcrClassCnn: the names decoded", vop::kQueryParamsOcrClassCnn, {{Value::S("classes")}},
       [&] { r0 = cnn.QueryParamsOcrClassCnn(); }, Call(vop::kQueryParamsOcrClassCnn, Join(InitAndCall({kThis}, 1), {{Step::LoadEnc, 0}}))},
  };
  RunSequenceCases(cases);
  EXPECT_TRUE(target.IsInitialized());
  EXPECT_TRUE(target == held) << "the refused load left the classifier loaded before";
  EXPECT_TRUE(deserialized.IsInitialized());
  EXPECT_FALSE(deserialized == target);
}

TEST(OcrSequences, NearestNeighbourClassifierMembers) {
  const VTuple chars = VTuple("a").TupleConcat(VTuple("b"));
  const VTuple none;
  VOCRKnn knn(8, 10, "constant", "default", chars, none, none);
  VOCRKnn made;
  VRegion regions = recorded_call::Fresh<VRegion>();
  VImage image = recorded_call::Fresh<VImage>();
  VTuple t(Vlong{1}), r0, r1;
  VString s[3];
  Vlong l[3] = {};
  double d[2] = {};
  const std::vector<Case> cases = {
      {"VOCRKnn char: two integers, every text and tuple transcoded", kComputed, {},
       [&] { made = VOCRKnn(8, 10, "constant", "default", chars, none, none); },
       Call(vop::kCreateOcrClassKnn, {Int(0), Int(1), Enc(2), Enc(3), Enc(4), Enc(5), Enc(6), Init(0), kRun, {Step::LoadSingle, 0}})},
      {"VOCRKnn wide: the two strings wide, the characters (text) transcoded, the other tuples plain", kComputed, {},
       [&] { made = VOCRKnn(8, 10, L"constant", L"default", chars, none, none); },
       Call(vop::kCreateOcrClassKnn, {Int(0), Int(1), Wide(2), Wide(3), {Step::StoreEnc, 4, 1}, Plain(5), Plain(6), Init(0), kRun,
                  {Step::LoadSingle, 0}})},
      {"Clone: serialize_ocr_class_knn, deserialize_ocr_class_knn", kComputed, {}, [&] { made = knn.Clone(); },
       CloneSteps(vop::kSerializeOcrClassKnn, vop::kDeserializeOcrClassKnn)},
      {"DoOcrWordKnn char: the expression transcoded; one class, one confidence, the word, the score", vop::kDoOcrWordKnn,
       {{Value::S("a")}, {Value::D(0.5)}, {Value::S("ab")}, {Value::D(0.9)}},
       [&] { s[0] = knn.DoOcrWordKnn(regions, image, ".*", 3, 1, &d[0], &s[1], &d[1]); },
       Call(vop::kDoOcrWordKnn, Join(InitAndCall({kThis, kRegions, kImage, Enc(1), Int(2), Int(3)}, 4),
                      {{Step::LoadString, 0}, {Step::LoadSingle, 1}, {Step::LoadString, 2}, {Step::LoadSingle, 3}}))},
      {"TrainfOcrClassKnn VString: the file and both tuples transcoded", vop::kTrainfOcrClassKnn, {},
       [&] { knn.TrainfOcrClassKnn(VString("train.trf"), t, t); }, Call(vop::kTrainfOcrClassKnn, {kThis, Enc(1), Enc(2), Enc(3), kRun})},
      {"TrainfOcrClassKnn wide: the file wide, both tuples plain", vop::kTrainfOcrClassKnn, {},
       [&] { knn.TrainfOcrClassKnn(L"train.trf", t, t); }, Call(vop::kTrainfOcrClassKnn, {kThis, Wide(1), Plain(2), Plain(3), kRun})},
      {"GetParamsOcrClassKnn scalar: the features one string", vop::kGetParamsOcrClassKnn,
       {{Value::L(8)}, {Value::L(10)}, {Value::S("constant")}, {Value::S("f")}, {Value::S("a")}, {Value::S("none")},
        {Value::L(10)}},
       [&] { knn.GetParamsOcrClassKnn(&l[0], &l[1], &s[0], &s[1], &r0, &s[2], &l[2]); },
       Call(vop::kGetParamsOcrClassKnn, Join(InitAndCall({kThis}, 7),
                      {{Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadString, 2}, {Step::LoadString, 3},
                       {Step::LoadEnc, 4}, {Step::LoadString, 5}, {Step::LoadSingle, 6}}))},
      {"DoOcrSingleClassKnn general: both counts plain tuples", vop::kDoOcrSingleClassKnn, {{Value::S("a")}, {Value::D(0.5)}},
       [&] { r0 = knn.DoOcrSingleClassKnn(regions, image, t, t, &r1); },
       Call(vop::kDoOcrSingleClassKnn, Join(InitAndCall({kThis, kRegions, kImage, Plain(1), Plain(2)}, 2),
                      {{Step::LoadEnc, 0}, {Step::LoadTuple, 1}}))},
      {"SelectFeatureSetTrainfKnn char: no handle input, the texts and tuples transcoded; the classifier "
       "(output 0) is loaded first, so its empty answer fails with outputs 1 and 2 still pending",
       vop::kSelectFeatureSetTrainfKnn, {{}, {Value::S("f")}, {Value::D(0.5)}},
       [&] { r0 = made.SelectFeatureSetTrainfKnn("train.trf", "default", "greedy", 8, 10, t, t, &r1); },
       Failed(vop::kSelectFeatureSetTrainfKnn, InitAndCall({Enc(0), Enc(1), Enc(2), Int(3), Int(4), Enc(5), Enc(6)}, 3), 7001, 7),
       "select_feature_set_trainf_knn 7001"},
      {"ClearOcrClassKnn on *this", vop::kClearOcrClassKnn, {}, [&] { knn.ClearOcrClassKnn(); }, Call(vop::kClearOcrClassKnn, {kThis, kRun})},
  };
  RunSequenceCases(cases);
}

TEST(OcrSequences, PerceptronClassifierMembers) {
  const VTuple chars = VTuple("a").TupleConcat(VTuple("b"));
  VOCRMlp mlp(8, 10, "constant", "default", chars, 20, "none", 10, 42);
  VOCRMlp made;
  VRegion regions = recorded_call::Fresh<VRegion>();
  VImage image = recorded_call::Fresh<VImage>();
  VTuple t(Vlong{1}), r0, r1;
  VString s[3];
  Vlong l[4] = {};
  double d[2] = {};
  const std::vector<Case> cases = {
      {"VOCRMlp char: integers in place, the four texts transcoded", kComputed, {},
       [&] { made = VOCRMlp(8, 10, "constant", "default", chars, 20, "none", 10, 42); },
       Call(vop::kCreateOcrClassMlp, {Int(0), Int(1), Enc(2), Enc(3), Enc(4), Int(5), Enc(6), Int(7), Int(8), Init(0), kRun,
                  {Step::LoadSingle, 0}})},
      {"CreateOcrClassMlp wide: the texts wide, the characters (text) transcoded", kComputed, {},
       [&] { made.CreateOcrClassMlp(8, 10, L"constant", L"default", chars, 20, L"none", 10, 42); },
       Call(vop::kCreateOcrClassMlp, {Int(0), Int(1), Wide(2), Wide(3), {Step::StoreEnc, 4, 1}, Int(5), Wide(6), Int(7), Int(8), Init(0), kRun,
                  {Step::LoadSingle, 0}})},
      {"Clone: serialize_ocr_class_mlp, deserialize_ocr_class_mlp", kComputed, {}, [&] { made = mlp.Clone(); },
       CloneSteps(vop::kSerializeOcrClassMlp, vop::kDeserializeOcrClassMlp)},
      {"SelectFeatureSetTrainfMlpProtected wide: the four leading strings wide, the tuples plain; the "
       "classifier into *this first, then the features and their scores",
       vop::kSelectFeatureSetTrainfMlpProtected, {{Value::H("ocr_mlp")}, {Value::S("f")}, {Value::D(0.5)}},
       [&] { r0 = made.SelectFeatureSetTrainfMlpProtected(L"t.trf", L"pw", L"default", L"greedy", 8, 10, t, t, &r1); },
       Call(vop::kSelectFeatureSetTrainfMlpProtected, Join(InitAndCall({Wide(0), Wide(1), Wide(2), Wide(3), Int(4), Int(5), Plain(6), Plain(7)}, 3),
                      kSelected))},
      {"ClearOcrClassMlp static over an empty array", vop::kClearOcrClassMlp, {}, [&] { VOCRMlp::ClearOcrClassMlp(VOCRMlpArray()); },
       Call(vop::kClearOcrClassMlp, {Plain(0), kRun})},
      {"DoOcrWordMlp wide: the expression wide, the class and the word still decoded", vop::kDoOcrWordMlp,
       {{Value::S("a")}, {Value::D(0.5)}, {Value::S("ab")}, {Value::D(0.9)}},
       [&] { s[0] = mlp.DoOcrWordMlp(regions, image, L".*", 3, 1, &d[0], &s[1], &d[1]); },
       Call(vop::kDoOcrWordMlp, Join(InitAndCall({kThis, kRegions, kImage, Wide(1), Int(2), Int(3)}, 4),
                      {{Step::LoadString, 0}, {Step::LoadSingle, 1}, {Step::LoadString, 2}, {Step::LoadSingle, 3}}))},
      {"DoOcrSingleClassMlp scalar: the number of classes a plain tuple", vop::kDoOcrSingleClassMlp, {{Value::S("a")}, {Value::D(0.5)}},
       [&] { s[0] = mlp.DoOcrSingleClassMlp(regions, image, t, &d[0]); },
       Call(vop::kDoOcrSingleClassMlp, Join(InitAndCall({kThis, kRegions, kImage, Plain(1)}, 2),
                      {{Step::LoadString, 0}, {Step::LoadSingle, 1}}))},
      {"TrainfOcrClassMlpProtected VString: file and password transcoded; the error a real, the log plain",
       vop::kTrainfOcrClassMlpProtected, {{Value::D(0.1)}, {Value::D(0.3), Value::D(0.1)}},
       [&] { d[0] = mlp.TrainfOcrClassMlpProtected(VString("t.trf"), VString("pw"), 200, 1.0, 0.01, &r0); },
       Call(vop::kTrainfOcrClassMlpProtected, Join(InitAndCall({kThis, Enc(1), Enc(2), Int(3), Real(4), Real(5)}, 2),
                      {{Step::LoadSingle, 0}, {Step::LoadTuple, 1}}))},
      {"GetPrepInfoOcrClassMlp char: both strings transcoded, both outputs plain tuples", vop::kGetPrepInfoOcrClassMlp,
       {{Value::D(0.5)}, {Value::D(0.5)}}, [&] { r0 = mlp.GetPrepInfoOcrClassMlp("t.trf", "principal_components", &r1); },
       Call(vop::kGetPrepInfoOcrClassMlp, Join(InitAndCall({kThis, Enc(1), Enc(2)}, 2), {{Step::LoadTuple, 0}, {Step::LoadTuple, 1}}))},
      {"GetRejectionParamsOcrClassMlp wide: the name wide, one value decoded", vop::kGetRejectionParamsOcrClassMlp, {{Value::S("no_rejection")}},
       [&] { s[0] = mlp.GetRejectionParamsOcrClassMlp(L"sampling_strategy"); },
       Call(vop::kGetRejectionParamsOcrClassMlp, Join(InitAndCall({kThis, Wide(1)}, 1), {{Step::LoadString, 0}}))},
      {"SetRejectionParamsOcrClassMlp char: name and value transcoded", vop::kSetRejectionParamsOcrClassMlp, {},
       [&] { mlp.SetRejectionParamsOcrClassMlp("sampling_strategy", "hyperbox_around_all_classes"); },
       Call(vop::kSetRejectionParamsOcrClassMlp, {kThis, Enc(1), Enc(2), kRun})},
      {"SetRegularizationParamsOcrClassMlp general: the name transcoded, the values a plain tuple", vop::kSetRegularizationParamsOcrClassMlp, {},
       [&] { mlp.SetRegularizationParamsOcrClassMlp(VString("weight_prior"), t); },
       Call(vop::kSetRegularizationParamsOcrClassMlp, {kThis, Enc(1), Plain(2), kRun})},
      {"SetRegularizationParamsOcrClassMlp char: the value a real in place", vop::kSetRegularizationParamsOcrClassMlp, {},
       [&] { mlp.SetRegularizationParamsOcrClassMlp("weight_prior", 0.5); }, Call(vop::kSetRegularizationParamsOcrClassMlp, {kThis, Enc(1), Real(2), kRun})},
      {"GetRegularizationParamsOcrClassMlp wide: the values plain", vop::kGetRegularizationParamsOcrClassMlp, {{Value::D(0.5)}},
       [&] { r0 = mlp.GetRegularizationParamsOcrClassMlp(L"weight_prior"); },
       Call(vop::kGetRegularizationParamsOcrClassMlp, Join(InitAndCall({kThis, Wide(1)}, 1), {{Step::LoadTuple, 0}}))},
      {"GetParamsOcrClassMlp general: features and characters decoded tuples", vop::kGetParamsOcrClassMlp,
       {{Value::L(8)}, {Value::L(10)}, {Value::S("constant")}, {Value::S("f")}, {Value::S("a")}, {Value::L(20)},
        {Value::S("none")}, {Value::L(10)}},
       [&] { mlp.GetParamsOcrClassMlp(&l[0], &l[1], &s[0], &r0, &r1, &l[2], &s[1], &l[3]); },
       Call(vop::kGetParamsOcrClassMlp, Join(InitAndCall({kThis}, 8),
                      {{Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadString, 2}, {Step::LoadEnc, 3},
                       {Step::LoadEnc, 4}, {Step::LoadSingle, 5}, {Step::LoadString, 6}, {Step::LoadSingle, 7}}))},
  };
  RunSequenceCases(cases);
}

// The training mode of the two SVM training members is stored with the interface encoding in every
// form but the wide one: the VString and char forms as well as the tuple form.
TEST(OcrSequences, SupportVectorClassifierMembersAndTheRawTrainingMode) {
  const VTuple chars = VTuple("a").TupleConcat(VTuple("b"));
  VOCRSvm svm(8, 10, VString("constant"), VTuple("default"), chars, VString("rbf"), 0.02, 0.05,
              VString("one-versus-one"), VString("normalization"), 10);
  VOCRSvm made, reduced;
  VRegion regions = recorded_call::Fresh<VRegion>();
  VImage image = recorded_call::Fresh<VImage>();
  VTuple t(Vlong{1}), r0, r1;
  VString s;
  double d = 0;
  const std::vector<Case> cases = {
      {"VOCRSvm general: integers and reals in place, every text and tuple transcoded", kComputed, {},
       [&] { made = VOCRSvm(8, 10, VString("constant"), VTuple("default"), chars, VString("rbf"), 0.02, 0.05,
                            VString("one-versus-one"), VString("normalization"), 10); },
       Call(vop::kCreateOcrClassSvm, {Int(0), Int(1), Enc(2), Enc(3), Enc(4), Enc(5), Real(6), Real(7), Enc(8), Enc(9), Int(10), Init(0),
                  kRun, {Step::LoadSingle, 0}})},
      {"Clone: serialize_ocr_class_svm, deserialize_ocr_class_svm", kComputed, {}, [&] { made = svm.Clone(); },
       CloneSteps(vop::kSerializeOcrClassSvm, vop::kDeserializeOcrClassSvm)},
      {"TrainfOcrClassSvm general", vop::kTrainfOcrClassSvm, {}, [&] { svm.TrainfOcrClassSvm(VTuple("t.trf"), 0.001, VTuple("default")); },
       Call(vop::kTrainfOcrClassSvm, {kThis, Enc(1), Real(2), Enc(3), kRun})},
      {"TrainfOcrClassSvm VString: the training mode raw", vop::kTrainfOcrClassSvm, {},
       [&] { svm.TrainfOcrClassSvm(VString("t.trf"), 0.001, VString("default")); },
       Call(vop::kTrainfOcrClassSvm, {kThis, Enc(1), Real(2), {Step::StoreSingle, 3, 4}, kRun})},
      {"TrainfOcrClassSvm char: the training mode raw", vop::kTrainfOcrClassSvm, {},
       [&] { svm.TrainfOcrClassSvm("t.trf", 0.001, "default"); }, Call(vop::kTrainfOcrClassSvm, {kThis, Enc(1), Real(2), {Step::StoreSingle, 3, 4}, kRun})},
      {"TrainfOcrClassSvm wide: both strings wide", vop::kTrainfOcrClassSvm, {}, [&] { svm.TrainfOcrClassSvm(L"t.trf", 0.001, L"default"); },
       Call(vop::kTrainfOcrClassSvm, {kThis, Wide(1), Real(2), Wide(3), kRun})},
      {"TrainfOcrClassSvmProtected general", vop::kTrainfOcrClassSvmProtected, {},
       [&] { svm.TrainfOcrClassSvmProtected(VTuple("t.trf"), VTuple("pw"), 0.001, VTuple("default")); },
       Call(vop::kTrainfOcrClassSvmProtected, {kThis, Enc(1), Enc(2), Real(3), Enc(4), kRun})},
      {"TrainfOcrClassSvmProtected VString: the training mode raw", vop::kTrainfOcrClassSvmProtected, {},
       [&] { svm.TrainfOcrClassSvmProtected(VString("t.trf"), VString("pw"), 0.001, VString("default")); },
       Call(vop::kTrainfOcrClassSvmProtected, {kThis, Enc(1), Enc(2), Real(3), {Step::StoreSingle, 4, 4}, kRun})},
      {"TrainfOcrClassSvmProtected char: the training mode raw", vop::kTrainfOcrClassSvmProtected, {},
       [&] { svm.TrainfOcrClassSvmProtected("t.trf", "pw", 0.001, "default"); },
       Call(vop::kTrainfOcrClassSvmProtected, {kThis, Enc(1), Enc(2), Real(3), {Step::StoreSingle, 4, 4}, kRun})},
      {"TrainfOcrClassSvmProtected wide: the three strings wide", vop::kTrainfOcrClassSvmProtected, {},
       [&] { svm.TrainfOcrClassSvmProtected(L"t.trf", L"pw", 0.001, L"default"); },
       Call(vop::kTrainfOcrClassSvmProtected, {kThis, Wide(1), Wide(2), Real(3), Wide(4), kRun})},
      {"SelectFeatureSetTrainfSvm VString: the classifier loaded first", vop::kSelectFeatureSetTrainfSvm,
       {{Value::H("ocr_svm")}, {Value::S("f")}, {Value::D(0.5)}},
       [&] { r0 = made.SelectFeatureSetTrainfSvm(VString("t.trf"), VString("default"), VString("greedy"), 8, 10, t, t,
                                                 &r1); },
       Call(vop::kSelectFeatureSetTrainfSvm, Join(InitAndCall({Enc(0), Enc(1), Enc(2), Int(3), Int(4), Enc(5), Enc(6)}, 3), kSelected))},
      {"ClearOcrClassSvm static over an empty array", vop::kClearOcrClassSvm, {}, [&] { VOCRSvm::ClearOcrClassSvm(VOCRSvmArray()); },
       Call(vop::kClearOcrClassSvm, {Plain(0), kRun})},
      {"ClearOcrClassSvm on *this", vop::kClearOcrClassSvm, {}, [&] { made.ClearOcrClassSvm(); }, Call(vop::kClearOcrClassSvm, {kThis, kRun})},
      {"DoOcrWordSvm char: the classes a decoded tuple, the word one string, the score one real", vop::kDoOcrWordSvm,
       {{Value::S("a"), Value::S("b")}, {Value::S("ab")}, {Value::D(0.9)}},
       [&] { r0 = svm.DoOcrWordSvm(regions, image, ".*", 3, 1, &s, &d); },
       Call(vop::kDoOcrWordSvm, Join(InitAndCall({kThis, kRegions, kImage, Enc(1), Int(2), Int(3)}, 3),
                      {{Step::LoadEnc, 0}, {Step::LoadString, 1}, {Step::LoadSingle, 2}}))},
      {"DoOcrSingleClassSvm: the number of classes a plain tuple", vop::kDoOcrSingleClassSvm, {{Value::S("a")}},
       [&] { r0 = svm.DoOcrSingleClassSvm(regions, image, t); },
       Call(vop::kDoOcrSingleClassSvm, Join(InitAndCall({kThis, kRegions, kImage, Plain(1)}, 1), {{Step::LoadEnc, 0}}))},
      {"ReduceOcrClassSvm char: the method transcoded; the new classifier from output 0", vop::kReduceOcrClassSvm,
       {{Value::H("ocr_svm")}}, [&] { reduced = svm.ReduceOcrClassSvm("bottom_up", 2, 0.001); },
       Call(vop::kReduceOcrClassSvm, Join(InitAndCall({kThis, Enc(1), Int(2), Real(3)}, 1), {{Step::LoadSingle, 0}}))},
      {"GetSupportVectorNumOcrClassSvm: one integer, the counts per machine plain", vop::kGetSupportVectorNumOcrClassSvm,
       {{Value::L(12)}, {Value::L(5), Value::L(7)}},
       [&] { EXPECT_EQ(12, svm.GetSupportVectorNumOcrClassSvm(&r0)); },
       Call(vop::kGetSupportVectorNumOcrClassSvm, Join(InitAndCall({kThis}, 2), {{Step::LoadSingle, 0}, {Step::LoadTuple, 1}}))},
      {"GetSupportVectorOcrClassSvm: the indices a plain tuple, one real", vop::kGetSupportVectorOcrClassSvm, {{Value::D(3.0)}},
       [&] { d = svm.GetSupportVectorOcrClassSvm(t); },
       Call(vop::kGetSupportVectorOcrClassSvm, Join(InitAndCall({kThis, Plain(1)}, 1), {{Step::LoadSingle, 0}}))},
  };
  RunSequenceCases(cases);  EXPECT_TRUE(made.IsInitialized()) << "the selection loaded its classifier";
  EXPECT_TRUE(reduced.IsInitialized());
  EXPECT_FALSE(reduced == svm);
}

// A Clone whose serialise fails (the bundled core keeps no convolutional classifier) passes the
// operator's failure on and leaves no item, result or instance behind.
TEST(OcrSequences, AFailedCloneLeavesNothingBehind) {
  const VOCRCnn cnn = Tool<VOCRCnn>("ocr_cnn");
  vcore_test::unscript_all();
  try {
    cnn.Clone();
    ADD_FAILURE() << "a convolutional classifier was cloned";
  } catch (const VOperatorException& e) {
    EXPECT_STREQ("serialize_ocr_class_cnn", e.ProcName().Text());
  }
  EXPECT_EQ(0, vcore_test::counters().instances);
}

}  // namespace
