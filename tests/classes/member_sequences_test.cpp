// The call sequences of image members as the class description spells them out, typed by hand from
// the description (not from the registry), so that a wrong member row shows up here: the store kind
// of each input, where the image goes, the output order, the nested identity call of a matrix
// result and the encodings of the string twins.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VDataCode2D.h"
#include "VeskarLib/VDescriptorModel.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHomMat2D.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VXLDCont.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/scripted_values.h"
#include "support/steps.h"
#include "error_codes.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using sequence_cases::Join;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using sequence_cases::Identity;
using sequence_cases::kIdentity;

using veskar_test::ScriptedLongs;

// Runs one row of the table: records the member call with its scripted outputs and compares the
// steps the core saw with the expected ones. The checks are EXPECT and not ASSERT, so a row that
// fails still lets the rows after it run.
void RunCase(const SequenceCase& c) {
  RecordedCall r = RecordCall(c.index, c.outputs, c.call, [] {
    // The matrix members build a VHomMat2D, whose constructor issues an identity call of its own.
    // That call needs an answer too, so it is scripted here for each row, although just the two
    // FindUncalibDescriptorModel rows expect it.
    Script identity;
    // One control output of nine reals, the same length those two rows script for the matrix of
    // the find itself. The values are filler: no row looks at the content of the matrix.
    identity.control_out.push_back(std::vector<Value>(9, Value::D(1.0)));
    vcore_test::script(kIdentity, identity);
  });
  EXPECT_EQ("", r.error) << c.what;
  // Both lists go through describe before the comparison, so a mismatch shows two descriptions,
  // with the title of the row behind them.
  EXPECT_EQ(vcore_test::describe(c.steps), vcore_test::describe(r.steps)) << c.what;
}

TEST(ImageMemberSequences, SequencesAsTheDescriptionTellsThem) {
  // These objects are shared by the rows, so the order of the rows counts. DynThreshold reads
  // other before GenBinocularRectificationMap and ExpImage assign it; GenBinocularRectificationMap
  // also puts its output 1 into img, and the rows below it go on with that image.
  VImage img = Fresh<VImage>(), other = Fresh<VImage>();
  // Assigned by the two Threshold rows and by DynThreshold, then passed twice to LearnNdimNorm as
  // iconic inputs 1 and 2.
  VRegion region = Fresh<VRegion>();
  // One integer tuple serves as nearly all tuple inputs. The expected steps name the index and the
  // kind of a store, not the value, so its content does not matter.
  VTuple t(Vlong{1}), r0, r1, r2, r3, r4;
  double d0 = 0, d1 = 0;
  // The type of the output argument decides how an output is loaded. In FindDataCode2d, &l0 and
  // &text give LoadSingle(0) and LoadString(1), while the tuples &r0 and &r1 give LoadTuple(0) and
  // LoadEnc(1).
  Vlong l0 = 0;
  VString text;
  VDataCode2D reader;
  VDescriptorModel model;
  VCamPar cam1, cam2, camOut1, camOut2;
  VPose pose, poseOut1, poseOut2, poseOut3;
  VXLDCont symbols;
  // A row holds the title, the operator, one list of values per control output, the call and the
  // expected steps. Iconic parameters count from 1 and control parameters from 0, so InitOutp(1),
  // InitOutp(0), InitOutp(1) in FindDataCode2d are three different outputs: the contours, the
  // integer and the text. Iconic outputs need no scripted values, hence the empty list of
  // Threshold.
  const std::vector<SequenceCase> cases = {
      {"Threshold(double, double): the image as iconic input 1, the bounds written in place as reals",
       vop::kThreshold, {}, [&] { symbols = VXLDCont(); region = img.Threshold(1.0, 2.0); },
       {Create(vop::kThreshold), StoreIconic(1), StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE),
        InitOutp(1), Call(), LoadIconic(1), Delete()}},
      {"Threshold(VTuple, VTuple): the tuples by reference, plain", vop::kThreshold, {},
       [&] { region = img.Threshold(t, t); },
       {Create(vop::kThreshold), StoreIconic(1), StoreTuple(0), StoreTuple(1),
        InitOutp(1), Call(), LoadIconic(1), Delete()}},
      {"DynThreshold(VImage, double, const char*): the other image as input 2, the text transcoded", vop::kDynThreshold, {},
       [&] { region = img.DynThreshold(other, 5.0, "light"); },
       {Create(vop::kDynThreshold), StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_DOUBLE),
        StoreEnc(1), InitOutp(1), Call(), LoadIconic(1), Delete()}},
      {"FindDataCode2d general form: reader as a handle, inputs 1 and 2 and output 1 transcoded", vop::kFindDataCode2d,
       {ScriptedLongs(1), ScriptedLongs(1)}, [&] { symbols = img.FindDataCode2d(reader, t, t, &r0, &r1); },
       {Create(vop::kFindDataCode2d), StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1),
        StoreEnc(2), InitOutp(1), InitOutp(0), InitOutp(1), Call(),
        LoadIconic(1), LoadTuple(0), LoadEnc(1), Delete()}},
      {"FindDataCode2d scalar form: the integer in place, the text output by LoadEnc", vop::kFindDataCode2d,
       {ScriptedLongs(1), {Value::S("code")}}, [&] { symbols = img.FindDataCode2d(reader, "datacode", 4, &l0, &text); },
       {Create(vop::kFindDataCode2d), StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1),
        StoreSingle(2, V_TYPE_LONG), InitOutp(1), InitOutp(0), InitOutp(1), Call(),
        LoadIconic(1), LoadSingle(0), LoadString(1), Delete()}},
      {"FindDataCode2d wide twin: the text wide", vop::kFindDataCode2d, {ScriptedLongs(1), {Value::S("code")}},
       [&] { symbols = img.FindDataCode2d(reader, L"datacode", 4, &l0, &text); },
       {Create(vop::kFindDataCode2d), StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreWide(1),
        StoreSingle(2, V_TYPE_LONG), InitOutp(1), InitOutp(0), InitOutp(1), Call(),
        LoadIconic(1), LoadSingle(0), LoadString(1), Delete()}},
      {"GenBinocularRectificationMap: no image input, output 1 into the object, output 2 returned, the "
       "camera parameters stored and loaded plain", vop::kGenBinocularRectificationMap,
       {ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1)},
       [&] {
         // The five pointers match the five scripted lists, control outputs 0 to 4 in this order.
         // The inputs count the same way: cam1, cam2 and pose are 0 to 2, the real is 3 and the
         // two texts are 4 and 5.
         other = img.GenBinocularRectificationMap(cam1, cam2, pose, 1.0, "viewing_direction", "bilinear",
                                                   &camOut1, &camOut2, &poseOut1, &poseOut2, &poseOut3);
       },
       {Create(vop::kGenBinocularRectificationMap), StoreTuple(0), StoreTuple(1), StoreTuple(2),
        StoreSingle(3, V_TYPE_DOUBLE), StoreEnc(4), StoreEnc(5), InitOutp(1),
        InitOutp(2), InitOutp(0), InitOutp(1), InitOutp(2), InitOutp(3),
        InitOutp(4), Call(), LoadIconic(1), LoadIconic(2), LoadTuple(0),
        LoadTuple(1), LoadTuple(2), LoadTuple(3), LoadTuple(4),
        Delete()}},
      {"FindUncalibDescriptorModel scalar form: the matrix result built by VHomMat2D() after the call, "
       "its identity call nested before the first load", vop::kFindUncalibDescriptorModel,
       {std::vector<Value>(9, Value::D(2.0)), ScriptedLongs(1)},
       [&] { VHomMat2D m = img.FindUncalibDescriptorModel(model, t, t, t, t, 0.5, 4, "num_points", &d0); },
       Join(Join({Create(vop::kFindUncalibDescriptorModel), StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1),
                  StoreEnc(2), StoreEnc(3), StoreEnc(4), StoreSingle(5, V_TYPE_DOUBLE),
                  StoreSingle(6, V_TYPE_LONG), StoreEnc(7), InitOutp(0), InitOutp(1),
                  Call()},
                 Identity()),
            {LoadTuple(0), LoadSingle(1), Delete()})},
      {"FindUncalibDescriptorModel wide twin: every tuple input plain", vop::kFindUncalibDescriptorModel,
       {std::vector<Value>(9, Value::D(2.0)), ScriptedLongs(1)},
       [&] { VHomMat2D m = img.FindUncalibDescriptorModel(model, t, t, t, t, 0.5, 4, L"num_points", &d1); },
       Join(Join({Create(vop::kFindUncalibDescriptorModel), StoreIconic(1), StoreSingle(0, V_TYPE_HANDLE), StoreTuple(1),
                  StoreTuple(2), StoreTuple(3), StoreTuple(4), StoreSingle(5, V_TYPE_DOUBLE),
                  StoreSingle(6, V_TYPE_LONG), StoreWide(7), InitOutp(0), InitOutp(1),
                  Call()},
                 Identity()),
            {LoadTuple(0), LoadSingle(1), Delete()})},
      {"ExpImage(const char*): control input 0 raw in the narrow scalar overloads", vop::kExpImage, {},
       [&] { other = img.ExpImage("e"); },
       {Create(vop::kExpImage), StoreIconic(1), StoreSingle(0, V_TYPE_STRING), InitOutp(1),
        Call(), LoadIconic(1), Delete()}},
      {"ExpImage(VTuple): the general form transcodes it", vop::kExpImage, {}, [&] { other = img.ExpImage(t); },
       {Create(vop::kExpImage), StoreIconic(1), StoreEnc(0), InitOutp(1),
        Call(), LoadIconic(1), Delete()}},
      {"LearnNdimNorm: the image as iconic input 3, the two regions at 1 and 2", vop::kLearnNdimNorm, {ScriptedLongs(1), ScriptedLongs(1), ScriptedLongs(1)},
       [&] { r0 = img.LearnNdimNorm(region, region, VString("euclid"), t, t, &r1, &d0); },
       {Create(vop::kLearnNdimNorm), StoreIconic(3), StoreIconic(1), StoreIconic(2),
        StoreEnc(0), StoreTuple(1), StoreTuple(2), InitOutp(0),
        InitOutp(1), InitOutp(2), Call(), LoadTuple(0), LoadTuple(1),
        LoadSingle(2), Delete()}},
      {"Width: both outputs of get_image_size loaded, output 0 answered", vop::kGetImageSize, {ScriptedLongs(1), ScriptedLongs(1)},
       [&] { r0 = img.Width(); },
       {Create(vop::kGetImageSize), StoreIconic(1), InitOutp(0), InitOutp(1), Call(),
        LoadTuple(0), LoadTuple(1), Delete()}},
  };
  // Runs the rows in table order, since later rows use objects that earlier ones assigned.
  for (const SequenceCase& c : cases) RunCase(c);
}

// The matrix result is constructed while the find's instance is still open. If its identity call
// throws, the find has already succeeded but must still be ended on the way out, and that is what
// this test pins down.
TEST(ImageMemberSequences, AFailedNestedIdentityCallEndsTheMembersInstance) {
  VImage img = Fresh<VImage>();
  VDescriptorModel model;
  VTuple t(Vlong{1});
  double score = 0;
  // This test sets its scripts by hand instead of going through RunCase, so it first drops those
  // an earlier test may have left.
  vcore_test::unscript_all();
  Script find;
  // Both outputs of the find get values, so the find has nothing to fail on and the error can come
  // from the identity call alone.
  find.control_out = {std::vector<Value>(9, Value::D(2.0)), ScriptedLongs(1)};
  vcore_test::script(vop::kFindUncalibDescriptorModel, find);
  Script identity;
  // Makes the identity call itself return this code, in place of the nine values RunCase scripts.
  identity.call = verr::kErrNotAvailable;
  vcore_test::script(kIdentity, identity);
  // Stays 0 if nothing is thrown, and the comparison with the expected code then fails.
  unsigned code = 0;
  try {
    img.FindUncalibDescriptorModel(model, t, t, t, t, 0.5, 4, "num_points", &score);
  } catch (const VOperatorException& e) {
    // Another exception type is not caught here and fails the test through gtest.
    code = e.ErrorCode();
  }
  EXPECT_EQ(verr::kErrNotAvailable, code);
  EXPECT_EQ(0, vcore_test::counters().instances) << "the find's instance is left open";
  // The identity call runs before LoadTuple(0) and LoadSingle(1), so score must still hold its
  // starting value.
  EXPECT_EQ(0.0, score) << "no output of the find is loaded";
}

}  // namespace
