// Serialised tuples: serialize_tuple/deserialize_tuple through item handles and write_tuple/
// read_tuple through files, for every value type, mixed and empty tuples, and refusal of truncated,
// oversized and corrupt data (docs/tuple-operators.md, "Serialised tuples").
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>

#include "support/tuple_ops_support.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/temp_file.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

// A file in the test's temporary directory, removed at the end of its scope.
using veskar_test::TempFile;
std::vector<Vals> Samples() {
  return {
      {},
      Is({0, -1, std::numeric_limits<Vlong>::min(), std::numeric_limits<Vlong>::max()}),
      Rs({0.0, -0.0, 1.5, kNaN, std::numeric_limits<double>::infinity(), 5e-324}),
      Ss({"", "a", "\xc3\xa4 text with spaces", std::string(3000, 'x').c_str()}),
      {I(1), R(2.5), S("three"), I(-4)},
      {I(7)},
      {S("")},
      // Numbers of two types: each keeps its own type (the one-type reading must not take them).
      {I(1), R(2.5), I(3)},
      {R(-1.0), I(2)},
      Vals(1000, R(0.25)),
  };
}

TEST(TupleSerial, SerializeAndDeserializeRoundTrip) {
  for (const Vals& v : Samples()) {
    SCOPED_TRACE(Show(v).substr(0, 80));
    VTuple item, back;
    SerializeTuple(Make(v), &item);
    ASSERT_EQ(item.Length(), 1);
    ASSERT_EQ(item.Type(), V_TYPE_HANDLE);
    DeserializeTuple(item, &back);
    EXPECT_TRUE(Same(ValsOf(back), v)) << Show(v) << " came back as " << Show(ValsOf(back));
  }
}

TEST(TupleSerial, WriteAndReadRoundTrip) {
  TempFile f("tuple", "round_trip");
  for (const Vals& v : Samples()) {
    SCOPED_TRACE(Show(v).substr(0, 80));
    WriteTuple(Make(v), VTuple(f.path.c_str()));
    VTuple back;
    ReadTuple(VTuple(f.path.c_str()), &back);
    EXPECT_TRUE(Same(ValsOf(back), v)) << Show(v) << " came back as " << Show(ValsOf(back));
  }
}

TEST(TupleSerial, TheFormatIsTheDocumentedOne) {
  TempFile f("tuple", "format");
  WriteTuple(Make({I(258), S("ab")}), VTuple(f.path.c_str()));
  const std::string expected = std::string("VSER\x01T\0\0", 8) + std::string("\x24\0\0\0\0\0\0\0", 8) +
                               std::string("VTUP\x01\0\0\0", 8) + std::string("\x02\0\0\0\0\0\0\0", 8) +
                               std::string("\x01\x02\x01\0\0\0\0\0\0", 9) + std::string("\x04\x02\0\0\0\0\0\0\0ab", 11);
  EXPECT_EQ(f.Bytes(), expected);
}

TEST(TupleSerial, HandlesAreNotSerialised) {
  _Vhandle* h = vcore_test::new_test_handle("tool");
  const Vals with_handle = {I(1), H(h)};
  TempFile f("tuple", "handle");
  RunCases({
      Err("serialize", F1(SerializeTuple), {with_handle}, kErrNotSerializable),
  });
  try {
    WriteTuple(Make(with_handle), VTuple(f.path.c_str()));
    ADD_FAILURE() << "write_tuple of a handle succeeded";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(e.ErrorCode(), kErrNotSerializable);
  }
  VLIClearHandle(h);
}

TEST(TupleSerial, DeserializeRefusesWhatIsNoTupleItem) {
  _Vhandle* h = vcore_test::new_test_handle("tool");
  RunCases({
      Err("not a handle", F1(DeserializeTuple), {Is({1})}, kErrType),
      Err("two values", F1(DeserializeTuple), {{H(h), H(h)}}, kErrLengths),
      Err("a handle of another type", F1(DeserializeTuple), {{H(h)}}, kErrType),
  });
  VLIClearHandle(h);
}

TEST(TupleSerial, CorruptFilesAreRefused) {
  TempFile f("tuple", "corrupt");
  WriteTuple(Make({I(1), S("abc"), R(2)}), VTuple(f.path.c_str()));
  const std::string good = f.Bytes();
  auto with = [&good](size_t at, const std::string& bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
  const std::string huge_count = std::string("\xff\xff\xff\xff\xff\xff\xff\x0f", 8);
  struct C {
    const char* what;
    std::string bytes;
    unsigned code = kErrSerialData;  // a header the core does not read: kErrSerialHeader
  } cases[] = {
      {"empty file", ""},
      {"header only", good.substr(0, 16)},
      {"truncated by one", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"bad magic", with(0, "VSEX"), kErrSerialHeader},
      {"other kind", with(5, "D")},
      {"size in the header too big", with(8, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8))},
      {"bad payload magic", with(16, "VTUX")},
      {"unknown version", with(20, "\x02")},
      {"huge count", with(24, huge_count)},
      {"count one more", with(24, std::string("\x04", 1))},
      {"unknown type", with(32, "\x07")},
      {"string longer than the data", with(42, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8))},
      {"zero byte in a string", with(51, std::string("\0", 1))},
  };
  // The one-text and one-type readings refuse the same damage as the general one.
  WriteTuple(Make({S("abc")}), VTuple(f.path.c_str()));
  const std::string text = f.Bytes();
  WriteTuple(Make(Rs({1.0, 2.0})), VTuple(f.path.c_str()));
  const std::string reals = f.Bytes();
  auto in = [](const std::string& of, size_t at, const std::string& bytes) {
    return of.substr(0, at) + bytes + of.substr(at + bytes.size());
  };
  const C more[] = {
      {"one text with a zero byte", in(text, 41, std::string("\0", 1))},
      {"one text, its length one short", in(text, 33, "\x02")},
      {"one text cut short", text.substr(0, text.size() - 1)},
      {"two reals, the second of another type", in(reals, 41, "\x07")},
      {"two reals cut short", reals.substr(0, reals.size() - 1)},
  };
  std::vector<C> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(more), std::end(more));
  for (const C& c : all) {
    f.Write(c.bytes);
    try {
      VTuple r;
      ReadTuple(VTuple(f.path.c_str()), &r);
      ADD_FAILURE() << c.what << ": read " << Show(ValsOf(r));
    } catch (const VOperatorException& e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << c.what;
    }
  }
  RunCases({
      Err("missing file", F1(ReadTuple), {Ss({"/nonexistent/dir/file.tup"})}, kErrFileIO),
      Err("a directory", F1(ReadTuple), {Ss({"/"})}, kErrFileIO),
      Err("file name not a string", F1(ReadTuple), {Is({1})}, kErrType),
  });
  try {
    WriteTuple(Make(Is({1})), VTuple("/nonexistent/dir/file.tup"));
    ADD_FAILURE() << "write into a missing directory succeeded";
  } catch (const VOperatorException& e) {
    EXPECT_EQ(e.ErrorCode(), kErrFileIO);
  }
}

}  // namespace
