// files_test.cpp: the serialised form of objects and the files the core reads and writes: PNG
// and the core's own image format round trips in a temporary directory, and corrupt, truncated or
// missing files and items refused with their codes.
#include <gtest/gtest.h>

#include <array>

#include "support/iconic_fixtures.h"
#include "support/temp_file.h"
#include "support/little_endian.h"
#include "error_codes.h"
using veskar_test::AppendLittleEndian;
using veskar_test::ReadBytes;
using veskar_test::WriteBytes;

namespace iconic_test {
namespace {

class Files : public testing::Test {
 protected:
  std::string Path(const char* name) const { return folder_.Path(name); }
  const veskar_test::TempFolder folder_{"iconic"};
};

uint32_t Crc(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

TEST_F(Files, PngAndCoreFormatRoundTripsKeepPixels) {
  VObject bytes = Image16x8();
  VObject words = MakeImage<uint16_t>("uint2", 16, 8, [](int r, int c) { return static_cast<uint16_t>(4000 * r + c); });
  for (const VObject* image : {&bytes, &words}) {
    WriteImage(*image, "png", Vlong(0), Path("a.png").c_str());
    VObject back;
    ReadImage(&back, Path("a.png").c_str());
    EXPECT_EQ(EqualObjOf(*image, back), 1);
  }
  // Pixels outside the domain are written as the fill value; what is read has the full domain.
  VObject box, reduced, back;
  GenRectangle1(&box, 1.0, 1.0, 3.0, 4.0);
  ReduceDomain(bytes, box, &reduced);
  WriteImage(reduced, "png", Vlong(77), Path("fill.png").c_str());
  ReadImage(&back, Path("fill.png").c_str());
  EXPECT_EQ(Gray(back, 0, 0), 77.0);
  EXPECT_EQ(Gray(back, 2, 3), Gray(bytes, 2, 3));
  // The core's own format keeps the domain and any pixel type; files are told by their content.
  VObject reals = MakeImage<double>("real", 16, 8, [](int r, int c) { return r - 0.5 * c; });
  VObject real_part;
  ReduceDomain(reals, box, &real_part);
  WriteImage(real_part, "vimg", Vlong(0), Path("core.png").c_str());
  ReadImage(&back, Path("core.png").c_str());
  EXPECT_EQ(EqualObjOf(real_part, back), 1);

  VObject out;
  EXPECT_EQ(write_image(reals, "png", Vlong(0), Path("r.png").c_str()), verr::kErrPixelType);
  EXPECT_EQ(write_image(bytes, "png", Vlong(256), Path("f.png").c_str()), verr::kErrParamValue);
  EXPECT_EQ(write_image(bytes, "tiff", Vlong(0), Path("t.tif").c_str()), verr::kErrParamValue);
  EXPECT_EQ(write_image(bytes, "png", Vlong(0), Path("missing/dir/x.png").c_str()), verr::kErrFileIO);
}

TEST_F(Files, CorruptMissingAndOversizedFilesAreRefused) {
  WriteImage(Image16x8(), "png", Vlong(0), Path("good.png").c_str());
  const std::string good = ReadBytes(Path("good.png"));
  ASSERT_GT(good.size(), 40u);
  const std::string sig = good.substr(0, 8);
  std::string ihdr = "IHDR" + Be32(100000) + Be32(4) + std::string("\x08\x00\x00\x00\x00", 5);
  const std::string huge = sig + Be32(13) + ihdr + Be32(Crc(ihdr));
  std::string bad_crc = good;
  const size_t idat_crc = good.size() - 14;  // the IDAT chunk's CRC, just before IEND (12 bytes)
  bad_crc[idat_crc] = static_cast<char>(bad_crc[idat_crc] ^ 0x40);
  struct Case {
    const char* name;
    std::string bytes;
    unsigned code;
  } cases[] = {
      {"empty file", "", verr::kErrImageFile},
      {"text", "this is no image at all", verr::kErrImageFile},
      {"signature and garbage", sig + std::string(64, '\x5a'), verr::kErrImageFile},
      {"truncated after the header", good.substr(0, 33), verr::kErrImageFile},
      {"truncated in the data", good.substr(0, good.size() / 2), verr::kErrImageFile},
      {"bad CRC", bad_crc, verr::kErrImageFile},
      {"oversized IHDR", huge, verr::kErrImageSize},
      {"core header, truncated", std::string("VSER\x01\x21\x00\x00", 8), verr::kErrSerialData},
      {"the core's item magic alone", "VSER", verr::kErrSerialData},
  };
  for (const Case& c : cases) {
    WriteBytes(Path("x.img"), c.bytes);
    VObject image;
    EXPECT_EQ(read_image(&image, Path("x.img").c_str()), c.code) << c.name;
  }
  VObject image;
  EXPECT_EQ(read_image(&image, Path("does-not-exist.png").c_str()), verr::kErrFileIO);
}

TEST_F(Files, SerializedItemsRoundTripAndTruncatedOnesAreRefused) {
  VObject region, contour, image, all;
  GenCircle(&region, 4.0, 5.0, 3.5);
  GenContourPolygonXld(&contour, TupleOfReals({0.5, 1.5, 2.25}), TupleOfReals({-1.0, 3.0, 8.5}));
  image = Image16x8();
  VObject two;
  ConcatObj(region, contour, &two);
  ConcatObj(two, image, &all);
  struct RoundTrip {
    const char* name;
    const VObject* objects;
    std::function<void(const VObject&, VTuple*)> serialize;
    std::function<void(VObject*, const VTuple&)> deserialize;
  } trips[] = {
      {"object", &all, [](const VObject& o, VTuple* t) { SerializeObject(o, t); },
       [](VObject* o, const VTuple& t) { DeserializeObject(o, t); }},
      {"image", &image, [](const VObject& o, VTuple* t) { SerializeImage(o, t); },
       [](VObject* o, const VTuple& t) { DeserializeImage(o, t); }},
      {"region", &region, [](const VObject& o, VTuple* t) { SerializeRegion(o, t); },
       [](VObject* o, const VTuple& t) { DeserializeRegion(o, t); }},
      {"xld", &contour, [](const VObject& o, VTuple* t) { SerializeXld(o, t); },
       [](VObject* o, const VTuple& t) { DeserializeXld(o, t); }},
  };
  for (const RoundTrip& t : trips) {
    VTuple item;
    t.serialize(*t.objects, &item);
    ASSERT_EQ(item.Length(), 1) << t.name;
    EXPECT_EQ(item.Type(), eElemHandle) << t.name;
    VObject back;
    t.deserialize(&back, item);
    EXPECT_EQ(EqualObjOf(*t.objects, back), 1) << t.name;
  }
  // 16-bit pixels are little-endian in the serialised form, whatever the host: the one pixel of a
  // 1 x 1 image ends the item.
  const uint16_t pixel = 0x0102;
  VObject word;
  GenImage1(&word, "uint2", Vlong(1), Vlong(1), Vlong(reinterpret_cast<intptr_t>(&pixel)));
  WriteObject(word, Path("word.vobj").c_str());
  const std::string word_file = ReadBytes(Path("word.vobj"));
  EXPECT_EQ(word_file.substr(word_file.size() - 2), std::string("\x02\x01", 2));
  VObject word_back;
  ReadObject(&word_back, Path("word.vobj").c_str());
  EXPECT_EQ(Gray(word_back, 0, 0), 0x0102);

  VTuple item;
  EXPECT_EQ(serialize_region(image, &item), verr::kErrObjectClass);
  SerializeRegion(region, &item);
  VObject out;
  EXPECT_EQ(deserialize_image(&out, item), verr::kErrSerialData);
  EXPECT_EQ(deserialize_object(&out, Vlong(42)), verr::kErrHandle);
  EXPECT_EQ(deserialize_object(&out, "item"), verr::kErrType);

  // Files of serialised objects: every truncation and a forged object count fail cleanly.
  WriteObject(all, Path("all.vobj").c_str());
  VObject back;
  ReadObject(&back, Path("all.vobj").c_str());
  EXPECT_EQ(EqualObjOf(all, back), 1);
  const std::string whole = ReadBytes(Path("all.vobj"));
  std::string forged = whole;
  forged[16] = '\x7f';  // the object count: far more objects than the data holds
  std::string longer = whole + "x";
  struct Cut {
    const char* name;
    std::string bytes;
    unsigned code;
  } cuts[] = {
      {"nothing", "", verr::kErrSerialData},          {"half a header", whole.substr(0, 10), verr::kErrSerialData},
      {"header only", whole.substr(0, 16), verr::kErrSerialData}, {"one byte short", whole.substr(0, whole.size() - 1), verr::kErrSerialData},
      {"half", whole.substr(0, whole.size() / 2), verr::kErrSerialData}, {"forged count", forged, verr::kErrSerialData},
      {"one byte more", longer, verr::kErrSerialData},
  };
  for (const Cut& c : cuts) {
    WriteBytes(Path("cut.vobj"), c.bytes);
    EXPECT_EQ(read_object(&back, Path("cut.vobj").c_str()), c.code) << c.name;
  }
  EXPECT_EQ(read_object(&back, Path("none.vobj").c_str()), verr::kErrFileIO);
}

// A file of the core's serialised objects holding one region of the given runs (row, first and
// last column), written byte by byte as the format lays it out: header, object count, the region's
// tag, its run count and its runs, all little-endian.
std::string RegionFile(const std::vector<std::array<int32_t, 3>>& runs) {
  std::string payload;
  auto put = [&payload](uint64_t v, int bytes) {
    AppendLittleEndian(&payload, v, bytes);
  };
  put(1, 8);     // one object
  put(2, 1);     // a region
  put(runs.size(), 8);
  for (const auto& r : runs)
    for (int32_t v : r) put(static_cast<uint32_t>(v), 4);
  std::string file("VSER\x01\x20\x00\x00", 8);  // version 1, objects of any kind
  AppendLittleEndian(&file, payload.size());
  return file + payload;
}

TEST_F(Files, SerializedRunsThatTouchOrOverlapOnARowAreRefused) {
  // Runs of one row one column apart are the normal form and read back as written.
  WriteBytes(Path("apart.vobj"), RegionFile({{0, 0, 3}, {0, 5, 6}, {2, -4, -4}}));
  VObject back;
  ReadObject(&back, Path("apart.vobj").c_str());
  EXPECT_EQ(Points(back), (Mask{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 5}, {0, 6}, {2, -4}}));
  // A region is its runs' normal form: runs of a row that touch (one run written as two) or
  // overlap, or that are out of order, are corrupt data, and so is a run that ends before it starts.
  struct Case {
    const char* name;
    std::vector<std::array<int32_t, 3>> runs;
  } cases[] = {
      {"touching runs", {{0, 0, 3}, {0, 4, 6}}},
      {"touching runs after a row", {{-1, 0, 9}, {0, 0, 0}, {0, 1, 1}}},
      {"overlapping runs", {{0, 0, 3}, {0, 2, 6}}},
      {"the same run twice", {{0, 0, 3}, {0, 0, 3}}},
      {"a run inside the one before", {{0, 0, 9}, {0, 2, 3}}},
      {"runs of a row out of order", {{0, 5, 6}, {0, 0, 3}}},
      {"rows out of order", {{1, 0, 3}, {0, 0, 3}}},
      {"a run that ends before it starts", {{0, 3, 2}}},
  };
  for (const Case& c : cases) {
    WriteBytes(Path("runs.vobj"), RegionFile(c.runs));
    EXPECT_EQ(read_object(&back, Path("runs.vobj").c_str()), verr::kErrSerialData) << c.name;
  }
}

}  // namespace
}  // namespace iconic_test
