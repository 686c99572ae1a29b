// The call sequences of XLD members as the class descriptions spell them out, typed by hand (not
// from the registry), so that a wrong member row or parameter description shows up here: where
// *this goes, the store kind of every input (in place, tuple, transcoded, wide, raw), data-class
// arguments passed plainly, the output order, the loads, and the constructors of the contour class.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VCamPar.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VPose.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VXLD.h"
#include "VeskarLib/VXLDCont.h"
#include "VeskarLib/VXLDDistTrans.h"
#include "VeskarLib/VXLDExtPara.h"
#include "VeskarLib/VXLDModPara.h"
#include "VeskarLib/VXLDPara.h"
#include "VeskarLib/VXLDPoly.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/steps.h"
#include "support/scripted_values.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;
using veskar_test::ScriptedReals;

namespace {



TEST(XldMemberSequences, BaseClassMembers) {
  VXLD xld = Fresh<VXLD>(), out;
  VImage image = Fresh<VImage>(), map;
  VTuple t(Vlong{1}), r0, r1, r2, r3;
  double d0 = 0, d1 = 0, d2 = 0;
  VString text;
  VCamPar cam;
  VPose pose;
  const std::vector<SequenceCase> cases = {
      {"GenGridRectificationMap, char twin: *this stored first as iconic input 2, the image as 1, both "
       "texts transcoded, inputs 2 and 3 stay tuples, both iconic outputs loaded in order",
       vop::kGenGridRectificationMap,
       {}, [&] { map = xld.GenGridRectificationMap(image, &out, 10, "auto", t, t, "bilinear"); },
       CallSteps(vop::kGenGridRectificationMap, {StoreIconic(2), StoreIconic(1), StoreSingle(0, V_TYPE_LONG), StoreEnc(1),
                   StoreTuple(2), StoreTuple(3), StoreEnc(4), InitOutp(1),
                   InitOutp(2), Call(), LoadIconic(1), LoadIconic(2)})},
      {"GetRectanglePose scalar: the camera parameters plain, the weighting mode transcoded, the pose "
       "loaded as a data value, the covariance and error as tuples",
       vop::kGetRectanglePose, {ScriptedReals(7), ScriptedReals(36), ScriptedReals(1)},
       [&] { pose = xld.GetRectanglePose(cam, 0.2, 0.1, "nonweighted", 2.0, &r0, &r1); },
       CallSteps(vop::kGetRectanglePose, {StoreIconic(1), StoreTuple(0), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
                   StoreEnc(3), StoreSingle(4, V_TYPE_DOUBLE), InitOutp(0), InitOutp(1),
                   InitOutp(2), Call(), LoadTuple(0), LoadTuple(1),
                   LoadTuple(2)})},
      {"GetCirclePose wide twin: the output type wide, both poses tuples", vop::kGetCirclePose, {ScriptedReals(7), ScriptedReals(7)},
       [&] { r0 = xld.GetCirclePose(cam, 0.05, L"pose", &r1); },
       CallSteps(vop::kGetCirclePose, {StoreIconic(1), StoreTuple(0), StoreSingle(1, V_TYPE_DOUBLE), StoreWide(2),
                   InitOutp(0), InitOutp(1), Call(), LoadTuple(0),
                   LoadTuple(1)})},
      {"AreaCenterXld scalar: three reals and the point order as one transcoded string", vop::kAreaCenterXld,
       {ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), {Value::S("positive")}},
       [&] { d0 = xld.AreaCenterXld(&d1, &d2, &text); },
       CallSteps(vop::kAreaCenterXld, {StoreIconic(1), InitOutp(0), InitOutp(1), InitOutp(2),
                   InitOutp(3), Call(), LoadSingle(0), LoadSingle(1),
                   LoadSingle(2), LoadString(3)})},
      {"AreaCenterXld general: the point orders transcoded as a tuple", vop::kAreaCenterXld,
       {ScriptedReals(2), ScriptedReals(2), ScriptedReals(2), {Value::S("positive"), Value::S("negative")}},
       [&] { r0 = xld.AreaCenterXld(&r1, &r2, &r3); },
       CallSteps(vop::kAreaCenterXld, {StoreIconic(1), InitOutp(0), InitOutp(1), InitOutp(2),
                   InitOutp(3), Call(), LoadTuple(0), LoadTuple(1),
                   LoadTuple(2), LoadEnc(3)})},
      {"SelectShapeXld general: every input transcoded", vop::kSelectShapeXld, {},
       [&] { out = xld.SelectShapeXld(t, VString("and"), t, t); },
       CallSteps(vop::kSelectShapeXld, {StoreIconic(1), StoreEnc(0), StoreEnc(1), StoreEnc(2),
                   StoreEnc(3), InitOutp(1), Call(), LoadIconic(1)})},
      {"SelectShapeXld wide twin: texts wide, the bounds in place", vop::kSelectShapeXld, {},
       [&] { out = xld.SelectShapeXld(L"area", L"and", 10.0, 20.0); },
       CallSteps(vop::kSelectShapeXld, {StoreIconic(1), StoreWide(0), StoreWide(1), StoreSingle(2, V_TYPE_DOUBLE),
                   StoreSingle(3, V_TYPE_DOUBLE), InitOutp(1), Call(), LoadIconic(1)})},
      {"SmallestRectangle1Xld scalar: returns nothing, four reals through pointers", vop::kSmallestRectangle1Xld,
       {ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1)}, [&] { xld.SmallestRectangle1Xld(&d0, &d1, &d2, &d0); },
       CallSteps(vop::kSmallestRectangle1Xld, {StoreIconic(1), InitOutp(0), InitOutp(1), InitOutp(2),
                   InitOutp(3), Call(), LoadSingle(0), LoadSingle(1),
                   LoadSingle(2), LoadSingle(3)})},
      {"TestXldPoint scalar: the point in place, one integer answered", vop::kTestXldPoint, {{Value::L(1)}},
       [&] { Vlong inside = xld.TestXldPoint(3.0, 4.0); EXPECT_EQ(1, inside); },
       CallSteps(vop::kTestXldPoint, {StoreIconic(1), StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), InitOutp(0),
                   Call(), LoadSingle(0)})},
      {"DeserializeXld: the item as control input 0, iconic output 1 into *this", vop::kDeserializeXld, {},
       [&] { xld.DeserializeXld(VSerializedItem()); },
       CallSteps(vop::kDeserializeXld, {StoreSingle(0, V_TYPE_HANDLE), InitOutp(1), Call(), LoadIconic(1)})},
  };
  RunSequenceCases(cases);
}

TEST(XldMemberSequences, ContourMembersAndConstructors) {
  VXLDCont cont = Fresh<VXLDCont>(), other = Fresh<VXLDCont>(), result, prev;
  VRegion region = Fresh<VRegion>();
  VImage image = Fresh<VImage>();
  VTuple t(Vlong{1}), r0;
  double d[5] = {};
  VString status;
  VCamPar cam, camOut;
  VPose pose;
  const std::vector<SequenceCase> cases = {
      {"VXLDCont(region, const char*): the mode transcoded", vop::kGenContourRegionXld, {},
       [&] { result = VXLDCont(region, "border"); },
       CallSteps(vop::kGenContourRegionXld, {StoreIconic(1), StoreEnc(0), InitOutp(1), Call(),
                 LoadIconic(1)})},
      {"VXLDCont(region, VString): the mode transcoded", vop::kGenContourRegionXld, {},
       [&] { result = VXLDCont(region, VString("border")); },
       CallSteps(vop::kGenContourRegionXld, {StoreIconic(1), StoreEnc(0), InitOutp(1), Call(),
                 LoadIconic(1)})},
      {"VXLDCont(region, const wchar_t*): the mode wide", vop::kGenContourRegionXld, {}, [&] { result = VXLDCont(region, L"border"); },
       CallSteps(vop::kGenContourRegionXld, {StoreIconic(1), StoreWide(0), InitOutp(1), Call(),
                 LoadIconic(1)})},
      {"VXLDCont(rows, columns): both tuples as they are", vop::kGenContourPolygonXld, {}, [&] { result = VXLDCont(t, t); },
       CallSteps(vop::kGenContourPolygonXld, {StoreTuple(0), StoreTuple(1), InitOutp(1), Call(),
                 LoadIconic(1)})},
      {"GenCircleContourXld scalar: no iconic input, numbers in place, the point order transcoded, the "
       "contour into *this", vop::kGenCircleContourXld,
       {}, [&] { cont.GenCircleContourXld(5.0, 5.0, 3.0, 0.0, 6.28, "positive", 1.0); },
       CallSteps(vop::kGenCircleContourXld, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
                 StoreSingle(3, V_TYPE_DOUBLE), StoreSingle(4, V_TYPE_DOUBLE), StoreEnc(5),
                 StoreSingle(6, V_TYPE_DOUBLE), InitOutp(1), Call(), LoadIconic(1)})},
      {"MergeContLineScanXld scalar: the other contours at 2, both iconic outputs, the margin a real", vop::kMergeContLineScanXld, {},
       [&] { result = cont.MergeContLineScanXld(other, &prev, 480, 1.0, "top", 3); },
       CallSteps(vop::kMergeContLineScanXld, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_DOUBLE),
                 StoreEnc(2), StoreSingle(3, V_TYPE_LONG), InitOutp(1), InitOutp(2),
                 Call(), LoadIconic(1), LoadIconic(2)})},
      {"LocalMaxContoursXld: the image at iconic input 2", vop::kLocalMaxContoursXld, {},
       [&] { result = cont.LocalMaxContoursXld(image, 70, 15, 4); },
       CallSteps(vop::kLocalMaxContoursXld, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG),
                 StoreSingle(2, V_TYPE_LONG), InitOutp(1), Call(), LoadIconic(1)})},
      {"ContourToWorldPlaneXld char form: the camera tuple transcoded, the pose plain, the scale text raw", vop::kContourToWorldPlaneXld,
       {}, [&] { result = cont.ContourToWorldPlaneXld(t, pose, "mm"); },
       CallSteps(vop::kContourToWorldPlaneXld, {StoreIconic(1), StoreEnc(0), StoreTuple(1), StoreSingle(2, V_TYPE_STRING),
                   InitOutp(1), Call(), LoadIconic(1)})},
      {"ContourToWorldPlaneXld VString form: the scale text raw", vop::kContourToWorldPlaneXld, {},
       [&] { result = cont.ContourToWorldPlaneXld(t, pose, VString("mm")); },
       CallSteps(vop::kContourToWorldPlaneXld, {StoreIconic(1), StoreEnc(0), StoreTuple(1), StoreSingle(2, V_TYPE_STRING),
                   InitOutp(1), Call(), LoadIconic(1)})},
      {"ContourToWorldPlaneXld tuple form: the scale transcoded", vop::kContourToWorldPlaneXld, {},
       [&] { result = cont.ContourToWorldPlaneXld(t, pose, t); },
       CallSteps(vop::kContourToWorldPlaneXld, {StoreIconic(1), StoreEnc(0), StoreTuple(1), StoreEnc(2),
                   InitOutp(1), Call(), LoadIconic(1)})},
      {"ContourToWorldPlaneXld wide form: the camera tuple plain, the scale wide", vop::kContourToWorldPlaneXld, {},
       [&] { result = cont.ContourToWorldPlaneXld(t, pose, L"mm"); },
       CallSteps(vop::kContourToWorldPlaneXld, {StoreIconic(1), StoreTuple(0), StoreTuple(1), StoreWide(2),
                   InitOutp(1), Call(), LoadIconic(1)})},
      {"ReadContourXldDxf scalar: the contours into *this first, then the status as one string", vop::kReadContourXldDxf,
       {{Value::S("ok")}}, [&] { status = cont.ReadContourXldDxf("in.dxf", "min_num_points", 2.0); },
       CallSteps(vop::kReadContourXldDxf, {StoreEnc(0), StoreEnc(1), StoreSingle(2, V_TYPE_DOUBLE), InitOutp(1),
                   InitOutp(0), Call(), LoadIconic(1), LoadString(0)})},
      {"WriteContourXldDxf: no output prepared", vop::kWriteContourXldDxf, {}, [&] { cont.WriteContourXldDxf("out.dxf"); },
       CallSteps(vop::kWriteContourXldDxf, {StoreIconic(1), StoreEnc(0), Call()})},
      {"RadialDistortionSelfCalibration: texts transcoded, the camera parameters loaded plain", vop::kRadialDistortionSelfCalibration, {ScriptedReals(8)},
       [&] { result = cont.RadialDistortionSelfCalibration(640, 480, 0.08, 42, "division", "variable", 0.0, &camOut); },
       CallSteps(vop::kRadialDistortionSelfCalibration, {StoreIconic(1), StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG),
                   StoreSingle(2, V_TYPE_DOUBLE), StoreSingle(3, V_TYPE_LONG), StoreEnc(4), StoreEnc(5),
                   StoreSingle(6, V_TYPE_DOUBLE), InitOutp(1), InitOutp(0), Call(),
                   LoadIconic(1), LoadTuple(0)})},
      {"ChangeRadialDistortionContoursXld: both camera parameter sets plain", vop::kChangeRadialDistortionContoursXld, {},
       [&] { result = cont.ChangeRadialDistortionContoursXld(cam, cam); },
       CallSteps(vop::kChangeRadialDistortionContoursXld, {StoreIconic(1), StoreTuple(0), StoreTuple(1), InitOutp(1),
                   Call(), LoadIconic(1)})},
      {"DistanceCcMinPoints scalar: the first of five outputs answered, the rest through pointers", vop::kDistanceCcMinPoints,
       {ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1)},
       [&] { d[0] = cont.DistanceCcMinPoints(other, "fast_point_to_segment", &d[1], &d[2], &d[3], &d[4]); },
       CallSteps(vop::kDistanceCcMinPoints, {StoreIconic(1), StoreIconic(2), StoreEnc(0), InitOutp(0),
                   InitOutp(1), InitOutp(2), InitOutp(3), InitOutp(4), Call(),
                   LoadSingle(0), LoadSingle(1), LoadSingle(2), LoadSingle(3),
                   LoadSingle(4)})},
      {"GenContourPolygonRoundedXld scalar: only the sampling interval in place", vop::kGenContourPolygonRoundedXld, {},
       [&] { cont.GenContourPolygonRoundedXld(t, t, t, 1.0); },
       CallSteps(vop::kGenContourPolygonRoundedXld, {StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreSingle(3, V_TYPE_DOUBLE),
                 InitOutp(1), Call(), LoadIconic(1)})},
      {"GetContourXld: two tuples through pointers", vop::kGetContourXld, {ScriptedReals(3), ScriptedReals(3)}, [&] { cont.GetContourXld(&r0, &r0); },
       CallSteps(vop::kGetContourXld, {StoreIconic(1), InitOutp(0), InitOutp(1), Call(), LoadTuple(0),
                 LoadTuple(1)})},
  };
  RunSequenceCases(cases);
}

TEST(XldMemberSequences, PolygonParallelAndDistanceTransformMembers) {
  VXLDPoly poly = Fresh<VXLDPoly>(), poly2 = Fresh<VXLDPoly>(), polyOut;
  VXLDPara para = Fresh<VXLDPara>(), paraOut;
  VXLDModPara mod = Fresh<VXLDModPara>(), modOut;
  VXLDExtPara ext = Fresh<VXLDExtPara>(), extOut;
  VXLDCont cont = Fresh<VXLDCont>(), contOut;
  VImage image = Fresh<VImage>();
  VXLDDistTrans dt;
  VTuple t(Vlong{1}), r0, r1;
  double q[4] = {};
  Vlong g[2] = {};
  const std::vector<SequenceCase> cases = {
      {"ReadPolygonXldDxf general: every input transcoded, the status a transcoded tuple", vop::kReadPolygonXldDxf,
       {{Value::S("ok")}}, [&] { r0 = poly.ReadPolygonXldDxf(VString("in.dxf"), t, t); },
       CallSteps(vop::kReadPolygonXldDxf, {StoreEnc(0), StoreEnc(1), StoreEnc(2), InitOutp(1),
                   InitOutp(0), Call(), LoadIconic(1), LoadEnc(0)})},
      {"GenParallelsXld wide twin: three reals in place, the merge text wide", vop::kGenParallelsXld, {},
       [&] { paraOut = poly.GenParallelsXld(10.0, 30.0, 0.15, L"true"); },
       CallSteps(vop::kGenParallelsXld, {StoreIconic(1), StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE),
                 StoreSingle(2, V_TYPE_DOUBLE), StoreWide(3), InitOutp(1), Call(),
                 LoadIconic(1)})},
      {"VXLDPoly::CombineRoadsXld: *this at 1, the parallels at 2 and 3, the second polygons at 4", vop::kCombineRoadsXld, {},
       [&] { polyOut = poly.CombineRoadsXld(mod, ext, poly2, 0.5, 0.3, 10.0, 20.0); },
       CallSteps(vop::kCombineRoadsXld, {StoreIconic(1), StoreIconic(2), StoreIconic(3), StoreIconic(4),
                 StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE), StoreSingle(2, V_TYPE_DOUBLE),
                 StoreSingle(3, V_TYPE_DOUBLE), InitOutp(1), Call(), LoadIconic(1)})},
      {"VXLDModPara::CombineRoadsXld: *this stored first as iconic input 2, then 1, 3 and 4", vop::kCombineRoadsXld, {},
       [&] { polyOut = mod.CombineRoadsXld(poly, ext, poly2, t, t, t, t); },
       CallSteps(vop::kCombineRoadsXld, {StoreIconic(2), StoreIconic(1), StoreIconic(3), StoreIconic(4),
                 StoreTuple(0), StoreTuple(1), StoreTuple(2), StoreTuple(3),
                 InitOutp(1), Call(), LoadIconic(1)})},
      {"SplitContoursXld: contours answered, the mode transcoded", vop::kSplitContoursXld, {},
       [&] { contOut = poly.SplitContoursXld("polygon", 1, 5); },
       CallSteps(vop::kSplitContoursXld, {StoreIconic(1), StoreEnc(0), StoreSingle(1, V_TYPE_LONG), StoreSingle(2, V_TYPE_LONG),
                 InitOutp(1), Call(), LoadIconic(1)})},
      {"TestEqualObj of polygons: both objects, one integer", vop::kTestEqualObj, {{Value::L(1)}},
       [&] { EXPECT_EQ(1, poly.TestEqualObj(poly2)); },
       CallSteps(vop::kTestEqualObj, {StoreIconic(1), StoreIconic(2), InitOutp(0), Call(),
                  LoadSingle(0)})},
      {"ModParallelsXld scalar: the image at 2, reals and integers in place, the extended parallels second",
       vop::kModParallelsXld, {}, [&] { modOut = para.ModParallelsXld(image, &extOut, 0.4, 50, 200, 20.0); },
       CallSteps(vop::kModParallelsXld, {StoreIconic(1), StoreIconic(2), StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_LONG),
                 StoreSingle(2, V_TYPE_LONG), StoreSingle(3, V_TYPE_DOUBLE), InitOutp(1), InitOutp(2),
                 Call(), LoadIconic(1), LoadIconic(2)})},
      {"InfoParallelsXld: six single values", vop::kInfoParallelsXld,
       {ScriptedReals(1), ScriptedReals(1), {Value::L(3)}, {Value::L(9)}, ScriptedReals(1), ScriptedReals(1)},
       [&] {
         para.InfoParallelsXld(image, &q[0], &q[1], &g[0], &g[1], &q[2], &q[3]);
         EXPECT_EQ(9, g[1]);
       },
       CallSteps(vop::kInfoParallelsXld, {StoreIconic(1), StoreIconic(2), InitOutp(0), InitOutp(1),
                 InitOutp(2), InitOutp(3), InitOutp(4), InitOutp(5), Call(),
                 LoadSingle(0), LoadSingle(1), LoadSingle(2), LoadSingle(3),
                 LoadSingle(4), LoadSingle(5)})},
      {"MaxParallelsXld: polygons answered", vop::kMaxParallelsXld, {}, [&] { polyOut = ext.MaxParallelsXld(); },
       CallSteps(vop::kMaxParallelsXld, {StoreIconic(1), InitOutp(1), Call(), LoadIconic(1)})},
      {"SetDistanceTransformXldParam char: the tool first, both texts transcoded, no output", vop::kSetDistanceTransformXldParam, {},
       [&] { dt.SetDistanceTransformXldParam("mode", "point_to_segment"); },
       CallSteps(vop::kSetDistanceTransformXldParam, {StoreSingle(0, V_TYPE_HANDLE), StoreEnc(1), StoreEnc(2), Call()})},
      {"GetDistanceTransformXldParam wide: the name wide, the value a transcoded tuple", vop::kGetDistanceTransformXldParam,
       {{Value::S("point_to_point")}}, [&] { r1 = dt.GetDistanceTransformXldParam(L"mode"); },
       CallSteps(vop::kGetDistanceTransformXldParam, {StoreSingle(0, V_TYPE_HANDLE), StoreWide(1), InitOutp(0), Call(),
                   LoadEnc(0)})},
      {"ApplyDistanceTransformXld: the tool at control 0, the contours at iconic 1", vop::kApplyDistanceTransformXld, {},
       [&] { contOut = dt.ApplyDistanceTransformXld(cont); },
       CallSteps(vop::kApplyDistanceTransformXld, {StoreSingle(0, V_TYPE_HANDLE), StoreIconic(1), InitOutp(1), Call(),
                   LoadIconic(1)})},
      {"ClearDistanceTransformXld: the tool only", vop::kClearDistanceTransformXld, {}, [&] { dt.ClearDistanceTransformXld(); },
       CallSteps(vop::kClearDistanceTransformXld, {StoreSingle(0, V_TYPE_HANDLE), Call()})},
  };
  RunSequenceCases(cases);
}

// Outputs the core answers empty or that the caller does not want: a null control output is dropped
// while the others are filled, a null iconic output fails after the operator ran and builds nothing,
// an empty answer where one value is expected fails, and a general form answers empty tuples.
TEST(XldMemberSequences, NullAndEmptyOutputs) {
  VXLDCont cont = Fresh<VXLDCont>(), other = Fresh<VXLDCont>();
  VXLD xld = Fresh<VXLD>();
  VXLDPoly poly = Fresh<VXLDPoly>();
  VImage image = Fresh<VImage>();
  struct SequenceCase {
    const char* what;
    int index;
    std::vector<std::vector<Value>> outputs;
    std::function<void()> call;
    const char* error;  // "<operator> <code>" of the exception, "" for none
  };
  double d[5] = {};
  VTuple lo, hi;
  VImage map;
  const std::vector<SequenceCase> cases = {
      {"FitCircleContourXld scalar with a null point order: the five reals are filled", vop::kFitCircleContourXld,
       {ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), ScriptedReals(1), {Value::S("positive")}},
       [&] {
         cont.FitCircleContourXld("algebraic", -1, 0.0, 0, 3, 2.0, &d[0], &d[1], &d[2], &d[3], &d[4], nullptr);
         EXPECT_EQ(1.5, d[4]);
       },
       ""},
      {"GenGridRectificationMap with a null second output", vop::kGenGridRectificationMap, {},
       [&] { map = xld.GenGridRectificationMap(image, nullptr, 10, "auto", VTuple(), VTuple(), "bilinear"); },
       "gen_grid_rectification_map 7403"},
      {"DistanceCc scalar of empty answers", vop::kDistanceCc, {}, [&] { cont.DistanceCc(other, "point_to_point", &d[0], &d[1]); },
       "distance_cc 7001"},
      {"DistanceCc general of empty answers: two empty tuples", vop::kDistanceCc, {},
       [&] {
         cont.DistanceCc(other, VString("point_to_point"), &lo, &hi);
         EXPECT_EQ(0, lo.Length() + hi.Length());
       },
       ""},
      {"ReadPolygonXldDxf scalar without a status", vop::kReadPolygonXldDxf, {},
       [&] { poly.ReadPolygonXldDxf("in.dxf", "min_num_points", 2.0); }, "read_polygon_xld_dxf 7001"},
  };
  for (const SequenceCase& c : cases) {
    long* key = xld.Key();
    RecordedCall r = RecordCall(c.index, c.outputs, c.call);
    EXPECT_EQ(c.error, r.error) << c.what;
    EXPECT_EQ(key, xld.Key()) << c.what;
    EXPECT_EQ(0, vcore_test::counters().instances) << c.what;
  }
  EXPECT_EQ(nullptr, map.Key()) << "no image delivered";
  vcore_test::unscript_all();
}

TEST(XldMemberSequences, RectanglePosesOfSeveralObjectsSplitIntoPoses) {
  VXLD xld = Fresh<VXLD>();
  VCamPar cam;
  VTuple cov, error;
  VPoseArray poses;
  RecordedCall r = RecordCall(vop::kGetRectanglePose, {ScriptedReals(14), ScriptedReals(72), ScriptedReals(2)},
                              [&] { poses = xld.GetRectanglePose(cam, VTuple(0.2), VTuple(0.1), VString("nonweighted"), 2.0, &cov,
                                                                 &error); });
  vcore_test::unscript_all();
  EXPECT_EQ("", r.error);
  EXPECT_EQ(2, poses.Length());
  EXPECT_EQ(72, cov.Length());
  EXPECT_EQ(0, vcore_test::counters().instances);
}

}  // namespace
