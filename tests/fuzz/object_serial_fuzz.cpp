// object_serial_fuzz.cpp: the core's reader of serialised iconic objects (deserialize_object,
// deserialize_image, deserialize_region, deserialize_xld; read_object and the core's own image
// files use the same reader). The input is the payload; its last byte picks the item kind and the
// operator. Whatever is accepted must serialise again, that item must read back, and serialising
// it once more gives the same bytes; nothing may leak, crash or draw a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VeskarLib/VObject.h"
#include "fuzz_support.h"

using namespace VeskarLib;

namespace {

using Reader = unsigned (*)(VObject*, const VTuple&);
using Writer = unsigned (*)(const VObject&, VTuple*);
struct Kind {
  unsigned char kind;
  Reader read;
  Writer write;
};
const Kind kKinds[] = {
    {0x20, deserialize_object, serialize_object},
    {0x21, deserialize_image, serialize_image},
    {0x22, deserialize_region, serialize_region},
    {0x23, deserialize_xld, serialize_xld},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  if (n < 1) return 0;
  fuzz::Balance balance;
  const Kind& k = kKinds[data[n - 1] % 4];
  // With the top bit of the last byte set, the item's kind is picked apart from the operator, so a
  // reader also meets items of another kind.
  const unsigned char kind = (data[n - 1] & 0x80) ? static_cast<unsigned char>(0x20 + (data[n - 1] >> 2) % 4) : k.kind;
  VTuple item;
  if (!fuzz::Item(fuzz::Block(kind, data, n - 1), &item)) return 0;
  VObject objects;
  if (k.read(&objects, item) == 2) {
    VTuple again, third;
    VObject back;
    if (k.write(objects, &again) != 2) __builtin_trap();
    if (k.read(&back, again) != 2) __builtin_trap();
    if (k.write(back, &third) != 2 || fuzz::Bytes(third) != fuzz::Bytes(again)) __builtin_trap();
    clear_serialized_item(again);
    clear_serialized_item(third);
  }
  clear_serialized_item(item);
  return 0;
}
