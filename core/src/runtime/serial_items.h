// serial_items.h: serialised items: the core's item header and the serialised item handles
// (defined in serial_items.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_SERIAL_ITEMS_H
#define VESKARCORE_SRC_RUNTIME_SERIAL_ITEMS_H

#include <memory>
#include <vector>

#include "payloads.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

// The core's item header: "VSER", version 1, a kind byte (non-zero), two zero bytes, then the
// payload size as a 64-bit little-endian number; 16 bytes in all.
constexpr unsigned char kSerialVersion = 1;
void serial_header(unsigned char kind, unsigned long long size, unsigned char out[V_SERIAL_HEADER]) noexcept;
// The payload of a serialised item handle: the header followed by the payload bytes.
struct SerializedItem : HandlePayload {
  std::vector<unsigned char> bytes;
};
// A new serialised item handle holding the block (one reference); null on failure.
_Vhandle* serialized_item_create(std::vector<unsigned char> block) noexcept;
// The block of a live serialised item handle.
unsigned serialized_item_get(_Vhandle* h, std::shared_ptr<const SerializedItem>* out) noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_SERIAL_ITEMS_H
