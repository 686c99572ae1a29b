// VXLDPoly.h: the class of XLD polygons.
// Copies hold references of their own; the constructors from a foreign key test its object class.
// The frame and the operator members are generated from the registry (classes.tsv, members/).
#ifndef VESKARLIB_VXLDPOLY_H
#define VESKARLIB_VXLDPOLY_H

#include "VeskarLib/VXLD.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VXLDPoly : public VXLD {
 public:
#include "VeskarLib/VXLDPoly.frame.inc"
#include "VeskarLib/VXLDPoly.members.inc"
};

#include "VeskarLib/VXLDPoly.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VXLDPoly.uses.inc"

#endif  // VESKARLIB_VXLDPOLY_H
