// set_grayval_test.cpp: set_grayval writes the pixels of an image in place while its key is the
// image's only holder, and gives the key a copy when anything else shares the image or its pixels
// (another key, a concatenation, an image with another domain over the same pixels, a dictionary,
// an integer naming it), which then keeps the pixels it had.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "support/iconic_fixtures.h"
#include "error_codes.h"

namespace iconic_test {
namespace {

// The address of an image's first channel.
intptr_t PixelAddress(const VObject& image) {
  VTuple ptr, type, w, h;
  GetImagePointer1(image, &ptr, &type, &w, &h);
  return static_cast<intptr_t>(ptr[0].L());
}

struct SharingCase {
  const char* what;
  // Makes what shares `target` (it may replace target) and answers how to read that holder's
  // pixel at (1, 2); no holder (nullopt) for an image its key alone holds.
  std::function<std::function<std::optional<double>()>(VObject* target)> share;
  bool in_place;  // whether the write goes into the pixels the key held
};

TEST(SetGrayval, WritesInPlaceOnlyWhatNoOtherHolderShares) {
  const SharingCase cases[] = {
      {"held by its key alone", [](VObject*) { return std::function<std::optional<double>()>(); }, true},
      {"a copy made and dropped before",
       [](VObject* t) {
         { VObject gone; CopyObj(*t, &gone, 1, 1); }
         return std::function<std::optional<double>()>();
       },
       true},
      {"copy_obj", [](VObject* t) {
         auto held = std::make_shared<VObject>();
         CopyObj(*t, held.get(), 1, 1);
         return std::function<std::optional<double>()>([held] { return std::optional<double>(Gray(*held, 1, 2)); });
       }, false},
      {"select_obj", [](VObject* t) {
         auto held = std::make_shared<VObject>();
         SelectObj(*t, held.get(), Vlong(1));
         return std::function<std::optional<double>()>([held] { return std::optional<double>(Gray(*held, 1, 2)); });
       }, false},
      {"concat_obj", [](VObject* t) {
         auto held = std::make_shared<VObject>();
         VObject other;
         GenImageConst(&other, "byte", 3, 3);
         ConcatObj(other, *t, held.get());
         return std::function<std::optional<double>()>([held] {
           VObject second;
           SelectObj(*held, &second, Vlong(2));
           return std::optional<double>(Gray(second, 1, 2));
         });
       }, false},
      {"reduce_domain: the written image has a smaller domain over the same pixels", [](VObject* t) {
         auto held = std::make_shared<VObject>(*t);
         VObject rect, reduced;
         GenRectangle1(&rect, 0, 0, 3, 3);
         ReduceDomain(*held, rect, &reduced);
         VObject fresh;
         CopyObj(reduced, &fresh, 1, 1);  // its own key
         *t = fresh;
         return std::function<std::optional<double>()>([held] { return std::optional<double>(Gray(*held, 1, 2)); });
       }, false},
      {"reduce_domain: the written image has the full domain", [](VObject* t) {
         auto held = std::make_shared<VObject>();
         VObject rect;
         GenRectangle1(&rect, 0, 0, 3, 3);
         ReduceDomain(*t, rect, held.get());
         return std::function<std::optional<double>()>([held] { return std::optional<double>(Gray(*held, 1, 2)); });
       }, false},
      {"a dictionary", [](VObject* t) {
         auto dict = std::make_shared<VTuple>();
         CreateDict(dict.get());
         SetDictObject(*t, *dict, "image");
         return std::function<std::optional<double>()>([dict] {
           VObject back;
           GetDictObject(&back, *dict, "image");
           return std::optional<double>(Gray(back, 1, 2));
         });
       }, false},
      // An integer names the image as it was: integer_to_obj answers its pixels, or no object.
      {"obj_to_integer", [](VObject* t) {
         VTuple n;
         ObjToInteger(*t, Vlong(1), Vlong(1), &n);
         return std::function<std::optional<double>()>([n] {
           VObject back;
           if (CodeOf([&] { IntegerToObj(&back, n); }) != 2) return std::optional<double>(7.0);
           return std::optional<double>(Gray(back, 1, 2));
         });
       }, false},
  };
  for (const SharingCase& c : cases) {
    SCOPED_TRACE(c.what);
    VObject target = MakeImage<uint8_t>("byte", 6, 4, [](int r, int col) { return static_cast<uint8_t>(r + col + 4); });
    const auto holder = c.share(&target);
    const intptr_t before = PixelAddress(target);
    SetGrayval(target, 1, 2, 99);
    EXPECT_EQ(Gray(target, 1, 2), 99.0);
    EXPECT_EQ(Gray(target, 1, 3), 8.0) << "the other pixels stay";
    if (holder) {
      EXPECT_EQ(holder().value(), 7.0) << "the holder keeps its pixels";
    }
    EXPECT_EQ(PixelAddress(target) == before, c.in_place);
    if (c.in_place && PixelAddress(target) == before) {
      // Written in place: the address answered before shows the new value.
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(before)[1 * 6 + 2], 99);
      // A second write stays in place.
      SetGrayval(target, TupleOfLongs({0, 3}), TupleOfLongs({0, 5}), TupleOfLongs({1, 2}));
      EXPECT_EQ(PixelAddress(target), before);
      EXPECT_EQ(Gray(target, 3, 5), 2.0);
    }
  }
}

// Every value is checked before a pixel is written, so a refused call leaves an image written in
// place as it was.
TEST(SetGrayval, ARefusedCallWritesNothing) {
  VObject image;
  GenImageConst(&image, "byte", 4, 4);
  EXPECT_EQ(CodeOf([&] { SetGrayval(image, TupleOfLongs({0, 1}), TupleOfLongs({0, 1}), TupleOfLongs({5, 300})); }), verr::kErrParamValue);
  EXPECT_EQ(Gray(image, 0, 0), 0.0);
  EXPECT_EQ(CodeOf([&] { SetGrayval(image, TupleOfLongs({0, 1}), TupleOfLongs({0, 9}), 5); }), verr::kErrParamValue);
  EXPECT_EQ(Gray(image, 0, 0), 0.0);
}

}  // namespace
}  // namespace iconic_test
