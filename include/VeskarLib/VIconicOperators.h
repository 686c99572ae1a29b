// VIconicOperators.h: images and regions combined with the ordinary operators of the language. Each
// operator forwards to one member of VImage or VRegion with fixed extra arguments and answers that
// member's result by value; it keeps no state and adds no core call of its own.
//
//   VRegion bright = img >= 128.0;        // threshold from 128 to the largest double
//   VImage inside = img & bright;         // reduce_domain
//   VRegion grown = bright + 2.5;         // dilation_circle, radius 2.5
//   VRegion both = bright & other;        // intersection
//   bool contained = small <= bright;     // subset test of two single regions
//
// Only the pairings declared here exist (there is no double - VImage, double / VImage,
// double - VRegion nor VRegion / double). The operators catch nothing: a failing member's exception
// passes to the caller unchanged, after every temporary of the operator has been released.
#ifndef VESKARLIB_VICONICOPERATORS_H
#define VESKARLIB_VICONICOPERATORS_H

#include "VeskarLib/VImage.h"
#include "VeskarLib/VRegion.h"

namespace VeskarLib {

// ---- images ----

// add_image of a and b with factor 1.0 and offset 0.0.
VLIB_API VImage operator+(const VImage& a, const VImage& b);
// sub_image of a and b with factor 1.0 and offset 0.0.
VLIB_API VImage operator-(const VImage& a, const VImage& b);
// mult_image of a and b with factor 1.0 and offset 0.0.
VLIB_API VImage operator*(const VImage& a, const VImage& b);
// scale_image with factor 1.0 and offset d.
VLIB_API VImage operator+(const VImage& a, double d);
VLIB_API VImage operator+(double d, const VImage& a);
// scale_image with factor 1.0 and offset -d (the sign flipped: 0.0 passes as -0.0).
VLIB_API VImage operator-(const VImage& a, double d);
// scale_image with factor d and offset 0.0.
VLIB_API VImage operator*(const VImage& a, double d);
VLIB_API VImage operator*(double d, const VImage& a);
// scale_image with factor 1.0 / d and offset 0.0 (d = 0.0 passes an infinite factor to the core).
VLIB_API VImage operator/(const VImage& a, double d);

// dyn_threshold of a against b with offset 0.0, "light": where a is at least b.
VLIB_API VRegion operator>=(const VImage& a, const VImage& b);
// dyn_threshold of a against b with offset 0.0, "dark": where a is at most b.
VLIB_API VRegion operator<=(const VImage& a, const VImage& b);
// threshold from d to the largest finite double: where the image is at least d.
VLIB_API VRegion operator>=(const VImage& a, double d);
VLIB_API VRegion operator<=(double d, const VImage& a);
// threshold from the lowest finite double to d: where the image is at most d.
VLIB_API VRegion operator<=(const VImage& a, double d);
VLIB_API VRegion operator>=(double d, const VImage& a);

// reduce_domain: the images of a restricted to the region r.
VLIB_API VImage operator&(const VImage& a, const VRegion& r);

// ---- regions ----

// intersection of a and b.
VLIB_API VRegion operator&(const VRegion& a, const VRegion& b);
// union2 of a and b.
VLIB_API VRegion operator|(const VRegion& a, const VRegion& b);
// difference: a without b.
VLIB_API VRegion operator/(const VRegion& a, const VRegion& b);
// intersection of a with the domain of the image i (get_domain, then intersection); the domain's
// temporary region is released also when the intersection throws.
VLIB_API VRegion operator&(const VRegion& a, const VImage& i);

// Whether a lies inside b: both single regions (one object each, else false without a further
// call) and the difference a without b has area 0. The object counts are read a first, then b; an
// operand without a key holds no region, so the answer is false, without an exception.
VLIB_API bool operator<=(const VRegion& a, const VRegion& b);
// Whether b lies inside a: exactly b <= a (the count of b read first).
VLIB_API bool operator>=(const VRegion& a, const VRegion& b);

// minkowski_add1 of a with the structuring element b, one iteration.
VLIB_API VRegion operator+(const VRegion& a, const VRegion& b);
// minkowski_sub1 of a with the structuring element b, one iteration.
VLIB_API VRegion operator-(const VRegion& a, const VRegion& b);
// dilation_circle with radius d.
VLIB_API VRegion operator+(const VRegion& a, double d);
VLIB_API VRegion operator+(double d, const VRegion& a);
// erosion_circle with radius d.
VLIB_API VRegion operator-(const VRegion& a, double d);
// zoom_region with d for both factors.
VLIB_API VRegion operator*(const VRegion& a, double d);
VLIB_API VRegion operator*(double d, const VRegion& a);

}  // namespace VeskarLib

#endif  // VESKARLIB_VICONICOPERATORS_H
