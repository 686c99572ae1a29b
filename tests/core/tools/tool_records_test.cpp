// The tool records of the bundled core: every operator of the record table run end to end by its
// index (create, set, get, serialise, write, read, copy, clear of every type), then the shape
// model through the global functions and its class frame (Clone, arrays, a record inside a
// dictionary), the errors a record gives, and damaged item blocks. Every test leaves the core's
// counters as it found them (checked by the test main).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VeskarLib/VClassBox.h"
#include "VeskarLib/VNCCModel.h"
#include "VeskarLib/VShapeModel.h"
#include "VeskarLib/VeskarAPI.h"
#include "error_codes.h"
#include "support/folder.h"
#include "support/little_endian.h"
#include "support/tools_support.h"
#include "support/handles.h"
#include "semantic_types.h"

using namespace VeskarLib;
using namespace tools_test;
using namespace verr;
using veskar_test::PutLittleEndian;
using veskar_test::AppendLittleEndian;

namespace {

// The file tests of this file: a fresh folder each (the suite keeps its name in the test list).
class TempDir : public Folder {};

// The rows the core is built from (the same generated file).
struct Row {
  const char* type;
  const char* role;
  int index;
  const char* name;
  int handle_at;
  int names_at;
  int values_at;
  bool in_place;
  const char* value_names;
};
const Row kRows[] = {
#include "core_tool_table.inc"
};

std::vector<std::string> Split(const char* text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = text;; ++p) {
    if (*p == ',' || !*p) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (!*p) break;
    } else {
      cur += *p;
    }
  }
  return out;
}

// Runs operator `index` with the image as every iconic input, `in` as its control inputs and
// `outputs` control outputs; answers the code (2 on success).
unsigned Call(int index, int iconic_in, const VObject& image, const std::vector<VTuple>& in, int outputs,
              std::vector<VTuple>* out) {
  out->assign(static_cast<size_t>(outputs), VTuple());
  return VRunCode(index, [&](void* p) {
    for (int k = 1; k <= iconic_in; ++k) VeskarAPI::Store(p, k, image);
    for (size_t i = 0; i < in.size(); ++i) VeskarAPI::Store(p, static_cast<int>(i), in[i]);
    for (int i = 0; i < outputs; ++i) VeskarAPI::InitOutp(p, i);
    VeskarAPI::CallProcedure(p);
    for (int i = 0; i < outputs; ++i) VeskarAPI::Load(p, i, &(*out)[static_cast<size_t>(i)]);
  });
}

// The bytes of an item.
std::vector<unsigned char> Bytes(const VTuple& item) {
  VTuple ptr, size;
  GetSerializedItemPtr(item, &ptr, &size);
  const auto* p = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(L(ptr)));
  return std::vector<unsigned char>(p, p + L(size));
}

VObject Image() {
  VObject image;
  GenImageConst(&image, VTuple("byte"), VTuple(Vlong(8)), VTuple(Vlong(6)));
  return image;
}

// ---- every row of the table ----

struct TypeRows {
  std::vector<const Row*> rows;
  const Row* find(const char* role) const {
    for (const Row* r : rows)
      if (std::strcmp(r->role, role) == 0) return r;
    return nullptr;
  }
};

// Every type: made by its first create, every set and get row used, then a serialise and a file
// round trip, a copy and the clears. A value given at creation answers what was given (c<k>: k+1),
// a fixed set's values answer 100+k, a generic set's 42; names no create or set gives fail.
TEST_F(TempDir, EveryRecordTypeRunsEveryOperator) {
  std::map<std::string, TypeRows> types;
  for (const Row& r : kRows) types[r.type].rows.push_back(&r);
  ASSERT_GE(types.size(), 30u);
  const VObject image = Image();
  std::vector<VTuple> out;
  for (const auto& entry : types) {
    const std::string& type = entry.first;
    const TypeRows& t = entry.second;
    SCOPED_TRACE(type);
    const Row* create = t.find("create");
    ASSERT_NE(create, nullptr);
    // Creation values: c<k> is k+1; a generic pair gives "p" = 7.
    std::vector<VTuple> in;
    std::map<std::string, VTuple> expected;
    const std::vector<std::string> names = Split(create->value_names);
    for (size_t k = 0; k < names.size(); ++k) {
      if (names[k] == "@names") {
        in.push_back(VTuple("p"));
      } else if (names[k] == "@values") {
        in.push_back(VTuple(Vlong(7)));
        expected["p"] = VTuple(Vlong(7));
      } else {
        in.push_back(VTuple(Vlong(k + 1)));
        expected[names[k]] = VTuple(Vlong(k + 1));
      }
    }
    // A create made from an image or contours refuses to run without its iconic input.
    std::vector<VTuple> made;
    unsigned code = Call(create->index, 0, image, in, 1, &made);
    int iconic_in = 0;
    if (code == kErrInputNotSet) {
      iconic_in = 1;
      code = Call(create->index, 1, image, in, 1, &made);
    }
    ASSERT_EQ(code, kOk) << create->name << ": " << veskar_test::LastErrorDetail();
    const VTuple record = made[0];
    VTuple sem;
    TupleSemType(record, &sem);
    EXPECT_EQ(S(sem), type);

    // Sets, then gets.
    for (const Row* r : t.rows) {
      if (std::strcmp(r->role, "set") != 0) continue;
      SCOPED_TRACE(r->name);
      if (r->names_at >= 0) {
        // A generic set takes a name the record holds; without one, any name is refused by name.
        const std::string name = expected.empty() ? "no_such_name" : expected.begin()->first;
        code = Call(r->index, 0, image, {record, VTuple(name.c_str()), VTuple(Vlong(42))}, 0, &out);
        if (expected.empty()) {
          EXPECT_EQ(code, kErrParamValue);
          EXPECT_NE(veskar_test::LastErrorDetail().find("'no_such_name'"), std::string::npos) << veskar_test::LastErrorDetail();
        } else {
          EXPECT_EQ(code, kOk) << veskar_test::LastErrorDetail();
          expected[name] = VTuple(Vlong(42));
        }
      } else {
        std::vector<VTuple> args{record};
        const std::vector<std::string> fixed = Split(r->value_names);
        for (size_t k = 0; k < fixed.size(); ++k) {
          args.push_back(VTuple(Vlong(100 + k)));
          expected[fixed[k]] = VTuple(Vlong(100 + k));
        }
        EXPECT_EQ(Call(r->index, 0, image, args, 0, &out), kOk) << veskar_test::LastErrorDetail();
      }
    }
    auto check_gets = [&](const VTuple& rec) {
      for (const Row* r : t.rows) {
        if (std::strcmp(r->role, "get") != 0) continue;
        SCOPED_TRACE(r->name);
        if (r->names_at >= 0) {
          if (expected.empty()) continue;
          const auto& kv = *expected.begin();
          ASSERT_EQ(Call(r->index, 0, image, {rec, VTuple(kv.first.c_str())}, 1, &out), kOk) << veskar_test::LastErrorDetail();
          EXPECT_TRUE(Same(out[0], kv.second)) << kv.first << " " << Show(out[0]);
        } else {
          const std::vector<std::string> fixed = Split(r->value_names);
          ASSERT_EQ(Call(r->index, 0, image, {rec}, static_cast<int>(fixed.size()), &out), kOk) << veskar_test::LastErrorDetail();
          for (size_t k = 0; k < fixed.size(); ++k)
            EXPECT_TRUE(Same(out[k], expected[fixed[k]])) << fixed[k] << " " << Show(out[k]);
        }
      }
    };
    check_gets(record);

    // Serialise and back, into a new record or into one made by the create.
    std::vector<VTuple> loaded;  // every record made below, cleared at the end
    if (const Row* ser = t.find("serialize")) {
      const Row* de = t.find("deserialize");
      ASSERT_NE(de, nullptr);
      std::vector<VTuple> item, again;
      ASSERT_EQ(Call(ser->index, 0, image, {record}, 1, &item), kOk) << veskar_test::LastErrorDetail();
      VTuple copy;
      if (de->in_place) {
        std::vector<VTuple> fresh;
        ASSERT_EQ(Call(create->index, iconic_in, image, in, 1, &fresh), kOk);
        copy = fresh[0];
        ASSERT_EQ(Call(de->index, 0, image, {copy, item[0]}, 0, &out), kOk) << veskar_test::LastErrorDetail();
      } else {
        ASSERT_EQ(Call(de->index, 0, image, {item[0]}, 1, &out), kOk) << veskar_test::LastErrorDetail();
        copy = out[0];
      }
      loaded.push_back(copy);
      EXPECT_NE(H(copy), H(record));
      check_gets(copy);
      ASSERT_EQ(Call(ser->index, 0, image, {copy}, 1, &again), kOk);
      EXPECT_EQ(Bytes(item[0]), Bytes(again[0])) << "a record serialises to the same bytes after a round trip";
      ClearSerializedItem(item[0]);
      ClearSerializedItem(again[0]);
    }
    if (const Row* wr = t.find("write")) {
      const Row* rd = t.find("read");
      ASSERT_NE(rd, nullptr);
      const std::string path = Path(type + ".rec");
      ASSERT_EQ(Call(wr->index, 0, image, {record, VTuple(path.c_str())}, 0, &out), kOk) << veskar_test::LastErrorDetail();
      if (rd->in_place) {
        std::vector<VTuple> fresh;
        ASSERT_EQ(Call(create->index, iconic_in, image, in, 1, &fresh), kOk);
        ASSERT_EQ(Call(rd->index, 0, image, {fresh[0], VTuple(path.c_str())}, 0, &out), kOk) << veskar_test::LastErrorDetail();
        loaded.push_back(fresh[0]);
      } else {
        ASSERT_EQ(Call(rd->index, 0, image, {VTuple(path.c_str())}, 1, &out), kOk) << veskar_test::LastErrorDetail();
        loaded.push_back(out[0]);
      }
      check_gets(loaded.back());
    }
    if (const Row* cp = t.find("copy")) {
      ASSERT_EQ(Call(cp->index, 0, image, {record, VTuple("all")}, 1, &out), kOk) << veskar_test::LastErrorDetail();
      loaded.push_back(out[0]);
      check_gets(out[0]);
    }

    // clear_all clears every record of the type; clear frees the rest.
    if (const Row* all = t.find("clear_all")) {
      ASSERT_EQ(Call(all->index, 0, image, {}, 0, &out), kOk);
      VTuple valid;
      TupleIsValidHandle(record, &valid);
      EXPECT_EQ(L(valid), 0);
    } else {
      const Row* clear = t.find("clear");
      ASSERT_NE(clear, nullptr);
      ASSERT_EQ(Call(clear->index, 0, image, {record}, 0, &out), kOk) << veskar_test::LastErrorDetail();
      for (const VTuple& l : loaded) EXPECT_EQ(Call(clear->index, 0, image, {l}, 0, &out), kOk);
    }
    if (const Row* ser = t.find("serialize")) {
      EXPECT_EQ(Call(ser->index, 0, image, {record}, 1, &out), kErrHandle) << "a cleared record serialises no more";
    }
  }
}

// ---- the shape model through the global functions and its class ----

struct ShapeModel {
  VTuple handle;
  ShapeModel() {
    const VObject image = Image();
    CreateShapeModel(image, VTuple(Vlong(4)), VTuple(-0.5), VTuple(1.0), VTuple("auto"), VTuple("none"),
                     VTuple("use_polarity"), VTuple(Vlong(30)), VTuple(Vlong(10)), &handle);
  }
  ~ShapeModel() { ClearShapeModel(handle); }
};

TEST_F(TempDir, ShapeModelSetGetFileCloneAndDictionary) {
  ShapeModel m;
  SetShapeModelOrigin(m.handle, VTuple(-2.5), VTuple(3.0));
  SetShapeModelParam(m.handle, TupleOfStrings({"c1", "c7"}), Mixed({CD(-1.0), CL(12)}));
  VTuple row, col;
  GetShapeModelOrigin(m.handle, &row, &col);
  EXPECT_TRUE(Same(row, VTuple(-2.5)) && Same(col, VTuple(3.0))) << Show(row) << Show(col);

  // File round trip.
  const std::string path = Path("model.shm");
  WriteShapeModel(m.handle, VTuple(path.c_str()));
  VTuple read;
  ReadShapeModel(VTuple(path.c_str()), &read);
  GetShapeModelOrigin(read, &row, &col);
  EXPECT_TRUE(Same(row, VTuple(-2.5))) << Show(row);
  ClearShapeModel(read);

  // Clone through the class: an independent record with the same values.
  VShapeModel model(m.handle.H());
  VShapeModel clone = model.Clone();
  EXPECT_NE(veskar_test::RawHandle(clone), veskar_test::RawHandle(model));
  SetShapeModelOrigin(VTuple(clone), VTuple(9.0), VTuple(9.0));
  GetShapeModelOrigin(m.handle, &row, &col);
  EXPECT_TRUE(Same(row, VTuple(-2.5))) << "changing the clone changed the original: " << Show(row);
  GetShapeModelOrigin(VTuple(clone), &row, &col);
  EXPECT_TRUE(Same(row, VTuple(9.0))) << Show(row);

  // Serialised inside a dictionary and back: the restored dictionary holds a new record.
  VTuple dict, item, restored, inner;
  CreateDict(&dict);
  SetDictTuple(dict, VTuple("model"), m.handle);
  SerializeHandle(dict, &item);
  DeserializeHandle(item, &restored);
  GetDictTuple(restored, VTuple("model"), &inner);
  EXPECT_NE(H(inner), H(m.handle));
  GetShapeModelOrigin(inner, &row, &col);
  EXPECT_TRUE(Same(row, VTuple(-2.5)) && Same(col, VTuple(3.0))) << Show(row) << Show(col);
  // The same values: the record serialises to the same bytes.
  VTuple item1, item2;
  SerializeShapeModel(m.handle, &item1);
  SerializeShapeModel(inner, &item2);
  EXPECT_EQ(Bytes(item1), Bytes(item2));
  ClearHandle(Mixed({CH(H(dict)), CH(H(restored)), CH(H(item)), CH(H(item1)), CH(H(item2))}));
  ClearShapeModel(inner);
}

TEST(ToolRecords, ArraysOfRecordsConvertToAndFromTuples) {
  ShapeModel a, b;
  VShapeModelArray models;
  models.SetFromTuple(Mixed({CH(H(a.handle)), CH(H(b.handle))}));
  ASSERT_EQ(models.Length(), 2);
  VTuple back = models.ConvertToTuple();
  EXPECT_TRUE(Same(back, Mixed({CH(H(a.handle)), CH(H(b.handle))}))) << Show(back);
  // Elements are the records themselves: a clone of one is independent of the array.
  VShapeModel clone = models.Tools()[1].Clone();
  SetShapeModelOrigin(VTuple(clone), VTuple(1.0), VTuple(1.0));
  VTuple row, col;
  EXPECT_EQ(get_shape_model_origin(b.handle, &row, &col), kErrKeyMissing) << "the origin was never set on b";
  // A record of another type is refused by the array's type check.
  VTuple ncc;
  const VObject image = Image();
  CreateNccModel(image, VTuple("auto"), VTuple(0.0), VTuple(1.0), VTuple("auto"), VTuple("use_polarity"), &ncc);
  EXPECT_THROW(models.SetFromTuple(ncc), VException);
  ClearNccModel(ncc);
}

TEST(ToolRecords, ClassWhoseDefaultConstructorCreatesClonesInPlace) {
  VClassBox box;  // runs create_class_box
  ASSERT_NE(veskar_test::RawHandle(box), nullptr);
  VClassBox clone = box.Clone();  // serialize, create, deserialize into the created box
  EXPECT_NE(veskar_test::RawHandle(clone), veskar_test::RawHandle(box));
  VTuple sem;
  TupleSemType(Mixed({CH(veskar_test::RawHandle(clone))}), &sem);
  EXPECT_EQ(S(sem), vsem::kClassBox);
}

// ---- named values ----

TEST(ToolRecords, GenericPairsAndSeveralNames) {
  VTuple code;
  CreateBarCodeModel(TupleOfStrings({"a", "b"}), Mixed({CL(1), CD(2.5)}), &code);
  VTuple got;
  GetBarCodeParam(code, TupleOfStrings({"b", "a"}), &got);
  EXPECT_TRUE(Same(got, Mixed({CD(2.5), CL(1)}))) << Show(got);
  SetBarCodeParam(code, VTuple("a"), TupleOfLongs({1, 2, 3}));  // one name keeps every value
  GetBarCodeParam(code, VTuple("a"), &got);
  EXPECT_TRUE(Same(got, TupleOfLongs({1, 2, 3}))) << Show(got);
  // Aligned fixed outputs answer the creation values in order.
  VTuple ncc, levels, start, extent, step, metric;
  const VObject image = Image();
  CreateNccModel(image, VTuple(Vlong(3)), VTuple(0.0), VTuple(1.5), VTuple("auto"), VTuple("use_polarity"), &ncc);
  GetNccModelParams(ncc, &levels, &start, &extent, &step, &metric);
  EXPECT_TRUE(Same(levels, VTuple(Vlong(3))) && Same(extent, VTuple(1.5)) && Same(metric, VTuple("use_polarity")));
  ClearNccModel(ncc);
  ClearBarCodeModel(code);
}

// Each failure has its code and a detail text that names what was wrong.
TEST(ToolRecords, FailuresNameWhatIsWrong) {
  ShapeModel m;
  VTuple bar, dict, item, got, none;
  CreateBarCodeModel(VTuple("a"), VTuple(Vlong(1)), &bar);
  CreateDict(&dict);
  SerializeShapeModel(m.handle, &item);
  VTuple cleared;
  CreateBarCodeModel(none, none, &cleared);
  ClearBarCodeModel(cleared);
  const VObject image = Image();
  struct Case {
    const char* what;
    std::function<unsigned()> call;
    unsigned code;
    const char* detail;
  } cases[] = {
      {"unknown name", [&] { return set_bar_code_param(bar, VTuple("zz"), VTuple(Vlong(1))); }, kErrParamValue, "'zz'"},
      {"get unknown", [&] { return get_bar_code_param(bar, VTuple("zz"), &got); }, kErrParamValue, "'zz'"},
      {"known, never given", [&] { return get_shape_model_origin(m.handle, &got, &got); }, kErrKeyMissing,
       "no value for 'origin_row'"},
      {"names and values differ", [&] { return set_bar_code_param(bar, TupleOfStrings({"a", "a"}), TupleOfLongs({1, 2, 3})); },
       kErrLengths, "2 parameter names but 3 values"},
      {"handle as a value", [&] { return set_bar_code_param(bar, VTuple("a"), dict); }, kErrType, "handle"},
      {"handle at creation", [&] { return create_bar_code_model(VTuple("a"), dict, &got); }, kErrType, "handle"},
      // No file or item of a record holds a value without a name: refused when it is given.
      {"empty name at creation", [&] { return create_bar_code_model(TupleOfStrings({"a", ""}), TupleOfLongs({1, 2}), &got); },
       kErrParamValue, "a parameter name is empty"},
      {"empty name set", [&] { return set_bar_code_param(bar, VTuple(""), VTuple(Vlong(1))); }, kErrParamValue,
       "a parameter name is empty"},
      {"cleared record", [&] { return get_bar_code_param(cleared, VTuple("a"), &got); }, kErrHandle, "cleared"},
      {"other type", [&] { return deserialize_ncc_model(item, &got); }, kErrSerialData,
       "holds a shape_model record, not a ncc_model"},
      {"algorithm", [&] { return find_shape_model(image, m.handle, none, none, none, none, none, none, none, none,
                                                 &got, &got, &got, &got); },
       kErrNotAvailable, "find_shape_model"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.what;
    EXPECT_NE(veskar_test::LastErrorDetail().find(c.detail), std::string::npos) << c.what << ": " << veskar_test::LastErrorDetail();
  }
  VTuple metrology, copy;
  CreateMetrologyModel(&metrology);
  EXPECT_EQ(copy_metrology_model(metrology, TupleOfLongs({0}), &copy), kErrNotAvailable);
  EXPECT_NE(veskar_test::LastErrorDetail().find("copy_metrology_model"), std::string::npos) << veskar_test::LastErrorDetail();
  ClearHandle(Mixed({CH(H(bar)), CH(H(dict)), CH(H(item)), CH(H(metrology))}));
}

// ---- damaged item blocks ----

// An item of the bytes, the header's size set to the bytes that follow it.
VTuple Item(std::vector<unsigned char> b) {
  const unsigned long long payload = b.size() - 16;
  PutLittleEndian(&b[8], payload);
  VTuple item;
  CreateSerializedItemPtr(VTuple(static_cast<Vlong>(reinterpret_cast<uintptr_t>(b.data()))),
                          VTuple(static_cast<Vlong>(b.size())), VTuple("true"), &item);
  return item;
}

TEST(ToolRecords, DamagedBlocksAreRefusedAndLeaveNothing) {
  VTuple code;
  CreateBarCodeModel(TupleOfStrings({"a", "b"}), Mixed({CL(1), CS("text")}), &code);
  VTuple item;
  SerializeBarCodeModel(code, &item);
  const std::vector<unsigned char> good = Bytes(item);
  ClearSerializedItem(item);
  // Layout: header 16, "VREC" 4, version 1, 3 zeros, type length 8 at 24, "barcode" 7 at 32, count 8 at 39,
  // then the first name's length at 47.
  ASSERT_EQ(std::string(good.begin() + 32, good.begin() + 39), "barcode");
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
  } cases[] = {
      {"cut short", [](std::vector<unsigned char>& b) { b.pop_back(); }},
      {"bytes left over", [](std::vector<unsigned char>& b) { b.push_back(0); }},
      {"version", [](std::vector<unsigned char>& b) { b[20] = 2; }},
      {"head", [](std::vector<unsigned char>& b) { b[16] = 'X'; }},
      {"type length beyond the data", [](std::vector<unsigned char>& b) { b[24 + 6] = 1; }},
      {"type of another tool", [](std::vector<unsigned char>& b) { b[32] = 'B'; }},
      {"count beyond the data", [](std::vector<unsigned char>& b) { b[39 + 4] = 1; }},
      {"name length beyond the data", [](std::vector<unsigned char>& b) { b[47 + 3] = 1; }},
      {"names out of order", [](std::vector<unsigned char>& b) { b[55] = 'z'; }},
      {"a value's tuple damaged", [](std::vector<unsigned char>& b) { b[b.size() - 5] ^= 0xff; b.resize(b.size() - 2); }},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> b = good;
    c.damage(b);
    VTuple damaged = Item(b), got;
    EXPECT_EQ(deserialize_bar_code_model(damaged, &got), kErrSerialData) << c.what << ": " << veskar_test::LastErrorDetail();
    EXPECT_EQ(deserialize_handle(damaged, &got), kErrSerialData) << c.what;
    ClearSerializedItem(damaged);
  }
  // The undamaged bytes still make a record.
  VTuple ok = Item(good), back, got;
  DeserializeBarCodeModel(ok, &back);
  GetBarCodeParam(back, VTuple("b"), &got);
  EXPECT_EQ(S(got), "text");
  ClearHandle(Mixed({CH(H(code)), CH(H(ok)), CH(H(back))}));
}

// ---- values kept as bytes ----

std::vector<unsigned char> TupleBytes(const VTuple& t) {
  VTuple item;
  SerializeTuple(t, &item);
  std::vector<unsigned char> b = Bytes(item);
  ClearSerializedItem(item);
  return b;
}

// The kinds of tuple a value can be given in: typed, mixed of one type, mixed, empty.
std::vector<std::pair<const char*, VTuple>> ValueKinds() {
  return {
      {"empty", VTuple()},
      {"empty of a type", TupleOfLongs({})},
      {"one integer", VTuple(Vlong(7))},
      {"one real", VTuple(-0.5)},
      {"one text", VTuple("auto")},
      {"empty text", VTuple("")},
      {"texts", VTuple(VTuple(Vlong(3)), VTuple("def"))},
      {"mixed texts of several lengths", TupleOfStrings({"a", "bc", "def"})},
      {"integers", TupleOfLongs({1, 2, 3})},
      {"mixed integers", Mixed({CL(1), CL(2)})},
      {"mixed texts", Mixed({CS("x"), CS("y")})},
      {"mixed one value", Mixed({CD(2.5)})},
      {"mixed", Mixed({CL(1), CD(2.5), CS("text")})},
  };
}

// A get answers a value in the kind of tuple it was given in, whether given at creation or by a
// set, and a copy keeps it so; through its bytes (a clone) it keeps its values.
TEST(ToolRecords, ValuesComeBackInTheKindOfTupleTheyWereGivenIn) {
  for (const auto& kind : ValueKinds()) {
    const VTuple& given = kind.second;
    // The library answers every empty result as its one empty tuple.
    const auto want = given.Length() == 0 ? VTuple().Type() : given.Type();
    VTuple code, got;
    CreateBarCodeModel(VTuple("a"), given, &code);
    GetBarCodeParam(code, VTuple("a"), &got);
    EXPECT_EQ(got.Type(), want) << kind.first;
    EXPECT_EQ(TupleBytes(got), TupleBytes(given)) << kind.first;
    SetBarCodeParam(code, VTuple("a"), VTuple(Vlong(1)));
    SetBarCodeParam(code, VTuple("a"), given);
    GetBarCodeParam(code, VTuple("a"), &got);
    EXPECT_EQ(got.Type(), want) << kind.first << " (set)";
    VTuple item, back;
    SerializeBarCodeModel(code, &item);
    DeserializeBarCodeModel(item, &back);
    GetBarCodeParam(back, VTuple("a"), &got);
    EXPECT_TRUE(Same(got, given)) << kind.first << ": " << Show(got);
    SetBarCodeParam(back, VTuple("a"), given);  // a set on the clone gives its kind back
    GetBarCodeParam(back, VTuple("a"), &got);
    EXPECT_EQ(got.Type(), want) << kind.first << " (set on the clone)";
    SetBarCodeParam(code, VTuple("a"), VTuple(Vlong(1)));  // the clone does not follow
    GetBarCodeParam(back, VTuple("a"), &got);
    EXPECT_TRUE(Same(got, given)) << kind.first;
    ClearHandle(Mixed({CH(H(code)), CH(H(item)), CH(H(back))}));
  }
  // A copy shares the values; a set on either leaves the other as it was.
  VTuple model, copy, width, height;
  CreateMetrologyModel(&model);
  SetMetrologyModelImageSize(model, Mixed({CL(640)}), VTuple(Vlong(480)));
  CopyMetrologyModel(model, VTuple("all"), &copy);
  SetMetrologyModelImageSize(model, VTuple(Vlong(1)), VTuple(Vlong(2)));
  GetMetrologyModelParam(copy, VTuple("image_width"), &width);
  EXPECT_EQ(width.Type(), Mixed({CL(640)}).Type()) << "a mixed tuple of one integer";
  EXPECT_TRUE(Same(width, VTuple(Vlong(640)))) << Show(width);
  ClearHandle(Mixed({CH(H(model)), CH(H(copy))}));
}

// A record keeps each value as its tuple block, checked when the record is read: it must take a
// block exactly when the tuple reader takes it, and answer what the tuple reader answers. Every
// value kind, cut at every length and with every byte changed, goes both ways.
TEST(ToolRecords, ARecordTakesAValueBlockExactlyWhenTheTupleReaderDoes) {
  VTuple code, item;
  CreateBarCodeModel(VTuple("a"), VTuple(Vlong(0)), &code);
  SerializeBarCodeModel(code, &item);
  const std::vector<unsigned char> good = Bytes(item);
  ClearHandle(Mixed({CH(H(code)), CH(H(item))}));
  // Header 16, "VREC" and version 8, type length 8, "barcode" 7, count 8, name length 8, "a" 1,
  // then the value's block length.
  constexpr size_t kValueAt = 56;
  ASSERT_EQ(good[kValueAt - 1], 'a');
  const std::vector<unsigned char> head(good.begin(), good.begin() + kValueAt);
  auto record_of = [&head](const std::vector<unsigned char>& tuple) {
    std::vector<unsigned char> b = head;
    AppendLittleEndian(&b, tuple.size());
    b.insert(b.end(), tuple.begin(), tuple.end());
    return Item(b);
  };
  auto check = [&](const std::vector<unsigned char>& tuple, const std::string& what) {
    // The tuple reader: an item of exactly these bytes (its header checked as the reader checks
    // it), then deserialize_tuple.
    VTuple raw, expected;
    const unsigned made = create_serialized_item_ptr(
        VTuple(static_cast<Vlong>(reinterpret_cast<uintptr_t>(tuple.data()))),
        VTuple(static_cast<Vlong>(tuple.size())), VTuple("true"), &raw);
    const bool reader_takes = made == kOk && deserialize_tuple(raw, &expected) == kOk &&
                              tuple.size() > 20 && tuple[20] == 1;  // a record holds no handles
    VTuple record = record_of(tuple), back, got;
    const unsigned code = deserialize_bar_code_model(record, &back);
    EXPECT_EQ(code, reader_takes ? kOk : kErrSerialData) << what;
    if (code == kOk && reader_takes) {
      GetBarCodeParam(back, VTuple("a"), &got);
      EXPECT_EQ(got.Type(), expected.Type()) << what;
      EXPECT_EQ(TupleBytes(got), tuple) << what;
      ClearBarCodeModel(back);
    }
    if (made == kOk) ClearSerializedItem(raw);
    ClearSerializedItem(record);
  };
  const std::vector<std::pair<const char*, VTuple>> extra = {
      {"text of 16", VTuple("abcdefghijklmnop")}, {"text of 17", VTuple("abcdefghijklmnopq")}};
  std::vector<std::pair<const char*, VTuple>> kinds = ValueKinds();
  kinds.insert(kinds.end(), extra.begin(), extra.end());
  for (const auto& kind : kinds) {
    const std::vector<unsigned char> tuple = TupleBytes(kind.second);
    check(tuple, std::string(kind.first) + ", whole");
    for (size_t n = 0; n < tuple.size(); ++n)
      check(std::vector<unsigned char>(tuple.begin(), tuple.begin() + static_cast<long>(n)),
            std::string(kind.first) + ", cut to " + std::to_string(n));
    std::vector<unsigned char> longer = tuple;
    longer.push_back(0);
    check(longer, std::string(kind.first) + ", one byte more");
    for (size_t at = 0; at < tuple.size(); ++at) {
      for (unsigned char change : {0x00, 0x01, 0xff}) {
        std::vector<unsigned char> b = tuple;
        b[at] = change == 0x01 ? static_cast<unsigned char>(b[at] + 1) : change;
        if (b == tuple) continue;
        check(b, std::string(kind.first) + ", byte " + std::to_string(at) + " changed to " + std::to_string(b[at]));
      }
    }
  }
}

}  // namespace
