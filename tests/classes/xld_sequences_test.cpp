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
#include "../support/recorded_call.h"

using namespace VeskarLib;
using recorded_call::Fresh;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

using sequence_cases::Call;
using sequence_cases::Case;

std::vector<Value> Reals(int n) { return std::vector<Value>(static_cast<size_t>(n), Value::D(1.5)); }

TEST(XldMemberSequences, BaseClassMembers) {
  VXLD xld = Fresh<VXLD>(), out;
  VImage image = Fresh<VImage>(), map;
  VTuple t(Vlong{1}), r0, r1, r2, r3;
  double d0 = 0, d1 = 0, d2 = 0;
  VString text;
  VCamPar cam;
  VPose pose;
  const std::vector<Case> cases = {
      {"GenGridRectificationMap, char twin: *this stored first as iconic input 2, the image as 1, both "
       "texts transcoded, inputs 2 and 3 stay tuples, both iconic outputs loaded in order",
       vop::kGenGridRectificationMap,
       {}, [&] { map = xld.GenGridRectificationMap(image, &out, 10, "auto", t, t, "bilinear"); },
       Call(vop::kGenGridRectificationMap, {{Step::StoreIconic, 2}, {Step::StoreIconic, 1}, {Step::StoreSingle, 0, 1}, {Step::StoreEnc, 1, 1},
                   {Step::StoreTuple, 2}, {Step::StoreTuple, 3}, {Step::StoreEnc, 4, 1}, {Step::InitOutp, 1},
                   {Step::InitOutp, 2}, {Step::Call}, {Step::LoadIconic, 1}, {Step::LoadIconic, 2}})},
      {"GetRectanglePose scalar: the camera parameters plain, the weighting mode transcoded, the pose "
       "loaded as a data value, the covariance and error as tuples",
       vop::kGetRectanglePose, {Reals(7), Reals(36), Reals(1)},
       [&] { pose = xld.GetRectanglePose(cam, 0.2, 0.1, "nonweighted", 2.0, &r0, &r1); },
       Call(vop::kGetRectanglePose, {{Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2},
                   {Step::StoreEnc, 3, 1}, {Step::StoreSingle, 4, 2}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                   {Step::InitOutp, 2}, {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1},
                   {Step::LoadTuple, 2}})},
      {"GetCirclePose wide twin: the output type wide, both poses tuples", vop::kGetCirclePose, {Reals(7), Reals(7)},
       [&] { r0 = xld.GetCirclePose(cam, 0.05, L"pose", &r1); },
       Call(vop::kGetCirclePose, {{Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreSingle, 1, 2}, {Step::StoreWide, 2},
                   {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadTuple, 0},
                   {Step::LoadTuple, 1}})},
      {"AreaCenterXld scalar: three reals and the point order as one transcoded string", vop::kAreaCenterXld,
       {Reals(1), Reals(1), Reals(1), {Value::S("positive")}},
       [&] { d0 = xld.AreaCenterXld(&d1, &d2, &text); },
       Call(vop::kAreaCenterXld, {{Step::StoreIconic, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2},
                   {Step::InitOutp, 3}, {Step::Call}, {Step::LoadSingle, 0}, {Step::LoadSingle, 1},
                   {Step::LoadSingle, 2}, {Step::LoadString, 3}})},
      {"AreaCenterXld general: the point orders transcoded as a tuple", vop::kAreaCenterXld,
       {Reals(2), Reals(2), Reals(2), {Value::S("positive"), Value::S("negative")}},
       [&] { r0 = xld.AreaCenterXld(&r1, &r2, &r3); },
       Call(vop::kAreaCenterXld, {{Step::StoreIconic, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2},
                   {Step::InitOutp, 3}, {Step::Call}, {Step::LoadTuple, 0}, {Step::LoadTuple, 1},
                   {Step::LoadTuple, 2}, {Step::LoadEnc, 3}})},
      {"SelectShapeXld general: every input transcoded", vop::kSelectShapeXld, {},
       [&] { out = xld.SelectShapeXld(t, VString("and"), t, t); },
       Call(vop::kSelectShapeXld, {{Step::StoreIconic, 1}, {Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1},
                   {Step::StoreEnc, 3, 1}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"SelectShapeXld wide twin: texts wide, the bounds in place", vop::kSelectShapeXld, {},
       [&] { out = xld.SelectShapeXld(L"area", L"and", 10.0, 20.0); },
       Call(vop::kSelectShapeXld, {{Step::StoreIconic, 1}, {Step::StoreWide, 0}, {Step::StoreWide, 1}, {Step::StoreSingle, 2, 2},
                   {Step::StoreSingle, 3, 2}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"SmallestRectangle1Xld scalar: returns nothing, four reals through pointers", vop::kSmallestRectangle1Xld,
       {Reals(1), Reals(1), Reals(1), Reals(1)}, [&] { xld.SmallestRectangle1Xld(&d0, &d1, &d2, &d0); },
       Call(vop::kSmallestRectangle1Xld, {{Step::StoreIconic, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::InitOutp, 2},
                   {Step::InitOutp, 3}, {Step::Call}, {Step::LoadSingle, 0}, {Step::LoadSingle, 1},
                   {Step::LoadSingle, 2}, {Step::LoadSingle, 3}})},
      {"TestXldPoint scalar: the point in place, one integer answered", vop::kTestXldPoint, {{Value::L(1)}},
       [&] { Vlong inside = xld.TestXldPoint(3.0, 4.0); EXPECT_EQ(1, inside); },
       Call(vop::kTestXldPoint, {{Step::StoreIconic, 1}, {Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 2}, {Step::InitOutp, 0},
                   {Step::Call}, {Step::LoadSingle, 0}})},
      {"DeserializeXld: the item as control input 0, iconic output 1 into *this", vop::kDeserializeXld, {},
       [&] { xld.DeserializeXld(VSerializedItem()); },
       Call(vop::kDeserializeXld, {{Step::StoreSingle, 0, 16}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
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
  const std::vector<Case> cases = {
      {"VXLDCont(region, const char*): the mode transcoded", vop::kGenContourRegionXld, {},
       [&] { result = VXLDCont(region, "border"); },
       Call(vop::kGenContourRegionXld, {{Step::StoreIconic, 1}, {Step::StoreEnc, 0, 1}, {Step::InitOutp, 1}, {Step::Call},
                 {Step::LoadIconic, 1}})},
      {"VXLDCont(region, VString): the mode transcoded", vop::kGenContourRegionXld, {},
       [&] { result = VXLDCont(region, VString("border")); },
       Call(vop::kGenContourRegionXld, {{Step::StoreIconic, 1}, {Step::StoreEnc, 0, 1}, {Step::InitOutp, 1}, {Step::Call},
                 {Step::LoadIconic, 1}})},
      {"VXLDCont(region, const wchar_t*): the mode wide", vop::kGenContourRegionXld, {}, [&] { result = VXLDCont(region, L"border"); },
       Call(vop::kGenContourRegionXld, {{Step::StoreIconic, 1}, {Step::StoreWide, 0}, {Step::InitOutp, 1}, {Step::Call},
                 {Step::LoadIconic, 1}})},
      {"VXLDCont(rows, columns): both tuples as they are", vop::kGenContourPolygonXld, {}, [&] { result = VXLDCont(t, t); },
       Call(vop::kGenContourPolygonXld, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::InitOutp, 1}, {Step::Call},
                 {Step::LoadIconic, 1}})},
      {"GenCircleContourXld scalar: no iconic input, numbers in place, the point order transcoded, the "
       "contour into *this", vop::kGenCircleContourXld,
       {}, [&] { cont.GenCircleContourXld(5.0, 5.0, 3.0, 0.0, 6.28, "positive", 1.0); },
       Call(vop::kGenCircleContourXld, {{Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2},
                 {Step::StoreSingle, 3, 2}, {Step::StoreSingle, 4, 2}, {Step::StoreEnc, 5, 1},
                 {Step::StoreSingle, 6, 2}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"MergeContLineScanXld scalar: the other contours at 2, both iconic outputs, the margin a real", vop::kMergeContLineScanXld, {},
       [&] { result = cont.MergeContLineScanXld(other, &prev, 480, 1.0, "top", 3); },
       Call(vop::kMergeContLineScanXld, {{Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 2},
                 {Step::StoreEnc, 2, 1}, {Step::StoreSingle, 3, 1}, {Step::InitOutp, 1}, {Step::InitOutp, 2},
                 {Step::Call}, {Step::LoadIconic, 1}, {Step::LoadIconic, 2}})},
      {"LocalMaxContoursXld: the image at iconic input 2", vop::kLocalMaxContoursXld, {},
       [&] { result = cont.LocalMaxContoursXld(image, 70, 15, 4); },
       Call(vop::kLocalMaxContoursXld, {{Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 1},
                 {Step::StoreSingle, 2, 1}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"ContourToWorldPlaneXld char form: the camera tuple transcoded, the pose plain, the scale text raw", vop::kContourToWorldPlaneXld,
       {}, [&] { result = cont.ContourToWorldPlaneXld(t, pose, "mm"); },
       Call(vop::kContourToWorldPlaneXld, {{Step::StoreIconic, 1}, {Step::StoreEnc, 0, 1}, {Step::StoreTuple, 1}, {Step::StoreSingle, 2, 4},
                   {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"ContourToWorldPlaneXld VString form: the scale text raw", vop::kContourToWorldPlaneXld, {},
       [&] { result = cont.ContourToWorldPlaneXld(t, pose, VString("mm")); },
       Call(vop::kContourToWorldPlaneXld, {{Step::StoreIconic, 1}, {Step::StoreEnc, 0, 1}, {Step::StoreTuple, 1}, {Step::StoreSingle, 2, 4},
                   {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"ContourToWorldPlaneXld tuple form: the scale transcoded", vop::kContourToWorldPlaneXld, {},
       [&] { result = cont.ContourToWorldPlaneXld(t, pose, t); },
       Call(vop::kContourToWorldPlaneXld, {{Step::StoreIconic, 1}, {Step::StoreEnc, 0, 1}, {Step::StoreTuple, 1}, {Step::StoreEnc, 2, 1},
                   {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"ContourToWorldPlaneXld wide form: the camera tuple plain, the scale wide", vop::kContourToWorldPlaneXld, {},
       [&] { result = cont.ContourToWorldPlaneXld(t, pose, L"mm"); },
       Call(vop::kContourToWorldPlaneXld, {{Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreWide, 2},
                   {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"ReadContourXldDxf scalar: the contours into *this first, then the status as one string", vop::kReadContourXldDxf,
       {{Value::S("ok")}}, [&] { status = cont.ReadContourXldDxf("in.dxf", "min_num_points", 2.0); },
       Call(vop::kReadContourXldDxf, {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::StoreSingle, 2, 2}, {Step::InitOutp, 1},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadIconic, 1}, {Step::LoadString, 0}})},
      {"WriteContourXldDxf: no output prepared", vop::kWriteContourXldDxf, {}, [&] { cont.WriteContourXldDxf("out.dxf"); },
       Call(vop::kWriteContourXldDxf, {{Step::StoreIconic, 1}, {Step::StoreEnc, 0, 1}, {Step::Call}})},
      {"RadialDistortionSelfCalibration: texts transcoded, the camera parameters loaded plain", vop::kRadialDistortionSelfCalibration, {Reals(8)},
       [&] { result = cont.RadialDistortionSelfCalibration(640, 480, 0.08, 42, "division", "variable", 0.0, &camOut); },
       Call(vop::kRadialDistortionSelfCalibration, {{Step::StoreIconic, 1}, {Step::StoreSingle, 0, 1}, {Step::StoreSingle, 1, 1},
                   {Step::StoreSingle, 2, 2}, {Step::StoreSingle, 3, 1}, {Step::StoreEnc, 4, 1}, {Step::StoreEnc, 5, 1},
                   {Step::StoreSingle, 6, 2}, {Step::InitOutp, 1}, {Step::InitOutp, 0}, {Step::Call},
                   {Step::LoadIconic, 1}, {Step::LoadTuple, 0}})},
      {"ChangeRadialDistortionContoursXld: both camera parameter sets plain", vop::kChangeRadialDistortionContoursXld, {},
       [&] { result = cont.ChangeRadialDistortionContoursXld(cam, cam); },
       Call(vop::kChangeRadialDistortionContoursXld, {{Step::StoreIconic, 1}, {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::InitOutp, 1},
                   {Step::Call}, {Step::LoadIconic, 1}})},
      {"DistanceCcMinPoints scalar: the first of five outputs answered, the rest through pointers", vop::kDistanceCcMinPoints,
       {Reals(1), Reals(1), Reals(1), Reals(1), Reals(1)},
       [&] { d[0] = cont.DistanceCcMinPoints(other, "fast_point_to_segment", &d[1], &d[2], &d[3], &d[4]); },
       Call(vop::kDistanceCcMinPoints, {{Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreEnc, 0, 1}, {Step::InitOutp, 0},
                   {Step::InitOutp, 1}, {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::InitOutp, 4}, {Step::Call},
                   {Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadSingle, 2}, {Step::LoadSingle, 3},
                   {Step::LoadSingle, 4}})},
      {"GenContourPolygonRoundedXld scalar: only the sampling interval in place", vop::kGenContourPolygonRoundedXld, {},
       [&] { cont.GenContourPolygonRoundedXld(t, t, t, 1.0); },
       Call(vop::kGenContourPolygonRoundedXld, {{Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreSingle, 3, 2},
                 {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"GetContourXld: two tuples through pointers", vop::kGetContourXld, {Reals(3), Reals(3)}, [&] { cont.GetContourXld(&r0, &r0); },
       Call(vop::kGetContourXld, {{Step::StoreIconic, 1}, {Step::InitOutp, 0}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadTuple, 0},
                 {Step::LoadTuple, 1}})},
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
  const std::vector<Case> cases = {
      {"ReadPolygonXldDxf general: every input transcoded, the status a transcoded tuple", vop::kReadPolygonXldDxf,
       {{Value::S("ok")}}, [&] { r0 = poly.ReadPolygonXldDxf(VString("in.dxf"), t, t); },
       Call(vop::kReadPolygonXldDxf, {{Step::StoreEnc, 0, 1}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::InitOutp, 1},
                   {Step::InitOutp, 0}, {Step::Call}, {Step::LoadIconic, 1}, {Step::LoadEnc, 0}})},
      {"GenParallelsXld wide twin: three reals in place, the merge text wide", vop::kGenParallelsXld, {},
       [&] { paraOut = poly.GenParallelsXld(10.0, 30.0, 0.15, L"true"); },
       Call(vop::kGenParallelsXld, {{Step::StoreIconic, 1}, {Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 2},
                 {Step::StoreSingle, 2, 2}, {Step::StoreWide, 3}, {Step::InitOutp, 1}, {Step::Call},
                 {Step::LoadIconic, 1}})},
      {"VXLDPoly::CombineRoadsXld: *this at 1, the parallels at 2 and 3, the second polygons at 4", vop::kCombineRoadsXld, {},
       [&] { polyOut = poly.CombineRoadsXld(mod, ext, poly2, 0.5, 0.3, 10.0, 20.0); },
       Call(vop::kCombineRoadsXld, {{Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreIconic, 3}, {Step::StoreIconic, 4},
                 {Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 2}, {Step::StoreSingle, 2, 2},
                 {Step::StoreSingle, 3, 2}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"VXLDModPara::CombineRoadsXld: *this stored first as iconic input 2, then 1, 3 and 4", vop::kCombineRoadsXld, {},
       [&] { polyOut = mod.CombineRoadsXld(poly, ext, poly2, t, t, t, t); },
       Call(vop::kCombineRoadsXld, {{Step::StoreIconic, 2}, {Step::StoreIconic, 1}, {Step::StoreIconic, 3}, {Step::StoreIconic, 4},
                 {Step::StoreTuple, 0}, {Step::StoreTuple, 1}, {Step::StoreTuple, 2}, {Step::StoreTuple, 3},
                 {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"SplitContoursXld: contours answered, the mode transcoded", vop::kSplitContoursXld, {},
       [&] { contOut = poly.SplitContoursXld("polygon", 1, 5); },
       Call(vop::kSplitContoursXld, {{Step::StoreIconic, 1}, {Step::StoreEnc, 0, 1}, {Step::StoreSingle, 1, 1}, {Step::StoreSingle, 2, 1},
                 {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"TestEqualObj of polygons: both objects, one integer", vop::kTestEqualObj, {{Value::L(1)}},
       [&] { EXPECT_EQ(1, poly.TestEqualObj(poly2)); },
       Call(vop::kTestEqualObj, {{Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::InitOutp, 0}, {Step::Call},
                  {Step::LoadSingle, 0}})},
      {"ModParallelsXld scalar: the image at 2, reals and integers in place, the extended parallels second",
       vop::kModParallelsXld, {}, [&] { modOut = para.ModParallelsXld(image, &extOut, 0.4, 50, 200, 20.0); },
       Call(vop::kModParallelsXld, {{Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::StoreSingle, 0, 2}, {Step::StoreSingle, 1, 1},
                 {Step::StoreSingle, 2, 1}, {Step::StoreSingle, 3, 2}, {Step::InitOutp, 1}, {Step::InitOutp, 2},
                 {Step::Call}, {Step::LoadIconic, 1}, {Step::LoadIconic, 2}})},
      {"InfoParallelsXld: six single values", vop::kInfoParallelsXld,
       {Reals(1), Reals(1), {Value::L(3)}, {Value::L(9)}, Reals(1), Reals(1)},
       [&] {
         para.InfoParallelsXld(image, &q[0], &q[1], &g[0], &g[1], &q[2], &q[3]);
         EXPECT_EQ(9, g[1]);
       },
       Call(vop::kInfoParallelsXld, {{Step::StoreIconic, 1}, {Step::StoreIconic, 2}, {Step::InitOutp, 0}, {Step::InitOutp, 1},
                 {Step::InitOutp, 2}, {Step::InitOutp, 3}, {Step::InitOutp, 4}, {Step::InitOutp, 5}, {Step::Call},
                 {Step::LoadSingle, 0}, {Step::LoadSingle, 1}, {Step::LoadSingle, 2}, {Step::LoadSingle, 3},
                 {Step::LoadSingle, 4}, {Step::LoadSingle, 5}})},
      {"MaxParallelsXld: polygons answered", vop::kMaxParallelsXld, {}, [&] { polyOut = ext.MaxParallelsXld(); },
       Call(vop::kMaxParallelsXld, {{Step::StoreIconic, 1}, {Step::InitOutp, 1}, {Step::Call}, {Step::LoadIconic, 1}})},
      {"SetDistanceTransformXldParam char: the tool first, both texts transcoded, no output", vop::kSetDistanceTransformXldParam, {},
       [&] { dt.SetDistanceTransformXldParam("mode", "point_to_segment"); },
       Call(vop::kSetDistanceTransformXldParam, {{Step::StoreSingle, 0, 16}, {Step::StoreEnc, 1, 1}, {Step::StoreEnc, 2, 1}, {Step::Call}})},
      {"GetDistanceTransformXldParam wide: the name wide, the value a transcoded tuple", vop::kGetDistanceTransformXldParam,
       {{Value::S("point_to_point")}}, [&] { r1 = dt.GetDistanceTransformXldParam(L"mode"); },
       Call(vop::kGetDistanceTransformXldParam, {{Step::StoreSingle, 0, 16}, {Step::StoreWide, 1}, {Step::InitOutp, 0}, {Step::Call},
                   {Step::LoadEnc, 0}})},
      {"ApplyDistanceTransformXld: the tool at control 0, the contours at iconic 1", vop::kApplyDistanceTransformXld, {},
       [&] { contOut = dt.ApplyDistanceTransformXld(cont); },
       Call(vop::kApplyDistanceTransformXld, {{Step::StoreSingle, 0, 16}, {Step::StoreIconic, 1}, {Step::InitOutp, 1}, {Step::Call},
                   {Step::LoadIconic, 1}})},
      {"ClearDistanceTransformXld: the tool only", vop::kClearDistanceTransformXld, {}, [&] { dt.ClearDistanceTransformXld(); },
       Call(vop::kClearDistanceTransformXld, {{Step::StoreSingle, 0, 16}, {Step::Call}})},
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
  struct Case {
    const char* what;
    int index;
    std::vector<std::vector<Value>> outputs;
    std::function<void()> call;
    const char* error;  // "<operator> <code>" of the exception, "" for none
  };
  double d[5] = {};
  VTuple lo, hi;
  VImage map;
  const std::vector<Case> cases = {
      {"FitCircleContourXld scalar with a null point order: the five reals are filled", vop::kFitCircleContourXld,
       {Reals(1), Reals(1), Reals(1), Reals(1), Reals(1), {Value::S("positive")}},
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
  for (const Case& c : cases) {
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
  RecordedCall r = RecordCall(vop::kGetRectanglePose, {Reals(14), Reals(72), Reals(2)},
                              [&] { poses = xld.GetRectanglePose(cam, VTuple(0.2), VTuple(0.1), VString("nonweighted"), 2.0, &cov,
                                                                 &error); });
  vcore_test::unscript_all();
  EXPECT_EQ("", r.error);
  EXPECT_EQ(2, poses.Length());
  EXPECT_EQ(72, cov.Length());
  EXPECT_EQ(0, vcore_test::counters().instances);
}

}  // namespace
