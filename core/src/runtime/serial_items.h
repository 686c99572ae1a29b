// serial_items.h: serialised items: the core's item header and the serialised item handles
// (defined in serial_items.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_SERIAL_ITEMS_H
#define VESKARCORE_SRC_RUNTIME_SERIAL_ITEMS_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bytes.h"
#include "core_errors.h"

#include "payloads.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

// The core's item header: "VSER", version 1, a kind byte (non-zero), two zero bytes, then the
// payload size as a 64-bit little-endian number; 16 bytes in all. serial_header is its one writer,
// serial_head_read and serial_block_read its one reader: every reader of items, item files and
// nested blocks takes the header from them, so all refuse a header alike.
constexpr unsigned char kSerialVersion = 1;
void serial_header(unsigned char kind, unsigned long long size, unsigned char out[V_SERIAL_HEADER]) noexcept;

// What an item header says.
struct SerialHead {
  unsigned char kind = 0;
  unsigned long long payload = 0;  // the bytes it announces after the header
};
// Reads the 16 bytes of a header: kErrSerialHeader, with *why, unless they hold the magic,
// version 1, a non-zero kind and two zero bytes.
unsigned serial_head_read(const unsigned char* header, SerialHead* out, std::string* why) noexcept;
// serial_block_read with every check spelled out and named in *why (kept out of line).
unsigned serial_block_checked(const unsigned char* data, size_t size, SerialHead* out, std::string* why) noexcept;
// Reads the header of a whole block of `size` bytes: kErrSerialData where the block is shorter than
// a header or the header announces another size than follows it, and serial_head_read's refusals.
inline unsigned serial_block_read(const unsigned char* data, size_t size, SerialHead* out, std::string* why) noexcept {
  // A well-formed header is recognised inline: readers of many small nested blocks take this road.
  if (size >= V_SERIAL_HEADER && std::memcmp(data, "VSER\x01", 5) == 0 && data[5] != 0 && data[6] == 0 &&
      data[7] == 0 && get_u64(data + 8) == size - V_SERIAL_HEADER) {
    out->kind = data[5];
    out->payload = size - V_SERIAL_HEADER;
    return kOk;
  }
  return serial_block_checked(data, size, out, why);
}
// Whether the bytes begin with the item magic: how a file reader of several formats tells an item
// file (whose header serial_block_read then reads) from its other formats.
inline bool serial_magic_at(const unsigned char* data, size_t size) noexcept {
  return size >= 4 && std::memcmp(data, "VSER", 4) == 0;
}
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
