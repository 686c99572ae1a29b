// store_serial_fuzz.cpp: the core's reader of serialised dictionaries and messages
// (deserialize_handle; read_dict and read_message use the same reader). The input is the payload;
// its last byte picks the kind (dictionary or message). Whatever is accepted must serialise again,
// that item must read back, and serialising it once more gives the same bytes; nothing may leak,
// crash or draw a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

using namespace VeskarLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  if (n < 1) return 0;
  fuzz::Balance balance;
  const unsigned char kind = (data[n - 1] & 1) ? 0x41 : 0x40;
  VTuple item;
  if (!fuzz::Item(fuzz::Block(kind, data, n - 1), &item)) return 0;
  VTuple store;
  if (deserialize_handle(item, &store) == 2) {
    VTuple again, back, third;
    if (serialize_handle(store, &again) != 2) __builtin_trap();
    if (deserialize_handle(again, &back) != 2) __builtin_trap();
    if (serialize_handle(back, &third) != 2 || fuzz::Bytes(third) != fuzz::Bytes(again)) __builtin_trap();
    clear_handle(store);
    clear_handle(back);
    clear_serialized_item(again);
    clear_serialized_item(third);
  }
  clear_serialized_item(item);
  return 0;
}
