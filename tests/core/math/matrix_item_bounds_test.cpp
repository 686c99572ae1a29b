// matrix_item_bounds_test.cpp: a matrix item cut short says which way it is short. With fewer bytes
// than its version and two dimensions it holds no matrix; with exactly those and no values it is a
// matrix item whose values are missing.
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

TEST(MatrixItem, CutBeforeOrAfterItsDimensionsSaysWhichPartIsMissing) {
  VTuple matrix, item, pointer, size, back;
  ASSERT_EQ(create_matrix(1, 1, 5.0, &matrix), verr::kOk) << veskar_test::LastErrorDetail();
  ASSERT_EQ(serialize_matrix(matrix, &item), verr::kOk) << veskar_test::LastErrorDetail();
  ASSERT_EQ(get_serialized_item_ptr(item, &pointer, &size), verr::kOk);
  const std::string whole(reinterpret_cast<const char*>(static_cast<uintptr_t>(L(pointer))), static_cast<size_t>(L(size)));
  const struct {
    size_t payload;
    const char* detail;
  } cases[] = {
      {16, "deserialize_matrix: the data hold no matrix"},
      {17, "deserialize_matrix: unknown version, bad size or truncated values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.payload) + " bytes of payload");
    ASSERT_GT(whole.size(), V_SERIAL_HEADER + c.payload);
    std::string cut = whole.substr(0, V_SERIAL_HEADER + c.payload);
    for (int k = 0; k < 8; ++k) cut[8 + k] = static_cast<char>((c.payload >> (8 * k)) & 0xff);  // the payload's size
    VTuple forged;
    ASSERT_EQ(create_serialized_item_ptr(Vlong(reinterpret_cast<uintptr_t>(cut.data())), Vlong(cut.size()), "true", &forged),
              verr::kOk)
        << veskar_test::LastErrorDetail();
    EXPECT_EQ(deserialize_matrix(forged, &back), verr::kErrSerialData);
    EXPECT_EQ(veskar_test::LastErrorDetail(), c.detail);
    clear_serialized_item(forged);
  }
  clear_serialized_item(item);
  clear_matrix(matrix);
}

}  // namespace
