// simd.h: the pixel kernels of the bundled core, written once with portable SIMD (Highway) and
// compiled for every instruction set the build knows; each call runs the best one the machine has
// (SSE4, AVX2, AVX-512, or a plain loop). simd.cpp holds the kernels; the threshold kernels write
// region runs directly.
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

// The runs of the pixels of a domain (runs in normal form) of an image `width` pixels a row, appended
// to out (left in normal form when it was empty): byte or 16-bit pixels with lo <= p <= hi.
void threshold_runs_u8(const uint8_t* p, int32_t width, const iconic::Runs& domain, uint8_t lo, uint8_t hi,
                       iconic::Runs* out);
void threshold_runs_u16(const uint16_t* p, int32_t width, const iconic::Runs& domain, uint16_t lo, uint16_t hi,
                        iconic::Runs* out);
// dyn_threshold of byte images on the integer difference d = a - b: mode 0 keeps d >= k, mode 1
// keeps -d >= k, mode 2 keeps |d| <= k, mode 3 keeps |d| >= k (k already rounded for the mode).
void dyn_threshold_runs_u8(const uint8_t* a, const uint8_t* b, int32_t width, const iconic::Runs& domain, int mode,
                           int k, iconic::Runs* out);

// A run list that grows by row segments, written through a cursor that the writer keeps in locals
// (in registers, not reloaded after every store of runs): next() is the first free run and end()
// the end of the room, which is not cleared. A writer that needs room for k runs from its cursor
// beyond end() calls grow(cursor, k, segments written so far) and goes on from the cursor answered;
// keep(cursor) keeps the runs before it, and the destructor cuts the list to the runs kept. It
// starts with room for two runs a segment or one for every 64 pixels, which holds most results
// whole, and grows to the runs so far extrapolated over the segments still to come, so it is mostly
// copied at most once; a list left less than half full is copied to its size at the end.
class RunSink {
 public:
  // segments: the number of segments to come; pixels: the pixels they cover.
  RunSink(iconic::Runs& runs, size_t segments, size_t pixels)
      : runs_(runs), first_(runs.size()), used_(first_), segments_(segments) {
    reserve(used_ + std::max(2 * segments, pixels / 64) + 64);
  }
  RunSink(const RunSink&) = delete;
  RunSink& operator=(const RunSink&) = delete;
  ~RunSink() {
    runs_.resize(used_);
    if (runs_.capacity() > 2 * used_ + 64) runs_.shrink_to_fit();
  }
  iconic::Run* next() const { return runs_.data() + used_; }
  iconic::Run* end() const { return runs_.data() + size_; }
  void keep(const iconic::Run* next) { used_ = static_cast<size_t>(next - runs_.data()); }
  // Out of line: the row loops that call it rarely keep their registers for the common path.
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  iconic::Run* grow(const iconic::Run* next, size_t k, size_t done) {
    keep(next);
    done_ = done;
    grow(used_ + k);
    return this->next();
  }

 private:
  // Grows the list to hold at least `need` runs: to the runs per segment so far times the segments
  // left, with an eighth to spare, and at least by half, so a bad estimate still grows the list
  // geometrically.
  void grow(size_t need) {
    const size_t left = segments_ > done_ ? segments_ - done_ : 0;
    const double per = done_ ? static_cast<double>(used_ - first_) / static_cast<double>(done_) : 0.0;
    const size_t guess = used_ + static_cast<size_t>(per * 1.125 * static_cast<double>(left));
    reserve(std::max({need, guess, size_ + size_ / 2}));
  }
  // Grows the list to `size` runs, copying only the runs kept.
  void reserve(size_t size) {
    runs_.resize(used_);
    runs_.reserve(size);
    runs_.resize(size);
    size_ = size;
  }

  iconic::Runs& runs_;
  size_t first_, used_;
  size_t size_ = 0;  // runs_.size()
  size_t segments_, done_ = 0;
};

// One result row of a region's sum (dilate) or difference with a disc, on rows of bits (64 columns
// a word; words a multiple of 4; every row readable over `guard` words on either side, zeros
// there): for each level j in order, the row so far widened (dilate) or narrowed by move[j]
// columns on either side, then folded (| or &) with the rows rows[...] of the level (count[j] of
// them, the levels' rows one after another); finally widened or narrowed by move[levels]. The row
// starts empty (dilate) or full; x and tmp are rows of work, and the one left holding the result is
// answered.
uint64_t* disc_row(bool dilate, const uint64_t* const* rows, const size_t* count, const int64_t* move, size_t levels,
                   size_t words, uint64_t* x, uint64_t* tmp);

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
