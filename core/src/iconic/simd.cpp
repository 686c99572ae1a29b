// simd.cpp: the pixel kernels of simd.h, compiled once per instruction set by Highway's
// foreach_target and chosen at run time by dynamic dispatch. The threshold kernels compare 64 pixels
// at a time into a word of mask bits and write the runs from the positions where the word changes,
// in one pass over a row and one dispatch per image.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "iconic/simd.cpp"
// AVX-512 with VBMI2 as a target of its own: its byte compress lists a word's changes in one step.
#ifndef HWY_WANT_AVX3_DL
#define HWY_WANT_AVX3_DL
#endif
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include "simd.h"

HWY_BEFORE_NAMESPACE();
namespace vcore {
namespace simd {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// ---- masks to runs ----
// A row segment is read 64 pixels at a time: the compares of a block give a 64-bit word (bit j for
// pixel j), and the word against itself shifted by one pixel gives the changes, the pixels where a
// run starts and the pixels just after a run's last one. Their columns go to a scratch list (a block
// without a change costs one test), and the row's runs are made from pairs of them.

// The bits of the lanes of m as the low Lanes(d) bits of a word, taken from the mask register
// without a trip through memory (a mask stored in parts and read back as one word would stall on
// store forwarding).
template <class D, class M>
HWY_INLINE uint64_t LaneBits(D d, M m) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
  (void)d;
  return static_cast<uint64_t>(m.raw);
#elif HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
  (void)d;
  return hn::detail::BitsFromMask(m);
#else
  uint8_t bytes[8] = {};
  hn::StoreMaskBits(d, m, bytes);
  uint64_t w = 0;
  for (int k = 0; k < 8; ++k) w |= uint64_t(bytes[k]) << (8 * k);
  return w;
#endif
}

// The index of the lowest set bit of w; any value below 65 when w is 0.
HWY_INLINE int32_t LowBit(uint64_t w) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2 && !defined(HWY_DISABLE_BMI2_FMA)
  return static_cast<int32_t>(_tzcnt_u64(w));  // 64 for 0
#else
  return static_cast<int32_t>(hwy::Num0BitsBelowLS1Bit_Nonzero64(w | (uint64_t(1) << 63)));
#endif
}

// The columns a change list needs beyond a segment's length: a word's writes reach 64 past the
// changes before it, and those are at most the pixels before the word plus one.
constexpr size_t kChangeSlack = 72;

// The changes of one row segment, as columns in order: a start, the column after its run, a start...
struct Changes {
  int32_t* HWY_RESTRICT col;  // room for the segment's length + kChangeSlack columns
  size_t count = 0;
  uint64_t fill = 0;  // every bit the segment's previous pixel (all set or all clear)

  // Takes the mask w of 64 pixels from column `at` on. Column lists are written ahead of the
  // changes (past the end the values are ignored): 16 at a time with a byte compress, else the
  // first three one by one, so a word of up to three changes takes no data-dependent branch (three
  // written unconditionally and a loop for the rest measured faster than four, on images of three
  // and four changes a word). A word that only continues the previous pixel costs one compare.
  HWY_INLINE void word(uint64_t w, int32_t at) {
    const uint64_t before = fill;
    fill = static_cast<uint64_t>(static_cast<int64_t>(w) >> 63);
    if (w == before) return;
    // The previous pixel shifted in at bit 0: (w << 1) + 1 exactly when before is all set.
    uint64_t c = w ^ ((w << 1) - before);
    const size_t n = hwy::PopCount(c);
    int32_t* HWY_RESTRICT q = col + count;
#if HWY_ARCH_X86 && HWY_TARGET == HWY_AVX3_DL
    // The bit indices of the changes, packed in order by one byte compress, widened and offset 16
    // at a time (16 columns are written; those past the changes are ignored).
    const __m512i iota = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                                         44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                                         25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,
                                         4, 3, 2, 1, 0);
    const __m512i idx = _mm512_maskz_compress_epi8(_cvtu64_mask64(c), iota);
    // Most words hold at most 8 changes: those take one 256-bit widening and store, which cost
    // half of the 512-bit ones on cores that split 512-bit operations.
    const __m512i base = _mm512_set1_epi32(at);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q),
                        _mm256_add_epi32(_mm256_cvtepu8_epi32(_mm512_castsi512_si128(idx)), _mm512_castsi512_si256(base)));
    if (HWY_UNLIKELY(n > 8)) {
      _mm512_storeu_si512(q, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(idx)), base));
      if (n > 16) {
        _mm512_storeu_si512(q + 16, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(idx, 1)), base));
        _mm512_storeu_si512(q + 32, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(idx, 2)), base));
        _mm512_storeu_si512(q + 48, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(idx, 3)), base));
      }
    }
#else
    q[0] = at + LowBit(c);
    c &= c - 1;
    q[1] = at + LowBit(c);
    c &= c - 1;
    q[2] = at + LowBit(c);
    c &= c - 1;
    for (size_t k = 3; HWY_UNLIKELY(c != 0); c &= c - 1, ++k) q[k] = at + LowBit(c);
#endif
    count += n;
  }
};

// The runs of the domain of an image `width` pixels wide whose bits the kernel sets, appended to
// out: kernel.block(at) gives the mask of the 64 pixels from pixel offset `at` on, kernel.last(at,
// m) the mask of the m < 64 pixels from `at` on (the bits above zero). One call per image, so the
// target is chosen once and the row loop makes no call through a pointer.
// A run is three 32-bit fields in a row, so a run list can be written as one array of them.
static_assert(sizeof(iconic::Run) == 3 * sizeof(int32_t) && offsetof(iconic::Run, cb) == sizeof(int32_t) &&
                  offsetof(iconic::Run, ce) == 2 * sizeof(int32_t),
              "runs are three packed 32-bit fields");

// Writes the runs of one segment of `row` from its changes (an even number of them) from o on, and
// answers the end of them (o has room for kRunSlack runs more).
// With AVX-512, 16 runs at a time: the ends less one, then three two-table permutes place row,
// start and end of each run, written whole (the list has room for 15 runs more than it keeps, and
// the change list is read up to 31 columns past its changes, within its slack). Elsewhere a vector
// of starts and one of ends (less one) from two vectors of changes, stored interleaved with the row.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
constexpr size_t kRunSlack = 15;
HWY_INLINE iconic::Run* PairRuns(const int32_t* HWY_RESTRICT c, size_t changes, int32_t row, iconic::Run* o) {
  const size_t runs = changes / 2;
  int32_t* HWY_RESTRICT f = &o->row;
  const __m512i ends = _mm512_set_epi32(1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0);
  const __m512i vrow = _mm512_set1_epi32(row);
  // Field t of the 48 (run t / 3; row, start, end) is change 2 * (t / 3) + t % 3 - 1 of the 32:
  // lanes 16.. of the second table stand for the row (or, for the middle part, the second half
  // of the changes, with the row lanes blended in).
  const __m512i first = _mm512_set_epi32(16, 9, 8, 16, 7, 6, 16, 5, 4, 16, 3, 2, 16, 1, 0, 16);
  const __m512i middle = _mm512_set_epi32(20, 0, 19, 18, 0, 17, 16, 0, 15, 14, 0, 13, 12, 0, 11, 10);
  const __mmask16 middle_rows = 0x4924;
  const __m512i last = _mm512_set_epi32(15, 14, 16, 13, 12, 16, 11, 10, 16, 9, 8, 16, 7, 6, 16, 5);
  for (size_t k = 0; k < runs; k += 16) {
    const __m512i lo = _mm512_sub_epi32(_mm512_loadu_si512(c + 2 * k), ends);
    const __m512i hi = _mm512_sub_epi32(_mm512_loadu_si512(c + 2 * k + 16), ends);
    _mm512_storeu_si512(f + 3 * k, _mm512_permutex2var_epi32(lo, first, vrow));
    _mm512_storeu_si512(f + 3 * k + 16, _mm512_mask_blend_epi32(middle_rows, _mm512_permutex2var_epi32(lo, middle, hi), vrow));
    _mm512_storeu_si512(f + 3 * k + 32, _mm512_permutex2var_epi32(hi, last, vrow));
  }
  return o + runs;
}
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
// 8 runs at a time: the 16 changes in two vectors (ends less one) are placed by four lane permutes
// into the 24 fields, the row blended in, and written as three whole vectors (the list has room for
// 7 runs more than it keeps; the change list is read up to 15 columns past its changes).
constexpr size_t kRunSlack = 7;
HWY_INLINE iconic::Run* PairRuns(const int32_t* HWY_RESTRICT c, size_t changes, int32_t row, iconic::Run* o) {
  const size_t runs = changes / 2;
  int32_t* HWY_RESTRICT f = &o->row;
  const __m256i ends = _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1);
  const __m256i vrow = _mm256_set1_epi32(row);
  // Fields 0..7: row s0 e0 row s1 e1 row s2; 8..15: e2 row s3 e3 row s4 e4 row; 16..23: s5 e5 row
  // s6 e6 row s7 e7 (the lanes a row takes are any in the permutes).
  const __m256i first = _mm256_setr_epi32(0, 0, 1, 0, 2, 3, 0, 4);
  const __m256i middle_lo = _mm256_setr_epi32(5, 0, 6, 7, 0, 0, 0, 0);
  const __m256i middle_hi = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 1, 0);
  const __m256i last = _mm256_setr_epi32(2, 3, 0, 4, 5, 0, 6, 7);
  for (size_t k = 0; k < runs; k += 8) {
    const __m256i lo = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 2 * k)), ends);
    const __m256i hi = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 2 * k + 8)), ends);
    const __m256i f0 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(lo, first), vrow, 0x49);
    const __m256i f1 = _mm256_blend_epi32(
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(lo, middle_lo), _mm256_permutevar8x32_epi32(hi, middle_hi), 0x60),
        vrow, 0x92);
    const __m256i f2 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(hi, last), vrow, 0x24);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(f + 3 * k), f0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(f + 3 * k + 8), f1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(f + 3 * k + 16), f2);
  }
  return o + runs;
}
#else
constexpr size_t kRunSlack = 0;
HWY_INLINE iconic::Run* PairRuns(const int32_t* HWY_RESTRICT c, size_t changes, int32_t row, iconic::Run* to) {
  const size_t runs = changes / 2;
  iconic::Run* HWY_RESTRICT o = to;
  size_t k = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::CappedTag<int32_t, 8> d;
  const size_t N = hn::Lanes(d);
  const auto vrow = hn::Set(d, row), one = hn::Set(d, 1);
  int32_t* HWY_RESTRICT fields = &o->row;
  for (; k + N <= runs; k += N) {
    const auto lo = hn::LoadU(d, c + 2 * k), hi = hn::LoadU(d, c + 2 * k + N);
    hn::StoreInterleaved3(vrow, hn::ConcatEven(d, hi, lo), hn::Sub(hn::ConcatOdd(d, hi, lo), one), d, fields + 3 * k);
  }
#endif
  for (; k < runs; ++k) {
    o[k].row = row;
    o[k].cb = c[2 * k];
    o[k].ce = c[2 * k + 1] - 1;
  }
  return to + runs;
}
#endif

template <class Kernel>
void DomainRuns(const Kernel kernel, int32_t width, const iconic::Runs& domain, iconic::Runs* out) {
  size_t pixels = 0, longest = 0;
  for (const iconic::Run& r : domain) {
    const size_t n = static_cast<size_t>(r.ce - r.cb + 1);
    pixels += n;
    longest = std::max(longest, n);
  }
  // One change list for the longest segment, left unset: every column read was written first.
  const std::unique_ptr<int32_t[]> cols(new int32_t[longest + kChangeSlack]);
  int32_t* HWY_RESTRICT list = cols.get();
  RunSink sink(*out, domain.size(), pixels);
  iconic::Run* o = sink.next();
  size_t left = static_cast<size_t>(sink.end() - o);  // the room from o on, in runs
  size_t done = 0;
  for (const iconic::Run& r : domain) {
    const int32_t row = r.row, cb = r.cb, ce = r.ce;
    const size_t n = static_cast<size_t>(ce - cb + 1);
    const int64_t at = static_cast<int64_t>(row) * width + cb;
    Changes ch{list};
    size_t i = 0;
    // Two blocks a step, written out (the unroll pragma is not kept in every build type).
    for (; i + 128 <= n; i += 128) {
      ch.word(kernel.block(at + static_cast<int64_t>(i)), cb + static_cast<int32_t>(i));
      ch.word(kernel.block(at + static_cast<int64_t>(i) + 64), cb + static_cast<int32_t>(i) + 64);
    }
    if (i + 64 <= n) {
      ch.word(kernel.block(at + static_cast<int64_t>(i)), cb + static_cast<int32_t>(i));
      i += 64;
    }
    if (i < n) ch.word(kernel.last(at + static_cast<int64_t>(i), n - i), cb + static_cast<int32_t>(i));
    if (ch.count & 1) list[ch.count++] = ce + 1;  // a run that reaches the segment's end
    const size_t runs = ch.count / 2;
    if (HWY_UNLIKELY(runs + kRunSlack > left)) {
      o = sink.grow(o, runs + kRunSlack, done);
      left = static_cast<size_t>(sink.end() - o);
    }
    o = PairRuns(list, ch.count, row, o);
    left -= runs;
    ++done;
  }
  sink.keep(o);
}

// The low m bits of a word, m < 64.
HWY_INLINE uint64_t LowBits(size_t m) { return (uint64_t(1) << m) - 1; }

// A one-image kernel's bits of the last m < 64 pixels of a row, read through a zero-padded copy
// so that no load passes the row's end.
template <class Kernel, class T>
HWY_INLINE uint64_t LastBits(const Kernel& kernel, const T* HWY_RESTRICT at, size_t m) {
  T q[64] = {};
  std::memcpy(q, at, m * sizeof(T));
  return kernel.bits(q) & LowBits(m);
}

// lo <= p <= hi for byte or 16-bit pixels; kAtLeast: hi is the type's maximum, so p >= lo alone
// decides (one compare a vector, the common case of a threshold up to the brightest value).
template <class T, bool kAtLeast>
struct ThresholdKernel {
  const T* HWY_RESTRICT p;
  T lo, hi;

  HWY_INLINE uint64_t bits(const T* HWY_RESTRICT q) const {
    const hn::CappedTag<T, 64> d;
    const size_t N = hn::Lanes(d);
    uint64_t w = 0;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    // lo <= v <= hi exactly when v - lo (wrapping) is at most hi - lo: one subtraction and one
    // unsigned compare, which these targets have as single instructions; the word is inverted once.
    const auto vlo = hn::Set(d, lo), vrange = hn::Set(d, static_cast<T>(hi - lo));
    for (size_t j = 0; j < 64; j += N) {
      const auto v = hn::LoadU(d, q + j);
      w |= LaneBits(d, kAtLeast ? hn::Lt(v, vlo) : hn::Gt(hn::Sub(v, vlo), vrange)) << j;
    }
    return ~w;
#else
    // lo <= v <= hi exactly when clamping v to [lo, hi] leaves it unchanged.
    const auto vlo = hn::Set(d, lo), vhi = hn::Set(d, hi);
    for (size_t j = 0; j < 64; j += N) {
      const auto v = hn::LoadU(d, q + j);
      const auto clamped = kAtLeast ? hn::Max(v, vlo) : hn::Min(hn::Max(v, vlo), vhi);
      w |= LaneBits(d, hn::Eq(clamped, v)) << j;
    }
    return w;
#endif
  }
  HWY_INLINE uint64_t block(int64_t at) const { return bits(p + at); }
  HWY_INLINE uint64_t last(int64_t at, size_t m) const { return LastBits(*this, p + at, m); }
};

#if HWY_ARCH_X86 && HWY_TARGET >= HWY_AVX2 && HWY_TARGET <= HWY_SSSE3
// lo <= p <= hi for byte pixels as the sign bits of one saturating step, which the byte mask
// instruction reads directly (no compare): with kRange, x = p - lo (wrapping) is compared with the
// range hi - lo, else p itself with lo. kUp: the step adds k, else subtracts it; the sign bit is
// then set exactly for p >= lo, or (kRange) for x > hi - lo, and that word is inverted.
//   p >= lo:          lo <= 128: p + (128 - lo) >= 128;  lo > 128: p - (lo - 128) >= 128
//   x > r = hi - lo:  r <= 127:  x + (127 - r) >= 128;   r > 127:  x - (r - 127) >= 128
template <bool kRange, bool kUp>
struct ByteSignKernel {
  const uint8_t* HWY_RESTRICT p;
  uint8_t lo, k;

  HWY_INLINE uint64_t bits(const uint8_t* HWY_RESTRICT q) const {
    const hn::CappedTag<uint8_t, 64> d;
    const size_t N = hn::Lanes(d);
    const auto vlo = hn::Set(d, lo), vk = hn::Set(d, k);
    uint64_t w = 0;
    for (size_t j = 0; j < 64; j += N) {
      auto v = hn::LoadU(d, q + j);
      if (kRange) v = hn::Sub(v, vlo);
      v = kUp ? hn::SaturatedAdd(v, vk) : hn::SaturatedSub(v, vk);
#if HWY_TARGET == HWY_AVX2
      const uint64_t sign = static_cast<uint32_t>(_mm256_movemask_epi8(v.raw));
#else
      const uint64_t sign = static_cast<uint32_t>(_mm_movemask_epi8(v.raw));
#endif
      w |= sign << j;
    }
    return kRange ? ~w : w;
  }
  HWY_INLINE uint64_t block(int64_t at) const { return bits(p + at); }
  HWY_INLINE uint64_t last(int64_t at, size_t m) const { return LastBits(*this, p + at, m); }
};
#endif

template <class T>
void ThresholdRuns(const T* p, int32_t width, const iconic::Runs& domain, T lo, T hi, iconic::Runs* out) {
#if HWY_ARCH_X86 && HWY_TARGET >= HWY_AVX2 && HWY_TARGET <= HWY_SSSE3
  if constexpr (sizeof(T) == 1) {
    if (hi == 255) {
      if (lo <= 128)
        DomainRuns(ByteSignKernel<false, true>{p, lo, static_cast<uint8_t>(128 - lo)}, width, domain, out);
      else
        DomainRuns(ByteSignKernel<false, false>{p, lo, static_cast<uint8_t>(lo - 128)}, width, domain, out);
    } else {
      const int r = hi - lo;
      if (r <= 127)
        DomainRuns(ByteSignKernel<true, true>{p, lo, static_cast<uint8_t>(127 - r)}, width, domain, out);
      else
        DomainRuns(ByteSignKernel<true, false>{p, lo, static_cast<uint8_t>(r - 127)}, width, domain, out);
    }
  } else
#endif
  {
    if (hi == std::numeric_limits<T>::max())
      DomainRuns(ThresholdKernel<T, true>{p, lo, hi}, width, domain, out);
    else
      DomainRuns(ThresholdKernel<T, false>{p, lo, hi}, width, domain, out);
  }
}
void ThresholdRunsU8(const uint8_t* p, int32_t width, const iconic::Runs& domain, uint8_t lo, uint8_t hi,
                     iconic::Runs* out) {
  ThresholdRuns<uint8_t>(p, width, domain, lo, hi, out);
}
void ThresholdRunsU16(const uint16_t* p, int32_t width, const iconic::Runs& domain, uint16_t lo, uint16_t hi,
                      iconic::Runs* out) {
  ThresholdRuns<uint16_t>(p, width, domain, lo, hi, out);
}

// dyn_threshold of byte pixels on d = a - b in 16-bit lanes, for one mode (see simd.h); mode 1
// (d <= -k) is mode 0 of the images swapped (b - a >= k).
template <int kMode>
struct DynThresholdKernel {
  const uint8_t* HWY_RESTRICT a;
  const uint8_t* HWY_RESTRICT b;
  int16_t k;  // the bound, clamped to -256..256: the difference of two bytes lies in -255..255

  HWY_INLINE uint64_t bits(const uint8_t* HWY_RESTRICT qa, const uint8_t* HWY_RESTRICT qb) const {
    const hn::CappedTag<int16_t, 64> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t N = hn::Lanes(d16);
    const auto vk = hn::Set(d16, k);
    uint64_t w = 0;
    for (size_t j = 0; j < 64; j += N) {
      const auto diff = hn::Sub(hn::PromoteTo(d16, hn::LoadU(d8, qa + j)), hn::PromoteTo(d16, hn::LoadU(d8, qb + j)));
      if (kMode == 0) w |= LaneBits(d16, hn::Not(hn::Lt(diff, vk))) << j;               // diff >= k
      if (kMode == 2) w |= LaneBits(d16, hn::Not(hn::Lt(vk, hn::Abs(diff)))) << j;      // |diff| <= k
      if (kMode == 3) w |= LaneBits(d16, hn::Not(hn::Lt(hn::Abs(diff), vk))) << j;      // |diff| >= k
    }
    return w;
  }
  HWY_INLINE uint64_t block(int64_t at) const { return bits(a + at, b + at); }
  HWY_INLINE uint64_t last(int64_t at, size_t m) const {
    uint8_t qa[64] = {}, qb[64] = {};
    std::memcpy(qa, a + at, m);
    std::memcpy(qb, b + at, m);
    return bits(qa, qb) & LowBits(m);
  }
};

void DynThresholdRunsU8(const uint8_t* a, const uint8_t* b, int32_t width, const iconic::Runs& domain, int mode, int k,
                        iconic::Runs* out) {
  const int16_t kk = static_cast<int16_t>(k < -256 ? -256 : k > 256 ? 256 : k);
  switch (mode) {
    case 0: DomainRuns(DynThresholdKernel<0>{a, b, kk}, width, domain, out); break;
    case 1: DomainRuns(DynThresholdKernel<0>{b, a, kk}, width, domain, out); break;
    case 2: DomainRuns(DynThresholdKernel<2>{a, b, kk}, width, domain, out); break;
    default: DomainRuns(DynThresholdKernel<3>{a, b, kk}, width, domain, out); break;
  }
}

// ---- rows of bits for the morphology of regions ----

// dst = x op (x moved s columns one way) op (x moved s the other way), op | or & (kAnd).
template <bool kAnd>
HWY_INLINE void SpreadStep(const uint64_t* HWY_RESTRICT x, uint64_t* HWY_RESTRICT dst, size_t words, int64_t s) {
  const hn::CappedTag<uint64_t, 4> d;
  const size_t N = hn::Lanes(d);
  const size_t q = static_cast<size_t>(s / 64);
  const int r = static_cast<int>(s % 64);
  auto op = [](auto a, auto b) { return kAnd ? hn::And(a, b) : hn::Or(a, b); };
  if (r == 0) {
    for (size_t i = 0; i < words; i += N)
      hn::StoreU(op(hn::LoadU(d, x + i), op(hn::LoadU(d, x + i - q), hn::LoadU(d, x + i + q))), d, dst + i);
    return;
  }
  for (size_t i = 0; i < words; i += N) {
    const auto from_left = hn::Or(hn::ShiftLeftSame(hn::LoadU(d, x + i - q), r), hn::ShiftRightSame(hn::LoadU(d, x + i - q - 1), 64 - r));
    const auto from_right = hn::Or(hn::ShiftRightSame(hn::LoadU(d, x + i + q), r), hn::ShiftLeftSame(hn::LoadU(d, x + i + q + 1), 64 - r));
    hn::StoreU(op(hn::LoadU(d, x + i), op(from_left, from_right)), d, dst + i);
  }
}

// Moves by m columns in steps of 1, 2, 4, ... (each step's reach joins the reach so far).
template <bool kAnd>
HWY_INLINE void Spread(uint64_t** x, uint64_t** tmp, size_t words, int64_t m) {
  for (int64_t done = 0; done < m;) {
    const int64_t s = std::min(done + 1, m - done);
    SpreadStep<kAnd>(*x, *tmp, words, s);
    std::swap(*x, *tmp);
    done += s;
  }
}

template <bool kAnd>
HWY_INLINE uint64_t* DiscRowOf(const uint64_t* const* rows, const size_t* count, const int64_t* move, size_t levels,
                               size_t words, uint64_t* x, uint64_t* tmp) {
  const hn::CappedTag<uint64_t, 4> d;
  const size_t N = hn::Lanes(d);
  for (size_t i = 0; i < words; i += N) hn::StoreU(kAnd ? hn::Not(hn::Zero(d)) : hn::Zero(d), d, x + i);
  size_t at = 0;
  for (size_t j = 0; j < levels; ++j) {
    Spread<kAnd>(&x, &tmp, words, move[j]);
    for (size_t e = at + count[j]; at < e; ++at) {
      const uint64_t* HWY_RESTRICT y = rows[at];
      for (size_t i = 0; i < words; i += N) {
        const auto a = hn::LoadU(d, x + i), b = hn::LoadU(d, y + i);
        hn::StoreU(kAnd ? hn::And(a, b) : hn::Or(a, b), d, x + i);
      }
    }
  }
  Spread<kAnd>(&x, &tmp, words, move[levels]);
  return x;
}

uint64_t* DiscRow(bool dilate, const uint64_t* const* rows, const size_t* count, const int64_t* move, size_t levels,
                  size_t words, uint64_t* x, uint64_t* tmp) {
  return dilate ? DiscRowOf<false>(rows, count, move, levels, words, x, tmp)
                : DiscRowOf<true>(rows, count, move, levels, words, x, tmp);
}

// out[i] = lut[p[i]] with the table split into sixteen 16-byte parts: the low nibble looks up
// within every part, the high nibble picks the part.
void LookupU8(const uint8_t* HWY_RESTRICT p, size_t n, const uint8_t* HWY_RESTRICT lut, uint8_t* HWY_RESTRICT out) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<uint8_t> d;
  const size_t N = hn::Lanes(d);
  if (N >= 16) {
    const auto low_mask = hn::Set(d, uint8_t(0x0F));
    for (; i + N <= n; i += N) {
      const auto v = hn::LoadU(d, p + i);
      const auto low = hn::And(v, low_mask);
      const auto high = hn::ShiftRight<4>(v);
      auto r = hn::Zero(d);
      // Unrolled in every build type, so the sixteen lookups are scheduled together.
#pragma GCC unroll 16
      for (int h = 0; h < 16; ++h) {
        const auto part = hn::TableLookupBytes(hn::LoadDup128(d, lut + 16 * h), low);
        r = hn::IfThenElse(hn::Eq(high, hn::Set(d, static_cast<uint8_t>(h))), part, r);
      }
      hn::StoreU(r, d, out + i);
    }
  }
#endif
  for (; i < n; ++i) out[i] = lut[p[i]];
}

void ArithExactU8(int op, const uint8_t* HWY_RESTRICT a, const uint8_t* HWY_RESTRICT b, size_t n, uint8_t* HWY_RESTRICT out) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<uint8_t> d;
  const size_t N = hn::Lanes(d);
  if (op == 0) {
    for (; i + N <= n; i += N) hn::StoreU(hn::SaturatedAdd(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), d, out + i);
  } else if (op == 1) {
    for (; i + N <= n; i += N) hn::StoreU(hn::SaturatedSub(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), d, out + i);
  } else {
    const hn::Rebind<uint16_t, hn::Half<decltype(d)>> dw;
    const hn::Rebind<uint8_t, decltype(dw)> dn;
    const size_t W = hn::Lanes(dw);
    const auto cap = hn::Set(dw, uint16_t(255));
    for (; i + W <= n; i += W) {
      const auto prod = hn::Mul(hn::PromoteTo(dw, hn::LoadU(dn, a + i)), hn::PromoteTo(dw, hn::LoadU(dn, b + i)));
      // Capped at 255 the product fits a signed 16-bit lane, which demotes to bytes.
      const hn::Rebind<int16_t, decltype(dw)> ds;
      hn::StoreU(hn::DemoteTo(dn, hn::BitCast(ds, hn::Min(prod, cap))), dn, out + i);
    }
  }
#endif
  for (; i < n; ++i) {
    const int v = op == 0 ? a[i] + b[i] : op == 1 ? a[i] - b[i] : a[i] * b[i];
    out[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

void InvertU8(const uint8_t* HWY_RESTRICT p, size_t n, uint8_t* HWY_RESTRICT out) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<uint8_t> d;
  const size_t N = hn::Lanes(d);
  const auto max = hn::Set(d, uint8_t(255));
  for (; i + N <= n; i += N) hn::StoreU(hn::Sub(max, hn::LoadU(d, p + i)), d, out + i);
#endif
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(255 - p[i]);
}

}  // namespace HWY_NAMESPACE
}  // namespace simd
}  // namespace vcore
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vcore {
namespace simd {

HWY_EXPORT(ThresholdRunsU8);
HWY_EXPORT(ThresholdRunsU16);
HWY_EXPORT(DynThresholdRunsU8);
HWY_EXPORT(LookupU8);
HWY_EXPORT(ArithExactU8);
HWY_EXPORT(InvertU8);
HWY_EXPORT(DiscRow);

void threshold_runs_u8(const uint8_t* p, int32_t width, const iconic::Runs& domain, uint8_t lo, uint8_t hi,
                       iconic::Runs* out) {
  HWY_DYNAMIC_DISPATCH(ThresholdRunsU8)(p, width, domain, lo, hi, out);
}
void threshold_runs_u16(const uint16_t* p, int32_t width, const iconic::Runs& domain, uint16_t lo, uint16_t hi,
                        iconic::Runs* out) {
  HWY_DYNAMIC_DISPATCH(ThresholdRunsU16)(p, width, domain, lo, hi, out);
}
void dyn_threshold_runs_u8(const uint8_t* a, const uint8_t* b, int32_t width, const iconic::Runs& domain, int mode,
                           int k, iconic::Runs* out) {
  HWY_DYNAMIC_DISPATCH(DynThresholdRunsU8)(a, b, width, domain, mode, k, out);
}

// The pixel value of v as the scalar path stores it: rounded half up, clipped to 0..255 (NaN 0).
inline uint8_t byte_of(double v) {
  const double r = std::floor(v + 0.5);
  return static_cast<uint8_t>(!(r >= 0) ? 0 : r > 255 ? 255 : r);
}

void scale_u8(const uint8_t* p, size_t n, double mult, double add, uint8_t* out) {
  uint8_t lut[256];
  for (int v = 0; v < 256; ++v) lut[v] = byte_of(v * mult + add);
  HWY_DYNAMIC_DISPATCH(LookupU8)(p, n, lut, out);
}

void arith_u8(Arith op, const uint8_t* a, const uint8_t* b, size_t n, double mult, double add, uint8_t* out) {
  if (mult == 1.0 && add == 0.0) {
    HWY_DYNAMIC_DISPATCH(ArithExactU8)(static_cast<int>(op), a, b, n, out);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const double g1 = a[i], g2 = b[i];
    const double v = op == Arith::Add ? g1 + g2 : op == Arith::Sub ? g1 - g2 : g1 * g2;
    out[i] = byte_of(v * mult + add);
  }
}

void invert_u8(const uint8_t* p, size_t n, uint8_t* out) { HWY_DYNAMIC_DISPATCH(InvertU8)(p, n, out); }

uint64_t* disc_row(bool dilate, const uint64_t* const* rows, const size_t* count, const int64_t* move, size_t levels,
                   size_t words, uint64_t* x, uint64_t* tmp) {
  return HWY_DYNAMIC_DISPATCH(DiscRow)(dilate, rows, count, move, levels, words, x, tmp);
}

std::vector<std::pair<int64_t, std::string>> targets() {
  std::vector<std::pair<int64_t, std::string>> out;
  for (int64_t t : hwy::SupportedAndGeneratedTargets()) out.emplace_back(t, hwy::TargetName(t));
  return out;
}

void restrict_targets(int64_t t) { hwy::SetSupportedTargetsForTest(t); }

}  // namespace simd
}  // namespace vcore
#endif  // HWY_ONCE
