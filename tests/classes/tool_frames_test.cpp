// The generated frames of the tool classes whose headers are written by hand (VMatrix,
// VSerializedItem): a handle number of another kind is refused by the constructor from a Vlong
// before the number's external ownership passes to the object, so its owner keeps it.
#include <gtest/gtest.h>

#include <functional>

#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VSerializedItem.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/handles.h"
#include "semantic_types.h"

using namespace VeskarLib;

namespace {

TEST(HandWrittenToolHeaders, AMismatchedHandleNumberKeepsItsExternalOwnership) {
  const struct {
    const char* cls;
    std::function<void(Vlong)> make;
  } cases[] = {
      {"VMatrix", [](Vlong n) { VMatrix m(n); }},
      {"VSerializedItem", [](Vlong n) { VSerializedItem s(n); }},
  };
  for (const auto& c : cases) {
    VHandle grabber;
    veskar_test::SetRawHandle(grabber, vcore_test::new_test_handle(vsem::kFramegrabber), false);
    grabber.Detach();
    EXPECT_THROW(c.make(static_cast<Vlong>(grabber)), VException) << c.cls;
    EXPECT_EQ(2, vcore_test::handle_refs(veskar_test::RawHandle(grabber))) << c.cls << ": the object's and the share's";
    Vlong shares = 0;
    ASSERT_EQ(2u, VLIAcquireExternalOwnership(veskar_test::RawHandle(grabber), &shares)) << c.cls;
    EXPECT_EQ(2, shares) << c.cls << ": the Detach's share and this one";
    VLIReleaseExternalOwnership(veskar_test::RawHandle(grabber));
    VLIReleaseExternalOwnership(veskar_test::RawHandle(grabber));
  }
}

}  // namespace
