// ownership_test.cpp: the object and handle bases hold exactly one core reference each: copies take
// one, destruction and Clear give one back, detached objects release nothing, and assigning what an
// object already holds keeps the reference alive.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VObject.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/handles.h"
#include "error_codes.h"
#include "semantic_types.h"

using namespace VeskarLib;
using vcore_test::handle_refs;
using vcore_test::key_refs;
using veskar_test::Adopt;

namespace {

// A handle class that accepts one semantic type, for the type checks of assignment.
class ModelHandle : public VHandle {
 public:
  ModelHandle() = default;
  ModelHandle(_Vhandle* h, bool copy) : VHandle(h, copy) {}
  explicit ModelHandle(Vlong v) : VHandle(v) {
    try {
      AssertType();
    } catch (...) {
      Clear();
      throw;
    }
  }
  using VHandleBase::operator=;

 protected:
  using VHandle::AssertType;
  void AssertType(_Vhandle* h) const override { VeskarAPI::AssertHandleType(h, "model"); }
};

TEST(ObjectOwnership, CopyAssignSelfAssignDetachClearDestroy) {
  long* key = vcore_test::new_test_key();  // one reference, ours
  {
    VObject a(key, false);  // adopts ours
    EXPECT_EQ(key_refs(key), 1);
    {
      VObject b(a);
      EXPECT_EQ(key_refs(key), 2) << "copy takes a reference";
      VObject c;
      c = a;
      EXPECT_EQ(key_refs(key), 3) << "assignment takes a reference";
      c = c;
      EXPECT_EQ(key_refs(key), 3) << "self-assignment changes nothing";
      c.SetKey(c.Key(), true);
      EXPECT_EQ(key_refs(key), 3) << "re-setting the held key keeps it alive";
      c.Clear();
      EXPECT_FALSE(c.IsInitialized());
      EXPECT_EQ(key_refs(key), 2) << "clear gives one back";
      c.Clear();
      EXPECT_EQ(key_refs(key), 2) << "a second clear releases nothing";
    }
    EXPECT_EQ(key_refs(key), 1) << "destruction gives one back";
    long* extra = nullptr;
    {
      VObject detached(a);
      detached.Detach();
      extra = detached.Key();
      EXPECT_EQ(key_refs(key), 2);
      VObject copy_of_detached(detached);
      EXPECT_EQ(key_refs(key), 3) << "a copy of a detached object owns a new reference";
    }
    EXPECT_EQ(key_refs(key), 2) << "destroying a detached object releases nothing";
    VLIClearObject(extra);  // the detached reference was ours to give back
    a.SetKey(nullptr, false);
    EXPECT_FALSE(a.IsInitialized());
    EXPECT_EQ(key_refs(key), 0) << "SetKey(0) releases the owned key";
  }
  EXPECT_EQ(VObject().Key(), VObjectBase::UNDEF);
  EXPECT_EQ(VObject(VObject()).Key(), nullptr) << "a copy of an empty object is empty";
}

TEST(HandleOwnership, CopyAssignSelfAssignDetachClearDestroy) {
  _Vhandle* h = vcore_test::new_test_handle("model");
  {
    VHandle a = Adopt(h);
    EXPECT_EQ(handle_refs(h), 1);
    VHandle b(a);
    EXPECT_EQ(handle_refs(h), 2);
    VHandle c;
    c = a;
    EXPECT_EQ(handle_refs(h), 3);
    c = c;
    EXPECT_EQ(handle_refs(h), 3) << "self-assignment";
    veskar_test::SetRawHandle(c, veskar_test::RawHandle(c), true);
    EXPECT_EQ(handle_refs(h), 3) << "re-setting the held handle keeps it alive";
    c.SetHandle(static_cast<Vlong>(c));
    EXPECT_EQ(handle_refs(h), 3) << "SetHandle of the held handle's integer";
    c.Clear();
    EXPECT_EQ(handle_refs(h), 2);
    b.Detach();  // the integer's share holds a reference of the core's; b keeps its own
    EXPECT_EQ(handle_refs(h), 3);
    EXPECT_TRUE(b.IsInitialized());
    {
      VHandle from_integer(static_cast<Vlong>(b));  // takes the share over
      EXPECT_EQ(handle_refs(h), 3);
    }
    EXPECT_EQ(handle_refs(h), 2);
    EXPECT_EQ(VLIReleaseExternalOwnership(h), verr::kErrHandle) << "the integer's share was given back";
    b.InvalidateHandle();
    EXPECT_EQ(handle_refs(h), 2) << "b's reference went, the integer's share holds one";
    EXPECT_FALSE(b.IsInitialized());
    VLIReleaseExternalOwnership(h);
    EXPECT_EQ(handle_refs(h), 1);
  }
  EXPECT_EQ(handle_refs(h), 0);
}

TEST(HandleOwnership, IntegerThatNamesNoHandleIsRefused) {
  long word = 0;
  const Vlong bogus[] = {1, -8, static_cast<Vlong>(reinterpret_cast<intptr_t>(&word))};
  for (Vlong v : bogus) {
    EXPECT_THROW(VHandle{v}, VOperatorException) << v;
    VHandle h;
    EXPECT_THROW(h.SetHandle(v), VOperatorException) << v;
    EXPECT_FALSE(h.IsInitialized());
  }
  VHandle zero(Vlong(0));
  EXPECT_EQ(veskar_test::RawHandle(zero), nullptr);
}

TEST(HandleOwnership, TypeChecksOfAssignmentAndConstruction) {
  _Vhandle* model = vcore_test::new_test_handle("model");
  _Vhandle* other = vcore_test::new_test_handle(vsem::kWindow);
  VHandle any_model = Adopt(model), any_other = Adopt(other);
  ModelHandle m;
  m = any_model;  // VHandleBase::operator= runs ModelHandle's check
  EXPECT_EQ(handle_refs(model), 2);
  EXPECT_THROW(m = any_other, VException);
  EXPECT_EQ(veskar_test::RawHandle(m), nullptr) << "a failed check leaves the target empty";
  EXPECT_EQ(handle_refs(model), 1);
  EXPECT_EQ(handle_refs(other), 1);
  m = VHandle();  // an empty handle passes every check
  EXPECT_THROW(ModelHandle{static_cast<Vlong>(any_other)}, VException);
  EXPECT_EQ(handle_refs(other), 1);
  ModelHandle ok(static_cast<Vlong>(any_model));
  EXPECT_EQ(handle_refs(model), 2);
  VHandle accepts_all(static_cast<Vlong>(any_other));
  EXPECT_EQ(handle_refs(other), 2);
  try {
    VeskarAPI::AssertHandleType(other, "model");
    FAIL();
  } catch (VException& e) {
    EXPECT_STREQ(e.ProcName().Text(), "AssertHandleType");
    EXPECT_STREQ(e.ErrorMessage().Text(), "Handle type mismatch (expected model, got window)");
    EXPECT_EQ(e.ErrorCode(), 2u);
  }
}

TEST(HandleBase, TextIntegerTupleAndEquality) {
  EXPECT_STREQ(VHandle().ToString().Text(), "H0");
  _Vhandle* h = vcore_test::new_test_handle("model");
  VHandle a = Adopt(h), b(a), empty;
  char want[32];
  std::snprintf(want, sizeof want, "H%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
  EXPECT_STREQ(a.ToString().Text(), want);
  // The integer form is the core's number for the handle, never its address.
  EXPECT_EQ(a.GetHandle(), VeskarAPI::HandleToVlong(h));
  EXPECT_NE(a.GetHandle(), static_cast<Vlong>(reinterpret_cast<uintptr_t>(h)));
  VTuple t = a.operator VTuple();  // the integer form, not a handle tuple
  EXPECT_EQ(t.Type(), eElemLong);
  EXPECT_EQ(t.L(), a.GetHandle());
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a != empty);
  EXPECT_TRUE(empty == VHandle());
  EXPECT_FALSE(VNULL.IsInitialized());
  EXPECT_EQ(veskar_test::RawHandle(VNULL), nullptr);
}

}  // namespace
