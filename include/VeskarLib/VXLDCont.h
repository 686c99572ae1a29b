// VXLDCont.h: the class of XLD contours.
// Copies hold references of their own; the constructors from a foreign key test its object class.
// The frame and the operator members are generated from the registry (classes.tsv, members/); the
// constructors that make contours from a region or from points are written here.
//
//   VXLDCont border(region, "border");           // the contours of the region's borders
//   VXLDCont path(VTuple(rows), VTuple(cols));    // one contour through the given points
#ifndef VESKARLIB_VXLDCONT_H
#define VESKARLIB_VXLDCONT_H

#include "VeskarLib/VXLD.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VXLDCont : public VXLD {
 public:
#include "VeskarLib/VXLDCont.frame.inc"

  // The contours of a region (gen_contour_region_xld) in the given mode; the text goes with the
  // interface encoding, the wide one as wide text. The result is not class-tested; a failing
  // operator throws VOperatorException and no object comes into being.
  VXLDCont(const VRegion& region, const VString& mode);
  VXLDCont(const VRegion& region, const char* mode);
  VXLDCont(const VRegion& region, const wchar_t* mode);
  // One contour through the points (gen_contour_polygon_xld), both tuples passed as they are.
  VXLDCont(const VTuple& rows, const VTuple& columns);
#include "VeskarLib/VXLDCont.members.inc"
};

#include "VeskarLib/VXLDCont.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VXLDCont.uses.inc"

#endif  // VESKARLIB_VXLDCONT_H
