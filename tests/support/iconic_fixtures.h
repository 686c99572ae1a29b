// iconic_fixtures.h: small helpers of the iconic tests: reading tuples, pixel masks as point sets, and
// images and regions made from them through the core's own operators.
#ifndef VESKAR_TESTS_ICONIC_FIXTURES_H
#define VESKAR_TESTS_ICONIC_FIXTURES_H

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "call_codes.h"
#include "values.h"

namespace iconic_test {

using namespace VeskarLib;

// The tuple builders and readers of every test (values.h).
using veskar_test::LongsOf;
using veskar_test::RealsOf;
using veskar_test::StringsOf;
using veskar_test::TupleOfLongs;
using veskar_test::TupleOfReals;

// What test_equal_obj answers for a and b: 1 when they hold the same objects, 0 otherwise.
inline Vlong EqualObjOf(const VObject& a, const VObject& b) {
  VTuple e;
  TestEqualObj(a, b, &e);
  return LongsOf(e).at(0);
}

// The objects of an object tuple, one object each, in order.
inline std::vector<VObject> ObjectsOf(const VObject& objects) {
  VTuple n;
  CountObj(objects, &n);
  std::vector<VObject> out;
  for (Vlong k = 1; k <= LongsOf(n).at(0); ++k) {
    VObject one;
    SelectObj(objects, &one, k);
    out.push_back(one);
  }
  return out;
}

// A region's pixels as (row, column) pairs.
using Mask = std::set<std::pair<Vlong, Vlong>>;

inline Mask Points(const VObject& region) {
  VTuple rows, cols;
  GetRegionPoints(region, &rows, &cols);
  Mask m;
  auto r = LongsOf(rows), c = LongsOf(cols);
  for (size_t k = 0; k < r.size(); ++k) m.insert({r[k], c[k]});
  return m;
}

inline Mask unite_masks(const Mask& a, const Mask& b) {
  Mask m = a;
  m.insert(b.begin(), b.end());
  return m;
}

inline VObject RegionOf(const Mask& m) {
  std::vector<Vlong> rows, cols;
  for (auto& p : m) {
    rows.push_back(p.first);
    cols.push_back(p.second);
  }
  VObject region;
  GenRegionPoints(&region, TupleOfLongs(rows), TupleOfLongs(cols));
  return region;
}

inline Mask MaskWhere(Vlong r1, Vlong c1, Vlong r2, Vlong c2, const std::function<bool(Vlong, Vlong)>& keep) {
  Mask m;
  for (Vlong r = r1; r <= r2; ++r)
    for (Vlong c = c1; c <= c2; ++c)
      if (keep(r, c)) m.insert({r, c});
  return m;
}

// An image of the given type whose pixel (r, c) is value(r, c); the pixels are copied by gen_image1.
template <class T>
VObject MakeImage(const char* type, int width, int height, const std::function<T(int, int)>& value) {
  std::vector<T> pixels(static_cast<size_t>(width * height));
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) pixels[static_cast<size_t>(r * width + c)] = value(r, c);
  VObject image;
  GenImage1(&image, type, Vlong(width), Vlong(height), Vlong(reinterpret_cast<intptr_t>(pixels.data())));
  return image;
}

// The 16 x 8 byte image of the tests: pixel (r, c) is 2 * (16 * r + c), so every value is known.
inline VObject Image16x8() {
  return MakeImage<uint8_t>("byte", 16, 8, [](int r, int c) { return static_cast<uint8_t>(2 * (16 * r + c)); });
}

inline double Gray(const VObject& image, Vlong r, Vlong c) {
  VTuple v;
  GetGrayval(image, r, c, &v);
  return RealsOf(v).at(0);
}

using veskar_test::CodeOf;
using veskar_test::MessageOf;

}  // namespace iconic_test

#endif  // VESKAR_TESTS_ICONIC_FIXTURES_H
