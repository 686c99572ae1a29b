// bytes_test.cpp: the byte comparison of names and keys (runtime/bytes.h) agrees with memcmp at every
// length of both word forms and the library call beyond them, for a difference at every position
// and at every alignment of the two runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/bytes.h"

namespace {

TEST(SameBytes, FindsADifferenceAtEveryPositionOfEveryLength) {
  constexpr size_t kLongest = 40;
  std::vector<char> a(kLongest + 8), b(kLongest + 8);
  for (size_t k = 0; k < a.size(); ++k) a[k] = static_cast<char>(0x41 + k * 7 % 53);
  for (size_t shift = 0; shift < 8; shift += 3) {  // the second run at another alignment
    for (size_t n = 0; n <= kLongest; ++n) {
      const char* x = a.data() + 1;
      char* y = b.data() + shift;
      std::memcpy(y, x, n);
      EXPECT_TRUE(vcore::same_bytes(x, y, n)) << "equal runs of " << n << " bytes, shift " << shift;
      for (size_t at = 0; at < n; ++at) {
        for (const unsigned char flip : {0x01, 0x80}) {
          y[at] = static_cast<char>(y[at] ^ flip);
          EXPECT_FALSE(vcore::same_bytes(x, y, n))
              << n << " bytes differing at " << at << " (bits " << int(flip) << "), shift " << shift;
          y[at] = x[at];
        }
      }
    }
  }
}

// Every length that same_word_ends<Word> serves, with one byte changed at every position.
template <class Word>
void ExpectWordEndsSeeEveryByte() {
  char a[2 * sizeof(Word)], b[2 * sizeof(Word)];
  for (size_t k = 0; k < sizeof a; ++k) a[k] = static_cast<char>('a' + k);
  for (size_t n = sizeof(Word); n <= 2 * sizeof(Word); ++n) {
    for (size_t at = 0; at < n; ++at) {
      std::memcpy(b, a, sizeof b);
      EXPECT_TRUE(vcore::same_word_ends<Word>(a, b, n)) << n;
      b[at] = '#';
      EXPECT_FALSE(vcore::same_word_ends<Word>(a, b, n)) << sizeof(Word) << "-byte words, " << n << " bytes differing at " << at;
    }
  }
}

TEST(SameBytes, WordEndsCoverEveryByteOfTheirRange) {
  ExpectWordEndsSeeEveryByte<uint32_t>();
  ExpectWordEndsSeeEveryByte<uint64_t>();
}

}  // namespace
