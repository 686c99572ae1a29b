// simd.cpp: the pixel kernels of simd.h, compiled once per instruction set by Highway's
// foreach_target and chosen at run time by dynamic dispatch. The comparison kernels write bit
// masks a whole vector at a time (one compare, one mask store per vector); bits_to_runs turns those
// masks into runs 64 pixels at a time from the positions where the mask changes.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simd.h"

HWY_BEFORE_NAMESPACE();
namespace vcore {
namespace simd {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Sets the bits of pixels [from, n) one by one, for the tail a vector does not cover.
template <class Keep>
void tail_bits(size_t from, size_t n, uint64_t* bits, Keep keep) {
  for (size_t i = from; i < n; ++i)
    if (keep(i)) bits[i >> 6] |= uint64_t(1) << (i & 63);
}

// Clears the bytes of a mask of n pixels from pixel `from` (a multiple of 8) on, which the vector
// stores did not write.
inline void clear_rest(uint64_t* bits, size_t from, size_t n) {
  const size_t bytes = ((n + 63) / 64) * sizeof(uint64_t);
  std::memset(reinterpret_cast<uint8_t*>(bits) + from / 8, 0, bytes - from / 8);
}

template <class T>
void ThresholdBits(const T* HWY_RESTRICT p, size_t n, T lo, T hi, uint64_t* HWY_RESTRICT bits) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<T> d;
  const size_t N = hn::Lanes(d);
  if (N >= 8 && N % 8 == 0) {
    const auto vlo = hn::Set(d, lo), vhi = hn::Set(d, hi);
    uint8_t* out = reinterpret_cast<uint8_t*>(bits);
    for (; i + N <= n; i += N) {
      const auto v = hn::LoadU(d, p + i);
      // lo <= v <= hi exactly when clamping v to [lo, hi] leaves it unchanged.
      const auto m = hn::Eq(hn::Min(hn::Max(v, vlo), vhi), v);
      hn::StoreMaskBits(d, m, out + i / 8);
    }
  }
#endif
  clear_rest(bits, i, n);
  tail_bits(i, n, bits, [&](size_t k) { return p[k] >= lo && p[k] <= hi; });
}

void ThresholdBitsU8(const uint8_t* p, size_t n, uint8_t lo, uint8_t hi, uint64_t* bits) {
  ThresholdBits<uint8_t>(p, n, lo, hi, bits);
}
void ThresholdBitsU16(const uint16_t* p, size_t n, uint16_t lo, uint16_t hi, uint64_t* bits) {
  ThresholdBits<uint16_t>(p, n, lo, hi, bits);
}

inline bool dyn_keep(int mode, int diff, int k) {
  switch (mode) {
    case 0: return diff >= k;
    case 1: return -diff >= k;
    case 2: return std::abs(diff) <= k;
    default: return std::abs(diff) >= k;
  }
}

void DynThresholdBitsU8(const uint8_t* HWY_RESTRICT a, const uint8_t* HWY_RESTRICT b, size_t n, int mode, int k,
                        uint64_t* HWY_RESTRICT bits) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<int16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const size_t N = hn::Lanes(d16);
  if (N >= 8 && N % 8 == 0) {
    // The difference of two bytes lies in -255..255; a bound beyond that decides alone.
    const int16_t kk = static_cast<int16_t>(k < -256 ? -256 : k > 256 ? 256 : k);
    const auto vk = hn::Set(d16, kk), vnk = hn::Set(d16, static_cast<int16_t>(-kk));
    uint8_t* out = reinterpret_cast<uint8_t*>(bits);
    for (; i + N <= n; i += N) {
      const auto diff = hn::Sub(hn::PromoteTo(d16, hn::LoadU(d8, a + i)), hn::PromoteTo(d16, hn::LoadU(d8, b + i)));
      auto m = hn::Not(hn::Lt(diff, vk));                   // mode 0: diff >= k
      if (mode == 1) m = hn::Not(hn::Lt(vnk, diff));        // diff <= -k
      if (mode == 2) m = hn::Not(hn::Lt(vk, hn::Abs(diff)));  // |diff| <= k
      if (mode == 3) m = hn::Not(hn::Lt(hn::Abs(diff), vk));  // |diff| >= k
      hn::StoreMaskBits(d16, m, out + i / 8);
    }
  }
#endif
  clear_rest(bits, i, n);
  tail_bits(i, n, bits, [&](size_t j) { return dyn_keep(mode, int(a[j]) - int(b[j]), k); });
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

HWY_EXPORT(ThresholdBitsU8);
HWY_EXPORT(ThresholdBitsU16);
HWY_EXPORT(DynThresholdBitsU8);
HWY_EXPORT(LookupU8);
HWY_EXPORT(ArithExactU8);
HWY_EXPORT(InvertU8);

void threshold_bits_u8(const uint8_t* p, size_t n, uint8_t lo, uint8_t hi, uint64_t* bits) {
  HWY_DYNAMIC_DISPATCH(ThresholdBitsU8)(p, n, lo, hi, bits);
}
void threshold_bits_u16(const uint16_t* p, size_t n, uint16_t lo, uint16_t hi, uint64_t* bits) {
  HWY_DYNAMIC_DISPATCH(ThresholdBitsU16)(p, n, lo, hi, bits);
}
void dyn_threshold_bits_u8(const uint8_t* a, const uint8_t* b, size_t n, int mode, int k, uint64_t* bits) {
  HWY_DYNAMIC_DISPATCH(DynThresholdBitsU8)(a, b, n, mode, k, bits);
}

// The pixel value of v as the scalar path stores it: rounded half up, clipped to 0..255.
inline uint8_t byte_of(double v) {
  const double r = std::floor(v + 0.5);
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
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

size_t bits_to_runs(const uint64_t* bits, size_t n, int32_t row, int32_t cb, iconic::Run* out) {
  // The positions where the mask changes (a run start into a set bit, the pixel after a run into a
  // clear bit) alternate start, end, start, ...; each end closes the run its start opened. The runs
  // are written field by field into their place (a Run built as a temporary and copied would go
  // through the stack as two 4-byte stores read back by one 8-byte load, a store-forwarding stall
  // per run).
  size_t count = 0;
  int32_t start = 0;
  bool open = false;
  const size_t words = (n + 63) / 64;
  uint64_t prev = 0;  // the last pixel of the previous word, in bit 0
  for (size_t k = 0; k < words; ++k) {
    const uint64_t w = bits[k];
    uint64_t change = w ^ ((w << 1) | prev);
    prev = w >> 63;
    const int32_t base = static_cast<int32_t>(k * 64);
    while (change) {
      const int32_t p = base + __builtin_ctzll(change);
      change &= change - 1;
      if (open) {
        out[count].row = row;
        out[count].cb = cb + start;
        out[count].ce = cb + p - 1;
        ++count;
      } else {
        start = p;
      }
      open = !open;
    }
  }
  if (open) {  // a run that reaches the end
    out[count].row = row;
    out[count].cb = cb + start;
    out[count].ce = cb + static_cast<int32_t>(n) - 1;
    ++count;
  }
  return count;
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
