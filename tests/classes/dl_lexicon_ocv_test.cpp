// The lexicon and the verification tool end to end through the bundled core, which keeps both as
// records: created by their creating constructors, read back (the lexicon's words, the tool's file),
// carried inside a serialised dictionary, cloned and deserialised into tools of their own, cleared
// with the object keeping its handle value, and their arrays through tuples of handles. The
// deep-learning classifier, its results and the deep-learning model are made only by computing
// operators or from a dictionary, which the bundled core does not keep: their operators fail with
// "not available" and leave nothing behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VeskarLib/VDict.h"
#include "VeskarLib/VDlClassifier.h"
#include "VeskarLib/VDlClassifierResult.h"
#include "VeskarLib/VDlClassifierTrainResult.h"
#include "VeskarLib/VDlModel.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VLexicon.h"
#include "VeskarLib/VOCV.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSerializedItem.h"
#include "error_codes.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/item_bytes.h"
#include "support/folder.h"
#include "support/tools_support.h"
#include "tool_end_to_end.h"

using namespace VeskarLib;
using tool_end_to_end::CodeOf;
using tools_test::Show;

namespace {

// The code of the VOperatorException that call() throws (0 when it throws none).
// A clear ends the tool: the object keeps its handle value, the core no longer knows it.
template <class X, class F>
void ExpectClearEndsTool(const X& tool, F clear) {
  const Vlong before = tool.GetHandle();
  clear();
  EXPECT_EQ(before, tool.GetHandle());
  EXPECT_FALSE(tool.IsInitialized());
}

const char kNonAscii[] = "\xc3\xa4pfel";  // "äpfel" in UTF-8

TEST(LexiconEndToEnd, CreateInspectCarryAndClear) {
  VLexicon lexicon("fruit", VTuple("pear").TupleConcat(VTuple(kNonAscii)));
  EXPECT_EQ(Show(VTuple("pear").TupleConcat(VTuple(kNonAscii))), Show(lexicon.InspectLexicon()))
      << "the record answers its words, non-ASCII ones unchanged";
  VLexicon wide(L"fruit", VTuple("fig"));
  EXPECT_EQ("[\"fig\"]", Show(wide.InspectLexicon()));

  VLexicon copy = tool_end_to_end::ThroughSerialisedDictionary(lexicon);
  EXPECT_FALSE(copy == lexicon);
  EXPECT_EQ(Show(lexicon.InspectLexicon()), Show(copy.InspectLexicon()));

  // Replacing the lexicon of an object releases the old one; the copy is untouched.
  copy.CreateLexicon("berries", VTuple("currant"));
  EXPECT_EQ("[\"currant\"]", Show(copy.InspectLexicon()));
  EXPECT_EQ("[\"pear\", \"" + std::string(kNonAscii) + "\"]", Show(lexicon.InspectLexicon()));

  // Looking up and importing compute: not available, and the object keeps its lexicon.
  EXPECT_EQ(verr::kErrNotAvailable, CodeOf([&] { (void)lexicon.LookupLexicon("pear"); }));
  const Vlong held = copy.GetHandle();
  EXPECT_EQ(verr::kErrNotAvailable, CodeOf([&] { copy.ImportLexicon("fruit", "fruit.txt"); }));
  EXPECT_EQ(held, copy.GetHandle());
  EXPECT_EQ(verr::kErrNotAvailable, CodeOf([] { VLexicon l("fruit", "fruit.txt"); }));

  ExpectClearEndsTool(lexicon, [&] { lexicon.ClearLexicon(); });
  EXPECT_EQ(verr::kErrHandle, CodeOf([&] { (void)lexicon.InspectLexicon(); }));
  EXPECT_EQ("[\"currant\"]", Show(copy.InspectLexicon()));
}

class VerificationEndToEnd : public tools_test::Folder {};

TEST_F(VerificationEndToEnd, CreateWriteReadCloneCarryAndClose) {
  const std::string file = Path("tool.ocv");
  VOCV ocv(VTuple("A").TupleConcat(VTuple("B")));
  ocv.WriteOcv(file.c_str());
  VOCV read(file.c_str());
  EXPECT_TRUE(read.IsInitialized());
  EXPECT_FALSE(read == ocv);
  VOCV reread;
  reread.ReadOcv(VString(file.c_str()));
  VOCV deserialized;
  deserialized.DeserializeOcv(ocv.SerializeOcv());
  VOCV carried = tool_end_to_end::ThroughSerialisedDictionary(ocv);

  // Equal records serialise to equal bytes; a tool made from other names does not.
  auto bytes = [](const VOCV& t) { return veskar_test::BytesOf(t.SerializeOcv()); };
  for (const VOCV* same : {&read, &reread, &deserialized, &carried}) EXPECT_EQ(bytes(ocv), bytes(*same));
  VOCV other;
  other.CreateOcvProj(L"C");
  EXPECT_NE(bytes(ocv), bytes(other));

  // The clone is a tool of its own: closing it leaves the original working.
  VOCV clone = ocv.Clone();
  EXPECT_EQ(bytes(ocv), bytes(clone));
  ExpectClearEndsTool(clone, [&] { clone.CloseOcv(); });
  EXPECT_EQ(verr::kErrHandle, CodeOf([&] { (void)clone.SerializeOcv(); }));
  EXPECT_TRUE(ocv.SerializeOcv().IsInitialized());

  // Verifying and training compute: not available.
  const VImage image("byte", 8, 6);
  EXPECT_EQ(verr::kErrNotAvailable, CodeOf([&] { (void)ocv.DoOcvSimple(image, "A", "true", "true", "false", "false", 10.0); }));
  EXPECT_EQ(verr::kErrNotAvailable, CodeOf([&] { ocv.TraindOcvProj(image, "A", "single"); }));

  // A failed read keeps the tool the object held.
  const Vlong held = read.GetHandle();
  EXPECT_NE(verr::kOk, CodeOf([&] { read.ReadOcv(Path("missing.ocv").c_str()); }));
  EXPECT_EQ(held, read.GetHandle());
  EXPECT_EQ(bytes(ocv), bytes(read));
}

// Arrays through tuples of handles: ConvertToTuple gives each element's handle, SetFromTuple takes
// them back (a copy of the array sees it), and a handle of another kind is refused by its type.
TEST(DlLexiconOcvArrays, ThroughTuplesOfHandles) {
  VOCV tools[2] = {VOCV(VTuple("A")), VOCV(VTuple("B"))};
  VOCVArray array(tools, 2);
  VTuple handles = array.ConvertToTuple();
  ASSERT_EQ(2, handles.Length());
  VOCVArray back;
  VOCVArray shared = back;
  back.SetFromTuple(handles);
  ASSERT_EQ(2, shared.Length());
  EXPECT_TRUE(shared.Tools()[0] == tools[0]);
  EXPECT_TRUE(shared.Tools()[1] == tools[1]);

  VLexicon lexica[1] = {VLexicon("fruit", VTuple("pear"))};
  VLexiconArray lexicon_array(lexica, 1);
  VLexiconArray lexicon_back;
  lexicon_back.SetFromTuple(lexicon_array.ConvertToTuple());
  EXPECT_EQ("[\"pear\"]", Show(lexicon_back.Tools()[0].InspectLexicon()));

  struct {
    const char* expected;
    std::function<void()> take;
  } const refusals[] = {
      {"dl_classifier", [&] { VDlClassifierArray a; a.SetFromTuple(handles); }},
      {"dl_classifier_result", [&] { VDlClassifierResultArray a; a.SetFromTuple(handles); }},
      {"dl_classifier_train_result", [&] { VDlClassifierTrainResultArray a; a.SetFromTuple(handles); }},
      {"dl_model", [&] { VDlModelArray a; a.SetFromTuple(handles); }},
      {"lexicon", [&] { VLexiconArray a; a.SetFromTuple(handles); }},
  };
  for (const auto& r : refusals) {
    try {
      r.take();
      ADD_FAILURE() << r.expected << " took a verification tool";
    } catch (const VException& e) {
      EXPECT_EQ("Handle type mismatch (expected " + std::string(r.expected) + ", got ocv)",
                std::string(e.ErrorMessage().Text()));
    }
  }
}

// The core makes no deep-learning tool: reading, creating from a dictionary and training fail
// "not available" and leave no object behind (the test frame's counters); a handle of another kind
// is refused by each class's type check.
TEST(DeepLearningEndToEnd, OperatorsTheCoreDoesNotComputeFailClearly) {
  const VImage image("byte", 8, 6);
  const VDict param;
  const VDlClassifier empty;
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"VDlClassifier(file)", [] { VDlClassifier c("net.vdc"); }},
      {"VDlModel(file)", [] { VDlModel m(L"model.vdm"); }},
      {"VDlModel(backbone, classes, dictionary)", [&] { VDlModel m("backbone.vdm", 3, param); }},
      {"VDlClassifierResult(image, empty classifier)", [&] { VDlClassifierResult r(image, empty); }},
      {"VDlClassifierTrainResult(image, empty classifier, labels)",
       [&] { VDlClassifierTrainResult r(image, empty, VTuple("cat")); }},
      {"ApplyDlClassifier on an empty classifier", [&] { (void)empty.ApplyDlClassifier(image); }},
  };
  for (const auto& c : cases) EXPECT_EQ(verr::kErrNotAvailable, CodeOf(c.call)) << c.what;

  const VOCV ocv(VTuple("A"));
  const VHandle other(static_cast<const VHandle&>(ocv));
  EXPECT_THROW(VDlClassifier{other}, VException);
  EXPECT_THROW(VDlClassifierResult{ocv.GetHandle()}, VException);
  EXPECT_THROW(VDlClassifierTrainResult{other}, VException);
  EXPECT_THROW(VDlModel{other}, VException);
  EXPECT_NO_THROW(VDlModel{VHandle()}) << "an empty handle passes every type check";
}

}  // namespace
