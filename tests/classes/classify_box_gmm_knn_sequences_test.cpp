// The call sequences of the box classifier and its sample sets, the classification lookup table and
// the Gaussian-mixture and k-nearest-neighbour classifiers, typed by hand from the class
// descriptions (not from the registry): where the object's handle goes (the sample set's members
// store the set first, at control input 1, and the box at 0), which inputs are transcoded, stored
// plainly or wide, how the outputs are loaded, the creating constructors, the box's default
// constructor and its in-place Clone, the static forms over arrays and the box arrays whose
// elements create a box each before they take their handles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VClassBox.h"
#include "VeskarLib/VClassGmm.h"
#include "VeskarLib/VClassKnn.h"
#include "VeskarLib/VClassLUT.h"
#include "VeskarLib/VClassMlp.h"
#include "VeskarLib/VClassSvm.h"
#include "VeskarLib/VClassTrainData.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VFeatureSet.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/scripted_values.h"
#include "support/steps.h"
#include "support/handles.h"
#include "error_codes.h"
#include "semantic_types.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using recorded_call::Tool;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using sequence_cases::Made;

// The complete nested call of VClassBox(): create_class_box, its handle loaded into the box.
std::vector<Step> CreateBox() {
  // create_class_box takes no inputs, so the list begins with preparing output 0. CallSteps
  // supplies the frame around the listed steps; the cases that need a particular ending write
  // Create and Delete out themselves.
  return CallSteps(vop::kCreateClassBox, {InitOutp(0), Call(), LoadSingle(0)});
}

// Joins the step lists of several operators into the one flat list that a recording yields. The
// order of the parts is the order in which the operators must run, and an empty part adds nothing.
std::vector<Step> Concat(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  // Appending at the end keeps the order within and between parts. For Clone of a box this gives
  // the serialise steps, then the create steps, then the deserialise steps.
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Runs the call with the recording on and no operator scripted (the bundled core keeps box,
// mixture and neighbour classifiers as records): no failure and exactly the typed steps.
void ExpectUnscripted(const char* what, const std::function<void()>& call, const std::vector<Step>& steps) {
  // A script left on from an earlier call would answer in place of the bundled core, so scripts
  // are dropped before the recording starts.
  vcore_test::unscript_all();
  std::vector<Step> got;
  // Record hands back the failure as text and the steps through the pointer, so an empty string
  // means the call ended without an error.
  EXPECT_EQ("", recorded_call::Record(call, &got)) << what;
  // Both lists are turned into text before they are compared, so a mismatch shows the two
  // sequences side by side. The comparison covers order as well as content: the same stores in
  // another order fail.
  EXPECT_EQ(vcore_test::describe(steps), vcore_test::describe(got)) << what;
  // An operator instance that the call created but did not end would still be counted here, even
  // when the recorded steps match.
  EXPECT_EQ(0, vcore_test::counters().instances) << what;
}

// A feature selection: the classifier at output 0, the selected features and their scores after it.
std::vector<Step> Selected(int index, std::vector<Step> steps) {
  // The loads are appended, so the list passed in must already end with Call(). The handle is
  // loaded as a single value, the names need decoding because they are text, and the scores come
  // back as a plain tuple.
  steps.insert(steps.end(), {LoadSingle(0), LoadEnc(1), LoadTuple(2)});
  return CallSteps(index, std::move(steps));
}

using veskar_test::ScriptedLongs;

// Each case gives a description, the operator, the scripted values with one list per output, the
// call, and the steps expected from it. The argument types pick the overload: a VString or a char
// literal leads to StoreEnc, an L"" literal to StoreWide, and a bare 0.5 to a single real in
// place.
TEST(ClassifySequences, BoxMembers) {
  // The box is const, so the members called on it below must be const too, even ReadClassBox,
  // DeserializeClassBox and CloseClassBox. Those pass the held handle as input 0 and load no
  // handle back into the object.
  const VClassBox box = Tool<VClassBox>(vsem::kClassBox);
  const VFeatureSet set = Tool<VFeatureSet>(vsem::kFeatureSet);
  const VSerializedItem item = Tool<VSerializedItem>(vsem::kSerializedItem);
  const VImage image = Fresh<VImage>();
  const VRegion region = Fresh<VRegion>();
  // A tuple holding just a real is enough for both kinds of input. LearnClassBox stores it with
  // StoreEnc and SetClassBoxParam with StoreTuple, so the step follows from the parameter and not
  // from what the tuple contains.
  const VTuple t(1.5);
  VTuple got, o1, o2, o3, o4, o5;
  // Passing the addresses of these integers selects the single-value DescriptClassBox, which loads
  // with LoadSingle; passing the tuples o1 to o5 selects the general form, which loads with
  // LoadTuple.
  Vlong n = 0, l1 = 0, l2 = 0, l3 = 0, l4 = 0, l5 = 0;
  double d = 0;
  // Traced for LearnSampsetBox(set, "out", 10, 0.5, 3): box handle at 0, set handle at 1, file
  // name at 2, 10 as an integer at 3, 0.5 as a real at 4 and 3 as an integer at 5. No output is
  // prepared because nothing is returned.
  const std::vector<Step> learnFromBox = {StoreSingle(0, V_TYPE_HANDLE),        StoreSingle(1, V_TYPE_HANDLE), StoreEnc(2), StoreSingle(3, V_TYPE_LONG),
                                          StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_LONG), Call()};
  // The input positions are the same as in the list above; just the first two stores are swapped,
  // since the object a member is called on stores its own handle first. Because the comparison is
  // sensitive to order, one list cannot serve both classes.
  const std::vector<Step> learnFromSet = {StoreSingle(1, V_TYPE_HANDLE),        StoreSingle(0, V_TYPE_HANDLE), StoreEnc(2), StoreSingle(3, V_TYPE_LONG),
                                          StoreSingle(4, V_TYPE_DOUBLE), StoreSingle(5, V_TYPE_LONG), Call()};
  // Outputs that are loaded as single values are scripted with one value each, as a single load of
  // an output without a value fails. The general DescriptClassBox gets two integers per output to
  // show that whole tuples come back. Iconic objects are numbered from 1, apart from the control
  // values: ClassNdimBox stores the handle at control 0 and the image at iconic 1.
  const std::vector<SequenceCase> cases = {
      {"GetClassBoxParam char: the name transcoded, the value loaded plainly", vop::kGetClassBoxParam,
       {{Value::D(1.0)}},
       [&] { got = box.GetClassBoxParam("min_thresh"); },
       CallSteps(vop::kGetClassBoxParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadTuple(0)})},
      {"GetClassBoxParam wide: the name wide", vop::kGetClassBoxParam, {{Value::D(1.0)}},
       [&] { got = box.GetClassBoxParam(L"min_thresh"); },
       CallSteps(vop::kGetClassBoxParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(), LoadTuple(0)})},
      {"SetClassBoxParam general: the name transcoded, the value tuple plainly", vop::kSetClassBoxParam, {},
       [&] { box.SetClassBoxParam(VString("min_thresh"), t); },
       CallSteps(vop::kSetClassBoxParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreTuple(2), Call()})},
      {"SetClassBoxParam char: the value a real in place", vop::kSetClassBoxParam,
       {}, [&] { box.SetClassBoxParam("min_thresh", 0.5); },
       CallSteps(vop::kSetClassBoxParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"SetClassBoxParam wide: the name wide, the real in place", vop::kSetClassBoxParam, {},
       [&] { box.SetClassBoxParam(L"min_thresh", 0.5); },
       CallSteps(vop::kSetClassBoxParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreSingle(2, V_TYPE_DOUBLE), Call()})},
      {"VClassBox::LearnSampsetBox: box at 0, set at 1, the file name transcoded, numbers in place",
       vop::kLearnSampsetBox, {},
       [&] { box.LearnSampsetBox(set, VString("out"), 10, 0.5, 3); }, CallSteps(vop::kLearnSampsetBox, learnFromBox)},
      {"VFeatureSet::LearnSampsetBox char: the set stored first at 1, then the box at 0", vop::kLearnSampsetBox, {},
       [&] { set.LearnSampsetBox(box, "out", 10, 0.5, 3); }, CallSteps(vop::kLearnSampsetBox, learnFromSet)},
      {"VFeatureSet::LearnSampsetBox wide: the file name wide", vop::kLearnSampsetBox, {},
       [&] { set.LearnSampsetBox(box, L"out", 10, 0.5, 3); },
       CallSteps(vop::kLearnSampsetBox, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), StoreWide(2), StoreSingle(3, V_TYPE_LONG), StoreSingle(4, V_TYPE_DOUBLE),
                        StoreSingle(5, V_TYPE_LONG), Call()})},
      {"VClassBox::TestSampsetBox: the set at 1, one real back", vop::kTestSampsetBox, {{Value::D(0.25)}},
       [&] { d = box.TestSampsetBox(set); },
       CallSteps(vop::kTestSampsetBox, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)})},
      {"VFeatureSet::TestSampsetBox: the set first at 1, the box at 0", vop::kTestSampsetBox, {{Value::D(0.25)}},
       [&] { d = set.TestSampsetBox(box); },
       CallSteps(vop::kTestSampsetBox, {StoreSingle(1, V_TYPE_HANDLE), StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)})},
      {"DescriptClassBox single-value: one integer in, six integers out in order", vop::kDescriptClassBox,
       {ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1)},
       [&] { n = box.DescriptClassBox(2, &l1, &l2, &l3, &l4, &l5); },
       CallSteps(vop::kDescriptClassBox, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), InitOutp(1),
                        InitOutp(2), InitOutp(3), InitOutp(4), InitOutp(5),
                        Call(), LoadSingle(0), LoadSingle(1), LoadSingle(2),
                        LoadSingle(3), LoadSingle(4), LoadSingle(5)})},
      {"DescriptClassBox general: six tuples", vop::kDescriptClassBox,
       {ScriptedLongs(2), ScriptedLongs(2), ScriptedLongs(2), ScriptedLongs(2), ScriptedLongs(2), ScriptedLongs(2)},
       [&] { got = box.DescriptClassBox(2, &o1, &o2, &o3, &o4, &o5); },
       CallSteps(vop::kDescriptClassBox, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), InitOutp(1),
                        InitOutp(2), InitOutp(3), InitOutp(4), InitOutp(5),
                        Call(), LoadTuple(0), LoadTuple(1), LoadTuple(2),
                        LoadTuple(3), LoadTuple(4), LoadTuple(5)})},
      {"LearnClassBox: the features transcoded, the class in place", vop::kLearnClassBox,
       {}, [&] { box.LearnClassBox(t, 4); },
       CallSteps(vop::kLearnClassBox, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), Call()})},
      {"EnquireRejectClassBox: the features transcoded, one class back", vop::kEnquireRejectClassBox, {ScriptedLongs(1)},
       [&] { n = box.EnquireRejectClassBox(t); },
       CallSteps(vop::kEnquireRejectClassBox, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadSingle(0)})},
      {"ClassNdimBox: the box at 0, the image at iconic 1, the region returned", vop::kClassNdimBox, {},
       [&] { const VRegion r = box.ClassNdimBox(image); },
       CallSteps(vop::kClassNdimBox, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), InitOutp(1), Call(), LoadIconic(1)})},
      {"LearnNdimBox: two regions and the image at iconic 1 to 3", vop::kLearnNdimBox, {},
       [&] { box.LearnNdimBox(region, region, image); },
       CallSteps(vop::kLearnNdimBox, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreIconic(3), Call()})},
      {"DeserializeClassBox: the held box at 0 filled from the item at 1, no output", vop::kDeserializeClassBox, {},
       [&] { box.DeserializeClassBox(item); }, CallSteps(vop::kDeserializeClassBox, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), Call()})},
      {"ReadClassBox wide: into the held box, the file name wide", vop::kReadClassBox,
       {}, [&] { box.ReadClassBox(L"box"); },
       CallSteps(vop::kReadClassBox, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
      {"WriteClassBox: the file name transcoded", vop::kWriteClassBox, {}, [&] { box.WriteClassBox(VString("box")); },
       CallSteps(vop::kWriteClassBox, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), Call()})},
      {"CloseClassBox: the box alone", vop::kCloseClassBox,
       {}, [&] { box.CloseClassBox(); }, CallSteps(vop::kCloseClassBox, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
  };
  // The lambdas hold references to the locals above and run here, not where they are written, so
  // those locals must outlive this call.
  RunSequenceCases(cases);
}

// The box's default constructor creates a box; so does every element an array builds, before the
// element takes the given handle. A raw handle value creates nothing; Clone serialises, creates the
// target box and deserialises into it.
TEST(ClassifySequences, BoxFrameCreates) {
  // This box is created before any recording starts, so its own create_class_box does not appear
  // in the lists below. It is a record of the bundled core, which lets Clone serialise it without
  // a script.
  VClassBox held;
  // The box also goes out of scope inside the recorded lambda. The expected list ends with the
  // create, so releasing the handle adds no operator step.
  ExpectUnscripted("VClassBox(): a complete create_class_box, loaded into the object", [] { VClassBox box; },
                   CreateBox());
  // An empty list means that no operator runs at all, neither when the handle is taken nor when
  // the temporary box is destroyed.
  ExpectUnscripted("VClassBox(Vlong): a raw handle value, no create", [&] { VClassBox box(held.GetHandle()); }, {});
  // The cast selects the constructor from VHandle; without it the argument is a VClassBox and the
  // copy constructor would be chosen instead.
  ExpectUnscripted("VClassBox(const VHandle&): no create", [&] { VClassBox box(static_cast<const VHandle&>(held)); },
                   {});
  // deserialize_class_box takes the target box as input 0 and the item as input 1 and has no
  // output, so the target must exist beforehand. That is why a create stands between the two
  // calls, unlike in the mixture classifier's Clone further down.
  ExpectUnscripted("Clone: serialise, create the target, deserialise into it in place",
                   [&] { const VClassBox clone = held.Clone(); },
                   Concat({CallSteps(vop::kSerializeClassBox, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)}),
                           CreateBox(), CallSteps(vop::kDeserializeClassBox, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), Call()})}));
  // The steps are the same as for the default constructor. No clearing operator shows up for the
  // box that is replaced.
  ExpectUnscripted("CreateClassBox: a new box replaces the held one", [&] { held.CreateClassBox(); }, CreateBox());
  VClassBox three[3];
  // The array first builds its elements with the default constructor, one create each, and then
  // assigns the given boxes over them. The assignments themselves add no steps, so three creates
  // are the whole list.
  ExpectUnscripted("VClassBoxArray(boxes, 3): three creates, then the three assignments",
                   [&] { VClassBoxArray a(three, 3); }, Concat({CreateBox(), CreateBox(), CreateBox()}));
  // Just the first two of the three boxes are taken. The temporary array creates two boxes of its
  // own as well, but outside the recording.
  const VTuple handles = VClassBoxArray(three, 2).ConvertToTuple();
  VClassBoxArray filled;
  ExpectUnscripted("SetFromTuple of two handles: two creates before the handles are taken",
                   [&] { filled.SetFromTuple(handles); }, Concat({CreateBox(), CreateBox()}));
  // A wrong length stops the test here, before element 1 is read.
  ASSERT_EQ(2, filled.Length());
  // Element 1 must hold the handle that was passed in, not that of the box created for it a moment
  // earlier.
  EXPECT_TRUE(filled.Tools()[1] == three[1]);

  // When the create or the deserialise of Clone fails, the exception leaves Clone with that
  // operator's name; the item and the created box are released (the test main's counters) and the
  // source keeps its box.
  const _Vhandle* source = veskar_test::RawHandle(held);
  // The two failing operators cover both sides of the target's creation: with create_class_box
  // there is an item but no target yet, with deserialize_class_box both already exist and must be
  // let go.
  for (const int failing : {vop::kCreateClassBox, vop::kDeserializeClassBox}) {
    vcore_test::Script fail;
    fail.call = verr::kErrNotAvailable;
    // One operator is scripted to fail at its call; the others that Clone uses still run in the
    // bundled core, so Clone gets exactly as far as the chosen step.
    vcore_test::script(failing, fail);
    try {
      held.Clone();
      // ADD_FAILURE notes the failure without leaving the test, so the script is still removed
      // below.
      ADD_FAILURE() << failing << " failed, yet Clone answered";
    } catch (const VOperatorException& e) {
      // The name shows at which step Clone stopped. In the first pass it must be create_class_box,
      // in the second deserialize_class_box, which also proves that the create succeeded that
      // time.
      EXPECT_STREQ(failing == vop::kCreateClassBox ? "create_class_box" : "deserialize_class_box", e.ProcName().Text());
    }
    // The script must go before the next pass. If create_class_box still failed then, Clone would
    // stop there again and not reach the deserialise under test.
    vcore_test::unscript_all();
    EXPECT_EQ(0, vcore_test::counters().instances);
    // Comparing the raw pointer shows that the source still holds the very same box, not an equal
    // copy.
    EXPECT_EQ(source, veskar_test::RawHandle(held));
  }
}

// The calls run in two batches: first those that load a new handle into a feature set or lookup
// table, then those that work on an existing one. The tables built from the four classifier kinds
// differ in the operator alone, so they share one list of steps.
TEST(ClassifySequences, FeatureSetAndLookupTable) {
  const VClassKnn knn = Tool<VClassKnn>(vsem::kClassKnn);
  const VClassGmm gmm = Tool<VClassGmm>(vsem::kClassGmm);
  const VClassSvm svm = Tool<VClassSvm>(vsem::kClassSvm);
  const VClassMlp mlp = Tool<VClassMlp>(vsem::kClassMlp);
  const VClassLUT lut = Tool<VClassLUT>(vsem::kClassLut);
  const VFeatureSet set = Tool<VFeatureSet>(vsem::kFeatureSet);
  const VImage image = Fresh<VImage>();
  // The values hold an integer, yet they go in through StoreEnc like the names, because these
  // generic value parameters can also carry text.
  const VTuple names("bit_depth"), values(Vlong{8});
  // A default-built lookup table holds nothing, and building it needs no operator, unlike a box.
  // Two cases below load into it in turn, so the second replaces the table left by the first.
  VClassLUT target;
  VFeatureSet read;
  // The list stops at Call() because Made adds the load of the new handle, as a comparison with
  // CreateBox shows: there the same kind of load is written out for CallSteps.
  const std::vector<Step> fromClassifier = {StoreSingle(0, V_TYPE_HANDLE),          StoreEnc(1), StoreEnc(2),
                                            InitOutp(0), Call()};
  // Output 0 is scripted with a handle of the semantic type that the receiving class expects. A
  // handle of another type would be refused on loading, as a case in the next test shows for
  // boxes.
  const std::vector<SequenceCase> creating = {
      {"VFeatureSet(const VString&): the file name transcoded", vop::kReadSampset,
       {{Value::H(vsem::kFeatureSet)}}, [] { VFeatureSet s(VString("set")); },
       Made(vop::kReadSampset, {StoreEnc(0), InitOutp(0), Call()})},
      {"VFeatureSet(const wchar_t*): the file name wide", vop::kReadSampset,
       {{Value::H(vsem::kFeatureSet)}}, [] { VFeatureSet s(L"set"); },
       Made(vop::kReadSampset, {StoreWide(0), InitOutp(0), Call()})},
      {"ReadSampset char: into the object", vop::kReadSampset,
       {{Value::H(vsem::kFeatureSet)}}, [&] { read.ReadSampset("set"); },
       Made(vop::kReadSampset, {StoreEnc(0), InitOutp(0), Call()})},
      {"VClassLUT(const VClassKnn&, ...): the classifier at 0, both tuples transcoded", vop::kCreateClassLutKnn,
       {{Value::H(vsem::kClassLut)}},
       [&] { VClassLUT l(knn, names, values); }, Made(vop::kCreateClassLutKnn, fromClassifier)},
      {"VClassLUT(const VClassGmm&, ...)", vop::kCreateClassLutGmm,
       {{Value::H(vsem::kClassLut)}}, [&] { VClassLUT l(gmm, names, values); },
       Made(vop::kCreateClassLutGmm, fromClassifier)},
      {"CreateClassLutGmm on a default-built table: the same three inputs", vop::kCreateClassLutGmm,
       {{Value::H(vsem::kClassLut)}},
       [&] { target.CreateClassLutGmm(gmm, names, values); }, Made(vop::kCreateClassLutGmm, fromClassifier)},
      {"VClassLUT(const VClassSvm&, ...)", vop::kCreateClassLutSvm,
       {{Value::H(vsem::kClassLut)}}, [&] { VClassLUT l(svm, names, values); },
       Made(vop::kCreateClassLutSvm, fromClassifier)},
      {"CreateClassLutMlp", vop::kCreateClassLutMlp,
       {{Value::H(vsem::kClassLut)}}, [&] { target.CreateClassLutMlp(mlp, names, values); },
       Made(vop::kCreateClassLutMlp, fromClassifier)},
  };
  RunSequenceCases(creating);
  // An array without elements shows that the static ClearClassLut still calls the operator. It
  // hands over the array's tuple with StoreTuple, where the member form stores its one handle with
  // StoreSingle.
  VClassLUTArray none;
  const std::vector<SequenceCase> cases = {
      {"ClearSampset", vop::kClearSampset,
       {}, [&] { set.ClearSampset(); }, CallSteps(vop::kClearSampset, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"ClassifyImageClassLut: the table at 0, the image at iconic 1", vop::kClassifyImageClassLut, {},
       [&] { const VRegion r = lut.ClassifyImageClassLut(image); },
       CallSteps(vop::kClassifyImageClassLut, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), InitOutp(1), Call(), LoadIconic(1)})},
      {"ClearClassLut(): the table alone", vop::kClearClassLut, {}, [&] { lut.ClearClassLut(); },
       CallSteps(vop::kClearClassLut, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
      {"ClearClassLut(array of none): the array's tuple at 0", vop::kClearClassLut,
       {}, [&] { VClassLUT::ClearClassLut(none); },
       CallSteps(vop::kClearClassLut, {StoreTuple(0), Call()})},
  };
  RunSequenceCases(cases);
}

// With create_class_box scripted to answer fresh boxes: CreateClassBox replaces the held box, every
// element of an array filled from handles is created first and then takes its handle (the created
// boxes go), and a tool of another semantic type is refused with the held box kept.
TEST(ClassifySequences, ScriptedBoxesAreCreatedThenReplaced) {
  // These boxes get their handles from Tool, so they can be told apart from the boxes that the
  // scripted create_class_box answers later.
  VClassBox given[2] = {Tool<VClassBox>(vsem::kClassBox), Tool<VClassBox>(vsem::kClassBox)};
  const VTuple handles = VClassBoxArray(given, 2).ConvertToTuple();
  VClassBox box = Tool<VClassBox>(vsem::kClassBox);
  // A copy taken before the cases run keeps the original handle, so the check after the run can
  // tell that CreateClassBox really replaced it.
  const VClassBox first = box;
  VClassBox second;
  VClassBoxArray filled;
  // As Made adds the load of the handle, these two steps stand for the same complete call as
  // CreateBox().
  const std::vector<Step> create = {InitOutp(0), Call()};
  // The cases depend on their order: the first gives the box a new handle, and the last relies on
  // that handle being there to keep. In the last one output 0 comes back with the wrong semantic
  // type, so no load step follows the call. Delete then carries an error code and the mask 1,
  // whose bit 0 marks output 0 as not loaded.
  const std::vector<SequenceCase> cases = {
      {"CreateClassBox: the new box replaces the held one", vop::kCreateClassBox, {{Value::H(vsem::kClassBox)}},
       [&] { box.CreateClassBox(); }, Made(vop::kCreateClassBox, create)},
      {"SetFromTuple of two handles: two boxes created, then each element takes its handle", vop::kCreateClassBox,
       {{Value::H(vsem::kClassBox)}}, [&] { filled.SetFromTuple(handles); },
       Concat({Made(vop::kCreateClassBox, create), Made(vop::kCreateClassBox, create)})},
      {"CreateClassBox answering a mixture classifier: refused, the instance ended, the box kept", vop::kCreateClassBox,
       {{Value::H(vsem::kClassGmm)}},
       [&] {
         // The copy is taken inside the lambda, after the first case has already replaced the box.
         // Taken any earlier it would hold the wrong handle for the comparison below. The
         // assignment adds no step to the expected list.
         second = box;
         box.CreateClassBox();
       },
       {Create(vop::kCreateClassBox), InitOutp(0), Call(), Delete(verr::kErrLibraryFailure, 1)},
       "AssertHandleType 2"},
  };
  RunSequenceCases(cases);
  // A box still equal to its first handle would mean that the scripted result was not loaded by
  // the first case.
  EXPECT_FALSE(box == first);
  EXPECT_TRUE(box == second) << "the refused load left the box loaded before";
  ASSERT_EQ(2, filled.Length());
  // Both elements must hold the handles from the tuple; the handles from the scripted creates were
  // just placeholders.
  EXPECT_TRUE(filled.Tools()[0] == given[0]);
  EXPECT_TRUE(filled.Tools()[1] == given[1]);
}

// Covers the calls that produce a new object first, then the calls on an existing classifier, and
// at the end Clone and a failing load, which need a record of the core or a result of their own to
// look at.
TEST(ClassifySequences, MixtureClassifier) {
  VClassGmm gmm = Tool<VClassGmm>(vsem::kClassGmm);
  const VClassTrainData data = Tool<VClassTrainData>(vsem::kClassTrainData);
  const VImage image = Fresh<VImage>();
  // Iconic inputs are counted apart from control inputs. AddSamplesImageClassGmm stores the image
  // and this region at iconic 1 and 2 and then its real at control 1, next to the handle at
  // control 0.
  const VRegion region = Fresh<VRegion>();
  // The tuple of centres holds the same 1 that the other overloads take as a plain integer. The
  // two kinds of constructor case therefore differ at input 2 just in StoreTuple against
  // StoreSingle.
  const VTuple t(1.5), centers(Vlong{1});
  VTuple got, o1, o2, o3;
  VString text;
  Vlong n = 0, l1 = 0;
  double d1 = 0, d2 = 0;
  // Built empty and without an operator, this object receives the results of CreateClassGmm and
  // SelectFeatureSetGmm.
  VClassGmm into;
  // Inputs 5 and 6 are the same integers in place in all overloads, so just the first five inputs
  // vary between the cases.
  const std::vector<Step> createTail = {StoreSingle(5, V_TYPE_LONG), StoreSingle(6, V_TYPE_LONG), InitOutp(0),
                                        Call()};
  // Completes a list for inputs 0 to 4 with the shared ending. For VClassGmm(3, 2, 1, "spherical",
  // "none", 10, 42) the head stores 3, 2 and 1 at 0 to 2 and the texts at 3 and 4; the tail then
  // stores 10 at 5 and 42 at 6. The head is taken by value, so the caller's list stays as it was.
  auto create = [&](std::vector<Step> head) {
    head.insert(head.end(), createTail.begin(), createTail.end());
    return Made(vop::kCreateClassGmm, std::move(head));
  };
  // In the feature selections input 0 is the handle of the training data, not that of the object
  // the member is called on. The object just receives output 0, which is why an empty one will do.
  // Members that return a new object build it empty, so a single operator appears in their lists.
  const std::vector<SequenceCase> creating = {
      {"VClassGmm(..., const VTuple&, ...): the centres plainly, both texts transcoded", vop::kCreateClassGmm,
       {{Value::H(vsem::kClassGmm)}},
       [&] { VClassGmm g(3, 2, centers, VString("spherical"), VString("none"), 10, 42); },
       create({StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreTuple(2), StoreEnc(3),
               StoreEnc(4)})},
      {"VClassGmm(..., Vlong, ...) char: the centres an integer in place", vop::kCreateClassGmm,
       {{Value::H(vsem::kClassGmm)}},
       [&] { VClassGmm g(3, 2, 1, "spherical", "none", 10, 42); },
       create({StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG),
               StoreEnc(3), StoreEnc(4)})},
      {"CreateClassGmm wide: both texts wide", vop::kCreateClassGmm,
       {{Value::H(vsem::kClassGmm)}}, [&] { into.CreateClassGmm(3, 2, 1, L"spherical", L"none", 10, 42); },
       create({StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreWide(3),
               StoreWide(4)})},
      {"VClassGmm(const wchar_t*): the file name wide", vop::kReadClassGmm,
       {{Value::H(vsem::kClassGmm)}}, [] { VClassGmm g(L"gmm"); },
       Made(vop::kReadClassGmm, {StoreWide(0), InitOutp(0), Call()})},
      {"SelectFeatureSetGmm char: the training data at 0, the texts transcoded, the real in place, output 0 "
       "initialised first for the object",
       vop::kSelectFeatureSetGmm, {{Value::H(vsem::kClassGmm)}, {Value::S("f1")}, {Value::D(0.5)}},
       [&] { got = into.SelectFeatureSetGmm(data, "greedy", "min_gain", 0.5, &o1); },
       Selected(vop::kSelectFeatureSetGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreSingle(3, V_TYPE_DOUBLE),
                        InitOutp(0), InitOutp(1), InitOutp(2), Call()})},
      {"SelectFeatureSetGmm wide: the texts wide", vop::kSelectFeatureSetGmm,
       {{Value::H(vsem::kClassGmm)}, {Value::S("f1")}, {Value::D(0.5)}},
       [&] { got = into.SelectFeatureSetGmm(data, L"greedy", L"min_gain", 0.5, &o1); },
       Selected(vop::kSelectFeatureSetGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), StoreWide(2), StoreSingle(3, V_TYPE_DOUBLE),
                        InitOutp(0), InitOutp(1), InitOutp(2), Call()})},
      {"GetClassTrainDataGmm: one operator, the result built without one", vop::kGetClassTrainDataGmm,
       {{Value::H(vsem::kClassTrainData)}},
       [&] { const VClassTrainData r = gmm.GetClassTrainDataGmm(); },
       Made(vop::kGetClassTrainDataGmm, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call()})},
      {"CreateClassLutGmm member: one operator, the tuples transcoded", vop::kCreateClassLutGmm,
       {{Value::H(vsem::kClassLut)}},
       [&] { const VClassLUT r = gmm.CreateClassLutGmm(t, t); },
       Made(vop::kCreateClassLutGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), InitOutp(0), Call()})},
      {"SerializeClassGmm: one operator", vop::kSerializeClassGmm,
       {{Value::H(vsem::kSerializedItem)}}, [&] { const VSerializedItem r = gmm.SerializeClassGmm(); },
       Made(vop::kSerializeClassGmm, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call()})},
  };
  RunSequenceCases(creating);
  // One output holding a single real, used for each of the three outputs of EvaluateClassGmm, and
  // alone where the other two are meant to stay empty.
  const std::vector<Value> reals = {Value::D(0.5)};
  // With null pointers the mask given to Delete has one bit for each output left unread.
  // EvaluateClassGmm skips outputs 1 and 2, giving 0b110. GetParamsClassGmm skips the integer at 1
  // and the text at 4, giving 0b10010; its tuple outputs 2 and 3 are loaded even though their
  // pointers are null, so their bits stay clear.
  const std::vector<SequenceCase> cases = {
      {"EvaluateClassGmm: the features plainly, outputs 1 and 2 single reals", vop::kEvaluateClassGmm,
       {reals, reals, reals},
       [&] { got = gmm.EvaluateClassGmm(t, &d1, &d2); },
       CallSteps(vop::kEvaluateClassGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), InitOutp(0), InitOutp(1), InitOutp(2),
                        Call(), LoadTuple(0), LoadSingle(1), LoadSingle(2)})},
      {"EvaluateClassGmm with null pointers: outputs 1 and 2 left unread", vop::kEvaluateClassGmm, {reals},
       [&] { got = gmm.EvaluateClassGmm(t, nullptr, nullptr); },
       {Create(vop::kEvaluateClassGmm), StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), InitOutp(0), InitOutp(1),
        InitOutp(2), Call(), LoadTuple(0), Delete(2, 0b110)}},
      {"GetParamsClassGmm: two integers, two tuples and the decoded covariance type", vop::kGetParamsClassGmm,
       {ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(2), ScriptedLongs(2), {Value::S("spherical")}},
       [&] { n = gmm.GetParamsClassGmm(&l1, &o1, &o2, &text); },
       CallSteps(vop::kGetParamsClassGmm, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
                        InitOutp(4), Call(), LoadSingle(0), LoadSingle(1),
                        LoadTuple(2), LoadTuple(3), LoadString(4)})},
      {"GetParamsClassGmm with null pointers: output 0 still answered, the number and text outputs left unread",
       vop::kGetParamsClassGmm, {ScriptedLongs(1)},
       [&] { n = gmm.GetParamsClassGmm(nullptr, nullptr, nullptr, nullptr); },
       {Create(vop::kGetParamsClassGmm), StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), InitOutp(1), InitOutp(2),
        InitOutp(3), InitOutp(4), Call(), LoadSingle(0), LoadTuple(2),
        LoadTuple(3), Delete(2, 0b10010)}},
      {"TrainClassGmm wide: the priors wide, the numbers in place", vop::kTrainClassGmm, {ScriptedLongs(2), ScriptedLongs(2)},
       [&] { got = gmm.TrainClassGmm(100, 0.001, L"training", 0.0001, &o1); },
       CallSteps(vop::kTrainClassGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_DOUBLE), StoreWide(3),
                        StoreSingle(4, V_TYPE_DOUBLE), InitOutp(0), InitOutp(1), Call(),
                        LoadTuple(0), LoadTuple(1)})},
      {"ClassifyClassGmm: the features plainly, four tuples back", vop::kClassifyClassGmm, {},
       [&] { got = gmm.ClassifyClassGmm(t, 1, &o1, &o2, &o3); },
       CallSteps(vop::kClassifyClassGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreSingle(2, V_TYPE_LONG), InitOutp(0),
                        InitOutp(1), InitOutp(2), InitOutp(3), Call(),
                        LoadTuple(0), LoadTuple(1), LoadTuple(2), LoadTuple(3)})},
      {"GetSampleClassGmm: output 1 one integer", vop::kGetSampleClassGmm,
       {reals, ScriptedLongs(1)}, [&] { got = gmm.GetSampleClassGmm(0, &l1); },
       CallSteps(vop::kGetSampleClassGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_LONG), InitOutp(0), InitOutp(1), Call(),
                        LoadTuple(0), LoadSingle(1)})},
      {"ReadSamplesClassGmm char: the file name transcoded", vop::kReadSamplesClassGmm,
       {}, [&] { gmm.ReadSamplesClassGmm("samples"); },
       CallSteps(vop::kReadSamplesClassGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), Call()})},
      {"AddSamplesImageClassGmm: image and region at iconic 1 and 2, the real in place", vop::kAddSamplesImageClassGmm,
       {},
       [&] { gmm.AddSamplesImageClassGmm(image, region, 0.0); },
       CallSteps(vop::kAddSamplesImageClassGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), StoreSingle(1, V_TYPE_DOUBLE), Call()})},
      {"AddClassTrainDataGmm: the training data at 1", vop::kAddClassTrainDataGmm,
       {}, [&] { gmm.AddClassTrainDataGmm(data); },
       CallSteps(vop::kAddClassTrainDataGmm, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_HANDLE), Call()})},
      {"ClearClassGmm static: the array's handles as one tuple", vop::kClearClassGmm, {},
       [&] { VClassGmm::ClearClassGmm(VClassGmmArray(&gmm, 1)); }, CallSteps(vop::kClearClassGmm, {StoreTuple(0), Call()})},
      {"ClearSamplesClassGmm(): the classifier alone", vop::kClearSamplesClassGmm,
       {}, [&] { gmm.ClearSamplesClassGmm(); },
       CallSteps(vop::kClearSamplesClassGmm, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
  };
  RunSequenceCases(cases);

  // Clone in two calls on a record of the core: serialise into an item, deserialise it into the
  // result built empty (no create in between).
  const VClassGmm record(3, 2, 1, "spherical", "none", 10, 42);
  // deserialize_class_gmm takes the item at input 0 and answers a new handle at output 0, so no
  // target has to exist first. That makes two operators here against three for a box.
  ExpectUnscripted("VClassGmm::Clone", [&] { const VClassGmm clone = record.Clone(); },
                   Concat({CallSteps(vop::kSerializeClassGmm, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)}),
                           CallSteps(vop::kDeserializeClassGmm, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call(), LoadSingle(0)})}));

  // A single real output that holds no value fails the call, and the instance is ended.
  const RecordedCall r = RecordCall(vop::kEvaluateClassGmm, {reals}, [&] { got = gmm.EvaluateClassGmm(t, &d1, &d2); });
  // The recorded error is the operator's name followed by the error code, so this checks both
  // which call failed and how.
  EXPECT_EQ("evaluate_class_gmm 7001", r.error);
  EXPECT_EQ(0, vcore_test::counters().instances);
  // Removes the script so that later calls of this operator run in the bundled core again.
  vcore_test::unscript_all();
}

TEST(ClassifySequences, NeighbourClassifier) {
  const VClassKnn knn = Tool<VClassKnn>(vsem::kClassKnn);
  const VClassTrainData data = Tool<VClassTrainData>(vsem::kClassTrainData);
  const VImage image = Fresh<VImage>();
  const VRegion region = Fresh<VRegion>();
  // One tuple holds text and the other an integer, and AddSampleClassKnn still stores both
  // plainly. Whether a tuple is transcoded depends on the parameter it is passed for, not on its
  // elements.
  const VTuple t("k"), v(Vlong{5});
  VTuple got, o1;
  // Starts without an image object, so a key found in it after the run can have come just from the
  // second iconic output. It is declared outside the lambda so that it can still be looked at
  // then.
  VImage second;
  VClassKnn into;
  // In the general SelectFeatureSetKnn the VString and both tuples go through StoreEnc, at inputs
  // 1, 2 and 3, although the last tuple holds an integer.
  const std::vector<SequenceCase> creating = {
      {"VClassKnn(const VString&): the file name transcoded", vop::kReadClassKnn,
       {{Value::H(vsem::kClassKnn)}}, [] { VClassKnn k(VString("knn")); },
       Made(vop::kReadClassKnn, {StoreEnc(0), InitOutp(0), Call()})},
      {"SelectFeatureSetKnn general: the tuples transcoded", vop::kSelectFeatureSetKnn,
       {{Value::H(vsem::kClassKnn)}, {Value::S("f1")}, {Value::D(0.5)}},
       [&] { got = into.SelectFeatureSetKnn(data, VString("greedy"), t, v, &o1); },
       Selected(vop::kSelectFeatureSetKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), StoreEnc(3),
                        InitOutp(0), InitOutp(1), InitOutp(2), Call()})},
      {"GetClassTrainDataKnn: one operator", vop::kGetClassTrainDataKnn,
       {{Value::H(vsem::kClassTrainData)}}, [&] { const VClassTrainData r = knn.GetClassTrainDataKnn(); },
       Made(vop::kGetClassTrainDataKnn, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(0), Call()})},
      {"CreateClassLutKnn member: one operator", vop::kCreateClassLutKnn,
       {{Value::H(vsem::kClassLut)}}, [&] { const VClassLUT r = knn.CreateClassLutKnn(t, v); },
       Made(vop::kCreateClassLutKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), InitOutp(0), Call()})},
  };
  RunSequenceCases(creating);
  // A real and an integer select the single-value AddSampleClassKnn, two tuples the general one.
  // GetParamsClassKnn loads its result with LoadEnc because the values may be text, where
  // GetClassBoxParam of the box loads plainly. ClassifyImageClassKnn prepares both iconic outputs
  // before the call and loads the returned region before the image behind the pointer.
  const std::vector<SequenceCase> cases = {
      {"AddSampleClassKnn single-value: one real at 1, one integer at 2", vop::kAddSampleClassKnn, {},
       [&] { knn.AddSampleClassKnn(0.5, 3); },
       CallSteps(vop::kAddSampleClassKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_LONG), Call()})},
      {"AddSampleClassKnn general: both tuples plainly", vop::kAddSampleClassKnn,
       {}, [&] { knn.AddSampleClassKnn(t, v); },
       CallSteps(vop::kAddSampleClassKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), StoreTuple(2), Call()})},
      {"GetParamsClassKnn: the names transcoded, the values decoded", vop::kGetParamsClassKnn, {{Value::S("x")}},
       [&] { got = knn.GetParamsClassKnn(t); },
       CallSteps(vop::kGetParamsClassKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), InitOutp(0), Call(), LoadEnc(0)})},
      {"SetParamsClassKnn and TrainClassKnn: both tuples transcoded", vop::kSetParamsClassKnn,
       {}, [&] { knn.SetParamsClassKnn(t, v); },
       CallSteps(vop::kSetParamsClassKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"ClassifyClassKnn: the features plainly", vop::kClassifyClassKnn,
       {}, [&] { got = knn.ClassifyClassKnn(v, &o1); },
       CallSteps(vop::kClassifyClassKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1), InitOutp(0), InitOutp(1), Call(),
                        LoadTuple(0), LoadTuple(1)})},
      {"ClassifyImageClassKnn: the region returned, the second image through the pointer", vop::kClassifyImageClassKnn,
       {},
       [&] { const VRegion r = knn.ClassifyImageClassKnn(image, &second, 0.5); },
       CallSteps(vop::kClassifyImageClassKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreSingle(1, V_TYPE_DOUBLE), InitOutp(1),
                       InitOutp(2), Call(), LoadIconic(1), LoadIconic(2)})},
      {"AddSamplesImageClassKnn: image and region", vop::kAddSamplesImageClassKnn,
       {}, [&] { knn.AddSamplesImageClassKnn(image, region); },
       CallSteps(vop::kAddSamplesImageClassKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), StoreIconic(2), Call()})},
      {"WriteClassKnn wide", vop::kWriteClassKnn, {}, [&] { knn.WriteClassKnn(L"knn"); },
       CallSteps(vop::kWriteClassKnn, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), Call()})},
  };
  RunSequenceCases(cases);
  // Checks the effect of the load, which the step list alone does not show: the image must really
  // have arrived in the caller's object.
  EXPECT_NE(nullptr, second.Key()) << "the second image took iconic output 2";

  // A null image pointer fails when iconic output 2 is loaded; the region already loaded goes.
  RecordedCall r = RecordCall(vop::kClassifyImageClassKnn, {}, [&] { const VRegion reg = knn.ClassifyImageClassKnn(image, nullptr, 0.5); });
  EXPECT_EQ("classify_image_class_knn 7403", r.error);
  // The instance must be ended on this path too, though the failure comes after the call itself
  // has succeeded.
  EXPECT_EQ(0, vcore_test::counters().instances);
  // The operator must not stay scripted for the calls that follow.
  vcore_test::unscript_all();

  // The tuple constructor and CreateClassKnn hand the tuple over plainly (the core makes a record).
  const VTuple dims(Vlong{3});
  ExpectUnscripted("VClassKnn(const VTuple&)", [&] { VClassKnn k(dims); },
                   CallSteps(vop::kCreateClassKnn, {StoreTuple(0), InitOutp(0), Call(), LoadSingle(0)}));
  // The object still holds the classifier loaded by the feature selection above. Replacing it
  // takes the same steps as the constructor, with no clearing operator in between.
  ExpectUnscripted("CreateClassKnn", [&] { into.CreateClassKnn(dims); },
                   CallSteps(vop::kCreateClassKnn, {StoreTuple(0), InitOutp(0), Call(), LoadSingle(0)}));
}

}  // namespace
