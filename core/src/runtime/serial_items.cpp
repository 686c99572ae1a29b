// serial_items.cpp: serialised items, the core's handles of semantic type "serialized_item" whose
// payload is one block: the 16-byte item header followed by the payload bytes.
#include <cstring>
#include <string>

#include "bytes.h"
#include "core_errors.h"
#include "payloads.h"
#include "semantic_types.h"
#include "serial_items.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

// Fills all 16 bytes, so `out` may come in uninitialised. The kind is stored unchecked: the caller
// must pass a non-zero one, since serial_head_read refuses 0.
void serial_header(unsigned char kind, unsigned long long size, unsigned char out[V_SERIAL_HEADER]) noexcept {
  std::memcpy(out, "VSER", 4);
  out[4] = kSerialVersion;
  out[5] = kind;
  out[6] = 0;
  out[7] = 0;
  put_u64(out + 8, size);
}

// Takes no length, so the caller must guarantee 16 readable bytes. `out` is written only once
// every check has passed; a refusal leaves it as it was.
unsigned serial_head_read(const unsigned char* header, SerialHead* out, std::string* why) noexcept {
  try {
    if (std::memcmp(header, "VSER", 4) != 0) {
      *why = "no serialized item header";
      return kErrSerialHeader;
    }
    if (header[4] != kSerialVersion) {
      *why = "serialized item header of version " + std::to_string(header[4]) + ", the core reads version " +
             std::to_string(kSerialVersion);
      return kErrSerialHeader;
    }
    if (header[5] == 0) {
      *why = "serialized item header without a kind";
      return kErrSerialHeader;
    }
    if (header[6] != 0 || header[7] != 0) {
      *why = "serialized item header with non-zero reserved bytes";
      return kErrSerialHeader;
    }
  } catch (...) {  // building the text ran out of memory: the refusal stands without it
    return kErrSerialHeader;
  }
  out->kind = header[5];
  out->payload = get_u64(header + 8);
  return kOk;
}

unsigned serial_block_checked(const unsigned char* data, size_t size, SerialHead* out, std::string* why) noexcept {
  try {
    // Must come first: serial_head_read reads 16 bytes unconditionally, and the subtraction below
    // would wrap for a shorter block.
    if (size < V_SERIAL_HEADER) {
      *why = "the data (" + std::to_string(size) + " bytes) is shorter than a serialized item header";
      return kErrSerialData;
    }
    SerialHead head;
    const unsigned c = serial_head_read(data, &head, why);
    if (c != kOk) return c;
    // The sizes must match exactly, so trailing bytes are refused too: a 20-byte block has to
    // announce 4, and 3 or 5 both fail.
    if (head.payload != size - V_SERIAL_HEADER) {
      *why = "the item header announces " + std::to_string(head.payload) + " bytes, " +
             std::to_string(size - V_SERIAL_HEADER) + " follow it";
      return kErrSerialData;
    }
    *out = head;
    return kOk;
  } catch (...) {
    // Only building one of the two texts above can throw here, and both belong to this same code,
    // so running out of memory doesn't change the answer.
    return kErrSerialData;
  }
}

// Stores the block as it is, without checking its header. A caller that moves its vector in avoids
// copying the bytes.
_Vhandle* serialized_item_create(std::vector<unsigned char> block) noexcept {
  try {
    auto item = std::make_shared<SerializedItem>();
    item->bytes = std::move(block);
    return handle_create_with(vsem::kSerializedItem, std::move(item));
  } catch (...) {
    return nullptr;
  }
}

// The result shares ownership of the payload, so the bytes stay valid while the caller keeps it.
// On failure `*out` is untouched.
unsigned serialized_item_get(_Vhandle* h, std::shared_ptr<const SerializedItem>* out) noexcept {
  std::shared_ptr<HandlePayload> payload;
  unsigned code = handle_payload(h, vsem::kSerializedItem, &payload);
  if (code != kOk) return code;
  *out = std::static_pointer_cast<const SerializedItem>(payload);
  return kOk;
}

}  // namespace vcore
