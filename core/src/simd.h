// simd.h: the pixel kernels of the bundled core, written once with portable SIMD (Highway) and
// compiled for every instruction set the build knows; each call runs the best one the machine has
// (SSE4, AVX2, AVX-512, or a plain loop). simd.cpp holds the kernels and the run extraction that
// turns their bit masks into region runs.
#ifndef VESKARCORE_SRC_SIMD_H
#define VESKARCORE_SRC_SIMD_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iconic.h"

namespace vcore {
namespace simd {

// Pixel masks are bit sets: bit j of word k stands for pixel 64k + j of a row segment; bits past the
// segment's end are zero. `bits` must hold (n + 63) / 64 words.
void threshold_bits_u8(const uint8_t* p, size_t n, uint8_t lo, uint8_t hi, uint64_t* bits);
void threshold_bits_u16(const uint16_t* p, size_t n, uint16_t lo, uint16_t hi, uint64_t* bits);
// dyn_threshold of byte images on the integer difference d = a - b: mode 0 keeps d >= k, mode 1
// keeps -d >= k, mode 2 keeps |d| <= k, mode 3 keeps |d| >= k (k already rounded for the mode).
void dyn_threshold_bits_u8(const uint8_t* a, const uint8_t* b, size_t n, int mode, int k, uint64_t* bits);

// Writes the runs of the set bits of a mask of n pixels that start at column cb of row to out,
// which has room for n / 2 + 1 runs, and answers their number.
size_t bits_to_runs(const uint64_t* bits, size_t n, int32_t row, int32_t cb, iconic::Run* out);

// A run list that grows by whole rows: room(n) makes space for the runs of a mask of n pixels
// (geometrically, without clearing it), commit(k) keeps the first k runs written there, and the
// destructor cuts the list to the runs kept.
class RunSink {
 public:
  explicit RunSink(iconic::Runs& runs) : runs_(runs), used_(runs.size()) {}
  RunSink(const RunSink&) = delete;
  RunSink& operator=(const RunSink&) = delete;
  ~RunSink() { runs_.resize(used_); }
  iconic::Run* room(size_t n) {
    const size_t need = used_ + n / 2 + 1;
    if (runs_.size() < need) runs_.resize(std::max(need, runs_.size() * 2));
    return runs_.data() + used_;
  }
  void commit(size_t k) { used_ += k; }

 private:
  iconic::Runs& runs_;
  size_t used_;
};

// The mask bits of one row of at most n pixels.
struct MaskScratch {
  explicit MaskScratch(size_t n) : bits(n / 64 + 1) {}
  std::vector<uint64_t> bits;
};

// out = saturate(round(p * mult + add)) for byte pixels.
void scale_u8(const uint8_t* p, size_t n, double mult, double add, uint8_t* out);
// out = saturate(round((a + b) * mult + add)), (a - b) or (a * b) likewise, for byte pixels.
enum class Arith { Add, Sub, Mult };
void arith_u8(Arith op, const uint8_t* a, const uint8_t* b, size_t n, double mult, double add, uint8_t* out);
// out = 255 - p.
void invert_u8(const uint8_t* p, size_t n, uint8_t* out);

// The instruction sets compiled in and supported by this machine, for the tests that run every
// path: their Highway bit values and names.
std::vector<std::pair<int64_t, std::string>> targets();
// Restricts dispatch to the given targets (0: back to every supported one).
void restrict_targets(int64_t targets);

}  // namespace simd
}  // namespace vcore

#endif  // VESKARCORE_SRC_SIMD_H
