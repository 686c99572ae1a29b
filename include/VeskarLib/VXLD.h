// VXLD.h: the XLD class: one core object key naming XLD objects of any kind (contours,
// polygons, parallels); the base of the classes that hold one kind each.
// Copies hold references of their own; the constructors from a foreign key test its object class.
// The frame and the operator members are generated from the registry (classes.tsv, members/).
#ifndef VESKARLIB_VXLD_H
#define VESKARLIB_VXLD_H

#include "VeskarLib/VObject.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VXLD : public VObject {
 public:
#include "VeskarLib/VXLD.frame.inc"
#include "VeskarLib/VXLD.members.inc"
};

#include "VeskarLib/VXLD.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VXLD.uses.inc"

#endif  // VESKARLIB_VXLD_H
