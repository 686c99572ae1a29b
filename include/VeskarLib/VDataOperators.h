// VDataOperators.h: 1D functions, matrices, quaternions and dual quaternions combined with the ordinary
// operators of the language. Each operator forwards to one member of the operand's class with fixed
// extra arguments and answers that member's result by value; it keeps no state and makes no call of
// its own.
//
//   VFunction1D g = 2.0 * f + 1.0;        // scale_y_funct_1d twice
//   VFunction1D h = f * g;                // compose_funct_1d of f with g, border "constant"
//   VMatrix x = b / a;                    // solve_matrix: a is the system, b the right-hand side
//   VQuaternion q = q1 * q2;              // quat_compose
//
// Only the pairings declared here exist (no double - VFunction1D, no double / VFunction1D, no sum of
// two functions, no matrix plus or minus a double, no double / VMatrix, no quaternion sum). The
// operators catch nothing: a failing member's exception passes to the caller unchanged.
#ifndef VESKARLIB_VDATAOPERATORS_H
#define VESKARLIB_VDATAOPERATORS_H

#include "VeskarLib/VDualQuaternion.h"
#include "VeskarLib/VFunction1D.h"
#include "VeskarLib/VMatrix.h"
#include "VeskarLib/VQuaternion.h"

namespace VeskarLib {

// ---- 1D functions ----

// f.ScaleYFunct1d(1.0, d): the function shifted by d.
VLIB_API VFunction1D operator+(const VFunction1D& f, double d);
VLIB_API VFunction1D operator+(double d, const VFunction1D& f);
// f.ScaleYFunct1d(1.0, -d) (the sign flipped: 0.0 passes as -0.0).
VLIB_API VFunction1D operator-(const VFunction1D& f, double d);
// f.ScaleYFunct1d(d, 0.0): the function scaled by d.
VLIB_API VFunction1D operator*(const VFunction1D& f, double d);
VLIB_API VFunction1D operator*(double d, const VFunction1D& f);
// f.ScaleYFunct1d(1.0 / d, 0.0) (d = 0.0 passes an infinite factor to the core).
VLIB_API VFunction1D operator/(const VFunction1D& f, double d);
// f.ComposeFunct1d(g, "constant"): the left operand is the object of the call.
VLIB_API VFunction1D operator*(const VFunction1D& f, const VFunction1D& g);

// ---- matrices ----

// a.AddMatrix(b).
VLIB_API VMatrix operator+(const VMatrix& a, const VMatrix& b);
// a.SubMatrix(b).
VLIB_API VMatrix operator-(const VMatrix& a, const VMatrix& b);
// a.MultMatrix(b, "AB").
VLIB_API VMatrix operator*(const VMatrix& a, const VMatrix& b);
// a.ScaleMatrix(d).
VLIB_API VMatrix operator*(const VMatrix& a, double d);
VLIB_API VMatrix operator*(double d, const VMatrix& a);
// b.SolveMatrix("general", 0.0, a): the divisor b is the object of the call, a its last argument.
VLIB_API VMatrix operator/(const VMatrix& a, const VMatrix& b);

// ---- quaternions ----

// a.QuatCompose(b).
VLIB_API VQuaternion operator*(const VQuaternion& a, const VQuaternion& b);
// a.DualQuatCompose(b).
VLIB_API VDualQuaternion operator*(const VDualQuaternion& a, const VDualQuaternion& b);

}  // namespace VeskarLib

#endif  // VESKARLIB_VDATAOPERATORS_H
