// The operator members of VRegion: a sample of call sequences typed by hand from the members'
// description (not from the registry), so that a wrong member row or parameter description shows up
// here: where the region goes, which inputs are single values and which tuples, which are transcoded,
// the output order of the members with several outputs, and the failures of single-valued outputs;
// then regions end to end through the core for the members it computes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VFramegrabber.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VOCRBox.h"
#include "VeskarLib/VOCRCnn.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VWindow.h"
#include "VeskarLib/VXLDCont.h"
#include "support/recorded_call.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/scripted_values.h"
#include "support/steps.h"
#include "error_codes.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using sequence_cases::kIdentity;

using veskar_test::ScriptedLongs;

// The steps of one call: create, the stores, InitOutp of each output in load order, call, the loads,
// delete. `loads` name the load step of each output in the same order as `outputs`.
std::vector<Step> Steps(int index, std::vector<Step> stores, std::vector<Step> loads) {
  // Every sequence starts with the creation and ends with the deletion of one operator instance.
  // For GetRegionChain, the one store StoreIconic(1) and the loads LoadSingle(0), LoadSingle(1),
  // LoadTuple(2) become: create, store 1, InitOutp 0, 1, 2, call, the three loads, delete.
  std::vector<Step> s = {Create(index)};
  s.insert(s.end(), stores.begin(), stores.end());
  // The outputs are initialised in load order, not in order of their numbers. GrabData lists its
  // loads as 2, 1, 3, 0, so the expected steps are InitOutp(2), InitOutp(1), InitOutp(3),
  // InitOutp(0). Listing the loads of a case by number instead would change this part of the
  // sequence too.
  for (const Step& l : loads) s.push_back(InitOutp(l.index));
  s.push_back(Call());
  s.insert(s.end(), loads.begin(), loads.end());
  // The plain Delete() stands for an instance that ends without a failure. A call that stops part
  // way can't be described with this helper, because all the loads in the list are expected before
  // the deletion; such sequences are written out or built by Grab.
  s.push_back(Delete());
  return s;
}

// Runs the case against the recording core; answers the error text of a failure ("" on success).
std::string RunCase(const SequenceCase& c) {
  // Cases run one after another and several share an operator, such as the three ProtectOcrTrainf
  // forms, so the scripts of the case before are dropped first. The same call drops whatever a
  // test scripted for its own setup, which therefore has to be finished before its first RunCase.
  vcore_test::unscript_all();
  Script s;
  // One inner list per control output, in the order of their numbers. An empty outer list scripts
  // no control output at all, while an empty inner list scripts an output that comes back with no
  // values; the failure cases below depend on that difference.
  s.control_out = c.outputs;
  vcore_test::script(c.index, s);
  std::vector<Step> steps;
  const std::string error = recorded_call::Record(c.call, &steps);
  // The descriptions are compared instead of the steps, so a mismatch prints both sequences as
  // text. Order counts: the same stores in another order are a failure. The check doesn't stop the
  // function, so the caller still receives the error text and the rest of its table still runs.
  EXPECT_EQ(vcore_test::describe(c.steps), vcore_test::describe(steps)) << c.what;
  return error;
}

// The lambdas capture the locals by reference and run only in the loop at the end, so the cases
// share their objects. GenRectangle1 and GenRegionPoints load a new key into `region`, and later
// rows go on with it. That is harmless because the expected steps hold parameter numbers and value
// types, not keys or values; a row that depended on the content of a region would also depend on
// its place in the table.
TEST(RegionMemberSequences, SegmentationToOcr) {
  VRegion region = Fresh<VRegion>(), other = Fresh<VRegion>(), out;
  VImage image = Fresh<VImage>(), imageOut;
  // One integer tuple serves wherever a tuple is wanted. Whether it is transcoded follows from the
  // parameter and not from its content: as the password of ProtectOcrTrainf it is expected as
  // StoreEnc(1), as a size of SelectCharacters as StoreTuple(2).
  VTuple t(Vlong{1}), r0, r1, r2;
  Vlong l0 = 0, l1 = 0;
  double d0 = 0, d1 = 0;
  // Nothing is created or read into the classifier. The rows using it check that it is passed as
  // one handle value, and their results come from the script.
  VOCRBox box;
  Script identity;
  // The matrix constructor calls an operator that has to answer one control output, here a tuple
  // of nine reals. The values are all 1.0 and so are no identity matrix, which doesn't matter: the
  // ProjectiveTransRegion row expects only that a plain tuple is stored for input 0.
  identity.control_out = {std::vector<Value>(9, Value::D(1.0))};
  vcore_test::script(kIdentity, identity);
  const VHomMat2D matrix;  // its identity call runs here, before recording
  // The stores are listed in the order in which the member makes them, which need not be the order
  // of the numbers: OverpaintRegion stores its own region, iconic input 2, before the image, input
  // 1. In these tables iconic parameters count from 1 and control parameters from 0, so
  // StoreIconic(1) and StoreEnc(1) in one row are different parameters.
  const std::vector<SequenceCase> cases = {
      {"OverpaintRegion: the image is iconic input 1 and the region input 2, no output", vop::kOverpaintRegion, {},
       [&] { region.OverpaintRegion(image, 3.0, "fill"); },
       Steps(vop::kOverpaintRegion, {StoreIconic(2), StoreIconic(1), StoreSingle(0, V_TYPE_DOUBLE), StoreEnc(1)}, {})},
      {"ProtectOcrTrainf: static, three strings transcoded", vop::kProtectOcrTrainf, {},
       [&] { VRegion::ProtectOcrTrainf("in.trf", "secret", "out.trf"); }, Steps(vop::kProtectOcrTrainf, {StoreEnc(0), StoreEnc(1), StoreEnc(2)}, {})},
      {"ProtectOcrTrainf general form: the password tuple transcoded too", vop::kProtectOcrTrainf, {},
       [&] { VRegion::ProtectOcrTrainf(VString("in.trf"), t, VString("out.trf")); },
       Steps(vop::kProtectOcrTrainf, {StoreEnc(0), StoreEnc(1), StoreEnc(2)}, {})},
      {"ProtectOcrTrainf wide twin: every string wide", vop::kProtectOcrTrainf, {},
       [&] { VRegion::ProtectOcrTrainf(L"in.trf", L"secret", L"out.trf"); },
       Steps(vop::kProtectOcrTrainf, {StoreWide(0), StoreWide(1), StoreWide(2)}, {})},
      {"SelectCharacters wide twin: the two size tuples plain, the strings wide, the clutter size an integer",
       vop::kSelectCharacters, {},
       [&] {
         // The argument positions give the numbers: the tuples are 2 and 3, the integer 0 is
         // parameter 10, and the other nine arguments are wide strings. The wide literals choose
         // the overload, so a narrow literal here would not test this form.
         out = region.SelectCharacters(L"false", L"medium", t, t, L"none", L"none", L"none", L"none",
                                       L"medium", L"true", 0, L"completion");
       },
       Steps(vop::kSelectCharacters, {StoreIconic(1), StoreWide(0), StoreWide(1), StoreTuple(2), StoreTuple(3), StoreWide(4), StoreWide(5), StoreWide(6), StoreWide(7), StoreWide(8),
                   StoreWide(9), StoreSingle(10, V_TYPE_LONG), StoreWide(11)},
             {LoadIconic(1)})},
      {"SegmentCharacters scalar form: the image returned, the foreground region through the pointer, "
       "the threshold a single integer",
       vop::kSegmentCharacters, {ScriptedLongs(1)},
       [&] {
         // Two iconic outputs and one control output have separate destinations: iconic output 1
         // is returned, iconic output 2 goes to `out`, and control output 0 goes to `l0`. The
         // integers 10 and 1 are parameters 6 and 7, after four strings and two tuples.
         imageOut = region.SegmentCharacters(image, &out, "local_auto_shape", "false", "false", "medium", t, t,
                                             10, 1, &l0);
       },
       Steps(vop::kSegmentCharacters, {StoreIconic(1), StoreIconic(2), StoreEnc(0), StoreEnc(1), StoreEnc(2), StoreEnc(3), StoreTuple(4), StoreTuple(5), StoreSingle(6, V_TYPE_LONG), StoreSingle(7, V_TYPE_LONG)},
             {LoadIconic(1), LoadIconic(2), LoadSingle(0)})},
      {"LearnNdimNorm scalar form: the background region input 2, the image input 3", vop::kLearnNdimNorm,
       {ScriptedLongs(1), ScriptedLongs(1), {Value::D(0.5)}},
       [&] { r0 = region.LearnNdimNorm(other, image, "euclid", 1.0, 2.0, &r1, &d0); },
       Steps(vop::kLearnNdimNorm, {StoreIconic(1), StoreIconic(2), StoreIconic(3), StoreEnc(0), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE)},
             {LoadTuple(0), LoadTuple(1), LoadSingle(2)})},
      {"ProjectiveTransRegion: the matrix a plain tuple, the interpolation transcoded", vop::kProjectiveTransRegion, {},
       [&] { out = region.ProjectiveTransRegion(matrix, "bilinear"); },
       Steps(vop::kProjectiveTransRegion, {StoreIconic(1), StoreTuple(0), StoreEnc(1)}, {LoadIconic(1)})},
      {"GetRegionChain: the start point as two integers, the chain a tuple, nothing returned", vop::kGetRegionChain,
       {{Value::L(3)}, {Value::L(4)}, {Value::L(0), Value::L(2)}}, [&] { region.GetRegionChain(&l0, &l1, &r0); },
       Steps(vop::kGetRegionChain, {StoreIconic(1)}, {LoadSingle(0), LoadSingle(1), LoadTuple(2)})},
      {"GetRegionThickness: output 0 returned, output 1 through the pointer", vop::kGetRegionThickness, {ScriptedLongs(2), ScriptedLongs(2)},
       [&] { r0 = region.GetRegionThickness(&r1); }, Steps(vop::kGetRegionThickness, {StoreIconic(1)}, {LoadTuple(0), LoadTuple(1)})},
      {"TestdOcrClassBox general form: the classifier a handle, the classes transcoded, a tuple back", vop::kTestdOcrClassBox,
       {ScriptedLongs(1)}, [&] { r0 = region.TestdOcrClassBox(image, box, t); },
       Steps(vop::kTestdOcrClassBox, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1)}, {LoadTuple(0)})},
      {"TestdOcrClassBox scalar form: one confidence back", vop::kTestdOcrClassBox, {{Value::D(0.5)}},
       [&] { d0 = region.TestdOcrClassBox(image, box, "a"); },
       Steps(vop::kTestdOcrClassBox, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1)}, {LoadSingle(0)})},
      {"GenRectangle1 scalar form: four reals, the rectangle into the region", vop::kGenRectangle1, {},
       [&] { region.GenRectangle1(1.0, 2.0, 3.0, 4.0); }, Steps(vop::kGenRectangle1, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE)}, {LoadIconic(1)})},
      {"GenRegionPoints scalar form: the point as two integers", vop::kGenRegionPoints, {},
       [&] { region.GenRegionPoints(Vlong{1}, Vlong{2}); }, Steps(vop::kGenRegionPoints, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG)}, {LoadIconic(1)})},
      {"GetRegionPolygon scalar form: the tolerance a real, both coordinate lists tuples", vop::kGetRegionPolygon, {ScriptedLongs(2), ScriptedLongs(2)},
       [&] { region.GetRegionPolygon(1.5, &r0, &r1); }, Steps(vop::kGetRegionPolygon, {StoreIconic(1), StoreSingle(0, V_TYPE_DOUBLE)}, {LoadTuple(0), LoadTuple(1)})},
      {"TestEqualObj: the other region iconic input 2, one integer back", vop::kTestEqualObj, {ScriptedLongs(1)},
       [&] { l0 = region.TestEqualObj(other); }, Steps(vop::kTestEqualObj, {StoreIconic(1), StoreIconic(2)}, {LoadSingle(0)})},
      {"CompareObj with a tuple: the tolerance a plain tuple", vop::kCompareObj, {ScriptedLongs(1)},
       [&] { l0 = region.CompareObj(other, t); }, Steps(vop::kCompareObj, {StoreIconic(1), StoreIconic(2), StoreTuple(0)}, {LoadSingle(0)})},
      {"CompareObj with a double: the tolerance one real", vop::kCompareObj, {ScriptedLongs(1)},
       [&] { l0 = region.CompareObj(other, 0.5); }, Steps(vop::kCompareObj, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_DOUBLE)}, {LoadSingle(0)})},
      {"TestEqualRegion: one integer back", vop::kTestEqualRegion, {ScriptedLongs(1)}, [&] { l0 = region.TestEqualRegion(other); },
       Steps(vop::kTestEqualRegion, {StoreIconic(1), StoreIconic(2)}, {LoadSingle(0)})},
      {"DoOcrMulti scalar form: the class as text, the confidence a real", vop::kDoOcrMulti, {{Value::S("a")}, {Value::D(0.5)}},
       [&] { VString cls = region.DoOcrMulti(image, box, &d1); },
       Steps(vop::kDoOcrMulti, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_HANDLE)}, {LoadString(0), LoadSingle(1)})},
  };
  // A row can fail in two ways that are reported apart: RunCase checks the steps, and this line
  // checks that the call raised no error. Both messages carry the row's description, since the
  // line number is the same for the whole table.
  for (const SequenceCase& c : cases) EXPECT_EQ("", RunCase(c)) << c.what;
}

// These rows also run in table order on shared objects. GolayElements, the two grabbing members,
// DrawRegion, ReadRegion and GenCheckerRegion each load a new key into `region`, and the row after
// them uses it as its input.
TEST(RegionMemberSequences, MorphologyToObjectSets) {
  VRegion region = Fresh<VRegion>(), other = Fresh<VRegion>(), out;
  VImage image = Fresh<VImage>(), imageOut;
  VXLDCont contours;
  // The frame grabber, the window and the OCR classifier are default-constructed and connected to
  // nothing. They are only passed as handle values, so the rows need neither a device nor a
  // display.
  VFramegrabber grabber;
  VWindow window;
  VOCRCnn cnn;
  // The four result tuples are overwritten from row to row and never read. What is under test is
  // which load step fills them, for example LoadTuple for the first two outputs of SpatialRelation
  // and LoadEnc for the last two.
  VTuple t(Vlong{1}), r0, r1, r2, r3;
  Vlong l0 = 0, l1 = 0, l2 = 0, l3 = 0;
  double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
  VString text, word;
  // The scripted outputs must suit the kind of load. SpatialRelation gets empty lists for outputs
  // 2 and 3 and still succeeds, because they are loaded as tuples; a single-valued load of an
  // empty output would fail. GrayHistoRange is given three integers for output 0 although its
  // scalar form loads one value, which shows that surplus values are no error.
  const std::vector<SequenceCase> cases = {
      {"GolayElements: output 1 into the region, output 2 returned", vop::kGolayElements, {},
       [&] { out = region.GolayElements("h", 0, 1, 1); },
       Steps(vop::kGolayElements, {StoreEnc(0), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG)}, {LoadIconic(1), LoadIconic(2)})},
      {"GrabData text form: the region (output 2) first, then the image, the contours, the text", vop::kGrabData,
       {{Value::S("info")}}, [&] { imageOut = region.GrabData(&contours, grabber, &text); },
       Steps(vop::kGrabData, {StoreSingle(0, V_TYPE_HANDLE)}, {LoadIconic(2), LoadIconic(1), LoadIconic(3), LoadString(0)})},
      {"GrabDataAsync tuple form: the wait time a real, the data transcoded", vop::kGrabDataAsync, {{Value::S("info")}},
       [&] { imageOut = region.GrabDataAsync(&contours, grabber, -1.0, &r0); },
       Steps(vop::kGrabDataAsync, {StoreSingle(0, V_TYPE_HANDLE), StoreSingle(1, V_TYPE_DOUBLE)}, {LoadIconic(2), LoadIconic(1), LoadIconic(3), LoadEnc(0)})},
      {"MinkowskiAdd1: the structuring element input 2, one iteration as an integer", vop::kMinkowskiAdd1, {},
       [&] { out = region.MinkowskiAdd1(other, 1); }, Steps(vop::kMinkowskiAdd1, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_LONG)}, {LoadIconic(1)})},
      {"DilationCircle scalar form: the radius a real", vop::kDilationCircle, {}, [&] { out = region.DilationCircle(2.5); },
       Steps(vop::kDilationCircle, {StoreIconic(1), StoreSingle(0, V_TYPE_DOUBLE)}, {LoadIconic(1)})},
      {"ThinningSeq general form: the iteration count may be a string, so the tuple is transcoded", vop::kThinningSeq, {},
       [&] { out = region.ThinningSeq(VString("l"), t); }, Steps(vop::kThinningSeq, {StoreIconic(1), StoreEnc(0), StoreEnc(1)}, {LoadIconic(1)})},
      {"ThinningSeq wide twin: the count an integer, the element wide", vop::kThinningSeq, {},
       [&] { out = region.ThinningSeq(L"l", 3); }, Steps(vop::kThinningSeq, {StoreIconic(1), StoreWide(0), StoreSingle(1, V_TYPE_LONG)}, {LoadIconic(1)})},
      {"DrawRegion: the window a handle, the drawn region into the object", vop::kDrawRegion, {},
       [&] { region.DrawRegion(window); }, Steps(vop::kDrawRegion, {StoreSingle(0, V_TYPE_HANDLE)}, {LoadIconic(1)})},
      {"DistanceSr scalar form: four reals in, two out, nothing returned", vop::kDistanceSr, {{Value::D(1.0)}, {Value::D(2.0)}},
       [&] { region.DistanceSr(1.0, 2.0, 3.0, 4.0, &d0, &d1); },
       Steps(vop::kDistanceSr, {StoreIconic(1), StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE)}, {LoadSingle(0), LoadSingle(1)})},
      {"SmallestRectangle1 scalar form: four integers out", vop::kSmallestRectangle1, {ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1)},
       [&] { region.SmallestRectangle1(&l0, &l1, &l2, &l3); },
       Steps(vop::kSmallestRectangle1, {StoreIconic(1)}, {LoadSingle(0), LoadSingle(1), LoadSingle(2), LoadSingle(3)})},
      {"SelectShape general form: every input transcoded", vop::kSelectShape, {},
       [&] { out = region.SelectShape(t, VString("and"), t, t); },
       Steps(vop::kSelectShape, {StoreIconic(1), StoreEnc(0), StoreEnc(1), StoreEnc(2), StoreEnc(3)}, {LoadIconic(1)})},
      {"SelectShape narrow twin: both strings transcoded, the bounds reals", vop::kSelectShape, {},
       [&] { out = region.SelectShape("area", "and", 10.0, 20.0); },
       Steps(vop::kSelectShape, {StoreIconic(1), StoreEnc(0), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE)}, {LoadIconic(1)})},
      {"SelectShape wide twin: both strings wide", vop::kSelectShape, {},
       [&] { out = region.SelectShape(L"area", L"and", 10.0, 20.0); },
       Steps(vop::kSelectShape, {StoreIconic(1), StoreWide(0), StoreWide(1), StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_DOUBLE)}, {LoadIconic(1)})},
      {"AreaCenter scalar form: the area an integer returned, the centre two reals", vop::kAreaCenter,
       {{Value::L(4)}, {Value::D(1.0)}, {Value::D(2.0)}}, [&] { l0 = region.AreaCenter(&d0, &d1); },
       Steps(vop::kAreaCenter, {StoreIconic(1)}, {LoadSingle(0), LoadSingle(1), LoadSingle(2)})},
      {"TestRegionPoint general form: a single integer back", vop::kTestRegionPoint, {ScriptedLongs(1)},
       [&] { l0 = region.TestRegionPoint(t, t); }, Steps(vop::kTestRegionPoint, {StoreIconic(1), StoreTuple(0), StoreTuple(1)}, {LoadSingle(0)})},
      {"GetRegionIndex: the point as two integers, every index back", vop::kGetRegionIndex, {ScriptedLongs(2)},
       [&] { r0 = region.GetRegionIndex(3, 4); }, Steps(vop::kGetRegionIndex, {StoreIconic(1), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG)}, {LoadTuple(0)})},
      {"SpatialRelation: the relations transcoded, the indices plain", vop::kSpatialRelation, {ScriptedLongs(1), ScriptedLongs(1), {}, {}},
       [&] { r0 = region.SpatialRelation(other, 50, &r1, &r2, &r3); },
       Steps(vop::kSpatialRelation, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_LONG)}, {LoadTuple(0), LoadTuple(1), LoadEnc(2), LoadEnc(3)})},
      {"CoocFeatureImage general form: the direction tuple transcoded", vop::kCoocFeatureImage, {ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1)},
       [&] { r0 = region.CoocFeatureImage(image, 6, t, &r1, &r2, &r3); },
       Steps(vop::kCoocFeatureImage, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_LONG), StoreEnc(1)}, {LoadTuple(0), LoadTuple(1), LoadTuple(2), LoadTuple(3)})},
      {"CoocFeatureImage scalar form: the direction an integer", vop::kCoocFeatureImage,
       {{Value::D(1.0)}, {Value::D(1.0)}, {Value::D(1.0)}, {Value::D(1.0)}},
       [&] { d0 = region.CoocFeatureImage(image, 6, 0, &d1, &d2, &d3); },
       Steps(vop::kCoocFeatureImage, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG)}, {LoadSingle(0), LoadSingle(1), LoadSingle(2), LoadSingle(3)})},
      {"GrayHistoRange scalar form: element 0 of the histogram as an integer", vop::kGrayHistoRange, {ScriptedLongs(3), {Value::D(1.0)}},
       [&] { l0 = region.GrayHistoRange(image, 0.0, 255.0, 16, &d0); },
       Steps(vop::kGrayHistoRange, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_LONG)}, {LoadSingle(0), LoadSingle(1)})},
      {"GrayHistoAbs scalar form: the whole histogram", vop::kGrayHistoAbs, {ScriptedLongs(3)},
       [&] { r0 = region.GrayHistoAbs(image, 1.0); }, Steps(vop::kGrayHistoAbs, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_DOUBLE)}, {LoadTuple(0)})},
      {"MinMaxGray general form: the percentage a plain tuple, three tuples out", vop::kMinMaxGray, {ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1)},
       [&] { region.MinMaxGray(image, t, &r0, &r1, &r2); },
       Steps(vop::kMinMaxGray, {StoreIconic(1), StoreIconic(2), StoreTuple(0)}, {LoadTuple(0), LoadTuple(1), LoadTuple(2)})},
      {"DoOcrSingleClassCnn scalar form: the count stays a plain tuple, single values back", vop::kDoOcrSingleClassCnn,
       {{Value::S("a")}, {Value::D(0.5)}}, [&] { text = region.DoOcrSingleClassCnn(image, cnn, t, &d0); },
       Steps(vop::kDoOcrSingleClassCnn, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1)}, {LoadString(0), LoadSingle(1)})},
      {"DoOcrWordCnn scalar form: the class and the word as text, the confidences reals", vop::kDoOcrWordCnn,
       {{Value::S("a")}, {Value::D(0.5)}, {Value::S("ab")}, {Value::D(0.5)}},
       [&] { text = region.DoOcrWordCnn(image, cnn, "[a-z]+", 3, 2, &d0, &word, &d1); },
       Steps(vop::kDoOcrWordCnn, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG)}, {LoadString(0), LoadSingle(1), LoadString(2), LoadSingle(3)})},
      {"ReadRegion wide twin: the file name wide, the region into the object", vop::kReadRegion, {},
       [&] { region.ReadRegion(L"region.hobj"); }, Steps(vop::kReadRegion, {StoreWide(0)}, {LoadIconic(1)})},
      {"ReplaceObj scalar form: the replacement input 2, one index", vop::kReplaceObj, {},
       [&] { out = region.ReplaceObj(other, 1); }, Steps(vop::kReplaceObj, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_LONG)}, {LoadIconic(1)})},
      {"GenCheckerRegion: four integers, the checker into the object", vop::kGenCheckerRegion, {},
       [&] { region.GenCheckerRegion(4, 4, 2, 2); }, Steps(vop::kGenCheckerRegion, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_LONG)}, {LoadIconic(1)})},
  };
  // As in the table before, a non-empty error text means that the call threw, even if the steps up
  // to that point looked right.
  for (const SequenceCase& c : cases) EXPECT_EQ("", RunCase(c)) << c.what;
}

// grab_data up to a failing load: the region and the image loaded, the contours too when `contours`,
// then the instance deleted with the failure code and the control output still pending.
std::vector<Step> Grab(bool contours, int code) {
  // All four outputs are initialised before the call, so these steps are the same wherever the
  // loading stops later. The region, output 2, is loaded before the image, output 1, because the
  // member fills its own object first.
  std::vector<Step> s = {Create(vop::kGrabData), StoreSingle(0, V_TYPE_HANDLE), InitOutp(2), InitOutp(1),
                         InitOutp(3), InitOutp(0), Call(), LoadIconic(2), LoadIconic(1)};
  // With `contours` true the sequence reaches output 3 and the failure belongs to the text,
  // control output 0. With false the failure comes at output 3 itself, so no load step is expected
  // for it.
  if (contours) s.push_back(LoadIconic(3));
  s.push_back(Delete(code, 1));
  return s;
}

// Single-valued outputs that come back empty fail with 7001; what was loaded before stays loaded.
TEST(RegionMemberSequences, EmptySingleOutputsFailAfterTheEarlierLoads) {
  // Each of the three parts checks the exact steps, the error text and, where there is something
  // to see, the state of the objects after the failure. RunCase returns the error text in place of
  // throwing, so the test can go on to look at the outputs.
  VRegion region = Fresh<VRegion>();
  VXLDCont contours;
  VFramegrabber grabber;
  // The start values are ones the script does not supply, so a loaded output can be told from an
  // untouched one.
  Vlong row = -1, column = -1;
  VTuple chain;
  // The script gives output 0 the value 3, output 1 no value and output 2 two integers. Loading
  // stops at output 1: no LoadSingle(1) or LoadTuple(2) step is expected, though output 2 has
  // values, and the instance is still deleted, with the failure code.
  const std::string chainError = RunCase(
      {"GetRegionChain with an empty column", vop::kGetRegionChain, {{Value::L(3)}, {}, ScriptedLongs(2)},
       [&] { region.GetRegionChain(&row, &column, &chain); },
       {Create(vop::kGetRegionChain), StoreIconic(1), InitOutp(0), InitOutp(1), InitOutp(2), Call(),
        LoadSingle(0), Delete(verr::kErrEmptyOutput, 6)}});
  // The text is the operator name, a space and the error code.
  EXPECT_EQ("get_region_chain 7001", chainError);
  // The pointer for output 0 was written before the failure and is not reset, while the one for
  // output 1 keeps its start value. A caller that catches the exception can therefore find its
  // outputs partly filled.
  EXPECT_EQ(3, row);
  EXPECT_EQ(-1, column);

  // The key is noted before the call because the member replaces it as its first load, well before
  // the text fails.
  long* const before = region.Key();
  VString text;
  // No control output is scripted, so the text has nothing to load. The image is declared inside
  // the lambda since the call throws and never delivers its return value; only the objects reached
  // through `region` and `contours` can be examined afterwards.
  const std::string grabError = RunCase(
      {"GrabData text form with no data", vop::kGrabData, {},
       [&] { VImage image = region.GrabData(&contours, grabber, &text); }, Grab(true, verr::kErrEmptyOutput)});
  EXPECT_EQ("grab_data 7001", grabError);
  // A failure does not roll back the earlier loads: the region has changed and the contours, empty
  // until now, hold a key. This differs from a call that itself fails, where the old key stays.
  EXPECT_NE(before, region.Key()) << "the region was loaded before the text failed";
  EXPECT_NE(nullptr, contours.Key());

  // A null contour pointer fails when output 3 is loaded, after the region and the image.
  const std::string nullError = RunCase(
      {"GrabData with a null contour pointer", vop::kGrabData, {{Value::S("info")}},
       [&] { VImage image = region.GrabData(nullptr, grabber, &text); }, Grab(false, verr::kErrNullOutputObject)});
  // The text was scripted this time, so the missing contour destination is the only cause of the
  // failure. The error arises while loading, not as a check of the arguments before the call.
  EXPECT_EQ("grab_data 7403", nullError);
}

// The general form of a member that is also a global function makes the same call as the global
// function given the region (and the image) as its first parameters.
TEST(RegionMemberSequences, GlobalFormsMatchTheirMembers) {
  // Both forms of each row must record the same steps, so a difference between the member and the
  // global function in parameter order, transcoding or load order shows up without a hand-typed
  // sequence. An error common to both would pass here; the tables above cover that side.
  VRegion region = Fresh<VRegion>();
  const VImage image = Fresh<VImage>();
  // The generating global functions write their result through a VObject pointer. They get this
  // separate object, so their runs leave `region` alone.
  VObject object = region;
  // Tuples are passed for all control inputs, which selects the general form of the member, the
  // one that corresponds to the global function. The results in `a` to `e` are overwritten by both
  // runs and not compared.
  VTuple t(1.0), a, b, c, d, e;
  // `outputs` counts the control outputs the operator has to answer. It is 0 for the generating
  // rows, whose only result is iconic.
  struct Pair {
    const char* what;
    int index;
    int outputs;
    std::function<void()> member, global;
  };
  const std::vector<Pair> cases = {
      {"GenRectangle1", vop::kGenRectangle1, 0, [&] { region.GenRectangle1(t, t, t, t); }, [&] { GenRectangle1(&object, t, t, t, t); }},
      {"GenRegionPolygonFilled", vop::kGenRegionPolygonFilled, 0, [&] { region.GenRegionPolygonFilled(t, t); },
       [&] { GenRegionPolygonFilled(&object, t, t); }},
      {"GenEmptyRegion", vop::kGenEmptyRegion, 0, [&] { region.GenEmptyRegion(); }, [&] { GenEmptyRegion(&object); }},
      {"GetRegionPolygon", vop::kGetRegionPolygon, 2, [&] { region.GetRegionPolygon(t, &a, &b); },
       [&] { GetRegionPolygon(region, t, &a, &b); }},
      {"GetRegionRuns", vop::kGetRegionRuns, 3, [&] { region.GetRegionRuns(&a, &b, &c); }, [&] { GetRegionRuns(region, &a, &b, &c); }},
      {"DistanceSr", vop::kDistanceSr, 2, [&] { region.DistanceSr(t, t, t, t, &a, &b); },
       [&] { DistanceSr(region, t, t, t, t, &a, &b); }},
      {"DistancePr", vop::kDistancePr, 2, [&] { region.DistancePr(t, t, &a, &b); }, [&] { DistancePr(region, t, t, &a, &b); }},
      {"SmallestRectangle2", vop::kSmallestRectangle2, 5, [&] { region.SmallestRectangle2(&a, &b, &c, &d, &e); },
       [&] { SmallestRectangle2(region, &a, &b, &c, &d, &e); }},
      {"DiameterRegion", vop::kDiameterRegion, 5, [&] { region.DiameterRegion(&a, &b, &c, &d, &e); },
       [&] { DiameterRegion(region, &a, &b, &c, &d, &e); }},
      {"InnerCircle", vop::kInnerCircle, 3, [&] { region.InnerCircle(&a, &b, &c); }, [&] { InnerCircle(region, &a, &b, &c); }},
      {"MinMaxGray", vop::kMinMaxGray, 3, [&] { region.MinMaxGray(image, t, &a, &b, &c); },
       [&] { MinMaxGray(region, image, t, &a, &b, &c); }},
      {"MomentsGrayPlane", vop::kMomentsGrayPlane, 5, [&] { region.MomentsGrayPlane(image, &a, &b, &c, &d, &e); },
       [&] { MomentsGrayPlane(region, image, &a, &b, &c, &d, &e); }},
  };
  for (const Pair& c : cases) {
    // Each control output is scripted with one value: 5 for SmallestRectangle2 gives five lists of
    // one integer, and 0 gives an empty list.
    std::vector<std::vector<Value>> outputs(static_cast<size_t>(c.outputs), ScriptedLongs(1));
    std::vector<Step> member, global;
    // The member runs first, then the global function. The address of the function being run
    // decides which of the two step lists receives the recording.
    for (auto* run : {&c.member, &c.global}) {
      // The script is set up anew for each of the two runs, so both start from the same state and
      // get the same outputs.
      vcore_test::unscript_all();
      Script s;
      s.control_out = outputs;
      vcore_test::script(c.index, s);
      EXPECT_EQ("", recorded_call::Record(*run, run == &c.member ? &member : &global)) << c.what;
    }
    // Two empty recordings would compare as equal, so this check keeps the comparison below from
    // passing when nothing was recorded.
    EXPECT_FALSE(member.empty()) << c.what;
    EXPECT_EQ(vcore_test::describe(member), vcore_test::describe(global)) << c.what;
  }
}

// A generating member replaces the key of the region only when its call succeeds.
TEST(RegionMemberSequences, GeneratingMembersReplaceTheKeyOnlyOnSuccess) {
  VRegion region = Fresh<VRegion>();
  // The copy shares the key and holds a reference of its own. It keeps the old key alive after
  // `region` has let go of it, so that its reference count can still be asked for at the end.
  const VRegion keep = region;
  long* const old = region.Key();
  vcore_test::unscript_all();
  Script failing;
  // The failure is placed in the call step, so it comes before any output is loaded.
  failing.call = verr::kErrNotAvailable;
  vcore_test::script(vop::kGenCircle, failing);
  EXPECT_THROW(region.GenCircle(1.0, 2.0, 3.0), VOperatorException);
  // The same key as before shows that the old region is not released ahead of the call. Releasing
  // it first would leave the object without its region after a failure.
  EXPECT_EQ(old, region.Key());
  // An empty script lets the operator succeed with no control outputs. It belongs to another
  // operator than the failing script, so that one needn't be removed first.
  vcore_test::script(vop::kGenEmptyRegion, Script{});
  region.GenEmptyRegion();
  EXPECT_NE(old, region.Key());
  // The one remaining reference is that of `keep`. A count of 2 would mean that `region` had not
  // released its old key, and the final release by `keep` would then not free it.
  EXPECT_EQ(1, vcore_test::key_refs(old)) << "the old key's reference of the region is released";
}

// ---- end to end through the core ----

TEST(RegionMembersEndToEnd, SetOperationsFeaturesAndObjectTuples) {
  // Here the results are checked instead of the steps. The regions are small rectangles whose
  // areas and centres can be worked out by hand, and both corners belong to the rectangle: rows 0
  // to 9 and columns 0 to 9 are 10 x 10 pixels.
  VRegion a, b;
  a.GenRectangle1(0.0, 0.0, 9.0, 9.0);  // 100 pixels
  // Also 100 pixels; it shares rows 5 to 9 and columns 5 to 9 with `a`, a 5 x 5 overlap of 25.
  b.GenRectangle1(5.0, 5.0, 14.0, 14.0);
  // The operation is kept as a function so that it runs inside the loop, next to the check that
  // names it.
  struct Area {
    const char* what;
    std::function<VRegion()> run;
    Vlong area;
  };
  // With the overlap of 25 the union has 100 + 100 - 25 = 175 pixels and the difference 100 - 25 =
  // 75. Union1 merges the two objects into one and counts the overlap once, so it gives 175 as
  // well. Zooming by 2 in both directions makes 20 x 20 = 400, and transposing only swaps rows and
  // columns, so the area stays 100.
  const std::vector<Area> cases = {
      {"Union2", [&] { return a.Union2(b); }, 175},
      {"Intersection", [&] { return a.Intersection(b); }, 25},
      {"Difference", [&] { return a.Difference(b); }, 75},
      {"Union1 of a pair", [&] { return a.ConcatObj(b).Union1(); }, 175},
      {"ZoomRegion by 2", [&] { return a.ZoomRegion(2.0, 2.0); }, 400},
      {"TransposeRegion about its corner", [&] { return a.TransposeRegion(0, 0); }, 100},
  };
  for (const Area& c : cases) {
    VRegion r = c.run();
    EXPECT_EQ(c.area, r.Area()[0].L()) << c.what;
  }

  // AreaCenter: the general form one value per region, the scalar form element 0.
  VRegion pair = a.ConcatObj(b);
  VTuple rows, columns;
  const VTuple areas = pair.AreaCenter(&rows, &columns);
  // This check stops the test on failure, because the next line reads element 1. That element
  // belongs to `b`, whose centre row is (5 + 14) / 2 = 9.5.
  ASSERT_EQ(2, areas.Length());
  EXPECT_DOUBLE_EQ(9.5, rows[1].D());
  double row = 0, column = 0;
  // The scalar form on the same pair answers for the first region only: the 100 pixels of `a` and
  // its centre column (0 + 9) / 2 = 4.5. The second region is left out without an error.
  EXPECT_EQ(100, pair.AreaCenter(&row, &column));
  EXPECT_DOUBLE_EQ(4.5, column);

  // Connection splits the union of two distant boxes; SelectObj, RemoveObj and ObjDiff pick from it.
  VRegion far;
  // A 2 x 2 box far from `a`, so the two can't touch and stay separate components.
  far.GenRectangle1(50.0, 50.0, 51.0, 51.0);
  // Union2 first makes a single object of the two boxes, and Connection then splits it into one
  // object per component. Without the union, a count of 2 would prove nothing about Connection.
  VRegion parts = a.Union2(far).Connection();
  EXPECT_EQ(2, parts.CountObj());
  // Object indices start at 1, so 2 is the last of the two parts. These members return new object
  // tuples and leave `parts` as it is: after RemoveObj has answered one object, CopyObj still
  // finds both from index 1, and InsertObj makes 2 + 1 = 3.
  EXPECT_EQ(1, parts.SelectObj(Vlong{2}).CountObj());
  EXPECT_EQ(1, parts.RemoveObj(Vlong{1}).CountObj());
  EXPECT_EQ(2, parts.CopyObj(1, 2).CountObj());
  EXPECT_EQ(3, parts.InsertObj(far, 1).CountObj());

  // Points in, points out; the complement of a region has the rest of the plane.
  VRegion points;
  // The first tuple holds the rows and the second the columns, paired by position: the points (2,
  // 7) and (3, 7).
  points.GenRegionPoints(VTuple(Vlong{2}).Append(Vlong{3}), VTuple(Vlong{7}).Append(Vlong{7}));
  VTuple pointRows, pointColumns;
  points.GetRegionPoints(&pointRows, &pointColumns);
  // The points come back in the same row and column form, so row element 1 is 3 and column element
  // 0 is 7. The equal columns and different rows would reveal swapped outputs.
  EXPECT_EQ(2, pointRows.Length());
  EXPECT_EQ(3, pointRows[1].L());
  EXPECT_EQ(7, pointColumns[0].L());
  VRegion outside = a.Complement();
  // The complement is checked through its intersection with `a`, which must be empty as the two
  // share no pixel.
  EXPECT_EQ(0, outside.Intersection(a).Area()[0].L());

  // A generating member on a region holding a key releases that key and holds the new region.
  VRegion circle;
  // The object first gets a region with pixels, so that the area of 0 at the end can only come
  // from the second generating call replacing it.
  circle.GenCircle(20.0, 20.0, 3.0);
  circle.GenEmptyRegion();
  EXPECT_EQ(0, circle.Area()[0].L());
}

}  // namespace
