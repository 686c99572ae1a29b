// arrays_test.cpp: tool arrays share one element store between copies; data arrays cut a flat tuple
// into blocks of their fixed size and own their elements; both cross the call layer as one tuple.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VDataBase.h"
#include "VeskarLib/VException.h"
#include "VeskarLib/VHandleArray.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/handles.h"
#include "semantic_types.h"

using namespace VeskarLib;
using vcore_test::handle_refs;
using veskar_test::Adopt;

namespace {

struct ThreeHandles {
  _Vhandle* h[3];
  VHandle obj[3];
  explicit ThreeHandles(const char* type) {
    for (int i = 0; i < 3; ++i) {
      h[i] = vcore_test::new_test_handle(type);
      veskar_test::SetRawHandle(obj[i], h[i], false);
    }
  }
};

TEST(HandleArray, CopiesShareTheStoreAndReleaseEachHandleOnce) {
  ThreeHandles f("model");
  {
    VHandleArray a(f.obj, 3);
    for (auto* h : f.h) EXPECT_EQ(handle_refs(h), 2);
    VHandleArray b(a), c;
    c = a;
    EXPECT_EQ(c.Length(), 3);
    EXPECT_EQ(c.Tools(), a.Tools()) << "one store";
    for (auto* h : f.h) EXPECT_EQ(handle_refs(h), 2) << "copies share elements";
    b.Clear();
    EXPECT_EQ(a.Length(), 0) << "Clear is seen by every copy";
    EXPECT_EQ(c.Length(), 0);
    EXPECT_EQ(a.Tools(), nullptr);
    for (auto* h : f.h) EXPECT_EQ(handle_refs(h), 1);
    a.SetFromTuple(static_cast<VTuple>(f.obj[0]));
    EXPECT_EQ(c.Length(), 1);
  }
  for (auto* h : f.h) EXPECT_EQ(handle_refs(h), 1) << "the last array released the store";
}

TEST(HandleArray, SetFromTupleAndConvertToTuple) {
  ThreeHandles f(vsem::kSerializedItem);
  VHandleArray a;
  EXPECT_EQ(a.ConvertToTuple().Length(), 0);
  // Integers are resolved through the core's table; handles copied.
  Vlong values[3] = {static_cast<Vlong>(f.obj[0]), static_cast<Vlong>(f.obj[1]), static_cast<Vlong>(f.obj[2])};
  a.SetFromTuple(VTuple(values, 3));
  ASSERT_EQ(a.Length(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(veskar_test::RawHandle(a.Tools()[i]), f.h[i]);
  VTuple t = a.ConvertToTuple();
  ASSERT_EQ(t.Length(), 3);
  EXPECT_EQ(t.Type(), eElemHandle);
  for (auto* h : f.h) EXPECT_EQ(handle_refs(h), 3) << "object, array element, tuple";
  VHandleArray b;
  b.SetFromTuple(t);
  EXPECT_EQ(veskar_test::RawHandle(b.Tools()[2]), f.h[2]);
  Vlong bogus[2] = {values[0], 12345};
  EXPECT_THROW(b.SetFromTuple(VTuple(bogus, 2)), VOperatorException) << "an integer naming no handle";
  EXPECT_EQ(b.Length(), 2);
  EXPECT_THROW(b.SetFromTuple(VTuple(1.5)), VTupleAccessException);
}

TEST(HandleArray, ElementTypeIsCheckedForEveryElement) {
  ThreeHandles items(vsem::kSerializedItem);
  _Vhandle* foreign = vcore_test::new_test_handle(vsem::kWindow);
  VHandle wrong = Adopt(foreign);
  Vlong values[3] = {static_cast<Vlong>(items.obj[0]), static_cast<Vlong>(wrong), static_cast<Vlong>(items.obj[2])};
  VSerializedItemArray a;
  EXPECT_THROW(a.SetFromTuple(VTuple(values, 3)), VException);
  ASSERT_EQ(a.Length(), 3) << "the new number of elements";
  EXPECT_EQ(veskar_test::RawHandle(a.Tools()[0]), items.h[0]) << "elements before the failure are filled";
  EXPECT_EQ(veskar_test::RawHandle(a.Tools()[1]), nullptr);
  EXPECT_EQ(veskar_test::RawHandle(a.Tools()[2]), nullptr);
  EXPECT_EQ(handle_refs(foreign), 1);
  EXPECT_THROW(VSerializedItemArray(&static_cast<VSerializedItem&>(wrong), 1), VException);
}

TEST(HandleArray, StoreKAAndLoadThroughTheCallLayer) {
  ThreeHandles f("model");
  VHandleArray a(f.obj, 3);
  const int kIndex = vop::kTupleIsHandle;  // tuple_is_handle: one control input, one output
  vcore_test::Script s;
  s.control_out = {{}};  // an empty output clears the array
  vcore_test::script(kIndex, s);
  VHandleArray shared(a);
  VRun(kIndex, [&](void* p) {
    VTuple kept = VeskarAPI::StoreKA(p, 0, a);
    EXPECT_EQ(kept.Length(), 3);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &a);
  });
  EXPECT_EQ(shared.Length(), 0) << "loading an empty output clears every array sharing the store";
  for (auto* h : f.h) EXPECT_EQ(handle_refs(h), 1);
}

// The message of the VException that call() throws ("" when it throws none).
std::string Refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const VException& e) {
    return e.ErrorMessage().Text();
  }
  return "";
}

// Runs the scripted tuple_is_handle with the given handles as its output and loads that output into
// target (a tool array or a single tool object).
template <class Target>
std::string LoadScripted(const std::vector<vcore_test::Value>& output, Target* target) {
  const int kIndex = vop::kTupleIsHandle;  // one control input, one output
  vcore_test::Script s;
  s.control_out = {output};
  vcore_test::script(kIndex, s);
  const std::string error = Refusal([&] {
    VRun(kIndex, [&](void* p) {
      VeskarAPI::Store(p, 0, Vlong{0});
      VeskarAPI::InitOutp(p, 0);
      VeskarAPI::CallProcedure(p);
      VeskarAPI::Load(p, 0, target);
    });
  });
  vcore_test::unscript_all();
  return error;
}

// What a careless caller hands a tool array: counts that are no counts, a missing pointer, one handle
// number twice, an output with a handle of another type. Each is refused clearly or served without
// losing anything the caller held.
TEST(HandleArray, CarelessCallersAreRefusedOrServedWithoutLoss) {
  const std::string kNegative = "Negative element count", kNoValues = "No values for a non-empty array";
  ThreeHandles f(vsem::kSerializedItem);
  VSerializedItem items[3] = {VSerializedItem(f.obj[0]), VSerializedItem(f.obj[1]), VSerializedItem(f.obj[2])};
  const struct {
    const char* what;
    std::function<void()> check;
  } cases[] = {
      {"a negative count is refused, as a data array refuses it",
       [&] { EXPECT_EQ(kNegative, Refusal([&] { VHandleArray a(f.obj, -1); })); }},
      {"a null pointer with a count is refused",
       [&] { EXPECT_EQ(kNoValues, Refusal([&] { VHandleArray a(nullptr, 2); })); }},
      {"a null pointer with a negative count names the count first",
       [&] { EXPECT_EQ(kNegative, Refusal([&] { VHandleArray a(nullptr, -2); })); }},
      {"a null pointer without a count is an empty array",
       [&] {
         VHandleArray a(nullptr, 0);
         EXPECT_EQ(0, a.Length());
       }},
      {"the array of a generated tool class refuses both",
       [&] {
         VMatrix m;
         EXPECT_EQ(kNegative, Refusal([&] { VMatrixArray a(&m, -3); }));
         EXPECT_EQ(kNoValues, Refusal([&] { VMatrixArray a(nullptr, 1); }));
       }},
      {"the shared store refuses a negative count and keeps its elements",
       [&] {
         VHandleArray a(f.obj, 2);
         VHandleBaseArrayRef<VHandle> store;
         store.Reset(2);
         EXPECT_EQ(kNegative, Refusal([&] { store.Reset(-1); }));
         EXPECT_EQ(2, store.Length());
       }},
      {"one handle number named twice takes its external ownership once",
       [&] {
         VHandle owner = f.obj[0];
         owner.Detach();
         owner.Detach();  // two owners outside, through the integer form
         const Vlong twice[2] = {static_cast<Vlong>(owner), static_cast<Vlong>(owner)};
         VHandleArray a;
         a.SetFromTuple(VTuple(twice, 2));
         ASSERT_EQ(2, a.Length());
         EXPECT_EQ(f.h[0], veskar_test::RawHandle(a.Tools()[1]));
         // One share is given back by the array; the other is still held outside.
         EXPECT_EQ(2, VeskarAPI::AcquireExternalOwnership(f.h[0]));
         VeskarAPI::ReleaseExternalOwnership(f.h[0]);
         VeskarAPI::ReleaseExternalOwnership(f.h[0]);
       }},
      {"a failed load leaves the array as it was, elements and references",
       [&] {
         VSerializedItemArray a(items, 2);
         VSerializedItemArray sharing(a);
         EXPECT_NE("", LoadScripted({vcore_test::Value::H(vsem::kSerializedItem), vcore_test::Value::H(vsem::kWindow)}, &a));
         ASSERT_EQ(2, sharing.Length()) << "not half filled";
         EXPECT_EQ(f.h[0], veskar_test::RawHandle(sharing.Tools()[0]));
         EXPECT_EQ(f.h[1], veskar_test::RawHandle(sharing.Tools()[1]));
         EXPECT_EQ(3, handle_refs(f.h[0])) << "object, item, one element";
         EXPECT_EQ(0, vcore_test::counters().instances) << "the call was ended";
       }},
      {"a failed load into a single tool object keeps the tool it held",
       [&] {
         VSerializedItem item(items[2]);
         EXPECT_NE("", LoadScripted({vcore_test::Value::H(vsem::kWindow)}, static_cast<VHandle*>(&item)));
         EXPECT_EQ(f.h[2], veskar_test::RawHandle(item));
       }},
      {"a load that every element passes replaces the elements",
       [&] {
         VSerializedItemArray a(items, 3);
         EXPECT_EQ("", LoadScripted({vcore_test::Value::H(vsem::kSerializedItem)}, &a));
         ASSERT_EQ(1, a.Length());
         EXPECT_NE(f.h[0], veskar_test::RawHandle(a.Tools()[0]));
         EXPECT_EQ(2, handle_refs(f.h[0])) << "the old elements were released";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check();
  }
}

// An array class written with the base's five operations alone (the destructor, Clear, Length,
// SetFromTuple, ConvertToTuple): its elements are a tuple of handles of serialised items.
class ItemTupleArray : public VHandleBaseArray {
 public:
  void Clear() override { handles_.Clear(); }
  Vlong Length() const override { return handles_.Length(); }
  // The elements set before a handle of another type stay set, as a tool array's do.
  void SetFromTuple(const VTuple& t) override {
    Clear();
    for (Vlong i = 0; i < t.Length(); ++i) {
      VeskarAPI::AssertHandleType(veskar_test::RawHandle(t[i].H()), vsem::kSerializedItem);
      handles_.Append(VTuple(t[i]));
    }
  }
  VTuple ConvertToTuple() const override { return handles_; }

 private:
  VTuple handles_;
};

// Such a class is made, filled and loaded through the call layer; a load that refuses an element
// leaves the elements it had, as the library's own arrays do.
TEST(HandleArray, AClassOfTheFiveOperationsAloneIsLoadedAllOrNothing) {
  ThreeHandles f(vsem::kSerializedItem);
  ItemTupleArray a;
  a.SetFromTuple(static_cast<VTuple>(f.obj[0]).Append(static_cast<VTuple>(f.obj[1])));
  ASSERT_EQ(2, a.Length());
  EXPECT_EQ(2, handle_refs(f.h[0])) << "the object's and the element's";
  EXPECT_NE("", LoadScripted({vcore_test::Value::H(vsem::kSerializedItem), vcore_test::Value::H(vsem::kWindow)}, &a));
  ASSERT_EQ(2, a.Length()) << "the elements it had";
  EXPECT_EQ(f.h[0], veskar_test::RawHandle(a.ConvertToTuple()[0].H()));
  EXPECT_EQ(f.h[1], veskar_test::RawHandle(a.ConvertToTuple()[1].H()));
  EXPECT_EQ(2, handle_refs(f.h[0]));
  EXPECT_EQ("", LoadScripted({vcore_test::Value::H(vsem::kSerializedItem)}, &a));
  ASSERT_EQ(1, a.Length());
  EXPECT_NE(f.h[0], veskar_test::RawHandle(a.ConvertToTuple()[0].H())) << "the output's item";
  EXPECT_EQ(1, handle_refs(f.h[0])) << "the old elements were released";
  a.Clear();
  EXPECT_EQ(0, a.Length());
}

// A data array of 3 values per element, as the data classes' arrays are made.
class TripleArray : public VDataArray {
 public:
  TripleArray() = default;
  TripleArray(const TripleArray& o) = default;
  TripleArray& operator=(const TripleArray& o) = default;
  ~TripleArray() override = default;
  void Fill(VDataBase* v, Vlong n) { InitFromArray(v, n); }

 protected:
  void CreateArray(Vlong n) override { MakeArray<VDataBase>(n); }
  int GetFixedSize() override { return 3; }
};

// A length that is no whole number of blocks is refused (-1), the array keeping its one element.
TEST(DataArray, FlatFormIsCutIntoWholeBlocks) {
  const struct {
    Vlong values;
    Vlong elements;
  } cases[] = {{0, 0}, {2, -1}, {3, 1}, {7, -1}, {9, 3}};
  for (const auto& c : cases) {
    std::vector<Vlong> v(static_cast<size_t>(c.values));
    for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<Vlong>(k);
    TripleArray a;
    const Vlong first[3] = {7, 8, 9};
    a.SetFromTuple(VTuple(first, 3));
    if (c.elements < 0) {
      EXPECT_THROW(a.SetFromTuple(VTuple(v.data(), c.values)), VException) << c.values << " values";
      EXPECT_EQ(a.Length(), 1) << c.values << " values";
      continue;
    }
    a.SetFromTuple(c.values ? VTuple(v.data(), c.values) : VTuple());
    ASSERT_EQ(a.Length(), c.elements) << c.values << " values";
    VTuple flat = a.ConvertToTuple();
    EXPECT_EQ(flat.Length(), c.elements * 3) << c.values << " values";
    for (Vlong k = 0; k < flat.Length(); ++k) EXPECT_EQ(flat[k].L(), k);
  }
}

TEST(DataArray, CopiesOwnTheirElementsAndSelfAssignmentKeepsValues) {
  Vlong v[6] = {1, 2, 3, 4, 5, 6};
  TripleArray a;
  a.SetFromTuple(VTuple(v, 6));
  TripleArray b(a);
  EXPECT_NE(b.Data(), a.Data()) << "never the source's element array";
  EXPECT_EQ(b.ConvertToTuple().Length(), 6);
  a = a;
  EXPECT_EQ(a.Length(), 2);
  EXPECT_EQ(a.ConvertToTuple()[5].L(), 6);
  a.Clear();
  EXPECT_EQ(b.Length(), 2) << "a copy is independent";
  VDataBase values[2] = {VTuple(v, 3), VTuple(Vlong(9))};
  TripleArray c;
  c.Fill(values, 2);
  EXPECT_EQ(c.Length(), 2);
  EXPECT_EQ(c.ConvertToTuple().Length(), 4) << "no size check by the base";
  TripleArray d;
  d = c;
  ASSERT_EQ(d.Length(), 2) << "assignment copies element by element";
  EXPECT_EQ(d.Data()[0].ConvertToTuple().Length(), 3);
  EXPECT_EQ(d.Data()[1].ConvertToTuple().Length(), 1);
  TripleArray e(c);
  EXPECT_EQ(e.ConvertToTuple().Length(), 4) << "so does a copy";
}

TEST(DataBase, ValueAndTheCallLayer) {
  VDataBase pose(VTuple(Vlong(3)));
  EXPECT_EQ(static_cast<VTuple>(pose).L(), 3);
  pose.Clear();
  EXPECT_EQ(pose.ConvertToTuple().Length(), 0);
  const int kIndex = vop::kTupleIsHandle;
  vcore_test::Script s;
  s.control_out = {{vcore_test::Value::L(1), vcore_test::Value::L(2), vcore_test::Value::L(3)}};
  vcore_test::script(kIndex, s);
  VDataBase loaded(VTuple(7.0));
  TripleArray arr;
  VRun(kIndex, [&](void* p) {
    VTuple kept = VeskarAPI::StoreKA(p, 0, pose);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &loaded);
  });
  EXPECT_EQ(loaded.ConvertToTuple().Length(), 3);
  VRun(kIndex, [&](void* p) {
    VTuple kept = VeskarAPI::StoreKA(p, 0, arr);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &arr);
  });
  EXPECT_EQ(arr.Length(), 1);
}

}  // namespace
