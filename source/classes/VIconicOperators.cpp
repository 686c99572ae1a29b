// VIconicOperators.cpp: the free operators on images and regions. Each forwards to one generated
// member of VImage or VRegion; only the intersection with an image's domain and the two subset tests
// make more than one call, and their temporaries are locals, released on every path.
#include "VeskarLib/VIconicOperators.h"

#include <limits>

#include "VeskarLib/VTuple.h"
#include "VeskarLib/VTupleOperators.h"

namespace VeskarLib {

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

}  // namespace

VImage operator+(const VImage& a, const VImage& b) { return a.AddImage(b, 1.0, 0.0); }
VImage operator-(const VImage& a, const VImage& b) { return a.SubImage(b, 1.0, 0.0); }
VImage operator*(const VImage& a, const VImage& b) { return a.MultImage(b, 1.0, 0.0); }
VImage operator+(const VImage& a, double d) { return a.ScaleImage(1.0, d); }
VImage operator+(double d, const VImage& a) { return a.ScaleImage(1.0, d); }
VImage operator-(const VImage& a, double d) { return a.ScaleImage(1.0, -d); }
VImage operator*(const VImage& a, double d) { return a.ScaleImage(d, 0.0); }
VImage operator*(double d, const VImage& a) { return a.ScaleImage(d, 0.0); }
VImage operator/(const VImage& a, double d) { return a.ScaleImage(1.0 / d, 0.0); }

VRegion operator>=(const VImage& a, const VImage& b) { return a.DynThreshold(b, 0.0, "light"); }
VRegion operator<=(const VImage& a, const VImage& b) { return a.DynThreshold(b, 0.0, "dark"); }
VRegion operator>=(const VImage& a, double d) { return a.Threshold(d, kLargest); }
VRegion operator<=(double d, const VImage& a) { return a.Threshold(d, kLargest); }
VRegion operator<=(const VImage& a, double d) { return a.Threshold(-kLargest, d); }
VRegion operator>=(double d, const VImage& a) { return a.Threshold(-kLargest, d); }

VImage operator&(const VImage& a, const VRegion& r) { return a.ReduceDomain(r); }

VRegion operator&(const VRegion& a, const VRegion& b) { return a.Intersection(b); }
VRegion operator|(const VRegion& a, const VRegion& b) { return a.Union2(b); }
VRegion operator/(const VRegion& a, const VRegion& b) { return a.Difference(b); }

VRegion operator&(const VRegion& a, const VImage& i) {
  // The conversion operator is named: for VRegion(i) compilers differ between it and the
  // class-testing constructor from a VObject, which refuses an image instead of taking its domain.
  const VRegion domain = i.operator VRegion();
  return a.Intersection(domain);
}

namespace {
// The number of regions an operand holds: none without a key (the core is not asked, it would refuse
// the missing key), else what count_obj answers.
Vlong RegionCount(const VRegion& r) { return r.IsInitialized() ? r.CountObj() : 0; }
}  // namespace

bool operator<=(const VRegion& a, const VRegion& b) {
  // Both counts are read, a first, before either is looked at.
  const bool singleA = RegionCount(a) == 1;
  const bool singleB = RegionCount(b) == 1;
  if (!singleA || !singleB) {
    return false;
  }
  VRegion rest = a.Difference(b);
  return rest.Area() == Vlong{0};
}

bool operator>=(const VRegion& a, const VRegion& b) { return b <= a; }

VRegion operator+(const VRegion& a, const VRegion& b) { return a.MinkowskiAdd1(b, 1); }
VRegion operator-(const VRegion& a, const VRegion& b) { return a.MinkowskiSub1(b, 1); }
VRegion operator+(const VRegion& a, double d) { return a.DilationCircle(d); }
VRegion operator+(double d, const VRegion& a) { return a.DilationCircle(d); }
VRegion operator-(const VRegion& a, double d) { return a.ErosionCircle(d); }
VRegion operator*(const VRegion& a, double d) { return a.ZoomRegion(d, d); }
VRegion operator*(double d, const VRegion& a) { return a.ZoomRegion(d, d); }

}  // namespace VeskarLib
