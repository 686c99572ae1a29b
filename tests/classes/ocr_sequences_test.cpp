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
#include "support/recorded_call.h"
#include "tool_end_to_end.h"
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


// Create, the given steps, then the Delete of a load that failed with `code` while `pending` (a
// bit per control output) was still to be loaded.
std::vector<Step> Failed(int index, std::vector<Step> steps, int code, unsigned pending) {
  // The caller gives only the steps between Create and the failure, so Create has to go in at the
  // front here. The vector is taken by value, so a list built by InitAndCall can be handed in
  // directly and a named list of the caller would stay unchanged.
  steps.insert(steps.begin(), Create(index));
  // A load that fails adds no step of its own, so the expected list goes straight from Call to
  // Delete. The mask has bit i set while output i is not yet loaded: a call with output 0 alone
  // gives 1, and one with outputs 0 to 2 that fails on output 0 gives 1 + 2 + 4 = 7.
  steps.push_back(Delete(code, pending));
  return steps;
}
// The loads of a feature selection: the classifier at output 0, the selected features decoded, their
// scores plain.
const std::vector<Step> kSelected = {LoadSingle(0), LoadEnc(1), LoadTuple(2)};

// Init of outputs 0..n-1 and the call.
std::vector<Step> InitAndCall(std::vector<Step> head, int n) {
  // The outputs are announced in rising order after all inputs are stored and before the call.
  // With n = 2 this adds InitOutp(0) and InitOutp(1); n has to match the number of control outputs
  // of the operator, as a wrong count shifts every later step of the comparison.
  for (int i = 0; i < n; ++i) head.push_back(InitOutp(i));
  // The loads are left out because they differ between the forms of a member. A row joins them on
  // behind this list, or passes the list to Failed when no load succeeds.
  head.push_back(Call());
  return head;
}

// One serialise and one deserialise call of a Clone, each ended by its own PostCall.
std::vector<Step> CloneSteps(int serialize, int deserialize) {
  // Both calls have the same shape because a classifier and a serialized item are each passed as a
  // handle: the first stores the classifier and loads the item, the second stores that item and
  // loads the new classifier. The order of the two parts matters, since the second call takes its
  // input from the first.
  return Join(CallSteps(serialize, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)}),
              CallSteps(deserialize, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)}));
}

// The rows marked kComputed need real records in the bundled core, so the box and its file are
// made before any row runs. The rows that name an operator get their outputs from the listed
// answers, one inner list per control output, so the regions and the image need no meaningful
// content.
TEST(OcrSequences, BoxClassifierConstructorsCloneAndMembers) {
  // A tuple of two strings. Being text, it is expected as StoreEnc even in the wide constructor,
  // where the feature name beside it is expected as StoreWide.
  const VTuple chars = VTuple("a").TupleConcat(VTuple("b"));
  // This box is *this for all member rows, so its handle must stay in the object throughout. The
  // row for CloseOcr is scripted, and the rows listed after it still expect the handle of the box
  // at control input 0.
  VOCRBox box(8, 10, 1, "default", chars);
  // The creating and reading rows overwrite made one after the other. The clone has a variable of
  // its own, so that its handle is still there to be compared with the box after the last row.
  VOCRBox made, clone;
  // Iconic inputs are counted from 1 and control inputs from 0, each in its own numbering. That is
  // why TraindOcrClassBox lists StoreIconic(1), StoreIconic(2) and then StoreEnc(1): the last is
  // the second control input, after *this at 0, and does not clash with the regions.
  VRegion regions = recorded_call::Fresh<VRegion>();
  VImage image = recorded_call::Fresh<VImage>();
  // An integer tuple is enough for the class argument, as the operators that take it are scripted.
  // It also shows that the general form settles the store kind without regard to the content: the
  // rows expect StoreEnc(1) although there is no text in t.
  VTuple t(Vlong{1}), r0, r1;
  // InfoOcrClassBox writes its first five outputs here, l[0] to l[4] from outputs 0 to 4. The two
  // tuples that follow come from outputs 5 and 6, which makes the seven InitOutp steps of that
  // row.
  Vlong l[5] = {};
  double conf = 0;
  tool_end_to_end::TempFile file("ocr", "box_sequences");
  // The file must exist before the rows run, because the wide constructor and ReadOcr are computed
  // and really read it. The later row for WriteOcr writes the same path again and is there for its
  // sequence only.
  box.WriteOcr(file.path.c_str());
  // Each char becomes one wchar_t without any decoding, so this names the same file as long as the
  // path is plain ASCII. The string has to outlive the rows, since the constructor row takes its
  // c_str() only when it is run.
  const std::wstring wide(file.path.begin(), file.path.end());
  // A row holds its description, the scripted operator or kComputed, the answers, the call and the
  // expected steps; a row that must fail adds the expected error text. The expected steps are
  // built right here, but the calls are lambdas that run later and capture by reference, so every
  // local they use must live until RunSequenceCases returns.
  const std::vector<SequenceCase> cases = {
      {"VOCRBox(Vlong, Vlong, Vlong, char*, VTuple): three integers in place, the features and the "
       "characters transcoded, the new box loaded",
       kComputed, {}, [&] { made = VOCRBox(8, 10, 1, "default", chars); },
       CallSteps(vop::kCreateOcrClassBox, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreEnc(3), StoreEnc(4), InitOutp(0), Call(), LoadSingle(0)})},
      {"VOCRBox wide: the features wide, the characters (text) transcoded", kComputed, {},
       [&] { made = VOCRBox(8, 10, 1, L"default", chars); },
       CallSteps(vop::kCreateOcrClassBox, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreWide(3), StoreEnc(4), InitOutp(0), Call(), LoadSingle(0)})},
      {"CreateOcrClassBox general: both tuples transcoded, into *this", kComputed, {},
       [&] { made.CreateOcrClassBox(8, 10, 1, VTuple("default"), chars); },
       CallSteps(vop::kCreateOcrClassBox, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreEnc(3), StoreEnc(4), InitOutp(0), Call(), LoadSingle(0)})},
      {"VOCRBox(const wchar_t*): read_ocr with the file name wide", kComputed, {},
       [&] { made = VOCRBox(wide.c_str()); }, CallSteps(vop::kReadOcr, {StoreWide(0), InitOutp(0), Call(), LoadSingle(0)})},
      {"ReadOcr VString: the file name transcoded", kComputed, {}, [&] { made.ReadOcr(VString(file.path.c_str())); },
       CallSteps(vop::kReadOcr, {StoreEnc(0), InitOutp(0), Call(), LoadSingle(0)})},
      {"WriteOcr char: *this, the file name transcoded", kComputed, {}, [&] { box.WriteOcr(file.path.c_str()); },
       CallSteps(vop::kWriteOcr, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), Call()})},
      {"Clone: serialize_ocr into an item, deserialize_ocr into the new box", kComputed, {},
       [&] { clone = box.Clone(); }, CloneSteps(vop::kSerializeOcr, vop::kDeserializeOcr)},
      {"DoOcrSingle: *this, the regions, the image; the classes decoded, the confidences plain", vop::kDoOcrSingle,
       {{Value::S("a"), Value::S("b")}, {Value::D(0.5), Value::D(0.25)}},
       [&] { r0 = box.DoOcrSingle(regions, image, &r1); },
       CallSteps(vop::kDoOcrSingle, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2)}, 2), {LoadEnc(0), LoadTuple(1)}))},
      {"DoOcrMulti with a double*: one string and one real", vop::kDoOcrMulti, {{Value::S("a")}, {Value::D(0.5)}},
       [&] { EXPECT_STREQ("a", box.DoOcrMulti(regions, image, &conf).Text()); },
       CallSteps(vop::kDoOcrMulti, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2)}, 2), {LoadString(0), LoadSingle(1)}))},
      {"InfoOcrClassBox: five integers, then features and characters decoded", vop::kInfoOcrClassBox,
       {{Value::L(8)}, {Value::L(10)}, {Value::L(1)}, {Value::L(7)}, {Value::L(9)}, {Value::S("f")}, {Value::S("a")}},
       [&] { box.InfoOcrClassBox(&l[0], &l[1], &l[2], &l[3], &l[4], &r0, &r1); },
       CallSteps(vop::kInfoOcrClassBox, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE)}, 7),
                      {LoadSingle(0), LoadSingle(1), LoadSingle(2), LoadSingle(3),
                       LoadSingle(4), LoadEnc(5), LoadEnc(6)}))},
      {"TraindOcrClassBox general: the classes transcoded, one real answered in the tuple form too", vop::kTraindOcrClassBox,
       {{Value::D(0.75)}}, [&] { EXPECT_EQ(0.75, box.TraindOcrClassBox(regions, image, t)); },
       CallSteps(vop::kTraindOcrClassBox, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreEnc(1)}, 1), {LoadSingle(0)}))},
      {"TrainfOcrClassBox wide: the training file wide, one real", vop::kTrainfOcrClassBox, {{Value::D(0.5)}},
       [&] { conf = box.TrainfOcrClassBox(L"train.trf"); },
       CallSteps(vop::kTrainfOcrClassBox, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreWide(1)}, 1), {LoadSingle(0)}))},
      {"OcrChangeChar: the characters transcoded", vop::kOcrChangeChar, {}, [&] { box.OcrChangeChar(chars); },
       CallSteps(vop::kOcrChangeChar, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), Call()})},
      {"CloseOcr: only *this", vop::kCloseOcr, {}, [&] { box.CloseOcr(); }, CallSteps(vop::kCloseOcr, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"TestdOcrClassBox general: every confidence, plainly", vop::kTestdOcrClassBox, {{Value::D(0.5), Value::D(0.25)}},
       [&] { r0 = box.TestdOcrClassBox(regions, image, t); },
       CallSteps(vop::kTestdOcrClassBox, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreEnc(1)}, 1), {LoadTuple(0)}))},
      {"TestdOcrClassBox char: the class transcoded, one real", vop::kTestdOcrClassBox, {{Value::D(0.5)}},
       [&] { conf = box.TestdOcrClassBox(regions, image, "a"); },
       CallSteps(vop::kTestdOcrClassBox, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreEnc(1)}, 1), {LoadSingle(0)}))},
      {"OcrGetFeatures: the image at iconic input 1, the features plain", vop::kOcrGetFeatures, {{Value::D(1.0)}},
       [&] { r0 = box.OcrGetFeatures(image); },
       CallSteps(vop::kOcrGetFeatures, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1)}, 1), {LoadTuple(0)}))},
  };
  // None of the calls above has run up to this point. Only now do r0, conf, made and clone receive
  // their values, so checks on them belong below this line.
  RunSequenceCases(cases);
  // A clone is loaded from the output of the deserialise call, so it must hold another handle than
  // its source. Equality here would mean that Clone had handed on the handle of the box instead of
  // a copy.
  EXPECT_FALSE(clone == box) << "the clone holds a box of its own";
}

// Every row here names a scripted operator, since the bundled core keeps no classifier of this
// kind. The rows build on each other: the load that is refused can only show that the old
// classifier is kept if the row before it has loaded one.
TEST(OcrSequences, ConvolutionalClassifierMembers) {
  // The handle is made with the same semantic type that the scripted load rows answer with. The
  // object is const and still serves for every member row, ClearOcrClassCnn on *this included; the
  // rows after that clear again expect its handle at control input 0.
  const VOCRCnn cnn = Tool<VOCRCnn>(vsem::kOcrCnn);
  // target is loaded once and then refuses a second load, held keeps a copy of its state from
  // between the two, and deserialized takes the answer of another operator. Separate objects are
  // needed because the checks after the rows compare them.
  VOCRCnn target, held, deserialized;
  VRegion regions = recorded_call::Fresh<VRegion>();
  VImage image = recorded_call::Fresh<VImage>();
  VTuple t(Vlong{3}), r0, r1;
  // In the wide DoOcrWordCnn row this is both the output argument for the word and the target of
  // the return value. The assignment comes after the call, so the "ab" of output 2 is replaced by
  // the "a" of output 0.
  VString word;
  double d[2] = {};
  // Two rows fail on output 0, both with pending mask 1, but for different reasons. In the first
  // the answer list is empty, so there is nothing to load; in the other a handle is there but has
  // the semantic type of a perceptron classifier. Neither lists LoadSingle(0), because that step
  // is only expected of a load that succeeds.
  const std::vector<SequenceCase> cases = {
      {"VOCRCnn(const wchar_t*): read_ocr_class_cnn with the name wide; an empty answer is no classifier",
       vop::kReadOcrClassCnn, {}, [&] { VOCRCnn made(L"font.occ"); }, Failed(vop::kReadOcrClassCnn, {StoreWide(0), InitOutp(0), Call()}, verr::kErrEmptyOutput, 1),
       "read_ocr_class_cnn 7001"},
      {"ReadOcrClassCnn char: the name transcoded, the classifier into *this", vop::kReadOcrClassCnn, {{Value::H(vsem::kOcrCnn)}},
       [&] { target.ReadOcrClassCnn("font.occ"); }, CallSteps(vop::kReadOcrClassCnn, {StoreEnc(0), InitOutp(0), Call(), LoadSingle(0)})},
      {"ReadOcrClassCnn answering a perceptron classifier: refused in the type check, the instance ended, the "
       "classifier kept",
       vop::kReadOcrClassCnn, {{Value::H(vsem::kOcrMlp)}},
       [&] {
         // The copy must be taken before the call that fails, as it is the only record of what
         // target held. It relies on the row before, which loaded target with a handle of the
         // right type.
         held = target;
         // This call throws, so nothing after it in the lambda would run. The type has to be
         // checked before the old handle is given up; if the handle were replaced first, target
         // would differ from held once the exception arrives.
         target.ReadOcrClassCnn("font.occ");
       },
       Failed(vop::kReadOcrClassCnn, {StoreEnc(0), InitOutp(0), Call()}, verr::kErrLibraryFailure, 1), "AssertHandleType 2"},
      {"DeserializeOcrClassCnn: the item's handle at control input 0", vop::kDeserializeOcrClassCnn, {{Value::H(vsem::kOcrCnn)}},
       [&] { deserialized.DeserializeOcrClassCnn(VSerializedItem()); },
       CallSteps(vop::kDeserializeOcrClassCnn, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)})},
      {"ClearOcrClassCnn static over an empty array: an empty tuple at 0", vop::kClearOcrClassCnn, {},
       [&] { VOCRCnn::ClearOcrClassCnn(VOCRCnnArray()); }, CallSteps(vop::kClearOcrClassCnn, {StoreTuple(0), Call()})},
      {"ClearOcrClassCnn on *this", vop::kClearOcrClassCnn, {}, [&] { cnn.ClearOcrClassCnn(); }, CallSteps(vop::kClearOcrClassCnn, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"DoOcrSingleClassCnn scalar: the number of classes a plain tuple; one class, one real", vop::kDoOcrSingleClassCnn,
       {{Value::S("a")}, {Value::D(0.5)}}, [&] { word = cnn.DoOcrSingleClassCnn(regions, image, t, &d[0]); },
       CallSteps(vop::kDoOcrSingleClassCnn, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreTuple(1)}, 2),
                       {LoadString(0), LoadSingle(1)}))},
      {"DoOcrMultiClassCnn general: the classes decoded, the confidences plain", vop::kDoOcrMultiClassCnn,
       {{Value::S("a"), Value::S("b")}, {Value::D(0.5), Value::D(0.5)}},
       [&] { r0 = cnn.DoOcrMultiClassCnn(regions, image, &r1); },
       CallSteps(vop::kDoOcrMultiClassCnn, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2)}, 2), {LoadEnc(0), LoadTuple(1)}))},
      {"DoOcrWordCnn general: the expression transcoded, two integers; classes decoded, confidences "
       "plain, the word one string, the score one real",
       vop::kDoOcrWordCnn, {{Value::S("a")}, {Value::D(0.5)}, {Value::S("ab")}, {Value::D(0.9)}},
       [&] { r0 = cnn.DoOcrWordCnn(regions, image, VString(".*"), 3, 1, &r1, &word, &d[1]); },
       CallSteps(vop::kDoOcrWordCnn, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG)}, 4),
                       {LoadEnc(0), LoadTuple(1), LoadString(2), LoadSingle(3)}))},
      {"DoOcrWordCnn wide: the expression wide, the strings still decoded", vop::kDoOcrWordCnn,
       {{Value::S("a")}, {Value::D(0.5)}, {Value::S("ab")}, {Value::D(0.9)}},
       [&] { word = cnn.DoOcrWordCnn(regions, image, L".*", 3, 1, &d[0], &word, &d[1]); },
       CallSteps(vop::kDoOcrWordCnn, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreWide(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG)}, 4),
                       {LoadString(0), LoadSingle(1), LoadString(2), LoadSingle(3)}))},
      {"GetParamsOcrClassCnn VString: the name transcoded, the values decoded", vop::kGetParamsOcrClassCnn, {{Value::S("x")}},
       [&] { r0 = cnn.GetParamsOcrClassCnn(VString("classes")); },
       CallSteps(vop::kGetParamsOcrClassCnn, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1)}, 1), {LoadEnc(0)}))},
      {"QueryParamsOcrClassCnn: the names decoded", vop::kQueryParamsOcrClassCnn, {{Value::S("classes")}},
       [&] { r0 = cnn.QueryParamsOcrClassCnn(); }, CallSteps(vop::kQueryParamsOcrClassCnn, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE)}, 1), {LoadEnc(0)}))},
  };
  // The two failures are expected ones and are matched against the error text of their rows. What
  // a row cannot express is the state of the objects afterwards, which the checks below cover.
  RunSequenceCases(cases);
  // Checked ahead of the comparison, so that the equality below is known to speak of a loaded
  // classifier and not of two empty objects.
  EXPECT_TRUE(target.IsInitialized());
  EXPECT_TRUE(target == held) << "the refused load left the classifier loaded before";
  // The item passed to the deserialise call was itself default constructed. The classifier comes
  // wholly from the scripted answer, so this shows that output 0 was loaded into *this.
  EXPECT_TRUE(deserialized.IsInitialized());
  // Both rows answer with the same semantic type, yet each answer stands for a classifier of its
  // own. Equality must therefore tell handles apart and not just types.
  EXPECT_FALSE(deserialized == target);
}

// Creation and Clone are computed, while training, reading and queries are scripted. The selection
// row differs from the others: its classifier is an output, so *this is not stored, and the
// control inputs begin with the file name at 0.
TEST(OcrSequences, NearestNeighbourClassifierMembers) {
  const VTuple chars = VTuple("a").TupleConcat(VTuple("b"));
  // An empty tuple still takes up its input and does not shift the ones behind it. It is passed
  // twice, for inputs 5 and 6: the char constructor expects both as StoreEnc, the wide one expects
  // both as StoreTuple.
  const VTuple none;
  // The seven arguments map to control inputs 0 to 6 in the order written. The constructor rows
  // repeat the same values, so they exercise a creation that is already known to succeed here.
  VOCRKnn knn(8, 10, "constant", "default", chars, none, none);
  // Filled by both constructor rows and by Clone, then used as *this of the selection. That it
  // already holds a classifier changes nothing in the selection row, which lists no handle among
  // its inputs.
  VOCRKnn made;
  VRegion regions = recorded_call::Fresh<VRegion>();
  VImage image = recorded_call::Fresh<VImage>();
  VTuple t(Vlong{1}), r0, r1;
  // GetParamsOcrClassKnn spreads its outputs over these arrays by type, not by position: l[0] and
  // l[1] take outputs 0 and 1, s[0] and s[1] take 2 and 3, r0 takes 4, s[2] takes 5 and l[2] takes
  // 6.
  VString s[3];
  Vlong l[3] = {};
  double d[2] = {};
  // The selection row proves the load order by its failure. Output 0 is left empty while outputs 1
  // and 2 have answers; as the classifier is loaded first, all three are still pending and the
  // mask is 7. Had the features and scores been loaded before it, their bits would be gone and the
  // mask would be 1.
  const std::vector<SequenceCase> cases = {
      {"VOCRKnn char: two integers, every text and tuple transcoded", kComputed, {},
       [&] { made = VOCRKnn(8, 10, "constant", "default", chars, none, none); },
       CallSteps(vop::kCreateOcrClassKnn, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreEnc(2), StoreEnc(3), StoreEnc(4), StoreEnc(5), StoreEnc(6), InitOutp(0), Call(), LoadSingle(0)})},
      {"VOCRKnn wide: the two strings wide, the characters (text) transcoded, the other tuples plain", kComputed, {},
       [&] { made = VOCRKnn(8, 10, L"constant", L"default", chars, none, none); },
       CallSteps(vop::kCreateOcrClassKnn, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreWide(2), StoreWide(3), StoreEnc(4), StoreTuple(5), StoreTuple(6), InitOutp(0), Call(),
                  LoadSingle(0)})},
      {"Clone: serialize_ocr_class_knn, deserialize_ocr_class_knn", kComputed, {}, [&] { made = knn.Clone(); },
       CloneSteps(vop::kSerializeOcrClassKnn, vop::kDeserializeOcrClassKnn)},
      {"DoOcrWordKnn char: the expression transcoded; one class, one confidence, the word, the score", vop::kDoOcrWordKnn,
       {{Value::S("a")}, {Value::D(0.5)}, {Value::S("ab")}, {Value::D(0.9)}},
       [&] { s[0] = knn.DoOcrWordKnn(regions, image, ".*", 3, 1, &d[0], &s[1], &d[1]); },
       CallSteps(vop::kDoOcrWordKnn, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG)}, 4),
                      {LoadString(0), LoadSingle(1), LoadString(2), LoadSingle(3)}))},
      {"TrainfOcrClassKnn VString: the file and both tuples transcoded", vop::kTrainfOcrClassKnn, {},
       [&] { knn.TrainfOcrClassKnn(VString("train.trf"), t, t); }, CallSteps(vop::kTrainfOcrClassKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3), Call()})},
      {"TrainfOcrClassKnn wide: the file wide, both tuples plain", vop::kTrainfOcrClassKnn, {},
       [&] { knn.TrainfOcrClassKnn(L"train.trf", t, t); }, CallSteps(vop::kTrainfOcrClassKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreTuple(2), StoreTuple(3), Call()})},
      {"GetParamsOcrClassKnn scalar: the features one string", vop::kGetParamsOcrClassKnn,
       {{Value::L(8)}, {Value::L(10)}, {Value::S("constant")}, {Value::S("f")}, {Value::S("a")}, {Value::S("none")},
        {Value::L(10)}},
       [&] { knn.GetParamsOcrClassKnn(&l[0], &l[1], &s[0], &s[1], &r0, &s[2], &l[2]); },
       CallSteps(vop::kGetParamsOcrClassKnn, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE)}, 7),
                      {LoadSingle(0), LoadSingle(1), LoadString(2), LoadString(3),
                       LoadEnc(4), LoadString(5), LoadSingle(6)}))},
      {"DoOcrSingleClassKnn general: both counts plain tuples", vop::kDoOcrSingleClassKnn, {{Value::S("a")}, {Value::D(0.5)}},
       [&] { r0 = knn.DoOcrSingleClassKnn(regions, image, t, t, &r1); },
       CallSteps(vop::kDoOcrSingleClassKnn, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreTuple(1), StoreTuple(2)}, 2),
                      {LoadEnc(0), LoadTuple(1)}))},
      {"SelectFeatureSetTrainfKnn char: no handle input, the texts and tuples transcoded; the classifier "
       "(output 0) is loaded first, so its empty answer fails with outputs 1 and 2 still pending",
       vop::kSelectFeatureSetTrainfKnn, {{}, {Value::S("f")}, {Value::D(0.5)}},
       [&] { r0 = made.SelectFeatureSetTrainfKnn("train.trf", "default", "greedy", 8, 10, t, t, &r1); },
       Failed(vop::kSelectFeatureSetTrainfKnn, InitAndCall({StoreEnc(0), StoreEnc(1), StoreEnc(2), StoreSingle(3, V_TYPE_LONG), StoreSingle(4, V_TYPE_LONG), StoreEnc(5), StoreEnc(6)}, 3), verr::kErrEmptyOutput, 7),
       "select_feature_set_trainf_knn 7001"},
      {"ClearOcrClassKnn on *this", vop::kClearOcrClassKnn, {}, [&] { knn.ClearOcrClassKnn(); }, CallSteps(vop::kClearOcrClassKnn, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
  };
  // The sequences are the whole result of this test. The values that the scripted answers leave in
  // the locals are not looked at.
  RunSequenceCases(cases);
}

// Text outputs are expected as decoded in every form, also where the inputs were wide, while
// numeric outputs are loaded as they are. So the wide row of GetRejectionParamsOcrClassMlp ends in
// LoadString(0) and the wide row of GetRegularizationParamsOcrClassMlp in LoadTuple(0).
TEST(OcrSequences, PerceptronClassifierMembers) {
  const VTuple chars = VTuple("a").TupleConcat(VTuple("b"));
  // The nine arguments map to control inputs 0 to 8, with integers at 0, 1, 5, 7 and 8. Those stay
  // in place in both creating rows; only the texts at 2, 3 and 6 change from StoreEnc to
  // StoreWide, and the characters at 4 are StoreEnc in both.
  VOCRMlp mlp(8, 10, "constant", "default", chars, 20, "none", 10, 42);
  // CreateOcrClassMlp and the selection load their classifier into this object itself, whereas the
  // constructor and Clone rows assign a finished one to it. The recorded steps do not differ for
  // that: output 0 is loaded by LoadSingle(0) either way.
  VOCRMlp made;
  VRegion regions = recorded_call::Fresh<VRegion>();
  VImage image = recorded_call::Fresh<VImage>();
  // The numeric tuple shows that the store kind depends on the parameter.
  // SetRegularizationParamsOcrClassMlp takes its values as StoreTuple(2) even in the general form,
  // where the name beside them is StoreEnc(1); the wide selection takes both of its tuples plain
  // too.
  VTuple t(Vlong{1}), r0, r1;
  VString s[3];
  // GetParamsOcrClassMlp has eight outputs of mixed type. These four slots take outputs 0, 1, 5
  // and 7; the strings come from 2 and 6 and the two decoded tuples from 3 and 4.
  Vlong l[4] = {};
  double d[2] = {};
  // Where a member returns one output and takes pointers for the rest, the return value is output
  // 0. For TrainfOcrClassMlpProtected this puts 0.1 into d[0] through LoadSingle(0), and the two
  // logged values into r0 through LoadTuple(1).
  const std::vector<SequenceCase> cases = {
      {"VOCRMlp char: integers in place, the four texts transcoded", kComputed, {},
       [&] { made = VOCRMlp(8, 10, "constant", "default", chars, 20, "none", 10, 42); },
       CallSteps(vop::kCreateOcrClassMlp, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreEnc(2), StoreEnc(3), StoreEnc(4), StoreSingle(5, V_TYPE_LONG), StoreEnc(6), StoreSingle(7, V_TYPE_LONG), StoreSingle(8, V_TYPE_LONG), InitOutp(0), Call(),
                  LoadSingle(0)})},
      {"CreateOcrClassMlp wide: the texts wide, the characters (text) transcoded", kComputed, {},
       [&] { made.CreateOcrClassMlp(8, 10, L"constant", L"default", chars, 20, L"none", 10, 42); },
       CallSteps(vop::kCreateOcrClassMlp, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreWide(2), StoreWide(3), StoreEnc(4), StoreSingle(5, V_TYPE_LONG), StoreWide(6), StoreSingle(7, V_TYPE_LONG), StoreSingle(8, V_TYPE_LONG), InitOutp(0), Call(),
                  LoadSingle(0)})},
      {"Clone: serialize_ocr_class_mlp, deserialize_ocr_class_mlp", kComputed, {}, [&] { made = mlp.Clone(); },
       CloneSteps(vop::kSerializeOcrClassMlp, vop::kDeserializeOcrClassMlp)},
      {"SelectFeatureSetTrainfMlpProtected wide: the four leading strings wide, the tuples plain; the "
       "classifier into *this first, then the features and their scores",
       vop::kSelectFeatureSetTrainfMlpProtected, {{Value::H(vsem::kOcrMlp)}, {Value::S("f")}, {Value::D(0.5)}},
       [&] { r0 = made.SelectFeatureSetTrainfMlpProtected(L"t.trf", L"pw", L"default", L"greedy", 8, 10, t, t, &r1); },
       CallSteps(vop::kSelectFeatureSetTrainfMlpProtected, Join(InitAndCall({StoreWide(0), StoreWide(1), StoreWide(2), StoreWide(3), StoreSingle(4, V_TYPE_LONG), StoreSingle(5, V_TYPE_LONG), StoreTuple(6), StoreTuple(7)}, 3),
                      kSelected))},
      {"ClearOcrClassMlp static over an empty array", vop::kClearOcrClassMlp, {}, [&] { VOCRMlp::ClearOcrClassMlp(VOCRMlpArray()); },
       CallSteps(vop::kClearOcrClassMlp, {StoreTuple(0), Call()})},
      {"DoOcrWordMlp wide: the expression wide, the class and the word still decoded", vop::kDoOcrWordMlp,
       {{Value::S("a")}, {Value::D(0.5)}, {Value::S("ab")}, {Value::D(0.9)}},
       [&] { s[0] = mlp.DoOcrWordMlp(regions, image, L".*", 3, 1, &d[0], &s[1], &d[1]); },
       CallSteps(vop::kDoOcrWordMlp, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreWide(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG)}, 4),
                      {LoadString(0), LoadSingle(1), LoadString(2), LoadSingle(3)}))},
      {"DoOcrSingleClassMlp scalar: the number of classes a plain tuple", vop::kDoOcrSingleClassMlp, {{Value::S("a")}, {Value::D(0.5)}},
       [&] { s[0] = mlp.DoOcrSingleClassMlp(regions, image, t, &d[0]); },
       CallSteps(vop::kDoOcrSingleClassMlp, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreTuple(1)}, 2),
                      {LoadString(0), LoadSingle(1)}))},
      {"TrainfOcrClassMlpProtected VString: file and password transcoded; the error a real, the log plain",
       vop::kTrainfOcrClassMlpProtected, {{Value::D(0.1)}, {Value::D(0.3), Value::D(0.1)}},
       [&] { d[0] = mlp.TrainfOcrClassMlpProtected(VString("t.trf"), VString("pw"), 200, 1.0, 0.01, &r0); },
       CallSteps(vop::kTrainfOcrClassMlpProtected, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreSingle(3, V_TYPE_LONG), StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_DOUBLE)}, 2),
                      {LoadSingle(0), LoadTuple(1)}))},
      {"GetPrepInfoOcrClassMlp char: both strings transcoded, both outputs plain tuples", vop::kGetPrepInfoOcrClassMlp,
       {{Value::D(0.5)}, {Value::D(0.5)}}, [&] { r0 = mlp.GetPrepInfoOcrClassMlp("t.trf", "principal_components", &r1); },
       CallSteps(vop::kGetPrepInfoOcrClassMlp, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2)}, 2), {LoadTuple(0), LoadTuple(1)}))},
      {"GetRejectionParamsOcrClassMlp wide: the name wide, one value decoded", vop::kGetRejectionParamsOcrClassMlp, {{Value::S("no_rejection")}},
       [&] { s[0] = mlp.GetRejectionParamsOcrClassMlp(L"sampling_strategy"); },
       CallSteps(vop::kGetRejectionParamsOcrClassMlp, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreWide(1)}, 1), {LoadString(0)}))},
      {"SetRejectionParamsOcrClassMlp char: name and value transcoded", vop::kSetRejectionParamsOcrClassMlp, {},
       [&] { mlp.SetRejectionParamsOcrClassMlp("sampling_strategy", "hyperbox_around_all_classes"); },
       CallSteps(vop::kSetRejectionParamsOcrClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"SetRegularizationParamsOcrClassMlp general: the name transcoded, the values a plain tuple", vop::kSetRegularizationParamsOcrClassMlp, {},
       [&] { mlp.SetRegularizationParamsOcrClassMlp(VString("weight_prior"), t); },
       CallSteps(vop::kSetRegularizationParamsOcrClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreTuple(2), Call()})},
      {"SetRegularizationParamsOcrClassMlp char: the value a real in place", vop::kSetRegularizationParamsOcrClassMlp, {},
       [&] { mlp.SetRegularizationParamsOcrClassMlp("weight_prior", 0.5); }, CallSteps(vop::kSetRegularizationParamsOcrClassMlp, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"GetRegularizationParamsOcrClassMlp wide: the values plain", vop::kGetRegularizationParamsOcrClassMlp, {{Value::D(0.5)}},
       [&] { r0 = mlp.GetRegularizationParamsOcrClassMlp(L"weight_prior"); },
       CallSteps(vop::kGetRegularizationParamsOcrClassMlp, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreWide(1)}, 1), {LoadTuple(0)}))},
      {"GetParamsOcrClassMlp general: features and characters decoded tuples", vop::kGetParamsOcrClassMlp,
       {{Value::L(8)}, {Value::L(10)}, {Value::S("constant")}, {Value::S("f")}, {Value::S("a")}, {Value::L(20)},
        {Value::S("none")}, {Value::L(10)}},
       [&] { mlp.GetParamsOcrClassMlp(&l[0], &l[1], &s[0], &r0, &r1, &l[2], &s[1], &l[3]); },
       CallSteps(vop::kGetParamsOcrClassMlp, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE)}, 8),
                      {LoadSingle(0), LoadSingle(1), LoadString(2), LoadEnc(3),
                       LoadEnc(4), LoadSingle(5), LoadString(6), LoadSingle(7)}))},
  };
  RunSequenceCases(cases);
}

// The training mode of the two SVM training members is stored with the interface encoding in every
// form but the wide one: the VString and char forms as well as the tuple form.
TEST(OcrSequences, SupportVectorClassifierMembersAndTheRawTrainingMode) {
  const VTuple chars = VTuple("a").TupleConcat(VTuple("b"));
  // The general form mixes VString and VTuple arguments, and all of the texts are expected as
  // StoreEnc. The eleven arguments map to control inputs 0 to 10, with the two reals at 6 and 7 in
  // place as V_TYPE_DOUBLE.
  VOCRSvm svm(8, 10, VString("constant"), VTuple("default"), chars, VString("rbf"), 0.02, 0.05,
              VString("one-versus-one"), VString("normalization"), 10);
  // reduced stays apart from svm because ReduceOcrClassSvm returns a new classifier, unlike the
  // selection, which loads its result into the object it is called on. made goes through creation,
  // Clone, selection and a clear in turn.
  VOCRSvm made, reduced;
  VRegion regions = recorded_call::Fresh<VRegion>();
  VImage image = recorded_call::Fresh<VImage>();
  VTuple t(Vlong{1}), r0, r1;
  VString s;
  double d = 0;
  // The training mode is the last input: 3 in the plain member, 4 in the protected one, where the
  // password takes input 2. The tuple form expects it as StoreEnc, the wide form as StoreWide, and
  // the VString and char forms as StoreSingle with V_TYPE_STRING, although the file name in those
  // same two rows is StoreEnc(1).
  const std::vector<SequenceCase> cases = {
      {"VOCRSvm general: integers and reals in place, every text and tuple transcoded", kComputed, {},
       [&] { made = VOCRSvm(8, 10, VString("constant"), VTuple("default"), chars, VString("rbf"), 0.02, 0.05,
                            VString("one-versus-one"), VString("normalization"), 10); },
       CallSteps(vop::kCreateOcrClassSvm, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreEnc(2), StoreEnc(3), StoreEnc(4), StoreEnc(5), StoreSingle(6, V_TYPE_DOUBLE), StoreSingle(7, V_TYPE_DOUBLE), StoreEnc(8), StoreEnc(9), StoreSingle(10, V_TYPE_LONG), InitOutp(0),
                  Call(), LoadSingle(0)})},
      {"Clone: serialize_ocr_class_svm, deserialize_ocr_class_svm", kComputed, {}, [&] { made = svm.Clone(); },
       CloneSteps(vop::kSerializeOcrClassSvm, vop::kDeserializeOcrClassSvm)},
      {"TrainfOcrClassSvm general", vop::kTrainfOcrClassSvm, {}, [&] { svm.TrainfOcrClassSvm(VTuple("t.trf"), 0.001, VTuple("default")); },
       CallSteps(vop::kTrainfOcrClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), StoreEnc(3), Call()})},
      {"TrainfOcrClassSvm VString: the training mode raw", vop::kTrainfOcrClassSvm, {},
       [&] { svm.TrainfOcrClassSvm(VString("t.trf"), 0.001, VString("default")); },
       CallSteps(vop::kTrainfOcrClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_STRING), Call()})},
      {"TrainfOcrClassSvm char: the training mode raw", vop::kTrainfOcrClassSvm, {},
       [&] { svm.TrainfOcrClassSvm("t.trf", 0.001, "default"); }, CallSteps(vop::kTrainfOcrClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_STRING), Call()})},
      {"TrainfOcrClassSvm wide: both strings wide", vop::kTrainfOcrClassSvm, {}, [&] { svm.TrainfOcrClassSvm(L"t.trf", 0.001, L"default"); },
       CallSteps(vop::kTrainfOcrClassSvm, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreSingle(2, V_TYPE_DOUBLE), StoreWide(3), Call()})},
      {"TrainfOcrClassSvmProtected general", vop::kTrainfOcrClassSvmProtected, {},
       [&] { svm.TrainfOcrClassSvmProtected(VTuple("t.trf"), VTuple("pw"), 0.001, VTuple("default")); },
       CallSteps(vop::kTrainfOcrClassSvmProtected, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreSingle(3, V_TYPE_DOUBLE), StoreEnc(4), Call()})},
      {"TrainfOcrClassSvmProtected VString: the training mode raw", vop::kTrainfOcrClassSvmProtected, {},
       [&] { svm.TrainfOcrClassSvmProtected(VString("t.trf"), VString("pw"), 0.001, VString("default")); },
       CallSteps(vop::kTrainfOcrClassSvmProtected, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_STRING), Call()})},
      {"TrainfOcrClassSvmProtected char: the training mode raw", vop::kTrainfOcrClassSvmProtected, {},
       [&] { svm.TrainfOcrClassSvmProtected("t.trf", "pw", 0.001, "default"); },
       CallSteps(vop::kTrainfOcrClassSvmProtected, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_STRING), Call()})},
      {"TrainfOcrClassSvmProtected wide: the three strings wide", vop::kTrainfOcrClassSvmProtected, {},
       [&] { svm.TrainfOcrClassSvmProtected(L"t.trf", L"pw", 0.001, L"default"); },
       CallSteps(vop::kTrainfOcrClassSvmProtected, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), StoreSingle(3, V_TYPE_DOUBLE), StoreWide(4), Call()})},
      {"SelectFeatureSetTrainfSvm VString: the classifier loaded first", vop::kSelectFeatureSetTrainfSvm,
       {{Value::H(vsem::kOcrSvm)}, {Value::S("f")}, {Value::D(0.5)}},
       [&] { r0 = made.SelectFeatureSetTrainfSvm(VString("t.trf"), VString("default"), VString("greedy"), 8, 10, t, t,
                                                 &r1); },
       CallSteps(vop::kSelectFeatureSetTrainfSvm, Join(InitAndCall({StoreEnc(0), StoreEnc(1), StoreEnc(2), StoreSingle(3, V_TYPE_LONG), StoreSingle(4, V_TYPE_LONG), StoreEnc(5), StoreEnc(6)}, 3), kSelected))},
      {"ClearOcrClassSvm static over an empty array", vop::kClearOcrClassSvm, {}, [&] { VOCRSvm::ClearOcrClassSvm(VOCRSvmArray()); },
       CallSteps(vop::kClearOcrClassSvm, {StoreTuple(0), Call()})},
      {"ClearOcrClassSvm on *this", vop::kClearOcrClassSvm, {}, [&] { made.ClearOcrClassSvm(); }, CallSteps(vop::kClearOcrClassSvm, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"DoOcrWordSvm char: the classes a decoded tuple, the word one string, the score one real", vop::kDoOcrWordSvm,
       {{Value::S("a"), Value::S("b")}, {Value::S("ab")}, {Value::D(0.9)}},
       [&] { r0 = svm.DoOcrWordSvm(regions, image, ".*", 3, 1, &s, &d); },
       CallSteps(vop::kDoOcrWordSvm, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG)}, 3),
                      {LoadEnc(0), LoadString(1), LoadSingle(2)}))},
      {"DoOcrSingleClassSvm: the number of classes a plain tuple", vop::kDoOcrSingleClassSvm, {{Value::S("a")}},
       [&] { r0 = svm.DoOcrSingleClassSvm(regions, image, t); },
       CallSteps(vop::kDoOcrSingleClassSvm, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreTuple(1)}, 1), {LoadEnc(0)}))},
      {"ReduceOcrClassSvm char: the method transcoded; the new classifier from output 0", vop::kReduceOcrClassSvm,
       {{Value::H(vsem::kOcrSvm)}}, [&] { reduced = svm.ReduceOcrClassSvm("bottom_up", 2, 0.001); },
       CallSteps(vop::kReduceOcrClassSvm, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_DOUBLE)}, 1), {LoadSingle(0)}))},
      {"GetSupportVectorNumOcrClassSvm: one integer, the counts per machine plain", vop::kGetSupportVectorNumOcrClassSvm,
       {{Value::L(12)}, {Value::L(5), Value::L(7)}},
       [&] { EXPECT_EQ(12, svm.GetSupportVectorNumOcrClassSvm(&r0)); },
       CallSteps(vop::kGetSupportVectorNumOcrClassSvm, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE)}, 2), {LoadSingle(0), LoadTuple(1)}))},
      {"GetSupportVectorOcrClassSvm: the indices a plain tuple, one real", vop::kGetSupportVectorOcrClassSvm, {{Value::D(3.0)}},
       [&] { d = svm.GetSupportVectorOcrClassSvm(t); },
       CallSteps(vop::kGetSupportVectorOcrClassSvm, Join(InitAndCall({StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1)}, 1), {LoadSingle(0)}))},
  };
  // The row for ClearOcrClassSvm on *this also uses made and stands after the selection. The check
  // therefore relies on that member leaving the handle in the object; a clear that emptied the
  // object would make it fail.
  RunSequenceCases(cases);  EXPECT_TRUE(made.IsInitialized()) << "the selection loaded its classifier";
  // The reduced classifier arrives as a return value, so this shows that the handle loaded from
  // output 0 survived the way out of the member and into the assignment.
  EXPECT_TRUE(reduced.IsInitialized());
  // The reduction must leave its source alone and answer with a classifier of its own. Equal
  // handles would mean that the result was only a second reference to svm.
  EXPECT_FALSE(reduced == svm);
}

// A Clone whose serialise fails (the bundled core keeps no convolutional classifier) passes the
// operator's failure on and leaves no item, result or instance behind.
TEST(OcrSequences, AFailedCloneLeavesNothingBehind) {
  // The classifier needs a handle so that Clone has something to store at control input 0. The
  // object has to be made before the scripts are dropped below.
  const VOCRCnn cnn = Tool<VOCRCnn>(vsem::kOcrCnn);
  // With nothing scripted, the serialise call reaches the bundled core and fails there. An answer
  // still scripted for that operator could let the first call succeed, and the path under test
  // would not be taken.
  vcore_test::unscript_all();
  // Only the operator exception is caught. An exception of another type leaves the test body, and
  // GoogleTest reports it as a failure of the test.
  try {
    // The result is dropped on purpose, as the call is expected to throw from the first of its two
    // operator calls. The deserialise call is then not reached, because there is no item to feed
    // it.
    cnn.Clone();
    // Reached only when Clone returns normally. ADD_FAILURE records the failure without leaving
    // the test, so the instance count below is checked in that case too.
    ADD_FAILURE() << "a convolutional classifier was cloned";
  } catch (const VOperatorException& e) {
    // The name tells which of the two calls failed. A deserialise name here would mean that Clone
    // had gone on after the serialise call failed, or that this call had wrongly succeeded.
    EXPECT_STREQ("serialize_ocr_class_cnn", e.ProcName().Text());
  }
  // Placed behind the try block so that the exception has unwound everything inside Clone before
  // the count is read. A value above 0 would mean that the failing path had left the instance of
  // the serialise call open.
  EXPECT_EQ(0, vcore_test::counters().instances);
}

}  // namespace
