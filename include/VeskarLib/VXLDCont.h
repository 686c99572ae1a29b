// VXLDCont.h: the class of XLD contours.
// Copies hold references of their own; the constructors from a foreign key test its object class.
// The frame and the operator members are generated from the registry (classes.tsv, members/).
#ifndef VESKARLIB_VXLDCONT_H
#define VESKARLIB_VXLDCONT_H

#include "VeskarLib/VXLD.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VXLDCont : public VXLD {
 public:
#include "VeskarLib/VXLDCont.frame.inc"
#include "VeskarLib/VXLDCont.members.inc"
};

#include "VeskarLib/VXLDCont.after.inc"

}  // namespace VeskarLib

#endif  // VESKARLIB_VXLDCONT_H
