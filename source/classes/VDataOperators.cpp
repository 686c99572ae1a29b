// VDataOperators.cpp: the free operators on 1D functions, matrices and (dual) quaternions. Each
// forwards to one generated member with the fixed arguments of its declaration.
#include "VeskarLib/VDataOperators.h"

namespace VeskarLib {

// The member takes a factor, then an offset: factor 1.0 keeps the y values' scale and d shifts
// them.
VFunction1D operator+(const VFunction1D& f, double d) { return f.ScaleYFunct1d(1.0, d); }
VFunction1D operator+(double d, const VFunction1D& f) { return f.ScaleYFunct1d(1.0, d); }
// Subtraction is a negated offset: d = 3 passes -3.
VFunction1D operator-(const VFunction1D& f, double d) { return f.ScaleYFunct1d(1.0, -d); }
VFunction1D operator*(const VFunction1D& f, double d) { return f.ScaleYFunct1d(d, 0.0); }
VFunction1D operator*(double d, const VFunction1D& f) { return f.ScaleYFunct1d(d, 0.0); }
// Division becomes a factor: d = 4 scales y by 0.25. A zero d is not caught here.
VFunction1D operator/(const VFunction1D& f, double d) { return f.ScaleYFunct1d(1.0 / d, 0.0); }
// Between two functions the star composes them; it does not multiply their y values, so operand
// order matters.
VFunction1D operator*(const VFunction1D& f, const VFunction1D& g) { return f.ComposeFunct1d(g, "constant"); }

VMatrix operator+(const VMatrix& a, const VMatrix& b) { return a.AddMatrix(b); }
VMatrix operator-(const VMatrix& a, const VMatrix& b) { return a.SubMatrix(b); }
VMatrix operator*(const VMatrix& a, const VMatrix& b) { return a.MultMatrix(b, "AB"); }
VMatrix operator*(const VMatrix& a, double d) { return a.ScaleMatrix(d); }
VMatrix operator*(double d, const VMatrix& a) { return a.ScaleMatrix(d); }
// The divisor b is the system matrix and a the right-hand side: the result X solves b * X = a,
// which generally differs from a times the inverse of b.
VMatrix operator/(const VMatrix& a, const VMatrix& b) { return b.SolveMatrix("general", 0.0, a); }

// Quaternion products do not commute, so a must stay the left operand.
VQuaternion operator*(const VQuaternion& a, const VQuaternion& b) { return a.QuatCompose(b); }
VDualQuaternion operator*(const VDualQuaternion& a, const VDualQuaternion& b) { return a.DualQuatCompose(b); }

}  // namespace VeskarLib
