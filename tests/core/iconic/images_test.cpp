// images_test.cpp: images: the threshold road with known pixels, pixel access, domains, the point
// operators, dynamic thresholds, painting, and the refusal of bad parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/iconic_fixtures.h"
#include "random_regions.h"
#include "error_codes.h"

namespace iconic_test {
namespace {

// Gray value the tests expect of Image16x8 at row r, column c: even numbers from 0 at (0, 0) up to
// 254 at (7, 15), each used once. A value therefore names exactly one pixel, for example 106 only
// at (3, 5), and a bound can fall between two gray values.
double Value16x8(Vlong r, Vlong c) { return 2.0 * (16 * r + c); }

// Each case works out the expected pixel set with a plain comparison in double, then holds the
// region against it, and finally checks the area and centre against sums over that same set, so
// the measuring is tested independently of the region's run form.
TEST(Images, ThresholdKeepsTheDomainPixelsWithinTheBoundsAndAreaCenterMeasuresThem) {
  VObject bytes = Image16x8();
  // The added 0.25 keeps real pixels off whole numbers. With the bounds 20.2 and 40.3 the kept
  // values run from 20.25 to 40.25, which is 11 pixels; a threshold that rounded its bounds or
  // pixels would risk a different set.
  VObject reals = MakeImage<double>("real", 16, 8, [](int r, int c) { return Value16x8(r, c) + 0.25; });
  VObject left;
  // Both corners belong to the rectangle, so this is columns 0 to 7 of all eight rows, 64 pixels.
  GenRectangle1(&left, 0.0, 0.0, 7.0, 7.0);
  VObject left_bytes;
  ReduceDomain(bytes, left, &left_bytes);
  // The cases include bounds that meet one pixel (254 to 254 keeps only (7, 15)), bounds between
  // two gray values, and a lower bound above the upper one. The last two must give an empty region
  // and not an error.
  struct Case {
    const char* name;
    const VObject* image;
    double lo, hi, shift;  // shift: what the image adds to Value16x8
    Vlong last_col;        // the domain's columns are 0..last_col
  } cases[] = {
      {"all", &bytes, 0, 255, 0, 15},          {"middle", &bytes, 100, 200, 0, 15},
      {"one value", &bytes, 254, 254, 0, 15},  {"fractional bounds", &bytes, -5, 0.5, 0, 15},
      {"between values", &bytes, 10.5, 11.5, 0, 15}, {"empty range", &bytes, 200, 100, 0, 15},
      {"real pixels", &reals, 20.2, 40.3, 0.25, 15}, {"reduced domain", &left_bytes, 0, 255, 0, 7},
      {"reduced domain, middle", &left_bytes, 30, 70, 0, 7},
  };
  for (const Case& c : cases) {
    VObject region;
    Threshold(*c.image, &region, c.lo, c.hi);
    // The comparison is inclusive at both ends. Limiting the box to last_col stands in for the
    // image's domain, so pixels outside a reduced domain are never expected even when their gray
    // value fits.
    const Mask expected = MaskWhere(0, 0, 7, c.last_col, [&](Vlong r, Vlong col) {
      const double v = Value16x8(r, col) + c.shift;
      return c.lo <= v && v <= c.hi;
    });
    EXPECT_EQ(Points(region), expected) << c.name;
    VTuple area, row, col;
    AreaCenter(region, &area, &row, &col);
    // The centre is the mean of the pixel coordinates, summed here over the expected set and not
    // over the returned region.
    double rs = 0, cs = 0;
    for (auto& p : expected) {
      rs += static_cast<double>(p.first);
      cs += static_cast<double>(p.second);
    }
    const double n = static_cast<double>(expected.size());
    // The area comes back as an integer element, while the centre is read as reals.
    EXPECT_EQ(area.Type(), eElemLong) << c.name;
    EXPECT_EQ(LongsOf(area).at(0), static_cast<Vlong>(expected.size())) << c.name;
    // An empty region has area 0 and its centre is reported as (0, 0). The test on n also keeps
    // the expectation from becoming 0 / 0, which is NaN and would compare unequal to everything.
    EXPECT_DOUBLE_EQ(RealsOf(row).at(0), n ? rs / n : 0.0) << c.name;
    EXPECT_DOUBLE_EQ(RealsOf(col).at(0), n ? cs / n : 0.0) << c.name;
  }
  // One region per image of the input.
  VObject two, regions;
  ConcatObj(bytes, reals, &two);
  Threshold(two, &regions, 0.0, 10.0);
  VTuple area, row, col;
  AreaCenter(regions, &area, &row, &col);
  // From 0 to 10 the byte image holds 0, 2, 4, 6, 8 and 10, six pixels. The real image holds 0.25
  // to 8.25, five pixels, as its next value, 10.25, is above the bound. The results follow the
  // order of the input images.
  EXPECT_EQ(LongsOf(area), (std::vector<Vlong>{6, 5}));
}

// Reads one image through the different query operators, then changes it through one key while a
// second key still refers to the old pixels.
TEST(Images, SizeTypePointerAndGrayValuesDescribeThePixels) {
  VObject image = Image16x8();
  VTuple w, h, type, ptr;
  GetImageSize(image, &w, &h);
  EXPECT_EQ(LongsOf(w), std::vector<Vlong>{16});
  EXPECT_EQ(LongsOf(h), std::vector<Vlong>{8});
  GetImageType(image, &type);
  EXPECT_EQ(StringsOf(type), std::vector<std::string>{"byte"});
  GetImagePointer1(image, &ptr, &type, &w, &h);
  // The address travels through the tuple as an integer, so it is narrowed to intptr_t before it
  // becomes a pointer again.
  const auto* pixels = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(LongsOf(ptr).at(0)));
  // Pixels lie row by row with no padding: row 3, column 5 of a 16 wide image is element 53, whose
  // value is 106.
  EXPECT_EQ(pixels[3 * 16 + 5], Value16x8(3, 5));
  EXPECT_EQ(Gray(image, 7, 15), 254.0);
  VTuple info;
  GetChannelInfo(image, "type", Vlong(1), &info);
  EXPECT_EQ(StringsOf(info), std::vector<std::string>{"byte"});
  GetChannelInfo(image, "creator", Vlong(1), &info);
  EXPECT_EQ(StringsOf(info), std::vector<std::string>{"gen_image1"});
  // Channels count from 1 and this image has one, so channel 2 is the first that does not exist.
  EXPECT_EQ(get_channel_info(image, "type", Vlong(2), &info), verr::kErrParamValue);

  // set_grayval gives its own key a new image; other keys that share the old one keep it.
  VObject shared;
  // Objects in a tuple also count from 1. The selected key is taken before the write below, since
  // it has to show the pixel as it was.
  SelectObj(image, &shared, Vlong(1));
  // The three tuples are read in parallel: (0, 0) becomes 9 and (7, 15) becomes 10.
  SetGrayval(image, TupleOfLongs({0, 7}), TupleOfLongs({0, 15}), TupleOfLongs({9, 10}));
  EXPECT_EQ(Gray(image, 0, 0), 9.0);
  EXPECT_EQ(Gray(image, 7, 15), 10.0);
  EXPECT_EQ(Gray(shared, 0, 0), 0.0);
  // 256 is the first value a byte cannot hold, and in the next check row 8 is the first row below
  // the image. Neither is clipped; both are refused.
  EXPECT_EQ(set_grayval(image, Vlong(0), Vlong(0), Vlong(256)), verr::kErrParamValue);
  EXPECT_EQ(set_grayval(image, Vlong(8), Vlong(0), Vlong(1)), verr::kErrParamValue);

  VObject constant;
  // Width comes before height here, while Gray takes row before column, so (2, 3) is the last
  // pixel of this 4 x 3 image. A constant image starts out as zeros.
  GenImageConst(&constant, "uint2", Vlong(4), Vlong(3));
  GetImageType(constant, &type);
  EXPECT_EQ(StringsOf(type), std::vector<std::string>{"uint2"});
  EXPECT_EQ(Gray(constant, 2, 3), 0.0);
}

// Runs each operator on whole images and compares every pixel with the same formula in double,
// rounded and clipped by hand.
TEST(Images, PointOperatorsRoundAndClipToThePixelType) {
  VObject a = Image16x8();                                                            // 2 * (16 r + c)
  // Values run from 0 to 22, small enough to leave most sums in range, while 254 + 22 = 276 at the
  // last pixel has to clip to 255.
  VObject b = MakeImage<uint8_t>("byte", 16, 8, [](int r, int c) { return static_cast<uint8_t>(r + c); });
  VObject small;
  GenImageConst(&small, "byte", Vlong(4), Vlong(4));
  struct Case {
    const char* name;
    std::function<void(VObject*)> run;
    // Adding 0.5 and taking the floor rounds halves up: for "sub scaled" at (0, 1), (2 - 1) * 0.5
    // + 128 = 128.5 gives 129. Clipping works on the result, as 3 * 0 - 20 gives 0 and 3 * 92 - 20
    // = 256 gives 255.
    std::function<double(double, double)> expected;  // of a's and b's pixel
  } cases[] = {
      {"invert", [&](VObject* o) { InvertImage(a, o); }, [](double x, double) { return 255 - x; }},
      {"scale", [&](VObject* o) { ScaleImage(a, o, 0.5, 3.2); }, [](double x, double) { return std::floor(x * 0.5 + 3.2 + 0.5); }},
      {"scale clips", [&](VObject* o) { ScaleImage(a, o, 3.0, -20.0); },
       [](double x, double) { return std::min(255.0, std::max(0.0, 3 * x - 20)); }},
      {"add", [&](VObject* o) { AddImage(a, b, o, 1.0, 0.0); }, [](double x, double y) { return std::min(255.0, x + y); }},
      {"sub", [&](VObject* o) { SubImage(a, b, o, 1.0, 0.0); }, [](double x, double y) { return std::max(0.0, x - y); }},
      {"sub scaled", [&](VObject* o) { SubImage(a, b, o, 0.5, 128.0); }, [](double x, double y) { return std::floor((x - y) * 0.5 + 128 + 0.5); }},
      {"mult", [&](VObject* o) { MultImage(a, b, o, 0.1, 0.0); },
       [](double x, double y) { return std::min(255.0, std::floor(x * y * 0.1 + 0.5)); }},
  };
  for (const Case& c : cases) {
    VObject out;
    c.run(&out);
    // ASSERT_EQ ends the test at the first wrong pixel, so one broken operator does not print up
    // to 128 failures; the cases after it are then not run.
    for (Vlong r = 0; r < 8; ++r)
      for (Vlong col = 0; col < 16; ++col)
        ASSERT_EQ(Gray(out, r, col), c.expected(Value16x8(r, col), static_cast<double>(r + col)))
            << c.name << " at " << r << ", " << col;
  }
  VObject out;
  // Images that differ in size and, two lines on, images of equal size that differ in pixel type
  // are refused with the same code.
  EXPECT_EQ(add_image(a, small, &out, 1.0, 0.0), verr::kErrImageMismatch);
  VObject reals = MakeImage<double>("real", 16, 8, [](int, int) { return 1.0; });
  EXPECT_EQ(add_image(a, reals, &out, 1.0, 0.0), verr::kErrImageMismatch);
  EXPECT_EQ(scale_image(a, &out, std::numeric_limits<double>::infinity(), 0.0), verr::kErrParamValue);
  // For real pixels inverting means changing the sign, unlike bytes, where it is 255 - x.
  VObject negated;
  InvertImage(reals, &negated);
  EXPECT_EQ(Gray(negated, 3, 3), -1.0);
}

// add_image and dyn_threshold work on the pixels both domains hold, whether the domains are one
// region, two equal regions or two that differ.
TEST(Images, TwoImageOperatorsWorkOnTheIntersectionOfTheDomains) {
  const VObject a = Image16x8();
  const VObject b = MakeImage<uint8_t>("byte", 16, 8, [](int r, int c) { return static_cast<uint8_t>(r + c); });
  VObject left, top, a_left, b_left, b_top;
  // The two rectangles cross: left is columns 0 to 7 of every row, top is rows 0 to 3 of every
  // column. Together they leave rows 0 to 3, columns 0 to 7, which is 32 pixels.
  GenRectangle1(&left, 0.0, 0.0, 7.0, 7.0);
  GenRectangle1(&top, 0.0, 0.0, 3.0, 15.0);
  ReduceDomain(a, left, &a_left);
  ReduceDomain(b, left, &b_left);
  ReduceDomain(b, top, &b_top);
  const auto all = [](Vlong, Vlong) { return true; };
  struct Case {
    const char* name;
    const VObject* x;
    const VObject* y;
    Mask domain;
  } cases[] = {
      {"both full", &a, &b, MaskWhere(0, 0, 7, 15, all)},
      {"equal reduced domains", &a_left, &b_left, MaskWhere(0, 0, 7, 7, all)},
      {"one image twice", &a_left, &a_left, MaskWhere(0, 0, 7, 7, all)},
      {"full and reduced", &a, &b_top, MaskWhere(0, 0, 3, 15, all)},
      {"overlapping", &a_left, &b_top, MaskWhere(0, 0, 3, 7, all)},
  };
  for (const Case& c : cases) {
    VObject sum, domain, region;
    AddImage(*c.x, *c.y, &sum, 1.0, 0.0);
    // The domain is read from the result image itself, so this checks what add_image attaches to
    // its output and not only which pixels it computed.
    GetDomain(sum, &domain);
    EXPECT_EQ(Points(domain), c.domain) << c.name;
    // "light" keeps g >= t - 255, which holds for any two bytes, so the region shows exactly the
    // pixels the operator visited.
    DynThreshold(*c.x, *c.y, &region, -255.0, "light");  // keeps every pixel of the domain
    EXPECT_EQ(Points(region), c.domain) << c.name;
  }
}

TEST(Images, DomainsDynamicThresholdsAndPainting) {
  VObject a = Image16x8();
  // The difference a - b is 24 * r, the same along a row. "light" with offset 10 and "not_equal"
  // with 4 therefore keep rows 1 to 7, while "dark" with 0 and "equal" with 4 keep row 0 alone.
  VObject b = MakeImage<uint8_t>("byte", 16, 8, [](int r, int c) { return static_cast<uint8_t>(8 * r + 2 * c); });
  VObject corner;
  GenRectangle1(&corner, -2.0, -2.0, 2.0, 3.0);  // partly outside the image
  VObject reduced, domain;
  ReduceDomain(a, corner, &reduced);
  GetDomain(reduced, &domain);
  // The rectangle from (-2, -2) to (2, 3) is cut at the image border, leaving rows 0 to 2 and
  // columns 0 to 3, 12 pixels.
  EXPECT_EQ(Points(domain), MaskWhere(0, 0, 2, 3, [](Vlong, Vlong) { return true; }));
  // Reducing made a new image: the domain of a is still all 16 * 8 pixels.
  GetDomain(a, &domain);
  EXPECT_EQ(Points(domain).size(), 128u);

  struct Dyn {
    const char* mode;
    double offset;
    // The rule has the offset written into it, so a changed offset in a row of the table needs the
    // same change in its lambda.
    std::function<bool(double, double)> keep;
  } dyn[] = {
      {"light", 10, [](double g, double t) { return g >= t + 10; }},
      {"dark", 0, [](double g, double t) { return g <= t; }},
      {"equal", 4, [](double g, double t) { return std::fabs(g - t) <= 4; }},
      {"not_equal", 4, [](double g, double t) { return std::fabs(g - t) > 4; }},
  };
  for (const Dyn& d : dyn) {
    VObject region;
    DynThreshold(a, b, &region, d.offset, d.mode);
    EXPECT_EQ(Points(region), MaskWhere(0, 0, 7, 15, [&](Vlong r, Vlong c) {
                return d.keep(Value16x8(r, c), static_cast<double>(8 * r + 2 * c));
              }))
        << d.mode;
  }
  VObject region;
  EXPECT_EQ(dyn_threshold(a, b, &region, 0.0, "brighter"), verr::kErrParamValue);

  VObject box, painted;
  GenRectangle1(&box, 2.0, 3.0, 5.0, 8.0);
  const Mask inside = MaskWhere(2, 3, 5, 8, [](Vlong, Vlong) { return true; });
  // The margin is the region's own outermost pixels, not the ones around it: of the 4 x 6 box's 24
  // pixels, 16 are rim and 8 are inside.
  const Mask rim = MaskWhere(2, 3, 5, 8, [](Vlong r, Vlong c) { return r == 2 || r == 5 || c == 3 || c == 8; });
  for (const char* type : {"fill", "margin"}) {
    PaintRegion(box, a, &painted, Vlong(7), type);
    const Mask& set = std::string(type) == "fill" ? inside : rim;
    // Pixels outside the painted set must keep their old gray value. In the "margin" pass this
    // includes the inside of the box, which the "fill" pass set to 7, so it also shows that
    // painting leaves the input image a unchanged.
    for (Vlong r = 0; r < 8; ++r)
      for (Vlong c = 0; c < 16; ++c)
        ASSERT_EQ(Gray(painted, r, c), set.count({r, c}) ? 7.0 : Value16x8(r, c)) << type << " " << r << ", " << c;
  }
  EXPECT_EQ(paint_region(box, a, &painted, Vlong(300), "fill"), verr::kErrParamValue);
  EXPECT_EQ(paint_region(box, a, &painted, Vlong(1), "outline"), verr::kErrParamValue);
}

// Each case has one thing wrong with it and must return the matching code. The calls sit in
// lambdas, so nothing runs until the loop at the end.
TEST(Images, BadParametersAreRefusedWithTheirCodes) {
  VObject image = Image16x8();
  VObject region;
  GenRectangle1(&region, 0.0, 0.0, 1.0, 1.0);
  // Enough bytes for a 4 x 4 image at a real address, so that the case with width 0 can only be
  // refused for its size.
  std::vector<uint8_t> pixels(16);
  const Vlong address = static_cast<Vlong>(reinterpret_cast<intptr_t>(pixels.data()));
  // The lambdas hold these by reference and share them as outputs. No case reads what an earlier
  // one left there.
  VObject out;
  VTuple t1, t2;
  struct Case {
    const char* name;
    std::function<unsigned()> call;
    unsigned code;
  } cases[] = {
      {"threshold of a region", [&] { return threshold(region, &out, 0.0, 1.0); }, verr::kErrObjectClass},
      {"threshold with a string", [&] { return threshold(image, &out, "low", 1.0); }, verr::kErrType},
      {"threshold with two bounds", [&] { return threshold(image, &out, TupleOfLongs({1, 2}), 1.0); }, verr::kErrLengths},
      {"threshold with NaN", [&] { return threshold(image, &out, std::nan(""), 1.0); }, verr::kErrParamValue},
      {"zero width", [&] { return gen_image_const(&out, "byte", Vlong(0), Vlong(8)); }, verr::kErrImageSize},
      {"too wide", [&] { return gen_image_const(&out, "byte", Vlong(40000), Vlong(1)); }, verr::kErrImageSize},
      {"too many pixels", [&] { return gen_image_const(&out, "byte", Vlong(32768), Vlong(32768)); }, verr::kErrImageSize},
      {"unknown type", [&] { return gen_image_const(&out, "float", Vlong(4), Vlong(4)); }, verr::kErrPixelType},
      {"null pixels", [&] { return gen_image1(&out, "byte", Vlong(4), Vlong(4), Vlong(0)); }, verr::kErrParamValue},
      {"size 0 pixels", [&] { return gen_image1(&out, "byte", Vlong(0), Vlong(4), address); }, verr::kErrImageSize},
      {"pointer as real", [&] { return gen_image1(&out, "byte", Vlong(4), Vlong(4), 1.0); }, verr::kErrType},
      {"gray value outside", [&] { return get_grayval(image, Vlong(0), Vlong(16), &t1); }, verr::kErrParamValue},
      {"gray value of two images", [&] {
         // The pair is built inside the lambda so that it stays next to the call it belongs to;
         // get_grayval takes exactly one image, even where both would give the same value.
         VObject two;
         ConcatObj(image, image, &two);
         return get_grayval(two, Vlong(0), Vlong(0), &t1);
       }, verr::kErrObjectCount},
      {"size of a region", [&] { return get_image_size(region, &t1, &t2); }, verr::kErrObjectClass},
      {"reduce by two regions", [&] {
         // Two regions are refused even though they are equal; they are not united into one
         // domain.
         VObject two;
         ConcatObj(region, region, &two);
         return reduce_domain(image, two, &out);
       }, verr::kErrObjectCount},
      {"empty object key", [&] { return threshold(VObject(), &out, 0.0, 1.0); }, verr::kErrKey},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.code) << c.name;
}

// A refused control parameter is named as the operator's parameter description names it, and a
// text outside a list of choices is answered with the list.
TEST(Images, RefusalsNameTheParameterAtFault) {
  const VObject image = Image16x8();
  VObject region, contour, out, none;
  GenRectangle1(&region, 0.0, 0.0, 1.0, 1.0);
  GenContourPolygonXld(&contour, TupleOfReals({0.0, 1.0, 2.0}), TupleOfReals({0.0, 1.0, 0.0}));
  GenEmptyObj(&none);
  VTuple t;
  // Each row gives a label, the call, the code and the message text. Positions in the messages
  // differ by kind: objects count from 1 ("object 1 of Image"), while values of a tuple count from
  // 0, so "volume", the second feature, is reported as value 1.
  ExpectRefused({
      {"dyn_threshold mode", [&] { return dyn_threshold(image, image, &out, 0.0, "brighter"); }, verr::kErrParamValue,
       "LightDark: \"brighter\" is none of \"light\", \"dark\", \"equal\", \"not_equal\""},
      {"paint_region type", [&] { return paint_region(region, image, &out, Vlong(1), "outline"); }, verr::kErrParamValue,
       "Type: \"outline\" is none of \"fill\", \"margin\""},
      {"paint_region values", [&] { return paint_region(region, image, &out, TupleOfLongs({1, 2}), "fill"); }, verr::kErrLengths,
       "Grayval must hold one value or one per channel"},
      {"set_grayval values", [&] { return set_grayval(image, TupleOfLongs({0, 1, 2}), TupleOfLongs({0, 1, 2}), TupleOfLongs({1, 2})); }, verr::kErrLengths,
       "Grayval must hold one value or one per point"},
      {"gen_image1 null", [&] { return gen_image1(&out, "byte", Vlong(4), Vlong(4), Vlong(0)); }, verr::kErrParamValue,
       "PixelPointer is null"},
      {"gen_image1 real", [&] { return gen_image1(&out, "byte", Vlong(4), Vlong(4), 1.0); }, verr::kErrType,
       "PixelPointer: one integer address expected"},
      {"gen_image_const type", [&] { return gen_image_const(&out, "float", Vlong(4), Vlong(4)); }, verr::kErrPixelType,
       "Type: unknown pixel type 'float'"},
      {"write_image format", [&] { return write_image(image, "tiff", Vlong(0), "none.tif"); }, verr::kErrParamValue,
       "Format: \"tiff\" is none of \"png\", \"vimg\""},
      {"write_image fill", [&] { return write_image(image, "png", Vlong(256), "none.png"); }, verr::kErrParamValue,
       "FillColor outside the range of the pixel type"},
      {"read_image no name", [&] { return read_image(&out, VTuple()); }, verr::kErrLengths,
       "FileName: at least one file name expected"},
      {"compare_obj epsilon", [&] { return compare_obj(image, image, -1.0, &t); }, verr::kErrParamValue, "Epsilon must not be negative"},
      {"gen_rectangle1 corners", [&] { return gen_rectangle1(&out, 5.0, 0.0, 4.0, 1.0); }, verr::kErrParamValue,
       "Row1 must not exceed Row2 and Column1 must not exceed Column2"},
      {"gen_rectangle1 lengths", [&] { return gen_rectangle1(&out, 0.0, TupleOfReals({0.0, 1.0}), 4.0, 1.0); }, verr::kErrLengths,
       "Column1 has 2 values, 1 expected"},
      {"gen_circle radius", [&] { return gen_circle(&out, 0.0, 0.0, -1.0); }, verr::kErrParamValue, "Radius must be positive"},
      {"zoom_region width", [&] { return zoom_region(region, &out, 0.0, 1.0); }, verr::kErrParamValue, "ScaleWidth must be positive"},
      {"zoom_region height", [&] { return zoom_region(region, &out, 1.0, -2.0); }, verr::kErrParamValue, "ScaleHeight must be positive"},
      {"gen_contour_region_xld mode", [&] { return gen_contour_region_xld(region, &out, "center"); }, verr::kErrParamValue,
       "Mode: \"center\" is none of \"border\""},
      {"gen_region_contour_xld mode", [&] { return gen_region_contour_xld(contour, &out, "hollow"); }, verr::kErrParamValue,
       "Mode: \"hollow\" is none of \"filled\", \"margin\""},
      {"gen_polygons_xld type", [&] { return gen_polygons_xld(contour, &out, "douglas", 1.0); }, verr::kErrParamValue,
       "Type: \"douglas\" is none of \"ramer\""},
      {"gen_polygons_xld alpha", [&] { return gen_polygons_xld(contour, &out, "ramer", -1.0); }, verr::kErrParamValue,
       "Alpha must not be negative"},
      {"select_shape feature", [&] { return select_shape(region, &out, VTuple("area").Append(VTuple("volume")), "and",
                                                         TupleOfReals({0.0, 0.0}), TupleOfReals({1.0, 1.0})); }, verr::kErrParamValue,
       "Features: value 1 \"volume\" is none of \"area\", \"row\""},
      {"threshold of a region", [&] { return threshold(region, &out, 0.0, 1.0); }, verr::kErrObjectClass,
       "object 1 of Image is region, an image expected"},
      {"get_grayval of two images", [&] {
         VObject two;
         ConcatObj(image, image, &two);
         return get_grayval(two, Vlong(0), Vlong(0), &t);
       }, verr::kErrObjectCount, "one image expected at Image, got 2 objects"},
      {"select_shape no feature", [&] { return select_shape(region, &out, VTuple(), "and", VTuple(), VTuple()); }, verr::kErrLengths,
       "Features: at least one feature expected"},
  });
}

}  // namespace
}  // namespace iconic_test
