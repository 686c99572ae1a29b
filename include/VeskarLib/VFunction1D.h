// VFunction1D.h: the data class of a sampled 1D function.
// The value is one VTuple, copied under the tuple's rules; the core judges it when an operator takes
// it. The frame and the operator members are generated from the registry (classes.tsv, members/).
#ifndef VESKARLIB_VFUNCTION1D_H
#define VESKARLIB_VFUNCTION1D_H

#include "VeskarLib/VDataBase.h"

namespace VeskarLib {

#include "VeskarLib/VClasses.fwd.inc"

class VLIB_API VFunction1D : public VDataBase {
 public:
#include "VeskarLib/VFunction1D.frame.inc"
#include "VeskarLib/VFunction1D.members.inc"

  // The negated function: the call of NegateFunct1d().
  VFunction1D operator-() const;
  // The inverse function: the call of InvertFunct1d().
  VFunction1D operator!() const;
};

#include "VeskarLib/VFunction1D.after.inc"

}  // namespace VeskarLib

// The headers of the classes that the members answer or take, each complete once this one is.
#include "VeskarLib/VFunction1D.uses.inc"

#endif  // VESKARLIB_VFUNCTION1D_H
