// real_to_int.h: the check of a real about to be converted to a 64-bit integer.
#ifndef VESKARCORE_SRC_RUNTIME_REAL_TO_INT_H
#define VESKARCORE_SRC_RUNTIME_REAL_TO_INT_H

namespace vcore {

// Whether a real lies inside the range of a 64-bit integer it is about to be converted to (after
// the rounding the caller applies), so that the conversion is defined: false for NaN, the
// infinities and every value whose truncation leaves [-2^63, 2^63). A real that came from outside
// is checked before it is converted; an out-of-range value is a parameter error.
inline bool real_fits_int64(double v) noexcept { return v >= -0x1p63 && v < 0x1p63; }

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_REAL_TO_INT_H
