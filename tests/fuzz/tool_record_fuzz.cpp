// tool_record_fuzz.cpp: the reader of tool record items. The input is a record's payload; the target
// puts an item header with the record kind in front, hands it to deserialize_handle and, when the
// core accepts it, serialises the new record again: an accepted payload must come back byte for
// byte (a record has one form), and every path must end with nothing left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "support/little_endian.h"

using namespace VeskarLib;

namespace {

std::vector<unsigned char> Bytes(const VTuple& item) {
  VTuple ptr, size;
  GetSerializedItemPtr(item, &ptr, &size);
  const auto* p = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(ptr[0].L()));
  return std::vector<unsigned char>(p, p + size[0].L());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  std::vector<unsigned char> block(V_SERIAL_HEADER + n);
  const unsigned char head[8] = {'V', 'S', 'E', 'R', 1, 0x52, 0, 0};
  std::memcpy(block.data(), head, sizeof head);
  veskar_test::PutLittleEndian(&block[8], n);
  if (n) std::memcpy(block.data() + V_SERIAL_HEADER, data, n);
  VTuple item, record, again;
  if (create_serialized_item_ptr(VTuple(static_cast<Vlong>(reinterpret_cast<uintptr_t>(block.data()))),
                                 VTuple(static_cast<Vlong>(block.size())), VTuple("true"), &item) != 2)
    return 0;
  if (deserialize_handle(item, &record) == 2) {
    if (serialize_handle(record, &again) != 2 || Bytes(again) != block) std::abort();
    ClearHandle(again);
    ClearHandle(record);
  }
  ClearHandle(item);
  return 0;
}
