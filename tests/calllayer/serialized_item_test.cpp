// serialized_item_test.cpp: rebuilding items from byte streams trusts nothing it is handed (headers,
// sizes, buffers), gives every buffer back exactly once, and items, objects, handles and tuples
// round-trip through the core's serialisation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/handles.h"
#include "support/little_endian.h"
#include "semantic_types.h"

using namespace VeskarLib;
using veskar_test::Adopt;
using veskar_test::AppendLittleEndian;

namespace {

// The core's item header for a payload of n bytes.
std::vector<char> Header(unsigned long long n, char kind = 3) {
  std::vector<char> h = {'V', 'S', 'E', 'R', 1, kind, 0, 0};
  AppendLittleEndian(&h, n);
  return h;
}

// The procedure name and the message of the VException that f throws; "no exception" without one.
std::string ThrownOf(const std::function<void()>& f) {
  try {
    f();
  } catch (VException& e) {
    return std::string(e.ProcName().Text()) + ": " + e.ErrorMessage().Text();
  }
  return "no exception";
}

TEST(SerializedItem, HeaderChecks) {
  std::vector<char> bad = Header(4);
  bad[0] = 'X';
  const struct {
    std::vector<char> header;
    bool stream_ok;
    const char* want;
  } cases[] = {
      {Header(4), false, "Deserialize: Input stream is no serialized VESKAR object"},
      {bad, true, "Deserialize: Input stream is no serialized VESKAR object"},
      {Header(2415918080ull), true, "Deserialize: Input stream too large"},
      {Header(~0ull), true, "Deserialize: Input stream too large"},
  };
  for (const auto& c : cases) {
    std::vector<char> h = c.header;
    unsigned long long size = 0;
    EXPECT_EQ(ThrownOf([&] { VSerializedItem::DeserializeInitFromHeader(h.data(), c.stream_ok, &size); }), c.want);
  }
  EXPECT_EQ(ThrownOf([] { VSerializedItem::DeserializeBufferToItem(0, true, nullptr); }),
            "Deserialize: Unexpected internal state: serialized is NULL");
}

TEST(SerializedItem, BufferRoundTripAndEveryRefusalGivesTheBufferBack) {
  const char payload[] = "abcdefgh";
  auto start = [&](unsigned long long* size) {
    std::vector<char> h = Header(8);
    char* buffer = VSerializedItem::DeserializeInitFromHeader(h.data(), true, size);
    std::memcpy(buffer + 16, payload, 8);
    return buffer;
  };
  const long blocks = vcore_test::counters().blocks;
  unsigned long long size = 0;
  char* buffer = start(&size);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(vcore_test::counters().blocks, blocks + 1);
  EXPECT_EQ(ThrownOf([&] { VSerializedItem::DeserializeBufferToItem(size, false, buffer); }),
            "Deserialize: Unexpected end of serialization data");
  EXPECT_EQ(vcore_test::counters().blocks, blocks) << "given back before the throw";
  // A size that disagrees with the header, or a header changed after the buffer was made.
  const struct {
    unsigned long long size;
    int poke;  // byte of the header to change, -1 none
    char value;
  } refusals[] = {{7, -1, 0}, {9, -1, 0}, {1ull << 40, -1, 0}, {8, 8, 9}, {8, 15, 1}, {8, 0, 'Y'}};
  for (const auto& r : refusals) {
    char* b = start(&size);
    if (r.poke >= 0) b[r.poke] = r.value;
    EXPECT_EQ(ThrownOf([&] { VSerializedItem::DeserializeBufferToItem(r.size, true, b); }),
              "Deserialize: Input stream is no serialized VESKAR object")
        << r.size << " " << r.poke;
    EXPECT_EQ(vcore_test::counters().blocks, blocks);
  }
  char foreign[32] = {};
  std::memcpy(foreign, Header(8).data(), 16);
  EXPECT_EQ(ThrownOf([&] { VSerializedItem::DeserializeBufferToItem(8, true, foreign); }),
            "Deserialize: Unexpected internal state: serialized is not a buffer of DeserializeInitFromHeader");
  buffer = start(&size);
  EXPECT_EQ(ThrownOf([&] { VSerializedItem::DeserializeBufferToItem(size, true, buffer); }), "no exception");
  EXPECT_EQ(ThrownOf([&] { VSerializedItem::DeserializeBufferToItem(size, true, buffer); }),
            "Deserialize: Unexpected internal state: serialized is not a buffer of DeserializeInitFromHeader")
      << "a buffer is taken once";
}

TEST(SerializedItem, ItemFromBufferHoldsTheBytes) {
  std::vector<char> h = Header(5);
  unsigned long long size = 0;
  char* buffer = VSerializedItem::DeserializeInitFromHeader(h.data(), true, &size);
  std::memcpy(buffer + 16, "hello", 5);
  VSerializedItem item = VSerializedItem::DeserializeBufferToItem(size, true, buffer);
  ASSERT_TRUE(item.IsInitialized());
  Vlong n = 0;
  const char* p = static_cast<const char*>(item.GetSerializedItemPtr(&n));
  ASSERT_EQ(n, 21);
  EXPECT_EQ(std::memcmp(p, h.data(), 16), 0);
  EXPECT_EQ(std::memcmp(p + 16, "hello", 5), 0);
  // Another item from the block the core answers, and the array form of both.
  VSerializedItem copy(const_cast<char*>(p), n, "true");
  VSerializedItem items[2] = {item, copy};
  VSerializedItemArray arr(items, 2);
  EXPECT_EQ(arr.ConvertToTuple().Length(), 2);
  VSerializedItem::ClearSerializedItem(arr);
  EXPECT_FALSE(item.IsInitialized()) << "clear_serialized_item cleared the core's item";
}

TEST(SerializedItem, TypeCheckOfTheHandleConstructors) {
  _Vhandle* w = vcore_test::new_test_handle(vsem::kWindow);
  VHandle window = Adopt(w);
  EXPECT_THROW(VSerializedItem{window}, VException);
  EXPECT_THROW(VSerializedItem{static_cast<Vlong>(window)}, VException);
  EXPECT_EQ(vcore_test::handle_refs(w), 1);
}

// A new dictionary of the core (create_dict), a tool the core can serialise.
VHandle NewDict() {
  VHandle dict;
  VRun(vop::kCreateDict, [&](void* p) {
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &dict);
  });
  return dict;
}

TEST(SerializedItem, CloneOfHandlesAndTuplesLeavesNoItemBehind) {
  VHandle dict = NewDict();
  const long handles = vcore_test::counters().handles;
  VHandle clone = dict.Clone();
  EXPECT_TRUE(clone.IsInitialized());
  EXPECT_NE(veskar_test::RawHandle(clone), veskar_test::RawHandle(dict));
  EXPECT_STREQ(clone.TupleSemType().Text(), vsem::kDict);
  EXPECT_EQ(vcore_test::counters().handles, handles + 1) << "only the clone is new";
  // Mixed data is cloned through serialize_tuple and deserialize_tuple.
  Vcpar cells[2];
  cells[0].type = V_TYPE_LONG;
  cells[0].par.l = 5;
  cells[1].type = V_TYPE_DOUBLE;
  cells[1].par.d = 2.5;
  VTuple mixed(cells, 2);
  vcore_test::clear_recorded();
  vcore_test::record(true);
  VTuple t = mixed.Clone();
  vcore_test::record(false);
  ASSERT_EQ(t.Length(), 2);
  EXPECT_EQ(t[0].L(), 5);
  EXPECT_DOUBLE_EQ(t[1].D(), 2.5);
  std::vector<int> created;
  for (const auto& step : vcore_test::recorded())
    if (step.kind == vcore_test::Step::Create) created.push_back(step.index);
  EXPECT_EQ(created, (std::vector<int>{vop::kSerializeTuple, vop::kDeserializeTuple}));
  EXPECT_EQ(vcore_test::counters().handles, handles + 1) << "the temporary item is gone";
  VSerializedItem item = VTuple(Vlong(42)).SerializeTuple();
  EXPECT_EQ(VTuple::DeserializeTuple(item).L(), 42);
  VMatrix m(1, 1, VTuple(1.0));
  EXPECT_THROW(static_cast<const VHandle&>(m).Clone(), VOperatorException)
      << "serialize_handle, which VHandle::Clone runs, takes no matrices";
}

}  // namespace
