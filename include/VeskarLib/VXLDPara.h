// VXLDPara.h: the class of XLD parallels.
// Copies hold references of their own; the constructors from a foreign key test its object class.
// The frame and the operator members are generated from the registry (classes.tsv, members/).
#ifndef VESKARLIB_VXLDPARA_H
#define VESKARLIB_VXLDPARA_H

#include "VeskarLib/VXLD.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VXLDPara : public VXLD {
 public:
#include "VeskarLib/VXLDPara.frame.inc"
#include "VeskarLib/VXLDPara.members.inc"
};

#include "VeskarLib/VXLDPara.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VXLDPara.uses.inc"

#endif  // VESKARLIB_VXLDPARA_H
