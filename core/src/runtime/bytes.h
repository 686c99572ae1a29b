// bytes.h: the little-endian numbers of the core's wire formats (serialised items, tuples, objects,
// data values, stores, records, socket frames), written and read the same way whatever the host's
// byte order: one move on a little-endian host.
#ifndef VESKARCORE_SRC_RUNTIME_BYTES_H
#define VESKARCORE_SRC_RUNTIME_BYTES_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace vcore {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kHostLittleEndian = true;
#else
constexpr bool kHostLittleEndian = false;
#endif

// Writes the low `n` bytes of v at p, least significant first; answers the byte after them.
template <int n>
inline unsigned char* put_le(unsigned char* p, uint64_t v) noexcept {
  if (kHostLittleEndian) {
    std::memcpy(p, &v, n);
  } else {
    for (int k = 0; k < n; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
  }
  return p + n;
}
// Reads n bytes at p, least significant first.
template <int n>
inline uint64_t get_le(const unsigned char* p) noexcept {
  uint64_t v = 0;
  if (kHostLittleEndian) {
    std::memcpy(&v, p, n);
  } else {
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | p[k];
  }
  return v;
}

inline unsigned char* put_u64(unsigned char* p, uint64_t v) noexcept { return put_le<8>(p, v); }
inline unsigned char* put_u32(unsigned char* p, uint32_t v) noexcept { return put_le<4>(p, v); }
inline uint64_t get_u64(const unsigned char* p) noexcept { return get_le<8>(p); }
inline uint32_t get_u32(const unsigned char* p) noexcept { return static_cast<uint32_t>(get_le<4>(p)); }

// Appends v to a byte buffer, least significant byte first.
inline void append_u64(std::vector<unsigned char>* out, uint64_t v) {
  unsigned char b[8];
  put_u64(b, v);
  out->insert(out->end(), b, b + 8);
}
inline void append_u32(std::vector<unsigned char>* out, uint32_t v) {
  unsigned char b[4];
  put_u32(b, v);
  out->insert(out->end(), b, b + 4);
}
// Numbers of `width` bytes (1 to 8) in either byte order, as the data formats of the sockets
// name them.
inline void append_uint(std::vector<unsigned char>* out, uint64_t v, size_t width, bool little) {
  for (size_t k = 0; k < width; ++k) {
    const size_t shift = little ? k : width - 1 - k;
    out->push_back(static_cast<unsigned char>(v >> (8 * shift)));
  }
}
inline uint64_t get_uint(const unsigned char* p, size_t width, bool little) noexcept {
  uint64_t v = 0;
  for (size_t k = 0; k < width; ++k) {
    const size_t shift = little ? k : width - 1 - k;
    v |= uint64_t(p[k]) << (8 * shift);
  }
  return v;
}
// Whether the n bytes at a and b are equal, for sizeof(Word) <= n <= 2 * sizeof(Word): the first
// and the last word of each, overlapping.
template <class Word>
inline bool same_word_ends(const char* a, const char* b, size_t n) noexcept {
  Word a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof(Word));
  std::memcpy(&b0, b, sizeof(Word));
  std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
  std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}
// Whether the n bytes at a and b are equal. Names and keys are short: up to sixteen bytes are
// compared in words without a library call; only longer runs go to memcmp.
inline bool same_bytes(const char* a, const char* b, size_t n) noexcept {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) return same_word_ends<uint64_t>(a, b, n);
  if (n >= 4) return same_word_ends<uint32_t>(a, b, n);
  for (size_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return false;
  return true;
}
// The bits of a real, and the real of bits (the wire formats carry reals as IEEE 64-bit patterns).
inline uint64_t real_bits(double d) noexcept {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}
inline double bits_real(uint64_t b) noexcept {
  double d;
  std::memcpy(&d, &b, 8);
  return d;
}

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_BYTES_H
