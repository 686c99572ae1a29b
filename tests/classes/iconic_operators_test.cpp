// The free operators on images and regions: the call sequence of every operator, typed by hand from
// the operators' description (which member, which inputs are iconic, which numbers are written in
// place as reals or integers, which text is transcoded), the subset tests' early answers, the release
// of temporaries when a call fails, and the values the operators pass, seen end to end through the
// core's images and regions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VIconicOperators.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VRegion.h"
#include "support/recorded_call.h"
#include "veskarcore/veskarcore_testctl.h"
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

// One operator call: the iconic inputs 1..iconic, then the given control inputs, iconic output 1.
std::vector<Step> IconicCall(int index, int iconic, std::vector<Step> controls) {
  std::vector<Step> s = {Create(index)};
  for (int k = 1; k <= iconic; ++k) s.push_back(StoreIconic(k));
  s.insert(s.end(), controls.begin(), controls.end());
  s.insert(s.end(), {InitOutp(1), Call(), LoadIconic(1), Delete()});
  return s;
}

std::vector<Step> CountObj() {
  return {Create(vop::kCountObj), StoreIconic(1), InitOutp(0), Call(),
          LoadSingle(0), Delete()};
}

std::vector<Step> AreaCenter() {
  return {Create(vop::kAreaCenter), StoreIconic(1), InitOutp(0), InitOutp(1),
          InitOutp(2), Call(), LoadTuple(0), LoadTuple(1), LoadTuple(2),
          Delete()};
}

// The subset tests' operators scripted: each object count, and the area of the difference.
void ScriptSubset(Vlong count, Value area) {
  Script counts;
  counts.control_out = {{Value::L(count)}};
  vcore_test::script(vop::kCountObj, counts);
  Script areas;
  areas.control_out = {{area}, {Value::D(0.0)}, {Value::D(0.0)}};
  vcore_test::script(vop::kAreaCenter, areas);
}

// Runs each case against the recording core with every operator above scripted to answer fresh keys.
void RunCases(const std::vector<SequenceCase>& cases, Vlong count = 1) {
  RunSequenceCases(cases, [count] {
    for (int index : {vop::kDynThreshold, vop::kThreshold, vop::kUnion2, vop::kIntersection, vop::kDifference, vop::kZoomRegion,
                      vop::kMinkowskiSub1, vop::kMinkowskiAdd1, vop::kErosionCircle, vop::kDilationCircle, vop::kReduceDomain,
                      vop::kGetDomain, vop::kSubImage, vop::kScaleImage, vop::kMultImage, vop::kAddImage})
      vcore_test::script(index, Script{});
    ScriptSubset(count, Value::L(0));
  });
}

TEST(IconicOperatorSequences, ImageOperatorsRunTheirMember) {
  const VImage a = Fresh<VImage>(), b = Fresh<VImage>();
  const VRegion r = Fresh<VRegion>();
  VImage image;
  VRegion region;
  const std::vector<Step> scale = IconicCall(vop::kScaleImage, 1, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE)});
  const std::vector<Step> threshold = IconicCall(vop::kThreshold, 1, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE)});
  RunCases({
      {"image + image: add_image, both images, factor and offset as reals", kComputed, {}, [&] { image = a + b; },
       IconicCall(vop::kAddImage, 2, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE)})},
      {"image - image: sub_image", kComputed, {}, [&] { image = a - b; }, IconicCall(vop::kSubImage, 2, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE)})},
      {"image * image: mult_image", kComputed, {}, [&] { image = a * b; }, IconicCall(vop::kMultImage, 2, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE)})},
      {"image + d", kComputed, {}, [&] { image = a + 3.0; }, scale},
      {"d + image", kComputed, {}, [&] { image = 3.0 + a; }, scale},
      {"image - d", kComputed, {}, [&] { image = a - 3.0; }, scale},
      {"image * d", kComputed, {}, [&] { image = a * 3.0; }, scale},
      {"d * image", kComputed, {}, [&] { image = 3.0 * a; }, scale},
      {"image / d", kComputed, {}, [&] { image = a / 3.0; }, scale},
      {"image >= image: dyn_threshold, the offset a real, the mode transcoded", kComputed, {}, [&] { region = a >= b; },
       IconicCall(vop::kDynThreshold, 2, {StoreSingle(0, V_TYPE_DOUBLE), StoreEnc(1)})},
      {"image <= image", kComputed, {},
       [&] { region = a <= b; }, IconicCall(vop::kDynThreshold, 2, {StoreSingle(0, V_TYPE_DOUBLE), StoreEnc(1)})},
      {"image >= d: threshold with two reals", kComputed, {}, [&] { region = a >= 1.0; }, threshold},
      {"d <= image", kComputed, {}, [&] { region = 1.0 <= a; }, threshold},
      {"image <= d", kComputed, {}, [&] { region = a <= 1.0; }, threshold},
      {"d >= image", kComputed, {}, [&] { region = 1.0 >= a; }, threshold},
      {"image & region: reduce_domain", kComputed, {}, [&] { image = a & r; }, IconicCall(vop::kReduceDomain, 2, {})},
  });
}

TEST(IconicOperatorSequences, RegionOperatorsRunTheirMember) {
  const VRegion a = Fresh<VRegion>(), b = Fresh<VRegion>();
  const VImage i = Fresh<VImage>();
  VRegion region;
  bool answer = false;
  const std::vector<Step> subset =
      Join({CountObj(), CountObj(), IconicCall(vop::kDifference, 2, {}), AreaCenter()});
  RunCases({
      {"region & region: intersection", kComputed, {}, [&] { region = a & b; }, IconicCall(vop::kIntersection, 2, {})},
      {"region | region: union2", kComputed, {}, [&] { region = a | b; }, IconicCall(vop::kUnion2, 2, {})},
      {"region / region: difference", kComputed, {}, [&] { region = a / b; }, IconicCall(vop::kDifference, 2, {})},
      {"region & image: the image's domain, then the intersection with it", kComputed, {}, [&] { region = a & i; },
       Join({IconicCall(vop::kGetDomain, 1, {}), IconicCall(vop::kIntersection, 2, {})})},
      {"region <= region: both counts, the difference, its area", kComputed, {}, [&] { answer = a <= b; }, subset},
      {"region >= region: the same calls", kComputed, {}, [&] { answer = a >= b; }, subset},
      {"region + region: minkowski_add1 with the integer 1", kComputed, {}, [&] { region = a + b; },
       IconicCall(vop::kMinkowskiAdd1, 2, {StoreSingle(0, V_TYPE_LONG)})},
      {"region - region: minkowski_sub1 with the integer 1", kComputed, {}, [&] { region = a - b; },
       IconicCall(vop::kMinkowskiSub1, 2, {StoreSingle(0, V_TYPE_LONG)})},
      {"region + d: dilation_circle, the radius a real", kComputed, {}, [&] { region = a + 2.5; },
       IconicCall(vop::kDilationCircle, 1, {StoreSingle(0, V_TYPE_DOUBLE)})},
      {"d + region", kComputed, {}, [&] { region = 2.5 + a; }, IconicCall(vop::kDilationCircle, 1, {StoreSingle(0, V_TYPE_DOUBLE)})},
      {"region - d: erosion_circle", kComputed, {}, [&] { region = a - 2.5; }, IconicCall(vop::kErosionCircle, 1, {StoreSingle(0, V_TYPE_DOUBLE)})},
      {"region * d: zoom_region with d twice", kComputed, {},
       [&] { region = a * 2.0; }, IconicCall(vop::kZoomRegion, 1, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE)})},
      {"d * region", kComputed, {}, [&] { region = 2.0 * a; }, IconicCall(vop::kZoomRegion, 1, {StoreSingle(0, V_TYPE_DOUBLE), StoreSingle(1, V_TYPE_DOUBLE)})},
  });
  EXPECT_TRUE(answer);  // the scripted area of the difference is the integer 0
}

// The subset tests stop after the two counts unless both are 1, and compare the area with 0.
TEST(IconicOperatorSequences, SubsetTestsAnswerFromCountsAndArea) {
  const VRegion a = Fresh<VRegion>(), b = Fresh<VRegion>();
  struct Subset {
    const char* what;
    Vlong count;
    Value area;
    bool expected;
    bool compared;  // the area is no integer, so the core's tuple_equal compares it
  };
  const std::vector<Subset> cases = {
      {"no region in either operand", 0, Value::L(0), false, false},
      {"two regions in each operand", 2, Value::L(0), false, false},
      {"single regions, empty difference", 1, Value::L(0), true, false},
      {"single regions, difference of area 3", 1, Value::L(3), false, false},
      {"single regions, the area a real 0.0", 1, Value::D(0.0), true, true},
  };
  for (const Subset& c : cases) {
    for (bool lessEqual : {true, false}) {
      vcore_test::unscript_all();
      vcore_test::script(vop::kDifference, Script{});
      ScriptSubset(c.count, c.area);
      vcore_test::clear_recorded();
      vcore_test::record(true);
      const bool answer = lessEqual ? (a <= b) : (b >= a);
      vcore_test::record(false);
      EXPECT_EQ(c.expected, answer) << c.what;
      std::vector<Step> steps = Join({CountObj(), CountObj()});
      if (c.count == 1) steps = Join({steps, IconicCall(vop::kDifference, 2, {}), AreaCenter()});
      if (c.compared)
        steps = Join({steps, {Create(vop::kTupleEqual), StoreEnc(0), StoreEnc(1),
                              InitOutp(0), Call(), LoadTuple(0), Delete()}});
      EXPECT_EQ(vcore_test::describe(steps), vcore_test::describe(vcore_test::recorded())) << c.what;
    }
  }
}

// An operand without a key holds no region: the subset tests answer false without an exception and
// without asking the core about that operand; the other operand is still counted.
TEST(IconicOperatorSequences, SubsetTestsOfAnOperandWithoutAKeyAnswerFalse) {
  const VRegion keyless;
  const VRegion single = Fresh<VRegion>();
  struct Subset {
    const char* what;
    std::function<bool()> test;
    int counts;  // count_obj calls: one for each operand that holds a key
  };
  const std::vector<Subset> cases = {
      {"keyless <= region", [&] { return keyless <= single; }, 1},
      {"region <= keyless", [&] { return single <= keyless; }, 1},
      {"keyless >= region", [&] { return keyless >= single; }, 1},
      {"region >= keyless", [&] { return single >= keyless; }, 1},
      {"keyless <= keyless", [&] { return keyless <= keyless; }, 0},
  };
  for (const Subset& c : cases) {
    vcore_test::unscript_all();
    ScriptSubset(1, Value::L(0));
    vcore_test::clear_recorded();
    vcore_test::record(true);
    bool answer = true;
    EXPECT_NO_THROW(answer = c.test()) << c.what;
    vcore_test::record(false);
    EXPECT_FALSE(answer) << c.what;
    std::vector<Step> steps;
    for (int k = 0; k < c.counts; ++k) steps = Join({steps, CountObj()});
    EXPECT_EQ(vcore_test::describe(steps), vcore_test::describe(vcore_test::recorded())) << c.what;
  }
  vcore_test::unscript_all();
  // The same through the computing core.
  const VRegion big(0.0, 0.0, 9.0, 9.0);
  EXPECT_FALSE(keyless <= big);
  EXPECT_FALSE(big >= keyless);
  EXPECT_FALSE(big <= keyless);
}

// A call that fails inside an operator with a temporary region reaches the caller unchanged, and the
// temporary is released on the way (the keys count is back where it was, no instance stays open).
TEST(IconicOperatorSequences, FailuresReleaseTheTemporaries) {
  const VRegion a = Fresh<VRegion>(), b = Fresh<VRegion>();
  const VImage i = Fresh<VImage>();
  struct Failing {
    const char* what;
    int failing;
    const char* proc;
    std::function<void()> call;
  };
  const std::vector<Failing> cases = {
      {"region & image, the intersection fails after the domain was made", vop::kIntersection, "intersection",
       [&] { VRegion r = a & i; }},
      {"region & image, the domain fails", vop::kGetDomain, "get_domain", [&] { VRegion r = a & i; }},
      {"region <= region, the area fails after the difference was made", vop::kAreaCenter, "area_center",
       [&] { (void)(a <= b); }},
      {"region >= region, the difference fails", vop::kDifference, "difference", [&] { (void)(a >= b); }},
      {"region <= region, a count fails", vop::kCountObj, "count_obj", [&] { (void)(a <= b); }},
  };
  for (const Failing& f : cases) {
    vcore_test::unscript_all();
    vcore_test::script(vop::kGetDomain, Script{});
    vcore_test::script(vop::kIntersection, Script{});
    vcore_test::script(vop::kDifference, Script{});
    ScriptSubset(1, Value::L(0));
    Script failing;
    failing.call = verr::kErrNotAvailable;
    vcore_test::script(f.failing, failing);
    const vcore_test::Counters before = vcore_test::counters();
    std::string proc;
    unsigned code = 0;
    try {
      f.call();
    } catch (const VOperatorException& e) {
      proc = e.ProcName().Text();
      code = e.ErrorCode();
    }
    EXPECT_EQ(f.proc, proc) << f.what;
    EXPECT_EQ(verr::kErrNotAvailable, code) << f.what;
    EXPECT_EQ(vcore_test::describe(before), vcore_test::describe(vcore_test::counters())) << f.what;
  }
}

// ---- end to end through the core ----

// A 4x2 real image with the given pixels, row by row.
VImage RealImage(const std::vector<double>& pixels) {
  VImage image("real", 4, 2);
  for (size_t n = 0; n < pixels.size(); ++n)
    image.SetGrayval(static_cast<Vlong>(n / 4), static_cast<Vlong>(n % 4), pixels[n]);
  return image;
}

std::vector<double> Pixels(const VImage& image) {
  std::vector<double> out;
  for (Vlong n = 0; n < 8; ++n) out.push_back(image.GetGrayval(n / 4, n % 4)[0].D());
  return out;
}

TEST(IconicOperatorsEndToEnd, ImageArithmeticPassesItsNumbers) {
  const VImage a = RealImage({1, 2, 3, 4, 5, 6, 7, 8});
  const VImage b = RealImage({8, 7, 6, 5, 4, 3, 2, 1});
  struct Arithmetic {
    const char* what;
    std::function<VImage()> run;
    std::vector<double> expected;
  };
  const std::vector<Arithmetic> cases = {
      {"a + b", [&] { return a + b; }, {9, 9, 9, 9, 9, 9, 9, 9}},
      {"a - b", [&] { return a - b; }, {-7, -5, -3, -1, 1, 3, 5, 7}},
      {"a * b", [&] { return a * b; }, {8, 14, 18, 20, 20, 18, 14, 8}},
      {"a + 0.5", [&] { return a + 0.5; }, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5}},
      {"0.5 + a", [&] { return 0.5 + a; }, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5}},
      {"a - 5", [&] { return a - 5.0; }, {-4, -3, -2, -1, 0, 1, 2, 3}},
      {"a * 2", [&] { return a * 2.0; }, {2, 4, 6, 8, 10, 12, 14, 16}},
      {"2 * a", [&] { return 2.0 * a; }, {2, 4, 6, 8, 10, 12, 14, 16}},
      {"a / 4", [&] { return a / 4.0; }, {0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2}},
  };
  for (const Arithmetic& c : cases) EXPECT_EQ(c.expected, Pixels(c.run())) << c.what;

  // The offset of image - 0.0 is -0.0: a pixel of -0.0 keeps its sign (with +0.0 it would turn +0.0).
  const VImage negativeZero = RealImage({-0.0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(std::signbit(Pixels(negativeZero - 0.0)[0]));
  EXPECT_FALSE(std::signbit(Pixels(negativeZero + 0.0)[0]));
  // image / 0.0 hands the core an infinite factor; this core refuses it, and its refusal reaches the
  // caller unchanged.
  std::string proc;
  try {
    VImage divided = a / 0.0;
  } catch (const VOperatorException& e) {
    proc = e.ProcName().Text();
  }
  EXPECT_EQ("scale_image", proc);
}

TEST(IconicOperatorsEndToEnd, ComparisonsSelectThePixels) {
  const VImage a = RealImage({1, 2, 3, 4, 5, 6, 7, 8});
  const VImage b = RealImage({8, 7, 6, 5, 4, 3, 2, 1});
  const double huge = std::numeric_limits<double>::max();
  const VImage extremes = RealImage({-huge, huge, 0, 0, 0, 0, 0, 0});
  struct Comparison {
    const char* what;
    std::function<VRegion()> run;
    Vlong area;
  };
  const std::vector<Comparison> cases = {
      {"a >= 6", [&] { return a >= 6.0; }, 3},
      {"6 <= a", [&] { return 6.0 <= a; }, 3},
      {"a <= 6", [&] { return a <= 6.0; }, 6},
      {"6 >= a", [&] { return 6.0 >= a; }, 6},
      {"a >= b: where a is at least b", [&] { return a >= b; }, 4},
      {"a <= b: where a is at most b", [&] { return a <= b; }, 4},
      // The open bounds are the largest finite doubles, so they take in the extreme pixels.
      {"extremes >= 0 takes the largest double", [&] { return extremes >= 0.0; }, 7},
      {"extremes <= 0 takes the lowest double", [&] { return extremes <= 0.0; }, 7},
  };
  for (const Comparison& c : cases) {
    VRegion region = c.run();
    EXPECT_EQ(c.area, region.Area()[0].L()) << c.what;
  }
}

TEST(IconicOperatorsEndToEnd, RegionSetsAndSubsets) {
  VRegion big(0.0, 0.0, 9.0, 9.0);     // 100 pixels
  VRegion small(2.0, 2.0, 4.0, 4.0);   // 9 pixels inside big
  VRegion apart(20.0, 20.0, 21.0, 21.0);
  VRegion both = small & big, all = small | apart, rest = big / small;
  EXPECT_EQ(9, both.Area()[0].L());
  EXPECT_EQ(13, all.Area()[0].L());
  EXPECT_EQ(91, rest.Area()[0].L());

  EXPECT_TRUE(small <= big);
  EXPECT_TRUE(big >= small);
  EXPECT_FALSE(big <= small);
  EXPECT_FALSE(small >= big);
  EXPECT_TRUE(small <= small);
  EXPECT_FALSE(apart <= big);
  // Two regions in one operand: false whatever they are.
  VRegion pair = small.ConcatObj(small);
  EXPECT_FALSE(pair <= big);
  EXPECT_FALSE(big >= pair);
  // An object tuple with no region: false as well, without an exception.
  VObject noObjects;
  GenEmptyObj(&noObjects);
  const VRegion none(noObjects);
  EXPECT_FALSE(none <= big);
  EXPECT_FALSE(big >= none);

  // The region of an image is restricted to the image's domain, and the image to a region.
  const VImage image("byte", 6, 5);
  VRegion clipped = big & image;
  EXPECT_EQ(30, clipped.Area()[0].L());
  VImage reduced = image & small;
  VRegion domain = reduced.GetDomain();
  EXPECT_EQ(9, domain.Area()[0].L());

  VRegion zoomed = small * 2.0, zoomedLeft = 2.0 * small;
  EXPECT_EQ(zoomed.Area()[0].L(), zoomedLeft.Area()[0].L());
  EXPECT_GT(zoomed.Area()[0].L(), 9);
}

}  // namespace
