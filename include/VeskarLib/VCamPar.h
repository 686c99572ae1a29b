// VCamPar.h: the data class of a camera parameter vector.
// The value is one VTuple, copied under the tuple's rules; the core judges it when an operator takes
// it. The frame and the operator members are generated from the registry (classes.tsv, members/).
#ifndef VESKARLIB_VCAMPAR_H
#define VESKARLIB_VCAMPAR_H

#include "VeskarLib/VDataBase.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VCamPar : public VDataBase {
 public:
#include "VeskarLib/VCamPar.frame.inc"
#include "VeskarLib/VCamPar.members.inc"
};

#include "VeskarLib/VCamPar.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VCamPar.uses.inc"

#endif  // VESKARLIB_VCAMPAR_H
