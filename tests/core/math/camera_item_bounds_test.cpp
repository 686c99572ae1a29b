// camera_item_bounds_test.cpp: a camera parameter item cut short tells so. Its bytes, cut after
// the version and the model name's length (nothing of the name nor of the values left), are a
// camera item that is truncated, not an item of another kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "error_codes.h"
#include "support/error_detail.h"
#include "support/tools_support.h"
#include "veskarcore/veskarcore.h"

namespace {

using namespace VeskarLib;
using tools_test::L;

TEST(CameraItem, CutAfterItsNameLengthIsTruncated) {
  VTuple cam("area_scan_division");
  cam.Append(veskar_test::TupleOfReals({0.01, 0, 1e-5, 1e-5, 320, 240, 640, 480}));
  VTuple item, pointer, size, back;
  ASSERT_EQ(serialize_cam_par(cam, &item), verr::kOk) << veskar_test::LastErrorDetail();
  ASSERT_EQ(get_serialized_item_ptr(item, &pointer, &size), verr::kOk);
  const std::string whole(reinterpret_cast<const char*>(static_cast<uintptr_t>(L(pointer))), static_cast<size_t>(L(size)));
  for (const size_t payload : {size_t(9), size_t(10)}) {
    SCOPED_TRACE(std::to_string(payload) + " bytes of payload");
    ASSERT_GT(whole.size(), V_SERIAL_HEADER + payload);
    std::string cut = whole.substr(0, V_SERIAL_HEADER + payload);
    for (int k = 0; k < 8; ++k) cut[8 + k] = static_cast<char>((payload >> (8 * k)) & 0xff);  // the payload's size
    cut[V_SERIAL_HEADER + 1] = 0;  // a name of no bytes
    for (size_t k = 2; k < payload; ++k) cut[V_SERIAL_HEADER + k] = 0;
    VTuple forged;
    ASSERT_EQ(create_serialized_item_ptr(Vlong(reinterpret_cast<uintptr_t>(cut.data())), Vlong(cut.size()), "true", &forged),
              verr::kOk)
        << veskar_test::LastErrorDetail();
    EXPECT_EQ(deserialize_cam_par(forged, &back), verr::kErrSerialData);
    EXPECT_EQ(veskar_test::LastErrorDetail(), "deserialize_cam_par: truncated camera parameters");
    clear_serialized_item(forged);
  }
  clear_serialized_item(item);
}

}  // namespace
