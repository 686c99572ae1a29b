// item_header_test.cpp: the serialised item's header has one reader beside its one writer. No other
// source of the core spells the header out, and every reader of items from outside (item files,
// the files of tuples, objects, images, matrices and stores, items handed over from memory, item
// and value messages on a socket) refuses a corrupt header with the code fread_serialized_item
// answers: 9017 for a header the core does not read, 9066 for a size that disagrees with the bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "VeskarLib/VDict.h"
#include "VeskarLib/VImage.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VMessage.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VRegion.h"
#include "error_codes.h"
#include "support/folder.h"
#include "support/item_bytes.h"
#include "support/little_endian.h"
#include "support/socket_pair.h"
#include "support/tools_support.h"
#include "veskarcore/veskarcore.h"

namespace tools_test {
namespace {

using namespace VeskarLib;

// A corruption of a well-formed item block, and the code every reader answers for it.
struct Corruption {
  const char* what;
  std::function<void(std::string*)> apply;
  unsigned code;
};

void SetSize(std::string* b, uint64_t size) { veskar_test::PutLittleEndian(&(*b)[8], size); }
uint64_t SizeOf(const std::string& b) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[8 + k]);
  return v;
}

const std::vector<Corruption>& Corruptions() {
  static const std::vector<Corruption> table = {
      {"wrong magic", [](std::string* b) { (*b)[3] = 'X'; }, verr::kErrSerialHeader},
      {"version 2", [](std::string* b) { (*b)[4] = 2; }, verr::kErrSerialHeader},
      {"no kind", [](std::string* b) { (*b)[5] = 0; }, verr::kErrSerialHeader},
      {"reserved byte 6 set", [](std::string* b) { (*b)[6] = 1; }, verr::kErrSerialHeader},
      {"reserved byte 7 set", [](std::string* b) { (*b)[7] = 1; }, verr::kErrSerialHeader},
      {"size one too big", [](std::string* b) { SetSize(b, SizeOf(*b) + 1); }, verr::kErrSerialData},
      {"size one too small", [](std::string* b) { SetSize(b, SizeOf(*b) - 1); }, verr::kErrSerialData},
      {"size 2^63", [](std::string* b) { SetSize(b, uint64_t(1) << 63); }, verr::kErrSerialData},
      {"truncated inside the header", [](std::string* b) { b->resize(12); }, verr::kErrSerialData},
  };
  return table;
}

// One reader of items from outside: what it reads (a well-formed block of its kind) and how the
// bytes reach it. Two kinds of reader answer some corruptions otherwise, each for a reason of its
// own: a file reader that tells its formats apart by the magic reads a file without it as its other
// format, and a reader of a stream of items takes a size too small as the end of this item.
struct Reader {
  const char* name;
  std::string good;
  std::function<unsigned(const std::string& bytes)> read;
  unsigned other_format = 0;   // the code of its other format for a wrong magic, 0: none
  bool stream = false;         // items follow each other: a short size is where the next one starts
  bool header_only = false;    // sees the 16 bytes of the header alone
};

class ItemHeader : public Folder {
 protected:
  std::string File(const std::string& bytes) {
    const std::string path = Path("item");
    Put(path, bytes);
    return path;
  }
  // A frame of the socket protocol: "VSKT", version 1, the message kind, two zero bytes, the size.
  static VTuple Frame(unsigned char kind, const std::string& payload) {
    std::vector<Vlong> b = {'V', 'S', 'K', 'T', 1, kind, 0, 0};
    for (int k = 0; k < 8; ++k) b.push_back(static_cast<Vlong>((uint64_t(payload.size()) >> (8 * k)) & 0xff));
    for (unsigned char ch : payload) b.push_back(ch);
    return TupleOfLongs(b);
  }
  // The code of `receive` on a socket whose peer sent the frame.
  static unsigned Received(const VTuple& frame, const std::function<unsigned(const VTuple& socket)>& receive) {
    Pair p;
    SendData(p.client, VTuple((std::to_string(frame.Length()) + "B").c_str()), frame, VTuple());
    return receive(p.accepted);
  }

  std::vector<Reader> Readers() {
    using veskar_test::BytesOf;
    const VRegion region(4.0, 5.0, 3.5);
    const std::string tuple = BytesOf(TupleOfLongs({1, 2, 3}).SerializeTuple());
    const std::string matrix_bytes = BytesOf(VMatrix(2, 3, 1.5).SerializeMatrix());
    const std::string objects = BytesOf(VObject(region).SerializeObject());
    const std::string regions = BytesOf(region.SerializeRegion());
    const std::string images = BytesOf(VImage("byte", 4, 3).SerializeImage());
    const std::string dict_bytes = BytesOf(VDict().SerializeHandle());
    const std::string message_bytes = BytesOf(VMessage().SerializeHandle());
    return {
        {"fread_serialized_item", tuple,
         [this](const std::string& b) {
           VTuple file, got;
           OpenFile(File(b).c_str(), "input_binary", &file);
           const unsigned c = fread_serialized_item(file, &got);
           CloseFile(file);
           return c;
         },
         0, true},
        {"create_serialized_item_ptr", tuple,
         [](const std::string& b) {
           VTuple got;
           return create_serialized_item_ptr(Vlong(reinterpret_cast<uintptr_t>(b.data())), Vlong(b.size()), "true", &got);
         }},
        {"VGetSerializedSize", tuple,
         [](const std::string& b) {
           unsigned long long size = 0;
           return VGetSerializedSize(b.data(), &size);
         },
         0, false, true},
        {"receive_serialized_item", tuple,
         [](const std::string& b) {
           return Received(Frame(5, b), [](const VTuple& s) {
             VTuple got;
             return receive_serialized_item(s, &got);
           });
         }},
        {"receive_tuple", tuple,
         [](const std::string& b) {
           return Received(Frame(1, b), [](const VTuple& s) {
             VTuple got;
             return receive_tuple(s, &got);
           });
         }},
        {"receive_region", regions,
         [](const std::string& b) {
           return Received(Frame(3, b), [](const VTuple& s) {
             VObject got;
             return receive_region(&got, s);
           });
         }},
        {"read_tuple", tuple, [this](const std::string& b) { VTuple got; return read_tuple(File(b).c_str(), &got); }},
        {"read_matrix", matrix_bytes,
         [this](const std::string& b) {
           VTuple got;
           const unsigned c = read_matrix(File(b).c_str(), &got);
           if (c == 2) ClearMatrix(got);
           return c;
         },
         verr::kErrSerialData},
        {"read_object", objects, [this](const std::string& b) { VObject got; return read_object(&got, File(b).c_str()); }},
        {"read_image", images, [this](const std::string& b) { VObject got; return read_image(&got, File(b).c_str()); },
         verr::kErrImageFile},
        {"read_dict", dict_bytes,
         [this](const std::string& b) {
           VTuple got;
           const unsigned c = read_dict(File(b).c_str(), VTuple(), VTuple(), &got);
           if (c == 2) ClearHandle(got);
           return c;
         }},
        {"read_message", message_bytes,
         [this](const std::string& b) {
           VTuple got;
           const unsigned c = read_message(File(b).c_str(), VTuple(), VTuple(), &got);
           if (c == 2) ClearHandle(got);
           return c;
         }},
    };
  }
};

TEST_F(ItemHeader, EveryReaderRefusesACorruptHeaderWithTheSameCode) {
  for (const Reader& r : Readers()) {
    EXPECT_EQ(r.read(r.good), 2u) << r.name << " refuses the well-formed item: " << veskar_test::LastErrorDetail();
    for (const Corruption& c : Corruptions()) {
      std::string bytes = r.good;
      c.apply(&bytes);
      unsigned expected = c.code;
      if (r.other_format && bytes.compare(0, 4, "VSER") != 0) expected = r.other_format;
      if (r.stream && bytes.size() >= 16 && SizeOf(bytes) < SizeOf(r.good)) expected = 2;
      if (r.header_only && c.code == verr::kErrSerialData) continue;  // a size it cannot see
      EXPECT_EQ(r.read(bytes), expected) << r.name << ", " << c.what << ": " << veskar_test::LastErrorDetail();
    }
  }
}

// The header's format lives in the core's one writer and one reader of it (runtime/serial_items.*):
// any other source of the core that spells out the magic, the version or the places of the kind
// and the size reads or writes the header by hand, and fails this test.
TEST(ItemHeaderReaders, OnlyTheOneReaderAndWriterSpellTheHeaderOut) {
  const std::regex spelled(
      R"(\"VSER|'V', *'S', *'E', *'R'|kSerialVersion|VGetSerializedSize\(|\b(data|b|h|header|bytes|block)\[[4-7]\] *(==|!=|\|\||&&|\))|get_u64\((data|b|h|header|bytes|block)(\.data\(\))? *\+ *8\))");
  const std::filesystem::path core = VESKAR_CORE_SRC;
  std::vector<std::string> found;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(core)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".inc")) continue;
    ++files;
    const std::string rel = entry.path().lexically_relative(core).string();
    if (rel == "runtime/serial_items.h" || rel == "runtime/serial_items.cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      // The C function's own definition and its name in its failure notes are no reads.
      if (rel == "runtime/threads.cpp" && line.find("VGetSerializedSize(const void*") != std::string::npos) continue;
      if (std::regex_search(line, spelled)) found.push_back(rel + ":" + std::to_string(n) + ": " + line);
    }
  }
  EXPECT_GT(files, 100u) << "the core's sources were not found under " << core;
  std::ostringstream shown;
  for (const std::string& f : found) shown << "\n  " << f;
  EXPECT_TRUE(found.empty()) << "the item header read or written by hand:" << shown.str();
}

// Beyond the header, a reader of one kind of item refuses an item of another kind (9066), where the
// readers that carry any kind (fread_serialized_item, create_serialized_item_ptr, the item messages)
// take it.
TEST(ItemHeaderReaders, AReaderOfOneKindRefusesAnItemOfAnother) {
  VTuple tuple_item, matrix, matrix_item, got;
  SerializeTuple(TupleOfLongs({1, 2}), &tuple_item);
  CreateMatrix(1, 1, 0.5, &matrix);
  SerializeMatrix(matrix, &matrix_item);
  ClearMatrix(matrix);
  VObject objects;
  // The bytes of an item held by a tuple, copied out of the core.
  auto bytes_of = [](const VTuple& item) {
    VTuple pointer, size;
    GetSerializedItemPtr(item, &pointer, &size);
    return std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(L(pointer))), static_cast<size_t>(L(size)));
  };
  const struct {
    const char* what;
    std::function<unsigned()> read;
  } cases[] = {
      {"deserialize_matrix of a tuple", [&] { return deserialize_matrix(tuple_item, &got); }},
      {"deserialize_pose of a tuple", [&] { return deserialize_pose(tuple_item, &got); }},
      {"deserialize_hom_mat2d of a matrix", [&] { return deserialize_hom_mat2d(matrix_item, &got); }},
      {"deserialize_cam_par of a tuple", [&] { return deserialize_cam_par(tuple_item, &got); }},
      {"deserialize_object_model_3d of a tuple", [&] { return deserialize_object_model_3d(tuple_item, &got); }},
      {"deserialize_tuple of a matrix", [&] { return deserialize_tuple(matrix_item, &got); }},
      {"deserialize_region of a tuple", [&] { return deserialize_region(&objects, tuple_item); }},
      {"deserialize_pose of a pose's bytes under a matrix's kind", [&] {
         VTuple pose, pose_item, forged;
         CreatePose(1.0, 2.0, 3.0, 0.0, 0.0, 0.0, "Rp+T", "gba", "point", &pose);
         SerializePose(pose, &pose_item);
         std::string bytes = bytes_of(pose_item);
         bytes[5] = bytes_of(matrix_item)[5];
         const unsigned made = create_serialized_item_ptr(Vlong(reinterpret_cast<uintptr_t>(bytes.data())),
                                                          Vlong(bytes.size()), "true", &forged);
         const unsigned c = made == 2 ? deserialize_pose(forged, &got) : made;
         ClearSerializedItem(pose_item);
         if (made == 2) ClearSerializedItem(forged);
         return c;
       }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(), verr::kErrSerialData) << c.what << ": " << veskar_test::LastErrorDetail();
  ClearSerializedItem(tuple_item);
  ClearSerializedItem(matrix_item);
}

}  // namespace
}  // namespace tools_test
