// serialized_item_fuzz.cpp: the rebuilding of serialised items from a byte stream. The input is read
// as a stream (16 header bytes, then the payload); a control byte at the end may change the size
// handed over or the header inside the buffer before DeserializeBufferToItem sees it. Every path must
// end in an item or a VException, read nothing outside the buffer and give every buffer back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "VeskarLib/VException.h"
#include "VeskarLib/VSerializedItem.h"

using namespace VeskarLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  if (n < 1) return 0;
  const uint8_t control = data[n - 1];
  --n;
  char header[V_SERIAL_HEADER] = {};
  std::memcpy(header, data, n < sizeof header ? n : sizeof header);
  bool header_ok = n >= sizeof header;
  // Large but valid payload sizes are legitimate; allocating them is not what is tested here.
  unsigned long long claimed = 0;
  if (VGetSerializedSize(header, &claimed) == V_MSG_OK && claimed > (1u << 20) &&
      claimed <= VSerializedItem::kMaxPayload)
    return 0;
  char* buffer = nullptr;
  unsigned long long size = 0;
  try {
    buffer = VSerializedItem::DeserializeInitFromHeader(header, header_ok, &size);
  } catch (VException&) {
    return 0;
  }
  size_t available = n - sizeof header;
  size_t copied = available < size ? available : static_cast<size_t>(size);
  std::memcpy(buffer + V_SERIAL_HEADER, data + sizeof header, copied);
  bool stream_ok = copied == size;
  unsigned long long handed = size;
  if (control & 1) handed += static_cast<unsigned long long>(static_cast<int8_t>(control)) >> 1;
  if (control & 2) buffer[8 + (control >> 5)] ^= static_cast<char>(control);  // the size field
  if (control & 4) buffer[control % V_SERIAL_HEADER] = static_cast<char>(control);
  char sent[V_SERIAL_HEADER];
  std::memcpy(sent, buffer, sizeof sent);  // the buffer is given back by the call below
  try {
    VSerializedItem item = VSerializedItem::DeserializeBufferToItem(handed, stream_ok, buffer);
    Vlong bytes = 0;
    const char* p = static_cast<const char*>(item.GetSerializedItemPtr(&bytes));
    // Accepted only as a whole, unchanged block.
    if (!stream_ok || handed != size || static_cast<unsigned long long>(bytes) != size + V_SERIAL_HEADER ||
        std::memcmp(p, sent, sizeof sent) != 0)
      __builtin_trap();
  } catch (VException&) {
  }
  return 0;
}
