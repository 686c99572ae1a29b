// serial_items.cpp: serialised items, the core's handles of semantic type "serialized_item" whose
// payload is one block: the 16-byte item header followed by the payload bytes.
#include <cstring>

#include "bytes.h"
#include "core_errors.h"
#include "payloads.h"
#include "semantic_types.h"
#include "serial_items.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

void serial_header(unsigned char kind, unsigned long long size, unsigned char out[V_SERIAL_HEADER]) noexcept {
  std::memcpy(out, "VSER", 4);
  out[4] = kSerialVersion;
  out[5] = kind;
  out[6] = 0;
  out[7] = 0;
  put_u64(out + 8, size);
}

_Vhandle* serialized_item_create(std::vector<unsigned char> block) noexcept {
  try {
    auto item = std::make_shared<SerializedItem>();
    item->bytes = std::move(block);
    return handle_create_with(vsem::kSerializedItem, std::move(item));
  } catch (...) {
    return nullptr;
  }
}

unsigned serialized_item_get(_Vhandle* h, std::shared_ptr<const SerializedItem>* out) noexcept {
  std::shared_ptr<HandlePayload> payload;
  unsigned code = handle_payload(h, vsem::kSerializedItem, &payload);
  if (code != kOk) return code;
  *out = std::static_pointer_cast<const SerializedItem>(payload);
  return kOk;
}

}  // namespace vcore
