// ops_math_pose.cpp: 3D homogeneous matrices, poses and their types, quaternions and dual
// quaternions with their screw form. Conventions (value layouts, rotation orders, units):
// docs/geometry.md.
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "iconic/iconic.h"
#include "math.h"

namespace vcore {
namespace math {
namespace {

// ---- 3D homogeneous matrices ----

Eigen::Matrix4d rigid(const Eigen::Matrix3d& R, const Eigen::Vector3d& t) {
  // Starting from the identity keeps the bottom row at 0 0 0 1. R need not be a rotation: op_scale
  // passes a diagonal matrix through about(), and op_invert passes a general inverse.
  Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
  m.topLeftCorner<3, 3>() = R;
  m.topRightCorner<3, 1>() = t;
  return m;
}

// Moves p to the origin, applies l there and moves back, so p itself stays fixed. Scaling x by 2
// about p = (1, 0, 0) gives x' = 2x - 1, which maps 1 to 1 and 3 to 5. With p zero the result is l
// alone.
Eigen::Matrix4d about(const Eigen::Matrix3d& l, const Eigen::Vector3d& p) {
  return rigid(Eigen::Matrix3d::Identity(), p) * rigid(l, Eigen::Vector3d::Zero()) *
         rigid(Eigen::Matrix3d::Identity(), -p);
}

unsigned op_identity(OpContext& ctx) { return out_hom3d(ctx, 0, Eigen::Matrix4d::Identity()); }

// Local picks the side of the product. On the right, l acts in the coordinate system that m has
// already moved; on the left, in the fixed one. If m is a quarter turn about z and l shifts by (1,
// 0, 0), the local result shifts by (0, 1, 0) and the other by (1, 0, 0).
template <bool Local>
unsigned apply(OpContext& ctx, const Eigen::Matrix4d& l) {
  // The callers read their own parameters before this runs, so when both the matrix and a
  // parameter are bad, the parameter's error is the one reported.
  Eigen::Matrix4d m;
  unsigned c = in_hom3d(ctx, 0, &m);
  if (c != kOk) return c;
  return out_hom3d(ctx, 0, Local ? Eigen::Matrix4d(m * l) : Eigen::Matrix4d(l * m));
}

// Reads three separate inputs of one real each, not one tuple of three. On failure v may be partly
// written, so callers must check the code before using it.
unsigned in_vector(OpContext& ctx, int first, Eigen::Vector3d* v) {
  for (int k = 0; k < 3; ++k) {
    unsigned c = in_real(ctx, first + k, &(*v)(k));
    if (c != kOk) return c;
  }
  return kOk;
}


// The shift comes from inputs 1..3 in both variants; only the side on which apply multiplies
// differs.
template <bool Local>
unsigned op_translate(OpContext& ctx) {
  Eigen::Vector3d t;
  unsigned c = in_vector(ctx, 1, &t);
  if (c != kOk) return c;
  return apply<Local>(ctx, rigid(Eigen::Matrix3d::Identity(), t));
}

// The global variant has a fixed point in inputs 4..6. The local one has no such inputs and scales
// about the origin of its own coordinate system, so p must start as zero for about() to reduce to
// plain scaling.
template <bool Local>
unsigned op_scale(OpContext& ctx) {
  Eigen::Vector3d s, p = Eigen::Vector3d::Zero();
  unsigned c = in_vector(ctx, 1, &s);
  if (c == kOk && !Local) c = in_vector(ctx, 4, &p);
  if (c != kOk) return c;
  return apply<Local>(ctx, about(s.asDiagonal(), p));
}

// The axis of a rotation: "x", "y", "z" or three numbers (a vector that is not zero).
unsigned in_axis(OpContext& ctx, int i, Eigen::Vector3d* axis) {
  const VCTUPLE* t = nullptr;
  unsigned c = args::input(ctx, i, &t);
  if (c != kOk) return c;
  // Only a single-cell tuple can be an axis name. A single number falls through to in_fixed, which
  // is asked for three values.
  if (t->length == 1) {
    Vcpar cell;
    tuple_cell(t, 0, &cell);
    if (cell.type == V_TYPE_STRING) {
      int k = 0;
      // The position in the list doubles as the coordinate index: "y" gives k = 1 and so the axis
      // (0, 1, 0). Reordering the names would change the axes.
      c = in_choice(ctx, i, {"x", "y", "z"}, &k);
      if (c != kOk) return c;
      *axis = Eigen::Vector3d::Unit(k);
      return kOk;
    }
  }
  double v[3];
  c = in_fixed(ctx, i, 3, v);
  if (c != kOk) return c;
  *axis = Eigen::Vector3d(v[0], v[1], v[2]);
  // The test must come before normalize(), because Eigen leaves a zero vector as it is and callers
  // count on a unit axis. Any other length is accepted: (0, 0, 2) becomes (0, 0, 1).
  if (axis->norm() == 0) return fail(ctx, kErrParamValue, input_name(ctx, i) + " is the zero vector");
  axis->normalize();
  return kOk;
}

// Input 1 is the angle and input 2 the axis; the fixed point in inputs 3..5 exists only for the
// global variant, as in op_scale.
template <bool Local>
unsigned op_rotate(OpContext& ctx) {
  double phi;
  Eigen::Vector3d axis, p = Eigen::Vector3d::Zero();
  unsigned c = in_real(ctx, 1, &phi);
  if (c == kOk) c = in_axis(ctx, 2, &axis);
  if (c == kOk && !Local) c = in_vector(ctx, 3, &p);
  if (c != kOk) return c;
  // AngleAxisd takes radians and yields a rotation only for a unit axis, which in_axis has
  // ensured.
  return apply<Local>(ctx, about(Eigen::AngleAxisd(phi, axis).toRotationMatrix(), p));
}

// Applied to a point, the matrix of input 1 acts first and that of input 0 second.
unsigned op_compose(OpContext& ctx) {
  Eigen::Matrix4d l, r;
  unsigned c = in_hom3d(ctx, 0, &l);
  if (c == kOk) c = in_hom3d(ctx, 1, &r);
  if (c != kOk) return c;
  return out_hom3d(ctx, 0, l * r);
}

// Inverts the 3 x 3 part A and the translation t separately, as A^-1 and -A^-1 t, so the bottom
// row stays exactly 0 0 0 1. A scale of 2 with translation (4, 0, 0) gives a scale of 0.5 with
// translation (-2, 0, 0).
unsigned op_invert(OpContext& ctx) {
  Eigen::Matrix4d m;
  unsigned c = in_hom3d(ctx, 0, &m);
  if (c != kOk) return c;
  Eigen::FullPivLU<Eigen::Matrix3d> lu(m.topLeftCorner<3, 3>());
  // The threshold has to be set before isInvertible(), which counts the pivots above it. Eigen
  // takes it relative to the largest pivot, so a uniformly small matrix still counts as invertible
  // while a nearly flat one does not.
  lu.setThreshold(kSingular);
  if (!lu.isInvertible()) return fail(ctx, kErrSingular, input_name(ctx, 0) + " is singular");
  const Eigen::Matrix3d linear_inv = lu.inverse();
  const Eigen::Matrix4d inv = rigid(linear_inv, -(linear_inv * m.topRightCorner<3, 1>()));
  // An invertible matrix can still have an inverse that overflows, for instance with very small
  // factors or a very large translation; that is reported instead of returning infinities.
  return inv.allFinite() ? out_hom3d(ctx, 0, inv) : fail_beyond_reals(ctx, "the inverse of " + input_name(ctx, 0));
}

// Points of inputs first..first+2, all of one length.
struct Points3 {
  // One array per coordinate: v[0] has every x, v[1] every y and v[2] every z, so point k is
  // spread over the three at index k.
  Numbers v[3];
};
unsigned in_points3(OpContext& ctx, int first, Points3* p) {
  for (int k = 0; k < 3; ++k) {
    unsigned c = in_numbers(ctx, first + k, &p->v[k]);
    if (c != kOk) return c;
  }
  return same_lengths(ctx, first, {p->v[0].n, p->v[1].n, p->v[2].n});
}

// Outputs 0..2: m * p + t for every point.
unsigned out_points3(OpContext& ctx, const Points3& p, const Eigen::Matrix3d& m, const Eigen::Vector3d& t) {
  // The length of the x array is used for all three coordinates, which relies on the check of
  // equal lengths in in_points3.
  const size_t n = p.v[0].n;
  // All points are computed before the first output is written, one buffer per coordinate to match
  // the three output tuples.
  std::vector<double> q[3];
  for (auto& o : q) o.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const Eigen::Vector3d r = m * Eigen::Vector3d(p.v[0][k], p.v[1][k], p.v[2][k]) + t;
    for (int j = 0; j < 3; ++j) q[j][k] = r(j);
  }
  for (int j = 0; j < 3; ++j) {
    unsigned c = out_reals(ctx, j, q[j].data(), n);
    if (c != kOk) return c;
  }
  return kOk;
}

unsigned op_affine_trans_point_3d(OpContext& ctx) {
  Eigen::Matrix4d m;
  Points3 p;
  unsigned c = in_hom3d(ctx, 0, &m);
  if (c == kOk) c = in_points3(ctx, 1, &p);
  if (c != kOk) return c;
  return out_points3(ctx, p, m.topLeftCorner<3, 3>(), m.topRightCorner<3, 1>());
}

// ---- poses ----

// The type code of the three texts at inputs first..first+2.
unsigned in_pose_type(OpContext& ctx, int first, int* type) {
  // The code packs the three list positions: order counts 8, rotation 2 and view 1. "R(p-T)",
  // "abg", "point" gives 8 + 2 + 0 = 10; the first choice of each gives 0 and the last of each 13.
  // The order of the texts in the lists is therefore part of the encoding. The code is also
  // written on failure, so callers must check the result first.
  int order = 0, rotation = 0, view = 0;
  unsigned c = in_choice(ctx, first, {"Rp+T", "R(p-T)"}, &order);
  if (c == kOk) c = in_choice(ctx, first + 1, {"gba", "abg", "rodriguez"}, &rotation);
  if (c == kOk) c = in_choice(ctx, first + 2, {"point", "coordinate_system"}, &view);
  *type = 8 * order + 2 * rotation + view;
  return c;
}

// create_pose answers the six values as given, with the type code of the three texts.
unsigned op_create_pose(OpContext& ctx) {
  double v[7];
  for (int k = 0; k < 6; ++k) {
    unsigned c = in_real(ctx, k, &v[k]);
    if (c != kOk) return c;
  }
  int type = 0;
  unsigned c = in_pose_type(ctx, 6, &type);
  if (c != kOk) return c;
  v[6] = type;
  // p is built only so that pose_from_values can reject bad values. The output below repeats v
  // itself, which avoids the rounding of a trip through a rotation matrix.
  Pose p;
  c = pose_from_values(ctx, v, "the pose", &p);
  if (c != kOk) return c;
  std::vector<Vcpar> cells(7);
  for (int k = 0; k < 6; ++k) {
    cells[static_cast<size_t>(k)].type = V_TYPE_DOUBLE;
    cells[static_cast<size_t>(k)].par.d = v[k];
  }
  // The type code goes out as an integer cell, unlike the six real values before it.
  cells[6].type = V_TYPE_LONG;
  cells[6].par.l = type;
  return args::out_cells(ctx, 0, cells);
}

unsigned op_pose_to_hom_mat3d(OpContext& ctx) {
  Pose p;
  unsigned c = in_pose(ctx, 0, &p);
  if (c != kOk) return c;
  return out_hom3d(ctx, 0, rigid(p.R, p.t));
}

// A pose can express only a rotation and a translation, so a matrix whose 3 x 3 part does anything
// else is refused here instead of being silently approximated.
unsigned in_rigid(OpContext& ctx, int i, Eigen::Matrix4d* m) {
  unsigned c = in_hom3d(ctx, i, m);
  if (c != kOk) return c;
  if (!is_rotation(m->topLeftCorner<3, 3>()))
    return fail(ctx, kErrParamValue, input_name(ctx, i) + " is not a rigid transformation (its 3 x 3 part is no rotation)");
  return kOk;
}

// The result has type 0, which in the coding of in_pose_type is "Rp+T", "gba", "point".
unsigned op_hom_mat3d_to_pose(OpContext& ctx) {
  Eigen::Matrix4d m;
  unsigned c = in_rigid(ctx, 0, &m);
  if (c != kOk) return c;
  return out_pose(ctx, 0, m.topLeftCorner<3, 3>(), m.topRightCorner<3, 1>(), 0);
}

// ---- several values in one tuple ----
//
// The pose, quaternion and dual-quaternion operators take a tuple of one or more values (7, 4 or 8
// numbers each, concatenated, as the arrays of the library pass them) and answer one result per
// value, concatenated in their order. Operators of two inputs pair the values one to one, or use
// a single value with every value of the other input.

// The name of element k of n in messages: the input's name alone when it holds one value.
std::string element_name(const std::string& what, size_t k, size_t n) {
  // k counts from 0, so the third of several values is named "(element 2)".
  return n == 1 ? std::string(what) : std::string(what) + " (element " + std::to_string(k) + ")";
}

// The number of results of inputs 0 and 1 of na and nb values.
unsigned paired(OpContext& ctx, size_t na, size_t nb, size_t* n) {
  // 3 and 3 values give 3 results, 3 and 1 also give 3, and 3 and 2 fail. Callers must then index
  // a side of size 1 with 0 for every result.
  if (na != nb && na != 1 && nb != 1)
    return fail(ctx, kErrLengths, input_name(ctx, 0) + " holds " + std::to_string(na) + " values and " +
                                      input_name(ctx, 1) + " " + std::to_string(nb) +
                                      ": equal numbers or one of them 1 expected");
  *n = std::max(na, nb);
  return kOk;
}

unsigned in_poses(OpContext& ctx, int i, std::vector<Pose>* out) {
  Numbers v;
  unsigned c = in_blocks(ctx, i, 7, &v);
  if (c != kOk) return c;
  // Relies on in_blocks accepting only whole groups of 7. With 14 numbers there are two poses, and
  // pose 1 starts at offset 7.
  const size_t n = v.n / 7;
  out->resize(n);
  for (size_t k = 0; k < n; ++k) {
    c = pose_from_values(ctx, v.v + 7 * k, element_name(input_name(ctx, i), k, n).c_str(), &(*out)[k]);
    if (c != kOk) return c;
  }
  return kOk;
}

// A result waiting for output, together with the type code in which it is to be written. None of
// the fields has a default, so whoever builds one must fill all three.
struct RigidOut {
  Eigen::Matrix3d R;
  Eigen::Vector3d t;
  int type;
};

// The cells of all poses are gathered first, so if one cannot be converted nothing is written to
// the output.
unsigned out_poses(OpContext& ctx, int i, const std::vector<RigidOut>& poses) {
  std::vector<Vcpar> cells;
  cells.reserve(7 * poses.size());
  for (const RigidOut& p : poses) {
    unsigned c = append_pose_cells(ctx, p.R, p.t, p.type, &cells);
    if (c != kOk) return c;
  }
  return args::out_cells(ctx, i, cells);
}

// Each matrix gives its upper three rows, row by row; the constant bottom row is left out. Value k
// = 7 is row 1, column 3, the y translation. Adding 0.0 turns a negative zero into a plain zero.
unsigned out_hom3ds(OpContext& ctx, int i, const std::vector<Eigen::Matrix4d>& m) {
  std::vector<double> v(12 * m.size());
  for (size_t n = 0; n < m.size(); ++n)
    for (int k = 0; k < 12; ++k) v[12 * n + static_cast<size_t>(k)] = m[n](k / 4, k % 4) + 0.0;
  return out_reals(ctx, i, v.data(), v.size());
}

// Undoing x -> R x + t gives x -> R^T x - R^T t, the transpose being the inverse of a rotation.
// Each result keeps the type of its own input pose.
unsigned op_pose_invert(OpContext& ctx) {
  std::vector<Pose> p;
  unsigned c = in_poses(ctx, 0, &p);
  if (c != kOk) return c;
  std::vector<RigidOut> out;
  for (const Pose& q : p) {
    // A translation near the largest real can leave the reals when it is rotated back.
    out.push_back({q.R.transpose(), -(q.R.transpose() * q.t), q.type});
    // Checked right after the push, so out.size() - 1 is the index of the pose at fault and the
    // message names the right element.
    if (!out.back().t.allFinite())
      return fail_beyond_reals(ctx, "the inverse of " + element_name(input_name(ctx, 0), out.size() - 1, p.size()));
  }
  return out_poses(ctx, 0, out);
}

// PoseLeft after PoseRight, in the type of PoseLeft.
unsigned op_pose_compose(OpContext& ctx) {
  std::vector<Pose> l, r;
  unsigned c = in_poses(ctx, 0, &l);
  if (c == kOk) c = in_poses(ctx, 1, &r);
  size_t n = 0;
  if (c == kOk) c = paired(ctx, l.size(), r.size(), &n);
  if (c != kOk) return c;
  std::vector<RigidOut> out;
  for (size_t k = 0; k < n; ++k) {
    // A side with a single pose is reused for every k; otherwise both sides advance together.
    // paired has already ruled out other combinations.
    const Pose& a = l[l.size() == 1 ? 0 : k];
    const Pose& b = r[r.size() == 1 ? 0 : k];
    // Putting b's result into a gives a.R (b.R x + b.t) + a.t, hence a rotated b.t plus a.t. The
    // two poses may be of different types, since this works on R and t and not on the pose values.
    out.push_back({a.R * b.R, a.R * b.t + a.t, a.type});
  }
  return out_poses(ctx, 0, out);
}

// The transformation stays the same and only its description changes: the same R and t are written
// out again under the new type code.
unsigned op_convert_pose_type(OpContext& ctx) {
  Pose p;
  int type = 0;
  unsigned c = in_pose(ctx, 0, &p);
  if (c == kOk) c = in_pose_type(ctx, 1, &type);
  if (c != kOk) return c;
  return out_pose(ctx, 0, p.R, p.t, type);
}

// ---- quaternions (w, x, y, z) ----

unsigned in_quat(OpContext& ctx, int i, Eigen::Quaterniond* q) {
  // Eigen's four-number constructor takes w first, matching the input order, although coeffs()
  // stores x, y, z, w. Code that mixes the two must mind the difference.
  double v[4];
  unsigned c = in_fixed(ctx, i, 4, v);
  if (c != kOk) return c;
  *q = Eigen::Quaterniond(v[0], v[1], v[2], v[3]);
  return kOk;
}

// One or more quaternions; with `rotation` each normalised and the zero quaternion refused.
unsigned in_quats(OpContext& ctx, int i, bool rotation, std::vector<Eigen::Quaterniond>* out) {
  Numbers v;
  unsigned c = in_blocks(ctx, i, 4, &v);
  if (c != kOk) return c;
  const size_t n = v.n / 4;
  out->clear();
  for (size_t k = 0; k < n; ++k) {
    Eigen::Quaterniond q(v[4 * k], v[4 * k + 1], v[4 * k + 2], v[4 * k + 3]);
    if (rotation) {
      // Written as a negated comparison so that a norm that is not a number is refused as well.
      if (!(q.norm() > kSingular)) return fail(ctx, kErrSingular, element_name(input_name(ctx, i), k, n) + " is zero");
      q.normalize();
    }
    out->push_back(q);
  }
  return kOk;
}

unsigned out_quats(OpContext& ctx, int i, const std::vector<Eigen::Quaterniond>& q) {
  std::vector<double> v;
  v.reserve(4 * q.size());
  for (const Eigen::Quaterniond& x : q)
    for (double d : {x.w(), x.x(), x.y(), x.z()}) v.push_back(d + 0.0);
  return out_reals(ctx, i, v.data(), v.size());
}

// A quaternion that stands for a rotation: normalised; the zero quaternion is refused.
unsigned in_rotation_quat(OpContext& ctx, int i, Eigen::Quaterniond* q) {
  unsigned c = in_quat(ctx, i, q);
  if (c != kOk) return c;
  if (!(q->norm() > kSingular)) return fail(ctx, kErrSingular, input_name(ctx, i) + " is zero");
  q->normalize();
  return kOk;
}

unsigned op_axis_angle_to_quat(OpContext& ctx) {
  Eigen::Vector3d axis;
  double angle;
  unsigned c = in_vector(ctx, 0, &axis);
  if (c == kOk) c = in_real(ctx, 3, &angle);
  if (c != kOk) return c;
  if (axis.norm() == 0) return fail(ctx, kErrParamValue, "the axis is the zero vector");
  // The result is (cos(angle/2), sin(angle/2) * axis). Angle 0 gives (1, 0, 0, 0) for whatever
  // axis, yet a zero axis is still refused above.
  return out_quat(ctx, 0, Eigen::Quaterniond(Eigen::AngleAxisd(angle, axis.normalized())));
}

// The factors are multiplied as given, without normalising, so norms multiply too: (2, 0, 0, 0)
// times (3, 0, 0, 0) is (6, 0, 0, 0). For rotations, the one of input 1 acts first.
unsigned op_quat_compose(OpContext& ctx) {
  std::vector<Eigen::Quaterniond> l, r, out;
  unsigned c = in_quats(ctx, 0, false, &l);
  if (c == kOk) c = in_quats(ctx, 1, false, &r);
  size_t n = 0;
  if (c == kOk) c = paired(ctx, l.size(), r.size(), &n);
  if (c != kOk) return c;
  for (size_t k = 0; k < n; ++k) out.push_back(l[l.size() == 1 ? 0 : k] * r[r.size() == 1 ? 0 : k]);
  return out_quats(ctx, 0, out);
}

// The conjugate equals the inverse only for unit quaternions; the input is not normalised, so the
// norm is kept.
unsigned op_quat_conjugate(OpContext& ctx) {
  std::vector<Eigen::Quaterniond> q;
  unsigned c = in_quats(ctx, 0, false, &q);
  if (c != kOk) return c;
  for (Eigen::Quaterniond& x : q) x = x.conjugate();
  return out_quats(ctx, 0, q);
}

unsigned op_quat_normalize(OpContext& ctx) {
  std::vector<Eigen::Quaterniond> q;
  unsigned c = in_quats(ctx, 0, true, &q);
  return c != kOk ? c : out_quats(ctx, 0, q);
}

// Normalising on input matters here, as toRotationMatrix() yields a rotation only for a unit
// quaternion.
unsigned op_quat_to_hom_mat3d(OpContext& ctx) {
  std::vector<Eigen::Quaterniond> q;
  unsigned c = in_quats(ctx, 0, true, &q);
  if (c != kOk) return c;
  std::vector<Eigen::Matrix4d> m;
  for (const Eigen::Quaterniond& x : q) m.push_back(rigid(x.toRotationMatrix(), Eigen::Vector3d::Zero()));
  return out_hom3ds(ctx, 0, m);
}

// The quaternion is turned into a matrix once, and that matrix then serves all points.
unsigned op_quat_rotate_point_3d(OpContext& ctx) {
  Eigen::Quaterniond q;
  Points3 p;
  unsigned c = in_rotation_quat(ctx, 0, &q);
  if (c == kOk) c = in_points3(ctx, 1, &p);
  if (c != kOk) return c;
  return out_points3(ctx, p, q.toRotationMatrix(), Eigen::Vector3d::Zero());
}

unsigned op_quat_to_pose(OpContext& ctx) {
  std::vector<Eigen::Quaterniond> q;
  unsigned c = in_quats(ctx, 0, true, &q);
  if (c != kOk) return c;
  std::vector<RigidOut> out;
  for (const Eigen::Quaterniond& x : q) out.push_back({x.toRotationMatrix(), Eigen::Vector3d::Zero(), 0});
  return out_poses(ctx, 0, out);
}

// The rotation of a pose as a unit quaternion with w >= 0.
Eigen::Quaterniond rotation_quat(const Eigen::Matrix3d& R) {
  // q and -q stand for the same rotation, so one sign is chosen to make the answer repeatable. For
  // a half turn w is 0 and either sign of the axis may come out. Normalising first takes up
  // rounding errors in R.
  Eigen::Quaterniond q(R);
  q.normalize();
  if (q.w() < 0) q.coeffs() = -q.coeffs();
  return q;
}

unsigned op_pose_to_quat(OpContext& ctx) {
  std::vector<Pose> p;
  unsigned c = in_poses(ctx, 0, &p);
  if (c != kOk) return c;
  std::vector<Eigen::Quaterniond> q;
  for (const Pose& x : p) q.push_back(rotation_quat(x.R));
  return out_quats(ctx, 0, q);
}

// ---- dual quaternions (real part w, x, y, z, then dual part w, x, y, z) ----

struct DualQuat {
  // The defaults describe the identity: no rotation and, with a zero dual part, no translation.
  Eigen::Quaterniond r{1, 0, 0, 0};
  Eigen::Quaterniond d{0, 0, 0, 0};
};

// Eigen's quaternion has no addition or scaling of its own. Both helpers read coeffs() and rebuild
// from it in the same x, y, z, w order, so no component changes place.
Eigen::Quaterniond qadd(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
  return Eigen::Quaterniond(a.coeffs() + b.coeffs());
}
Eigen::Quaterniond qscale(const Eigen::Quaterniond& a, double s) { return Eigen::Quaterniond(a.coeffs() * s); }

// The product of the two dual parts drops out because the dual unit squares to zero. As
// transformations, b acts first and a second; the result is not renormalised.
DualQuat dq_mult(const DualQuat& a, const DualQuat& b) { return {a.r * b.r, qadd(a.r * b.d, a.d * b.r)}; }

// The unit dual quaternion: real part of norm 1, dual part orthogonal to it; false for a zero real part.
bool dq_normalize(DualQuat* q) {
  const double n = q->r.norm();
  if (!(n > kSingular)) return false;
  q->r = qscale(q->r, 1 / n);
  // The dual part is divided by the same length as the real part, because the translation depends
  // on their ratio.
  q->d = qscale(q->d, 1 / n);
  // Takes away the part of d along r, which needs r to have unit length already. Real (2, 0, 0, 0)
  // with dual (0.6, 1, 0, 0) is scaled to (1, 0, 0, 0) and (0.3, 0.5, 0, 0); the dot product 0.3
  // then leaves (0, 0.5, 0, 0), a translation by (1, 0, 0).
  q->d = qadd(q->d, qscale(q->r, -q->r.coeffs().dot(q->d.coeffs())));
  return true;
}

unsigned in_dq(OpContext& ctx, int i, DualQuat* q) {
  double v[8];
  unsigned c = in_fixed(ctx, i, 8, v);
  if (c != kOk) return c;
  q->r = Eigen::Quaterniond(v[0], v[1], v[2], v[3]);
  q->d = Eigen::Quaterniond(v[4], v[5], v[6], v[7]);
  return kOk;
}

// A dual quaternion that stands for a rigid transformation (normalised).
unsigned in_unit_dq(OpContext& ctx, int i, DualQuat* q) {
  unsigned c = in_dq(ctx, i, q);
  if (c != kOk) return c;
  if (!dq_normalize(q)) return fail(ctx, kErrSingular, input_name(ctx, i) + " has a zero real part");
  return kOk;
}

// v must have room for 8 numbers. Adding 0.0 turns negative zeros into plain ones.
void dq_values(const DualQuat& q, double* v) {
  const Eigen::Quaterniond* parts[2] = {&q.r, &q.d};
  for (int k = 0; k < 2; ++k) {
    v[4 * k] = parts[k]->w() + 0.0;
    v[4 * k + 1] = parts[k]->x() + 0.0;
    v[4 * k + 2] = parts[k]->y() + 0.0;
    v[4 * k + 3] = parts[k]->z() + 0.0;
  }
}

unsigned out_dq(OpContext& ctx, int i, const DualQuat& q) {
  double v[8];
  dq_values(q, v);
  return out_reals(ctx, i, v, 8);
}

// One or more dual quaternions; with `unit` each normalised (a zero real part refused).
unsigned in_dqs(OpContext& ctx, int i, bool unit, std::vector<DualQuat>* out) {
  Numbers v;
  unsigned c = in_blocks(ctx, i, 8, &v);
  if (c != kOk) return c;
  const size_t n = v.n / 8;
  out->clear();
  for (size_t k = 0; k < n; ++k) {
    const double* x = v.v + 8 * k;
    DualQuat q;
    q.r = Eigen::Quaterniond(x[0], x[1], x[2], x[3]);
    q.d = Eigen::Quaterniond(x[4], x[5], x[6], x[7]);
    if (unit && !dq_normalize(&q)) return fail(ctx, kErrSingular, element_name(input_name(ctx, i), k, n) + " has a zero real part");
    out->push_back(q);
  }
  return kOk;
}

unsigned out_dqs(OpContext& ctx, int i, const std::vector<DualQuat>& q) {
  std::vector<double> v(8 * q.size());
  for (size_t k = 0; k < q.size(); ++k) dq_values(q[k], &v[8 * k]);
  return out_reals(ctx, i, v.data(), v.size());
}

// The dual part is half the product of the translation, taken as a quaternion with w = 0, and the
// real part. Without rotation, t = (2, 0, 0) gives the dual part (0, 1, 0, 0); dq_to_rigid undoes
// this with the factor 2.
DualQuat dq_from_rigid(const Eigen::Matrix3d& R, const Eigen::Vector3d& t) {
  DualQuat q;
  q.r = rotation_quat(R);
  q.d = qscale(Eigen::Quaterniond(0, t.x(), t.y(), t.z()) * q.r, 0.5);
  return q;
}

// Rotation and translation of a unit dual quaternion.
void dq_to_rigid(const DualQuat& q, Eigen::Matrix3d* R, Eigen::Vector3d* t) {
  *R = q.r.toRotationMatrix();
  *t = 2.0 * (q.d * q.r.conjugate()).vec();
}

// The screw of a unit dual quaternion: unit axis direction l, moment m, angle (radians, 0..2 pi)
// and translation along the axis. A pure translation has its direction as axis and moment 0; the
// identity the z axis.
struct Screw {
  Eigen::Vector3d l = Eigen::Vector3d::UnitZ();
  Eigen::Vector3d m = Eigen::Vector3d::Zero();
  double angle = 0;
  double shift = 0;
};

// Expects a unit dual quaternion. The angle exceeds pi when the real w is negative, so callers
// that want the shorter way negate both parts first.
Screw dq_to_screw(const DualQuat& q) {
  Screw s;
  const double sv = q.r.vec().norm();
  // sv is never negative, so atan2 gives 0..pi and the angle lies in 0..2 pi. Unlike an arc
  // cosine, it stays accurate near 0 and tolerates a w slightly above 1.
  s.angle = 2 * std::atan2(sv, q.r.w());
  if (sv > 1e-12) {
    const double sh = std::sin(s.angle / 2), ch = std::cos(s.angle / 2);
    s.l = q.r.vec() / sv;
    // Solves the equations of screw_to_dq backwards: the dual w is -(shift/2) sin(angle/2), and
    // the dual vector is sin(angle/2) m + (shift/2) cos(angle/2) l. A quarter turn about z with
    // dual part (-0.7071, 0, 0, 0.7071) gives shift 2 and moment 0. The shift may be negative
    // here.
    s.shift = -2 * q.d.w() / sh;
    s.m = (q.d.vec() - (s.shift / 2) * ch * s.l) / sh;
  } else {
    // With almost no rotation the divisions above would blow up, so the axis comes from the
    // translation. Setting the angle to 0 also covers a real part near (-1, 0, 0, 0), where atan2
    // would have given about 2 pi.
    s.angle = 0;
    const Eigen::Vector3d t = 2.0 * (q.d * q.r.conjugate()).vec();
    s.shift = t.norm();
    // For the identity the shift is 0, and the default z axis stays instead of a division by zero.
    if (s.shift > 0) s.l = t / s.shift;
  }
  return s;
}

// The result is a unit dual quaternion only if l has length 1 and m is orthogonal to it; nothing
// is normalised here. With angle 0 the moment has no effect and only the shift along l remains.
DualQuat screw_to_dq(const Screw& s) {
  const double sh = std::sin(s.angle / 2), ch = std::cos(s.angle / 2);
  DualQuat q;
  q.r = Eigen::Quaterniond(ch, sh * s.l.x(), sh * s.l.y(), sh * s.l.z());
  const Eigen::Vector3d dv = sh * s.m + (s.shift / 2) * ch * s.l;
  q.d = Eigen::Quaterniond(-(s.shift / 2) * sh, dv.x(), dv.y(), dv.z());
  return q;
}

unsigned op_dq_compose(OpContext& ctx) {
  std::vector<DualQuat> l, r, out;
  unsigned c = in_dqs(ctx, 0, false, &l);
  if (c == kOk) c = in_dqs(ctx, 1, false, &r);
  size_t n = 0;
  if (c == kOk) c = paired(ctx, l.size(), r.size(), &n);
  if (c != kOk) return c;
  for (size_t k = 0; k < n; ++k) out.push_back(dq_mult(l[l.size() == 1 ? 0 : k], r[r.size() == 1 ? 0 : k]));
  return out_dqs(ctx, 0, out);
}

// Conjugates both quaternions and leaves the sign of the dual part otherwise alone. For a unit
// dual quaternion this is the inverse transformation, which op_dq_interpolate relies on.
unsigned op_dq_conjugate(OpContext& ctx) {
  std::vector<DualQuat> q;
  unsigned c = in_dqs(ctx, 0, false, &q);
  if (c != kOk) return c;
  for (DualQuat& x : q) x = {x.r.conjugate(), x.d.conjugate()};
  return out_dqs(ctx, 0, q);
}

unsigned op_dq_normalize(OpContext& ctx) {
  std::vector<DualQuat> q;
  unsigned c = in_dqs(ctx, 0, true, &q);
  return c != kOk ? c : out_dqs(ctx, 0, q);
}

unsigned op_dq_to_pose(OpContext& ctx) {
  std::vector<DualQuat> q;
  unsigned c = in_dqs(ctx, 0, true, &q);
  if (c != kOk) return c;
  std::vector<RigidOut> out(q.size());
  for (size_t k = 0; k < q.size(); ++k) {
    dq_to_rigid(q[k], &out[k].R, &out[k].t);
    out[k].type = 0;
  }
  return out_poses(ctx, 0, out);
}

unsigned op_dq_to_hom_mat3d(OpContext& ctx) {
  std::vector<DualQuat> q;
  unsigned c = in_dqs(ctx, 0, true, &q);
  if (c != kOk) return c;
  std::vector<Eigen::Matrix4d> m;
  for (const DualQuat& x : q) {
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    dq_to_rigid(x, &R, &t);
    m.push_back(rigid(R, t));
  }
  return out_hom3ds(ctx, 0, m);
}

unsigned op_pose_to_dq(OpContext& ctx) {
  std::vector<Pose> p;
  unsigned c = in_poses(ctx, 0, &p);
  if (c != kOk) return c;
  std::vector<DualQuat> q;
  for (const Pose& x : p) q.push_back(dq_from_rigid(x.R, x.t));
  return out_dqs(ctx, 0, q);
}

// Screw linear interpolation: the start, moved by the fraction t of the screw from start to end
// (the shorter way round); several fractions answer one dual quaternion each.
unsigned op_dq_interpolate(OpContext& ctx) {
  DualQuat a, b;
  Numbers t;
  unsigned c = in_unit_dq(ctx, 0, &a);
  if (c == kOk) c = in_unit_dq(ctx, 1, &b);
  if (c == kOk) c = in_numbers(ctx, 2, &t);
  if (c != kOk) return c;
  // The conjugate of a is its inverse because in_unit_dq normalised it. diff is thus the motion
  // from a to b seen in the system of a, which is why it is multiplied on the right of a below.
  DualQuat diff = dq_mult({a.r.conjugate(), a.d.conjugate()}, b);
  // Negating both parts keeps the transformation but brings the angle into 0..pi: a screw of 270
  // degrees becomes one of 90 degrees about the opposite axis. Negating only one part would
  // reverse the translation.
  if (diff.r.w() < 0) diff = {qscale(diff.r, -1), qscale(diff.d, -1)};
  const Screw s = dq_to_screw(diff);
  std::vector<double> out(8 * t.n);
  for (size_t k = 0; k < t.n; ++k) {
    // The axis and moment stay fixed while angle and shift scale together. A screw of 90 degrees
    // and shift 10 gives 45 degrees and 5 at fraction 0.5. Fractions are not clamped, so values
    // outside 0..1 continue the motion; at 1 the result may be b with all signs reversed.
    Screw part = s;
    part.angle *= t[k];
    part.shift *= t[k];
    dq_values(dq_mult(a, screw_to_dq(part)), &out[8 * k]);
  }
  return out_reals(ctx, 0, out.data(), out.size());
}

unsigned op_dq_to_screw(OpContext& ctx) {
  DualQuat q;
  int format = 0;
  unsigned c = in_unit_dq(ctx, 0, &q);
  if (c == kOk) c = in_choice(ctx, 1, {"moment", "point"}, &format);
  if (c != kOk) return c;
  if (q.r.w() < 0) q = {qscale(q.r, -1), qscale(q.d, -1)};  // the same transformation, angle in 0..pi
  const Screw s = dq_to_screw(q);
  // The cross product l x m is the point of the axis nearest the origin. For the axis along z
  // through (1, 0, 0) the moment is (0, -1, 0), and l x m gives (1, 0, 0) back.
  const Eigen::Vector3d mp = format == 0 ? s.m : Eigen::Vector3d(s.l.cross(s.m));
  const double v[8] = {s.l.x(), s.l.y(), s.l.z(), mp.x() + 0.0, mp.y() + 0.0, mp.z() + 0.0, s.angle, s.shift};
  for (int k = 0; k < 8; ++k) {
    c = out_reals(ctx, k, &v[k], 1);
    if (c != kOk) return c;
  }
  return kOk;
}

// A line or screw axis of inputs first..first+5: direction (normalised) and moment; with
// format "point" the second vector is a point of the line.
unsigned in_line(OpContext& ctx, int first, int format, Eigen::Vector3d* l, Eigen::Vector3d* m) {
  // m first receives the second vector as given, whether moment or point; with format 1 it is then
  // overwritten by the moment.
  unsigned c = in_vector(ctx, first, l);
  if (c == kOk) c = in_vector(ctx, first + 3, m);
  if (c != kOk) return c;
  if (!(l->norm() > kSingular)) return fail(ctx, kErrParamValue, "the direction is the zero vector");
  *l = l->normalized();
  // The direction must be normalised by now, since the moment p x l grows with its length. A
  // moment made from a point is orthogonal to l by construction; a given one is tested, with a
  // tolerance that is absolute up to norm 1 and grows with the moment beyond that.
  if (format == 1) {
    *m = m->cross(*l);
  } else if (std::fabs(m->dot(*l)) > kRotationTolerance * std::max(1.0, m->norm())) {
    return fail(ctx, kErrParamValue, "the moment is not orthogonal to the direction");
  }
  return kOk;
}

// No normalising is needed, as in_line has delivered a unit direction and an orthogonal moment.
// The angle is taken as given, without reduction to 0..2 pi.
unsigned op_screw_to_dq(OpContext& ctx) {
  int format = 0;
  Screw s;
  unsigned c = in_choice(ctx, 0, {"moment", "point"}, &format);
  if (c == kOk) c = in_line(ctx, 1, format, &s.l, &s.m);
  if (c == kOk) c = in_real(ctx, 7, &s.angle);
  if (c == kOk) c = in_real(ctx, 8, &s.shift);
  return c != kOk ? c : out_dq(ctx, 0, screw_to_dq(s));
}

// One line: its direction is rotated, its moment becomes R m + t x R l (format "point": the point
// p becomes R p + t).
unsigned op_dq_trans_line_3d(OpContext& ctx) {
  DualQuat q;
  int format = 0;
  unsigned c = in_unit_dq(ctx, 0, &q);
  if (c == kOk) c = in_choice(ctx, 1, {"moment", "point"}, &format);
  Eigen::Vector3d l, m;
  if (c == kOk) c = in_line(ctx, 2, format, &l, &m);
  Eigen::Vector3d point;
  if (c == kOk && format == 1) {  // in_line made the moment from the point; keep the point itself
    // Input 5 is where in_line, starting at input 2, read its second vector.
    c = in_vector(ctx, 5, &point);
  }
  if (c != kOk) return c;
  Eigen::Matrix3d R;
  Eigen::Vector3d t;
  dq_to_rigid(q, &R, &t);
  const Eigen::Vector3d l2 = R * l;
  // The moment formula is (R p + t) x R l written out, with p x l = m. In the point format the
  // given point itself is moved, so the answer need not be the point nearest the origin.
  const Eigen::Vector3d second = format == 0 ? Eigen::Vector3d(R * m + t.cross(l2)) : Eigen::Vector3d(R * point + t);
  const double v[6] = {l2.x(), l2.y(), l2.z(), second.x(), second.y(), second.z()};
  for (int k = 0; k < 6; ++k) {
    c = out_reals(ctx, k, &v[k], 1);
    if (c != kOk) return c;
  }
  return kOk;
}

}  // namespace

// The operators sit in an unnamed namespace, so this table is how the rest of the program reaches
// them. The <true> instances belong to the Local names; swapping them would change both the side
// of the multiplication and, for rotate and scale, the inputs read.
void register_pose_ops() {
  register_op(vop::kQuatRotatePoint3d, op_quat_rotate_point_3d);
  register_op(vop::kQuatConjugate, op_quat_conjugate);
  register_op(vop::kQuatNormalize, op_quat_normalize);
  register_op(vop::kAxisAngleToQuat, op_axis_angle_to_quat);
  register_op(vop::kQuatToPose, op_quat_to_pose);
  register_op(vop::kPoseInvert, op_pose_invert);
  register_op(vop::kPoseCompose, op_pose_compose);
  register_op(vop::kQuatToHomMat3d, op_quat_to_hom_mat3d);
  register_op(vop::kPoseToQuat, op_pose_to_quat);
  register_op(vop::kQuatCompose, op_quat_compose);
  register_op(vop::kAffineTransPoint3d, op_affine_trans_point_3d);
  register_op(vop::kHomMat3dInvert, op_invert);
  register_op(vop::kHomMat3dCompose, op_compose);
  register_op(vop::kHomMat3dRotateLocal, op_rotate<true>);
  register_op(vop::kHomMat3dRotate, op_rotate<false>);
  register_op(vop::kHomMat3dScaleLocal, op_scale<true>);
  register_op(vop::kHomMat3dScale, op_scale<false>);
  register_op(vop::kHomMat3dTranslateLocal, op_translate<true>);
  register_op(vop::kHomMat3dTranslate, op_translate<false>);
  register_op(vop::kHomMat3dIdentity, op_identity);
  register_op(vop::kConvertPoseType, op_convert_pose_type);
  register_op(vop::kCreatePose, op_create_pose);
  register_op(vop::kHomMat3dToPose, op_hom_mat3d_to_pose);
  register_op(vop::kPoseToHomMat3d, op_pose_to_hom_mat3d);
  register_op(vop::kDualQuatCompose, op_dq_compose);
  register_op(vop::kDualQuatConjugate, op_dq_conjugate);
  register_op(vop::kDualQuatInterpolate, op_dq_interpolate);
  register_op(vop::kDualQuatNormalize, op_dq_normalize);
  register_op(vop::kDualQuatToHomMat3d, op_dq_to_hom_mat3d);
  register_op(vop::kDualQuatToPose, op_dq_to_pose);
  register_op(vop::kDualQuatToScrew, op_dq_to_screw);
  register_op(vop::kDualQuatTransLine3d, op_dq_trans_line_3d);
  register_op(vop::kPoseToDualQuat, op_pose_to_dq);
  register_op(vop::kScrewToDualQuat, op_screw_to_dq);
}

}  // namespace math
}  // namespace vcore
