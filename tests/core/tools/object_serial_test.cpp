// Dictionaries and messages holding iconic objects, serialised: write_dict/read_dict,
// write_message/read_message and serialize_handle/deserialize_handle keep images, regions and
// contours; corrupt or truncated object data is refused (9066) without leaking (docs/tools.md,
// "Serialised form").
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "error_codes.h"
#include "support/iconic_fixtures.h"
#include "support/tools_support.h"
#include "support/temp_file.h"
#include "support/little_endian.h"
#include "support/values.h"

using namespace VeskarLib;
using namespace tools_test;
using namespace verr;

namespace {

// Stands for the empty lists of parameter names and values that the file operators below take.
const VTuple kNone;

// A file in the test's temporary directory, removed at the end of its scope.
using iconic_test::EqualObjOf;
using veskar_test::TempFile;
using veskar_test::TupleOfReals;

// The two opposite corners get different values, so pixels lost or put in another order show in a
// comparison: for 8 x 6 these are (0, 0) and (5, 7), row first. A 1 x 1 image would have its first
// value overwritten by the second.
VObject Image(const char* type, int width, int height) {
  VObject image;
  GenImageConst(&image, type, Vlong(width), Vlong(height));
  SetGrayval(image, Vlong(0), Vlong(0), 3.0);
  SetGrayval(image, Vlong(height - 1), Vlong(width - 1), 200.0);
  return image;
}

VObject Rectangle(double r1, double c1, double r2, double c2) {
  VObject region;
  GenRectangle1(&region, r1, c1, r2, c2);
  return region;
}

VObject Concat(const VObject& a, const VObject& b) {
  VObject c;
  ConcatObj(a, b, &c);
  return c;
}

// Areas and centres as one text, so a failed comparison prints the numbers that differ. The
// argument must hold regions alone.
std::string Areas(const VObject& regions) {
  VTuple area, row, col;
  AreaCenter(regions, &area, &row, &col);
  return Show(area) + Show(row) + Show(col);
}

// `make` is a function, not a stored object, so each store in the round trip test gets objects
// built afresh.
struct ObjectCase {
  const char* what;
  std::function<VObject()> make;
  // False for the mixed case too, since area_center does not take its image and contour.
  bool regions;  // also compared by area_center
};

// Besides plain objects the list holds the edges of the form: a region with negative rows (from
// -5), objects of three kinds in one sequence, and a sequence of no objects at all, which must
// come back empty and not as an error.
std::vector<ObjectCase> ObjectCases() {
  return {
      {"byte image", [] { return Image("byte", 8, 6); }, false},
      {"uint2 image", [] { return Image("uint2", 5, 3); }, false},
      {"real image", [] { return Image("real", 4, 4); }, false},
      {"image with a reduced domain",
       [] {
         // The domain covers rows 2 to 5 and columns 2 to 7 of a 10 x 10 image, so it has to be
         // kept separately from the image's size.
         VObject reduced;
         ReduceDomain(Image("byte", 10, 10), Rectangle(2, 2, 5, 7), &reduced);
         return reduced;
       },
       false},
      {"region", [] { return Rectangle(1, 1, 3, 4); }, true},
      {"two regions", [] { return Concat(Rectangle(0, 0, 0, 0), Rectangle(-5, 10, 20, 30)); }, true},
      {"contour",
       [] {
         VObject c;
         GenContourPolygonXld(&c, TupleOfReals({0.5, 1.5, 7.25}), TupleOfReals({2.0, -3.0, 4.5}));
         return c;
       },
       false},
      {"image, region and contour",
       [] {
         VObject c;
         GenContourPolygonXld(&c, TupleOfReals({1.0, 2.0}), TupleOfReals({3.0, 4.0}));
         return Concat(Concat(Image("byte", 3, 2), Rectangle(4, 4, 6, 9)), c);
       },
       false},
      {"no objects",
       [] {
         VObject e;
         GenEmptyObj(&e);
         return e;
       },
       false},
  };
}

// The store after one trip through a serialised item and one through a file.
std::vector<VTuple> RoundTrips(const VTuple& store, bool dict) {
  // The file lasts only until this function returns, so it is both written and read in here.
  TempFile f("objects", "trip");
  VTuple item, via_item, via_file;
  SerializeHandle(store, &item);
  DeserializeHandle(item, &via_item);
  if (dict) {
    WriteDict(store, VTuple(f.path.c_str()), kNone, kNone);
    ReadDict(VTuple(f.path.c_str()), kNone, kNone, &via_file);
  } else {
    WriteMessage(store, VTuple(f.path.c_str()), kNone, kNone);
    ReadMessage(VTuple(f.path.c_str()), kNone, kNone, &via_file);
  }
  return {via_item, via_file};
}

// Nine object cases, two kinds of store and two ways back give 36 comparisons; the trace names the
// case and the store, not the way.
TEST(ObjectSerial, DictionariesAndMessagesKeepTheirObjects) {
  for (const ObjectCase& c : ObjectCases()) {
    for (bool dict : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (dict ? " in a dictionary" : " in a message"));
      const VObject objects = c.make();
      VTuple store;
      if (dict) {
        CreateDict(&store);
        SetDictObject(objects, store, VTuple("objects"));
        // A plain tuple beside the objects shows that both kinds of value live in one store and do
        // not disturb each other.
        SetDictTuple(store, VTuple("label"), VTuple("with objects"));
      } else {
        CreateMessage(&store);
        SetMessageObj(objects, store, VTuple("objects"));
        SetMessageTuple(store, VTuple("label"), VTuple("with objects"));
      }
      for (const VTuple& back : RoundTrips(store, dict)) {
        VObject got;
        VTuple label;
        if (dict) {
          GetDictObject(&got, back, VTuple("objects"));
          GetDictTuple(back, VTuple("label"), &label);
        } else {
          GetMessageObj(&got, back, VTuple("objects"));
          GetMessageTuple(back, VTuple("label"), &label);
        }
        EXPECT_EQ(EqualObjOf(got, objects), 1);
        EXPECT_EQ(S(label), "with objects");
        if (c.regions) { EXPECT_EQ(Areas(got), Areas(objects)); }
      }
    }
  }
}

// Objects must also survive below the top level, where the message is reached only through the
// dictionary's integer key 1.
TEST(ObjectSerial, NestedStoresAndTuplesKeepObjects) {
  // A tuple holding a dictionary holding a message holding an image.
  const VObject image = Image("byte", 6, 5);
  VTuple message, dict, back, inner;
  CreateMessage(&message);
  SetMessageObj(image, message, VTuple("image"));
  CreateDict(&dict);
  SetDictTuple(dict, VTuple(Vlong(1)), message);
  VTuple item;
  SerializeTuple(dict, &item);
  DeserializeTuple(item, &back);
  GetDictTuple(back, VTuple(Vlong(1)), &inner);
  // Were this the original's handle, the checks below would look at the original message and prove
  // nothing about the copy.
  ASSERT_NE(H(inner), H(message));
  VObject got;
  GetMessageObj(&got, inner, VTuple("image"));
  EXPECT_EQ(EqualObjOf(got, image), 1);
  // The copy's object is its own: a new value in the original leaves it as it was.
  SetMessageObj(Rectangle(0, 0, 1, 1), message, VTuple("image"));
  // Fetched anew, because `got` still holds the image from the first look.
  GetMessageObj(&got, inner, VTuple("image"));
  EXPECT_EQ(EqualObjOf(got, image), 1);
}

// Offsets in the file of a dictionary {"o": <byte image 8 x 6>}.
constexpr size_t kVersionAt = 16;
// 16 bytes of block header, 1 of version, 8 of entry count, then the key: 1 of kind, 8 of length
// and the letter "o", so 16 + 1 + 8 + 10 = 35. Another key length moves this and every offset
// after it.
constexpr size_t kValueTagAt = 35;
// Eight bytes, lowest first, so the top byte is at + 7.
constexpr size_t kObjectsLengthAt = 36;
// The objects form a block of their own, starting with "VSER" and a 16-byte header whose kind is
// at + 5.
constexpr size_t kObjectsAt = 44;
constexpr size_t kObjectCountAt = kObjectsAt + 16;
// Past the inner header (16), the object count (8) and the first object's tag (1); width and
// height then take 8 bytes together.
constexpr size_t kWidthAt = kObjectsAt + 25;
constexpr size_t kChannelsAt = kObjectsAt + 33;
constexpr size_t kPixelTypeAt = kObjectsAt + 37;

// Each case damages a good file in a known place and reads it back. The offsets above hold only
// for this key and a single image.
TEST(ObjectSerial, CorruptAndTruncatedObjectDataIsRefused) {
  VTuple dict;
  CreateDict(&dict);
  SetDictObject(Image("byte", 8, 6), dict, VTuple("o"));
  TempFile f("objects", "corrupt");
  WriteDict(dict, VTuple(f.path.c_str()), kNone, kNone);
  const std::string good = f.Bytes();
  // Keeps every edit below inside the string; the next four checks stop the test if the layout has
  // moved, before an edit can hit the wrong byte.
  ASSERT_GT(good.size(), kPixelTypeAt + 8);
  ASSERT_EQ(good[kVersionAt], 2);
  ASSERT_EQ(good[kValueTagAt], 2);
  ASSERT_EQ(good.substr(kObjectsAt, 4), "VSER");
  ASSERT_EQ(good[kObjectsAt + 5], 0x20);

  auto set = [&](size_t at, char v) {
    std::string b = good;
    b[at] = v;
    return b;
  };
  // Version 2 with one entry whose value is a tuple of the integer 5: 17 + 8 + 10 + 18 = 53 bytes.
  // The lengths are passed explicitly because the literals contain zero bytes, which would end
  // them early.
  const std::string one_entry_no_objects =
      good.substr(0, 17) + std::string("\x01\0\0\0\0\0\0\0", 8) + good.substr(25, 10) +
      std::string("\x01\x01\0\0\0\0\0\0\0\x01\x05\0\0\0\0\0\0\0", 18);
  // High bytes make the huge values: 0x10 in byte 6 of the count adds 2^52 objects, 0x40 in byte 7
  // of the length adds 2^62 bytes.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"version 1 holds no objects", set(kVersionAt, 1)},
      {"version 2 without objects", veskar_test::WithAnnouncedSize(one_entry_no_objects)},
      {"unknown value kind", set(kValueTagAt, 3)},
      {"objects length too long", set(kObjectsLengthAt, static_cast<char>(good[kObjectsLengthAt] + 1))},
      {"objects length too short", veskar_test::WithAnnouncedSize(set(kObjectsLengthAt, static_cast<char>(good[kObjectsLengthAt] - 1)))},
      {"objects length huge", set(kObjectsLengthAt + 7, 0x40)},
      {"objects of a dictionary kind", set(kObjectsAt + 5, 0x40)},
      {"objects of the tuple kind", set(kObjectsAt + 5, 'T')},
      {"object count huge", set(kObjectCountAt + 6, 0x10)},
      {"object count two", set(kObjectCountAt, 2)},
      {"unknown object tag", set(kObjectCountAt + 8, 9)},
      {"image width huge", set(kWidthAt + 3, 0x7f)},
      {"image width zero", set(kWidthAt, 0)},
      {"no channels", set(kChannelsAt, 0)},
      {"unknown pixel type", set(kPixelTypeAt, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.Write(c.bytes);
    VTuple back;
    // The lower-case operator returns its code where ReadDict would throw, so all cases run.
    EXPECT_EQ(read_dict(VTuple(f.path.c_str()), kNone, kNone, &back), kErrSerialData) << veskar_test::LastErrorDetail();
    EXPECT_EQ(back.Length(), 0);
  }
  // Cuts at every length from the empty file to one byte short. From 16 bytes on, the header is
  // whole and its size can be set to fit the cut, so the contents must reveal the loss. Any
  // failure code will do here.
  for (size_t n = 0; n < good.size(); ++n) {
    f.Write(n >= 16 ? veskar_test::WithAnnouncedSize(good.substr(0, n)) : good.substr(0, n));
    VTuple back;
    EXPECT_NE(read_dict(VTuple(f.path.c_str()), kNone, kNone, &back), kOk) << "cut at " << n;
  }
  // The untouched bytes still read, so the refusals above come from the damage and not from the
  // way the file is written.
  f.Write(good);
  VTuple back;
  EXPECT_EQ(read_dict(VTuple(f.path.c_str()), kNone, kNone, &back), kOk);
}

}  // namespace
