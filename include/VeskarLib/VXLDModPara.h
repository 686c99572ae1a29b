// VXLDModPara.h: the class of modified XLD parallels.
// Copies hold references of their own; the constructors from a foreign key test its object class.
// The frame and the operator members are generated from the registry (classes.tsv, members/).
#ifndef VESKARLIB_VXLDMODPARA_H
#define VESKARLIB_VXLDMODPARA_H

#include "VeskarLib/VXLD.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VXLDModPara : public VXLD {
 public:
#include "VeskarLib/VXLDModPara.frame.inc"
#include "VeskarLib/VXLDModPara.members.inc"
};

#include "VeskarLib/VXLDModPara.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VXLDModPara.uses.inc"

#endif  // VESKARLIB_VXLDMODPARA_H
