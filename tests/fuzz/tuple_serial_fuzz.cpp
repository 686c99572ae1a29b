// tuple_serial_fuzz.cpp: libFuzzer target of the core's parser of serialised tuples (the format of
// docs/tuple-operators.md, used by deserialize_tuple and read_tuple). Each input is parsed as a whole
// block, behind a valid item header, and behind a valid header and payload head; whatever parses
// must serialise back to exactly the same bytes, and nothing may leak or crash.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/little_endian.h"
#include "tuple/tuple.h"

namespace {

void Check(const std::vector<unsigned char>& block) {
  VCTUPLE t;
  std::memset(&t, 0, sizeof t);
  t.elem = &t.val;
  std::string why;
  if (vcore::tup::tuple_parse_block(block.data(), block.size(), &t, &why) == V_MSG_OK) {
    std::vector<unsigned char> again;
    if (vcore::tup::tuple_serialize_block(&t, &again, &why) != V_MSG_OK || again != block) __builtin_trap();
  }
  VctClearElem(nullptr, &t);
}

std::vector<unsigned char> WithHeader(const unsigned char* payload, size_t size) {
  std::vector<unsigned char> b = {'V', 'S', 'E', 'R', 1, vcore::tup::kTupleItemKind, 0, 0};
  veskar_test::AppendLittleEndian(&b, size);
  b.insert(b.end(), payload, payload + size);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(std::vector<unsigned char>(data, data + size));
  Check(WithHeader(data, size));
  std::vector<unsigned char> payload = {'V', 'T', 'U', 'P', 1, 0, 0, 0};
  payload.insert(payload.end(), data, data + size);
  Check(WithHeader(payload.data(), payload.size()));
  return 0;
}
