// The hand-written head of VRegion: its call sequences typed from the class description (store kinds,
// output order, the two calls of Clone and of the conversions), and regions end to end through the
// core's iconic objects (shapes, complement, transposition, area and centre, the class test, the
// conversions between regions, contours and polygons).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "VeskarLib/VXLDCont.h"
#include "VeskarLib/VXLDPoly.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/recorded_call.h"
#include "support/steps.h"
#include "error_codes.h"

using namespace steps;

using namespace VeskarLib;
using recorded_call::Fresh;
using vcore_test::Script;
using vcore_test::Step;
using vcore_test::Value;

namespace {

// A creating operator: numbers as control inputs 0..n-1, iconic output 1 into the object.
std::vector<Step> Creating(int index, int n, bool tuples) {
  std::vector<Step> s = {Create(index)};
  for (int i = 0; i < n; ++i) s.push_back(tuples ? StoreTuple(i) : StoreSingle(i, V_TYPE_DOUBLE));
  s.insert(s.end(), {InitOutp(1), Call(), LoadIconic(1), Delete()});
  return s;
}

// An operator on the region as iconic input 1 with the given control inputs, iconic output 1 answered.
std::vector<Step> OnRegion(int index, std::vector<Step> inputs) {
  std::vector<Step> s = {Create(index), StoreIconic(1)};
  s.insert(s.end(), inputs.begin(), inputs.end());
  s.insert(s.end(), {InitOutp(1), Call(), LoadIconic(1), Delete()});
  return s;
}

std::vector<Step> AreaCenterSteps() {
  return {Create(vop::kAreaCenter), StoreIconic(1), InitOutp(0), InitOutp(1),
          InitOutp(2), Call(), LoadTuple(0), LoadTuple(1), LoadTuple(2),
          Delete()};
}

// Every operator of the head scripted, so that the recording core answers fresh keys and values.
void ScriptAll() {
  vcore_test::unscript_all();
  for (int index : {vop::kGenContourRegionXld, vop::kComplement, vop::kGenRegionPolygonXld, vop::kGenRegionContourXld,
                    vop::kGenRectangle1, vop::kGenEllipseSector, vop::kGenCircleSector, vop::kGenCircle, vop::kTransposeRegion,
                    vop::kDeserializeRegion})
    vcore_test::script(index, Script{});
  Script area;
  area.control_out = {{Value::L(4), Value::L(9)}, {Value::D(1.0), Value::D(2.0)}, {Value::D(3.0), Value::D(4.0)}};
  vcore_test::script(vop::kAreaCenter, area);
}

TEST(RegionSequences, HeadMembersAsTheDescriptionTellsThem) {
  VRegion region = Fresh<VRegion>(), out;
  VXLDCont contours = Fresh<VXLDCont>(), border;
  VXLDPoly polygons = Fresh<VXLDPoly>();
  VTuple t(1.0), answer;
  const std::vector<SequenceCase> cases = {
      {"rectangle from tuples: each by reference, plain", kComputed, {}, [&] { out = VRegion(t, t, t, t); },
       Creating(vop::kGenRectangle1, 4, true)},
      {"rectangle from doubles: each written in place as a real", kComputed, {},
       [&] { out = VRegion(1.0, 2.0, 3.0, 4.0); },
       Creating(vop::kGenRectangle1, 4, false)},
      {"ellipse sector from tuples", kComputed, {}, [&] { out = VRegion(t, t, t, t, t, t, t); },
       Creating(vop::kGenEllipseSector, 7, true)},
      {"ellipse sector from doubles", kComputed, {}, [&] { out = VRegion(1.0, 2.0, 0.5, 4.0, 3.0, 0.0, 1.0); },
       Creating(vop::kGenEllipseSector, 7, false)},
      {"circle sector from tuples", kComputed, {},
       [&] { out = VRegion(t, t, t, t, t); }, Creating(vop::kGenCircleSector, 5, true)},
      {"circle sector from doubles", kComputed, {}, [&] { out = VRegion(1.0, 2.0, 3.0, 0.0, 1.0); },
       Creating(vop::kGenCircleSector, 5, false)},
      {"circle from tuples", kComputed, {}, [&] { out = VRegion(t, t, t); }, Creating(vop::kGenCircle, 3, true)},
      {"circle from doubles", kComputed, {},
       [&] { out = VRegion(1.0, 2.0, 3.0); }, Creating(vop::kGenCircle, 3, false)},
      {"!: complement with no control input", kComputed, {}, [&] { out = !region; }, OnRegion(vop::kComplement, {})},
      {"unary -: transpose_region with the integers 0 and 0", kComputed, {}, [&] { out = -region; },
       OnRegion(vop::kTransposeRegion, {StoreSingle(0, V_TYPE_LONG), StoreSingle(1, V_TYPE_LONG)})},
      {"Area: every output of area_center loaded", kComputed, {}, [&] { answer = region.Area(); }, AreaCenterSteps()},
      {"Row", kComputed, {}, [&] { answer = region.Row(); }, AreaCenterSteps()},
      {"Column", kComputed, {}, [&] { answer = region.Column(); }, AreaCenterSteps()},
      {"from contours: gen_region_contour_xld with the mode transcoded", kComputed, {},
       [&] { out = VRegion(contours); }, OnRegion(vop::kGenRegionContourXld, {StoreEnc(0)})},
      {"from polygons: gen_region_polygon_xld with the mode transcoded", kComputed, {},
       [&] { out = VRegion(polygons); }, OnRegion(vop::kGenRegionPolygonXld, {StoreEnc(0)})},
      {"to contours: gen_contour_region_xld with the mode transcoded", kComputed, {},
       [&] { border = region; }, OnRegion(vop::kGenContourRegionXld, {StoreEnc(0)})},
  };
  RunSequenceCases(cases, ScriptAll);
}

TEST(RegionSequences, AreaRowAndColumnAnswerTheirOutput) {
  ScriptAll();
  VRegion region = Fresh<VRegion>();
  VTuple area = region.Area(), row = region.Row(), column = region.Column();
  ASSERT_EQ(2, area.Length());
  EXPECT_EQ(9, area[1].L());
  EXPECT_EQ(2.0, row[1].D());
  EXPECT_EQ(4.0, column[1].D());
}

TEST(RegionSequences, CloneSerialisesThenDeserialises) {
  vcore_test::unscript_all();
  VRegion region = Fresh<VRegion>();
  // Not scripted: the core serialises the placeholder object and deserialises the item.
  vcore_test::clear_recorded();
  vcore_test::record(true);
  VRegion copy;
  std::string error;
  try {
    copy = region.Clone();
  } catch (const VException& e) {
    error = e.ErrorMessage().Text();
  }
  vcore_test::record(false);
  const std::vector<Step> steps = {
      Create(vop::kSerializeRegion), StoreIconic(1), InitOutp(0), Call(),
      LoadSingle(0), Delete(), Create(vop::kDeserializeRegion),
      StoreSingle(0, V_TYPE_HANDLE), InitOutp(1), Call(), LoadIconic(1),
      Delete()};
  EXPECT_EQ("", error);
  EXPECT_EQ(vcore_test::describe(steps), vcore_test::describe(vcore_test::recorded()));
}

TEST(RegionSequences, FailedCallsBuildNothingAndKeepTheSource) {
  struct Failing {
    const char* what;
    int index;
    std::function<void()> call;
  };
  VRegion region = Fresh<VRegion>();
  VXLDCont contours = Fresh<VXLDCont>();
  long* const key = region.Key();
  const std::vector<Failing> cases = {
      {"circle", vop::kGenCircle, [] { VRegion r(1.0, 2.0, 3.0); }},
      {"rectangle", vop::kGenRectangle1, [] { VRegion r(VTuple(1.0), VTuple(2.0), VTuple(3.0), VTuple(4.0)); }},
      {"from contours", vop::kGenRegionContourXld, [&] { VRegion r(contours); }},
      {"to contours", vop::kGenContourRegionXld, [&] { VXLDCont c = region; }},
      {"complement", vop::kComplement, [&] { VRegion r = !region; }},
      {"Area", vop::kAreaCenter, [&] { region.Area(); }},
  };
  for (const Failing& f : cases) {
    vcore_test::unscript_all();
    Script s;
    s.call = verr::kErrNotAvailable;
    vcore_test::script(f.index, s);
    unsigned code = 0;
    try {
      f.call();
    } catch (const VOperatorException& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(verr::kErrNotAvailable, code) << f.what;
    EXPECT_EQ(0, vcore_test::counters().instances) << f.what;
    EXPECT_EQ(key, region.Key()) << f.what;
  }
}

// ---- end to end through the core ----

TEST(RegionEndToEnd, ShapesAreaAndCentre) {
  VRegion box(10.0, 20.0, 30.0, 60.0);
  EXPECT_EQ(21 * 41, box.Area()[0].L());
  EXPECT_DOUBLE_EQ(20.0, box.Row()[0].D());
  EXPECT_DOUBLE_EQ(40.0, box.Column()[0].D());

  VRegion tupleBox(VTuple(0.0), VTuple(0.0), VTuple(1.0), VTuple(2.0));
  EXPECT_EQ(6, tupleBox.Area()[0].L());

  VRegion disc(50.0, 60.0, 5.0);
  const Vlong area = disc.Area()[0].L();
  EXPECT_GT(area, 70);  // about pi * 25
  EXPECT_LT(area, 90);
  EXPECT_DOUBLE_EQ(50.0, disc.Row()[0].D());
  EXPECT_DOUBLE_EQ(60.0, disc.Column()[0].D());

  // Several regions at once: one value per region, in order.
  VRegion both(VTuple(0.0).Append(100.0), VTuple(0.0).Append(100.0), VTuple(1.0).Append(100.0),
               VTuple(1.0).Append(102.0));
  const VTuple areas = both.Area();
  ASSERT_EQ(2, areas.Length());
  EXPECT_EQ(4, areas[0].L());
  EXPECT_EQ(3, areas[1].L());
  EXPECT_DOUBLE_EQ(101.0, both.Column()[1].D());
  VRegion second = both[2];  // Area is not const
  EXPECT_EQ(3, second.Area()[0].L());
}

TEST(RegionEndToEnd, ComplementAndTransposition) {
  VRegion box(10.0, 20.0, 30.0, 60.0);
  VRegion outside = !box;
  EXPECT_EQ(512 * 512 - 21 * 41, outside.Area()[0].L());
  VRegion mirrored = -box;  // reflected about the origin: rows -30..-10, columns -60..-20
  EXPECT_EQ(21 * 41, mirrored.Area()[0].L());
  EXPECT_DOUBLE_EQ(-20.0, mirrored.Row()[0].D());
  EXPECT_DOUBLE_EQ(-40.0, mirrored.Column()[0].D());
}

TEST(RegionEndToEnd, CloneIsIndependent) {
  VRegion box(0.0, 0.0, 3.0, 3.0);
  VRegion clone = box.Clone();
  EXPECT_NE(box.Key(), clone.Key());
  EXPECT_EQ(16, clone.Area()[0].L());
  clone = VRegion(0.0, 0.0, 1.0, 1.0);
  EXPECT_EQ(16, box.Area()[0].L());
}

TEST(RegionEndToEnd, ClassTest) {
  const VObject empty;
  const VRegion fromEmpty{empty}, fromNull{nullptr, false};
  EXPECT_EQ(nullptr, fromEmpty.Key());
  EXPECT_EQ(nullptr, fromNull.Key());
  const VObject image = VImage("byte", 4, 4);
  std::string message;
  try {
    VRegion r(image);
  } catch (const VException& e) {
    message = e.ErrorMessage().Text();
  }
  EXPECT_NE(std::string::npos, message.find("region")) << message;
  EXPECT_NE(std::string::npos, message.find("image")) << message;
  // An adopted key that fails the test is released (the leak check of every test counts it).
  VImage other("byte", 2, 2);
  long* key = other.Key();
  vcore_test::Counters before = vcore_test::counters();
  EXPECT_THROW(VRegion(other.CopyKey(), false), VException);
  EXPECT_EQ(before.keys, vcore_test::counters().keys);
  EXPECT_EQ(key, other.Key());
}

TEST(RegionEndToEnd, RegionsContoursAndPolygonsConvert) {
  // A closed square contour through (10,10) (10,20) (20,20) (20,10).
  VXLDCont square;
  VTuple rows = VTuple(10.0).Append(10.0).Append(20.0).Append(20.0).Append(10.0);
  VTuple cols = VTuple(10.0).Append(20.0).Append(20.0).Append(10.0).Append(10.0);
  GenContourPolygonXld(&square, rows, cols);

  // VRegion(contours) is the filled region of gen_region_contour_xld.
  VObject expected;
  GenRegionContourXld(square, &expected, VTuple("filled"));
  VRegion filled(square);
  EXPECT_EQ(VRegion(expected).Area()[0].L(), filled.Area()[0].L());
  EXPECT_GT(filled.Area()[0].L(), 100);

  // The same for polygons.
  VXLDPoly poly;
  GenPolygonsXld(square, &poly, VTuple("ramer"), VTuple(0.5));
  VObject expectedPoly;
  GenRegionPolygonXld(poly, &expectedPoly, VTuple("filled"));
  VRegion fromPoly(poly);
  EXPECT_EQ(VRegion(expectedPoly).Area()[0].L(), fromPoly.Area()[0].L());
  EXPECT_EQ(filled.Area()[0].L(), fromPoly.Area()[0].L());

  // The border of a region as contours, filled again, gives the region back.
  VRegion box(5.0, 5.0, 14.0, 24.0);
  VXLDCont border = box;
  EXPECT_EQ(1, border.CountObj());
  EXPECT_EQ(box.Area()[0].L(), VRegion(border).Area()[0].L());

  // An empty contour object goes to the operator as the empty key; this core refuses it, and the
  // refusal reaches the caller under the operator's name.
  VXLDCont none;
  std::string proc;
  unsigned code = 0;
  try {
    VRegion r(none);
  } catch (const VOperatorException& e) {
    proc = e.ProcName().Text();
    code = e.ErrorCode();
  }
  EXPECT_EQ("gen_region_contour_xld", proc);
  EXPECT_EQ(verr::kErrKey, code);
}

}  // namespace
