// serial_bound_test.cpp: serialising stores that hold other stores: a store met many times is written
// once and met again as a back-reference (checked on reading), the size of the block is known (and
// refused beyond the core's limit) before a byte is written, a store that holds itself is found at
// once, and tuple_is_serializable answers what serialize_handle does. Also a PNG header that
// announces more pixels than its file can hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VObject.h"
#include "support/tools_support.h"
#include "support/temp_file.h"
#include "support/little_endian.h"
#include "error_codes.h"

namespace {

using namespace tools_test;
using namespace VeskarLib;
using veskar_test::PutLittleEndian;
using veskar_test::AppendLittleEndian;

// A dictionary holding `inner` under the keys 0..copies-1.
VTuple Holding(const VTuple& inner, int copies) {
  VTuple dict;
  CreateDict(&dict);
  for (int k = 0; k < copies; ++k) SetDictTuple(dict, VTuple(Vlong(k)), inner);
  return dict;
}

// The code of serialize_handle and the answer of tuple_is_serializable for one tuple.
struct Verdict {
  unsigned serialize;
  Vlong serializable;
};
Verdict Judge(const VTuple& dict) {
  VTuple item, answer;
  Verdict v{serialize_handle(dict, &item), -1};
  TupleIsSerializable(dict, &answer);
  v.serializable = L(answer);
  return v;
}

TEST(SerialBound, IsSerializableAgreesWithSerializeHandle) {
  VTuple plain, self, mutex, with_mutex, deep, deepest;
  CreateDict(&plain);
  CreateDict(&self);
  SetDictTuple(self, VTuple("me"), self);
  CreateMutex(VTuple(), VTuple(), &mutex);
  CreateDict(&with_mutex);
  SetDictTuple(with_mutex, VTuple("m"), mutex);
  deep = plain;
  for (int level = 0; level < 32; ++level) deep = Holding(deep, 1);
  deepest = Holding(deep, 1);
  struct Case {
    const char* what;
    const VTuple* dict;
    unsigned code;
  } cases[] = {
      {"an empty dictionary", &plain, 2},
      {"one that holds itself", &self, verr::kErrNotSerializable},  // tuple_is_serializable answered 1 here
      {"one that holds a mutex", &with_mutex, verr::kErrNotSerializable},
      {"32 levels below", &deep, 2},
      {"33 levels below", &deepest, verr::kErrNotSerializable},
  };
  for (const Case& c : cases) {
    Verdict v = Judge(*c.dict);
    EXPECT_EQ(v.serialize, c.code) << c.what << ": " << veskar_test::LastErrorDetail();
    EXPECT_EQ(v.serializable, c.code == 2 ? 1 : 0) << c.what;
  }
  EXPECT_EQ(serialize_handle(self, &deep), verr::kErrNotSerializable);
  EXPECT_NE(veskar_test::LastErrorDetail().find("holds itself"), std::string::npos) << veskar_test::LastErrorDetail();
  RemoveDictKey(self, VTuple("me"));  // the cycle would keep both alive
}

// serialize_tuple writes the null handle (an empty block) and reads it back, so
// tuple_is_serializable answers 1 for it, alone and beside other values.
TEST(SerialBound, TheNullHandleIsSerializable) {
  const VTuple null_only = Mixed({CH(nullptr)}), mixed = Mixed({CL(3), CH(nullptr), CS("x")});
  for (const VTuple* t : {&null_only, &mixed}) {
    VTuple answer, each, item, back;
    TupleIsSerializable(*t, &answer);
    EXPECT_EQ(L(answer), 1);
    TupleIsSerializableElem(*t, &each);
    EXPECT_EQ(Show(each), t == &null_only ? "[1]" : "[1, 1, 1]");
    ASSERT_EQ(serialize_tuple(*t, &item), 2u) << veskar_test::LastErrorDetail();
    ASSERT_EQ(deserialize_tuple(item, &back), 2u) << veskar_test::LastErrorDetail();
    EXPECT_TRUE(Same(back, *t)) << Show(back);
    ClearHandle(Mixed({CH(H(item))}));
  }
}

// The bytes of a serialised item.
std::vector<unsigned char> Bytes(const VTuple& item) {
  VTuple pointer, size;
  GetSerializedItemPtr(item, &pointer, &size);
  const auto* p = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(L(pointer)));
  return std::vector<unsigned char>(p, p + L(size));
}

// A serialised item made from bytes.
VTuple Item(const std::vector<unsigned char>& bytes) {
  VTuple item;
  CreateSerializedItemPtr(VTuple(static_cast<Vlong>(reinterpret_cast<uintptr_t>(bytes.data()))),
                          VTuple(static_cast<Vlong>(bytes.size())), VTuple("true"), &item);
  return item;
}

TEST(SerialBound, AStoreHeldManyTimesIsWrittenOnce) {
  // Each of 12 levels holds the level below twice: each store is written once and met again as a
  // back-reference, never as 4096 copies of the innermost store written out in full.
  VTuple leaf, dict, item, back, again;
  CreateDict(&leaf);
  SetDictTuple(leaf, VTuple("text"), VTuple("leaf"));
  dict = leaf;
  for (int level = 0; level < 12; ++level) dict = Holding(dict, 2);
  SerializeHandle(dict, &item);
  const std::vector<unsigned char> bytes = Bytes(item);
  EXPECT_LT(bytes.size(), 1500u);
  EXPECT_EQ(bytes[16], 3) << "the format version of a store with back-references";
  DeserializeHandle(item, &back);
  SerializeHandle(back, &again);
  EXPECT_EQ(Bytes(again), bytes) << "the copy read back has the same shape";
  // Every level of the copy holds one dictionary twice, as the original did.
  VTuple at = back, first, second;
  for (int level = 0; level < 12; ++level) {
    GetDictTuple(at, VTuple(Vlong(0)), &first);
    GetDictTuple(at, VTuple(Vlong(1)), &second);
    ASSERT_EQ(H(first), H(second)) << "level " << level;
    ASSERT_NE(H(first), H(at)) << "level " << level;
    at = first;
  }
  GetDictTuple(at, VTuple("text"), &first);
  EXPECT_TRUE(Same(first, VTuple("leaf")));

  // Two different stores of equal content are no repetition: the bytes older cores write.
  VTuple twins, other, plain_item;
  CreateDict(&other);
  SetDictTuple(other, VTuple("text"), VTuple("leaf"));
  CreateDict(&twins);
  SetDictTuple(twins, VTuple(Vlong(0)), leaf);
  SetDictTuple(twins, VTuple(Vlong(1)), other);
  SerializeHandle(twins, &plain_item);
  EXPECT_EQ(Bytes(plain_item)[16], 1);
}

TEST(SerialBound, BackReferencesAreCheckedOnReading) {
  // A dictionary block whose one entry (key 7) holds a tuple of one element.
  auto block = [](unsigned char version, unsigned char tag, unsigned long long value) {
    std::vector<unsigned char> b = {'V', 'S', 'E', 'R', 1, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto u64 = [&b](unsigned long long v) {
      AppendLittleEndian(&b, v);
    };
    b.push_back(version);
    u64(1);
    b.push_back(1);  // integer key
    u64(7);
    b.push_back(1);  // a tuple value of one element
    u64(1);
    b.push_back(tag);
    u64(value);
    const unsigned long long payload = b.size() - 16;
    PutLittleEndian(&b[8], payload);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    unsigned code;
  } cases[] = {
      {"an integer in version 1", block(1, 1, 5), 2},
      {"a back-reference to the store itself, still being read", block(3, 0x20, 0), verr::kErrSerialData},
      {"a back-reference to a store not read yet", block(3, 0x20, 1), verr::kErrSerialData},
      {"a back-reference in a version 1 store", block(1, 0x20, 0), verr::kErrSerialData},
      {"version 3 without a back-reference", block(3, 1, 5), verr::kErrSerialData},
      {"an unknown version", block(4, 1, 5), verr::kErrSerialData},
  };
  for (const Case& c : cases) {
    VTuple back;
    EXPECT_EQ(deserialize_handle(Item(c.bytes), &back), c.code) << c.what << ": " << veskar_test::LastErrorDetail();
  }
}

TEST(SerialBound, TheBlockCountsAgainstTheSizeLimit) {
  // Five stores that each hold the previous one 1000 times (10^15 copies, which ran for minutes)
  // are 5000 entries of back-references, some 135 KB.
  VTuple dict, item, answer;
  CreateDict(&dict);
  SetDictTuple(dict, VTuple("text"), VTuple("x"));
  for (int level = 0; level < 5; ++level) dict = Holding(dict, 1000);
  EXPECT_EQ(serialize_handle(dict, &item), 2u) << veskar_test::LastErrorDetail();
  EXPECT_LT(Bytes(item).size(), 200000u);
  // A block larger than the limit is refused before it is written, and is not serialisable.
  vcore_test::set_max_result_bytes(1 << 20);
  VTuple big;
  CreateDict(&big);
  SetDictTuple(big, VTuple("text"), VTuple(std::string(2 << 20, 'x').c_str()));
  EXPECT_EQ(serialize_handle(big, &item), verr::kErrSizeLimit);
  EXPECT_NE(veskar_test::LastErrorDetail().find("would take 2097" ), std::string::npos) << veskar_test::LastErrorDetail();
  EXPECT_NE(veskar_test::LastErrorDetail().find("more than the core's limit of 1048576 bytes per result"), std::string::npos)
      << veskar_test::LastErrorDetail();
  TupleIsSerializable(big, &answer);
  EXPECT_EQ(L(answer), 0);
}

// CRC-32 of PNG chunks.
unsigned Crc(const std::string& bytes) {
  unsigned c = 0xffffffffu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}
std::string Be32(unsigned v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Chunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<unsigned>(data.size())) + type + data + Be32(Crc(type + data));
}

TEST(SerialBound, APngHeaderLargerThanItsFileIsRefusedBeforeTheImage) {
  // 8192 x 8192 16-bit RGBA (512 MiB of pixels) in a file of a few dozen bytes: refused by what
  // its compressed data can hold instead of allocating the image first.
  const std::string ihdr = Be32(8192) + Be32(8192) + std::string("\x10\x06\x00\x00\x00", 5);
  const std::string idat("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", idat) + Chunk("IEND", "");
  const veskar_test::TempFile file("serial_bound", "hostile_header.png");
  file.Write(png);
  ASSERT_EQ(file.Bytes(), png);
  VObject image;
  unsigned code = 2;
  try {
    ReadImage(&image, VTuple(file.path.c_str()));
  } catch (const VOperatorException& e) {
    code = e.ErrorCode();
  }
  EXPECT_EQ(code, verr::kErrImageFile);
  EXPECT_NE(veskar_test::LastErrorDetail().find("is too small to hold the 536879104 bytes of image data"), std::string::npos)
      << veskar_test::LastErrorDetail();
}

}  // namespace
