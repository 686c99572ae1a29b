// VFunction1D.cpp: the 1D function's unary operators, each the call of the generated member that
// runs the same operator.
#include "VeskarLib/VFunction1D.h"

namespace VeskarLib {

VFunction1D VFunction1D::operator-() const { return NegateFunct1d(); }

VFunction1D VFunction1D::operator!() const { return InvertFunct1d(); }

}  // namespace VeskarLib
