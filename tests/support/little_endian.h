// little_endian.h: the numbers of the core's wire and file formats written as the tests build
// headers by hand, least significant byte first, as the core's own writer does.
#ifndef VESKARLIB_TESTS_LITTLE_ENDIAN_H
#define VESKARLIB_TESTS_LITTLE_ENDIAN_H

#include <cstdint>

namespace veskar_test {

// The n low bytes of v, least significant first, appended to out (a std::string or a vector of bytes).
template <class Bytes>
void AppendLittleEndian(Bytes* out, uint64_t v, int n = 8) {
  for (int k = 0; k < n; ++k) out->push_back(static_cast<typename Bytes::value_type>(v >> (8 * k)));
}

// The n low bytes of v, least significant first, written from p on.
template <class Byte>
void PutLittleEndian(Byte* p, uint64_t v, int n = 8) {
  for (int k = 0; k < n; ++k) p[k] = static_cast<Byte>(v >> (8 * k));
}

// A serialised item whose outer header (16 bytes) announces the size of what follows it, so that a
// test that changed the inner bytes keeps only those wrong.
template <class Bytes>
Bytes WithAnnouncedSize(Bytes b) {
  PutLittleEndian(&b[8], static_cast<uint64_t>(b.size() - 16));
  return b;
}

}  // namespace veskar_test

#endif  // VESKARLIB_TESTS_LITTLE_ENDIAN_H
