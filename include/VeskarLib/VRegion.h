// VRegion.h: the region class: one core object key naming zero or more regions.
// Copies hold references of their own; the constructors from a foreign key test its object class.
// The frame and the operator members are generated from the registry (classes.tsv, members/).
#ifndef VESKARLIB_VREGION_H
#define VESKARLIB_VREGION_H

#include "VeskarLib/VObject.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VRegion : public VObject {
 public:
#include "VeskarLib/VRegion.frame.inc"
#include "VeskarLib/VRegion.members.inc"
};

#include "VeskarLib/VRegion.after.inc"

}  // namespace VeskarLib

#endif  // VESKARLIB_VREGION_H
