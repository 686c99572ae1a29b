// item_bytes.h: the bytes of a serialised item, as tests compare them: equal records give equal bytes.
#ifndef VESKAR_TESTS_SUPPORT_ITEM_BYTES_H
#define VESKAR_TESTS_SUPPORT_ITEM_BYTES_H

#include <cstddef>
#include <string>

#include "VeskarLib/VSerializedItem.h"

namespace veskar_test {

inline std::string BytesOf(const VeskarLib::VSerializedItem& item) {
  Vlong size = 0;
  const char* p = static_cast<const char*>(item.GetSerializedItemPtr(&size));
  return std::string(p, static_cast<std::size_t>(size));
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_ITEM_BYTES_H
