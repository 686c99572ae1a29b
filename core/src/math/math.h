// math.h: what the mathematics operators of the core share (ops_math*.cpp): readers of the fixed-size
// data values (2D and 3D homogeneous matrices, poses, quaternions), their writers, the pose types
// and the serialised form of the data values. Private to the core; Eigen stays inside the core.
// docs/geometry.md is the user's page: the value layouts, the conventions and the tolerances.
#ifndef VESKARCORE_SRC_MATH_H
#define VESKARCORE_SRC_MATH_H

#include <Eigen/Dense>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/args.h"
#include "runtime/operators.h"
#include "veskarcore/veskarcore.h"

namespace vcore {
namespace math {

using namespace args;  // NOLINT: the core's argument readers and failures

// A matrix counts as singular when a pivot (or a determinant) is this small relative to its scale.
constexpr double kSingular = 1e-12;
// A rotation part is accepted as orthonormal within this tolerance (|R^T R - I| and |det R - 1|).
constexpr double kRotationTolerance = 1e-6;

// The refusal of an inversion or a solve whose result has an entry beyond the reals (a linear part
// of subnormal size, whose inverse overflows; a translation mapped beyond the largest real): a
// result that no operator would accept back is refused as a singular matrix is (kErrSingular), with
// "<what> leaves the range of reals".
unsigned fail_beyond_reals(OpContext& ctx, const std::string& what);

// ---- reading control inputs (the data values; the plain readers are runtime/args.h) ----

// A 2D homogeneous matrix: 6 values (the first two rows) or 9 values (the whole 3 x 3 matrix).
unsigned in_hom2d(OpContext& ctx, int i, Eigen::Matrix3d* out);
// An affine 2D matrix: as in_hom2d, with a third row of (0, 0, 1).
unsigned in_affine2d(OpContext& ctx, int i, Eigen::Matrix3d* out);
// A 3D homogeneous matrix: 12 values (the first three rows).
unsigned in_hom3d(OpContext& ctx, int i, Eigen::Matrix4d* out);

// Fails with kErrLengths unless the control inputs first, first + 1, ... hold equally many values
// (n lists their counts in input order): "Px, Py and Pz have 3, 2 and 3 values", the names taken
// from the parameter table.
unsigned same_lengths(OpContext& ctx, int first, std::initializer_list<size_t> n);

// ---- poses ----

// A pose as the core reads it: the rotation matrix and translation of the point transformation
// p' = R p + t, and the type code it came with.
struct Pose {
  Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
  Eigen::Vector3d t = Eigen::Vector3d::Zero();
  int type = 0;
};
// The pose type codes: 8 * (order "R(p-T)") + 2 * rotation order (0 "gba", 1 "abg", 2 "rodriguez")
// + view (1 "coordinate_system").
bool valid_pose_type(long long code);
// The 7 values of a pose (3 translations in metres, 3 rotation values, the type code) as a matrix.
unsigned pose_from_values(OpContext& ctx, const double* v, const std::string& what, Pose* out);
unsigned in_pose(OpContext& ctx, int i, Pose* out);
// Input i as one or more values of `size` numbers each (poses 7, quaternions 4, dual quaternions 8),
// concatenated: "<what> has 7 values, got 5", "<what> has 7 values for each of its elements, got 10".
unsigned in_blocks(OpContext& ctx, int i, size_t size, Numbers* v);
// The 6 values of a rigid transformation in the representation of `type`; kErrParamValue when the
// rotation cannot be given in it (a half turn as Rodrigues vector).
unsigned pose_values(OpContext& ctx, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, int type, double v[6]);
// Whether R is a rotation matrix within kRotationTolerance.
bool is_rotation(const Eigen::Matrix3d& R);

// ---- writing control outputs ----

// 6 values when the third row is (0, 0, 1) exactly, else 9.
unsigned out_hom2d(OpContext& ctx, int i, const Eigen::Matrix3d& m);
// 12 values (the first three rows).
unsigned out_hom3d(OpContext& ctx, int i, const Eigen::Matrix4d& m);
// 6 reals and the integer type code.
unsigned out_pose(OpContext& ctx, int i, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, int type);
// The 7 cells of a pose appended to `cells` (for outputs of several poses).
unsigned append_pose_cells(OpContext& ctx, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, int type,
                           std::vector<Vcpar>* cells);
unsigned out_quat(OpContext& ctx, int i, const Eigen::Quaterniond& q);

// Elementary rotations by an angle in radians.
Eigen::Matrix3d rot_x(double a);
Eigen::Matrix3d rot_y(double a);
Eigen::Matrix3d rot_z(double a);
constexpr double kPi = 3.14159265358979323846;
inline double rad(double deg) { return deg * kPi / 180.0; }
inline double deg(double r) { return r * 180.0 / kPi; }

// ---- the groups (one registration function per file) ----

void register_hom2d_ops();   // ops_math_hom2d.cpp
void register_pose_ops();    // ops_math_pose.cpp
void register_matrix_ops();  // ops_math_matrix.cpp
void register_math_serial_ops();  // ops_math.cpp: serialised data values
void register_funct_ops();   // ops_math_funct.cpp
void register_camera_ops();  // ops_math_camera.cpp
void register_scattered_ops();  // ops_math_scattered.cpp

}  // namespace math
}  // namespace vcore

#endif  // VESKARCORE_SRC_MATH_H
