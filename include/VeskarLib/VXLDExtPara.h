// VXLDExtPara.h: the class of extended XLD parallels.
// Copies hold references of their own; the constructors from a foreign key test its object class.
// The frame and the operator members are generated from the registry (classes.tsv, members/).
#ifndef VESKARLIB_VXLDEXTPARA_H
#define VESKARLIB_VXLDEXTPARA_H

#include "VeskarLib/VXLD.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VXLDExtPara : public VXLD {
 public:
#include "VeskarLib/VXLDExtPara.frame.inc"
#include "VeskarLib/VXLDExtPara.members.inc"
};

#include "VeskarLib/VXLDExtPara.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VXLDExtPara.uses.inc"

#endif  // VESKARLIB_VXLDEXTPARA_H
