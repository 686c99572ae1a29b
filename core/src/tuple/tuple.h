// tuple.h: what the tuple family offers the families above it: the core's real format, the seed of
// tuple_rand's generator and the serialised form of a tuple (ops_tuple_serial.cpp).
#ifndef VESKARCORE_SRC_TUPLE_TUPLE_H
#define VESKARCORE_SRC_TUPLE_TUPLE_H

#include <string>
#include <vector>

#include "veskarcore/veskarcore.h"

namespace vcore {
namespace tup {

// The core's real format: the shortest text that reads back as the same real, with ".0" added
// when it would read as an integer; "inf", "-inf", "nan".
std::string real_text(double d);

// Seeds the generator of tuple_rand (ops_tuple_select.cpp), which is seeded from the system until
// then; the test control's set_rand_seed.
void seed_rand(unsigned long long seed);

// ---- serialised tuples (ops_tuple_serial.cpp) ----

// The kind byte of the item header of a serialised tuple ('T').
constexpr unsigned char kTupleItemKind = 0x54;
// The whole block of a tuple (16-byte item header and payload); kErrNotSerializable for a handle of a
// type the core cannot serialise. Exported for the fuzz target only.
VCORE_API unsigned tuple_serialize_block(const VCTUPLE* t, std::vector<unsigned char>* block,
                                         std::string* why) noexcept;
// The same block appended to what *block holds (which is unchanged on failure but for its capacity).
unsigned tuple_serialize_append(const VCTUPLE* t, std::vector<unsigned char>* block, std::string* why) noexcept;
// Reads a block made by tuple_serialize_block into an empty record; kErrSerialData (with the reason
// in why) for anything truncated, oversized or corrupt. Exported for the fuzz target only.
VCORE_API unsigned tuple_parse_block(const unsigned char* data, size_t size, VCTUPLE* out, std::string* why) noexcept;

// Checks a version 1 block (numbers and texts, no handles) exactly as tuple_parse_block reads it,
// without making the tuple: kOk when tuple_parse_block would accept it, else kErrSerialData with
// the same reason (kErrNoMemory when the reason cannot be written). Lets a reader keep such a block
// as bytes and parse it only when asked.
unsigned tuple_check_plain_block(const unsigned char* data, size_t size, std::string* why) noexcept;

}  // namespace tup
}  // namespace vcore

#endif  // VESKARCORE_SRC_TUPLE_TUPLE_H
