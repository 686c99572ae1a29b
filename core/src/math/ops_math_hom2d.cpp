// ops_math_hom2d.cpp: 2D homogeneous matrices (identity, translation, rotation, scaling, slant,
// composition, inverse, transpose, determinant), the transformation of points, regions and contours,
// matrices fitted to point pairs and the decomposition into affine parameters. Conventions:
// docs/geometry.md (x is the row coordinate, y the column; angles in radians).
#include <Eigen/Geometry>
#include <cmath>
#include <string>
#include <vector>

#include "iconic/iconic.h"
#include "math.h"

namespace vcore {
namespace math {
namespace {

Eigen::Matrix3d translation(double tx, double ty) {
  Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
  m(0, 2) = tx;
  m(1, 2) = ty;
  return m;
}

Eigen::Matrix3d linear(double a, double b, double d, double e) {
  Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
  m(0, 0) = a;
  m(0, 1) = b;
  m(1, 0) = d;
  m(1, 1) = e;
  return m;
}

// A transformation about the fixed point (px, py): T(p) L T(-p).
Eigen::Matrix3d about(const Eigen::Matrix3d& l, double px, double py) {
  return translation(px, py) * l * translation(-px, -py);
}

// The inverse of an invertible matrix; false when it is singular (a pivot below kSingular relative
// to the largest).
template <class M>
bool invert(const M& m, M* inv) {
  Eigen::FullPivLU<M> lu(m);
  lu.setThreshold(kSingular);
  if (!lu.isInvertible()) return false;
  *inv = lu.inverse();
  return true;
}

// The inverse of the 2D homogeneous matrix m of input i; fails when it is singular or when its
// inverse leaves the reals. An affine matrix is singular when its linear part is (as in the 3D
// inversion), so a translation of any size does not set the scale of the test; its inverse is the
// linear part's inverse with the translation mapped back, and keeps the exact third row (0, 0, 1).
// Every other matrix (a third row (0, 0, s) with s not 1 too) is projective: it is tested and
// inverted as a whole.
unsigned invert_hom2d(OpContext& ctx, int i, const Eigen::Matrix3d& m, Eigen::Matrix3d* inv) {
  const bool affine = m(2, 0) == 0 && m(2, 1) == 0 && m(2, 2) == 1;
  Eigen::Matrix2d linear_inv;
  if (!(affine ? invert(Eigen::Matrix2d(m.topLeftCorner<2, 2>()), &linear_inv) : invert(m, inv)))
    return fail(ctx, kErrSingular, input_name(ctx, i) + " is singular");
  if (affine) {
    inv->setIdentity();
    inv->topLeftCorner<2, 2>() = linear_inv;
    inv->topRightCorner<2, 1>() = -(linear_inv * m.topRightCorner<2, 1>());
  }
  return inv->allFinite() ? kOk : fail_beyond_reals(ctx, "the inverse of " + input_name(ctx, i));
}

unsigned op_identity(OpContext& ctx) { return out_hom2d(ctx, 0, Eigen::Matrix3d::Identity()); }

// Reads the matrix of input 0, applies `make` to the following inputs and composes: the plain form
// answers L * M (L applied after M), the local form M * L.
template <bool Local>
unsigned apply(OpContext& ctx, const Eigen::Matrix3d& l) {
  Eigen::Matrix3d m;
  unsigned c = in_hom2d(ctx, 0, &m);
  if (c != kOk) return c;
  return out_hom2d(ctx, 0, Local ? Eigen::Matrix3d(m * l) : Eigen::Matrix3d(l * m));
}

template <bool Local>
unsigned op_translate(OpContext& ctx) {
  double tx, ty;
  unsigned c = in_real(ctx, 1, &tx);
  if (c == kOk) c = in_real(ctx, 2, &ty);
  if (c != kOk) return c;
  return apply<Local>(ctx, translation(tx, ty));
}

// The fixed point of a plain form at inputs first and first + 1.
unsigned fixed_point(OpContext& ctx, int first, double* px, double* py) {
  unsigned c = in_real(ctx, first, px);
  return c == kOk ? in_real(ctx, first + 1, py) : c;
}

template <bool Local>
unsigned op_scale(OpContext& ctx) {
  double sx, sy, px = 0, py = 0;
  unsigned c = in_real(ctx, 1, &sx);
  if (c == kOk) c = in_real(ctx, 2, &sy);
  if (c == kOk && !Local) c = fixed_point(ctx, 3, &px, &py);
  if (c != kOk) return c;
  return apply<Local>(ctx, about(linear(sx, 0, 0, sy), px, py));
}

Eigen::Matrix3d rotation(double phi) {
  return linear(std::cos(phi), -std::sin(phi), std::sin(phi), std::cos(phi));
}

template <bool Local>
unsigned op_rotate(OpContext& ctx) {
  double phi, px = 0, py = 0;
  unsigned c = in_real(ctx, 1, &phi);
  if (c == kOk && !Local) c = fixed_point(ctx, 2, &px, &py);
  if (c != kOk) return c;
  return apply<Local>(ctx, about(rotation(phi), px, py));
}

// Slant by theta: axis "x" tilts the x axis, (x, y) -> (x cos t, x sin t + y); axis "y" tilts the
// y axis, (x, y) -> (x - y sin t, y cos t).
Eigen::Matrix3d slant(double theta, int axis) {
  const double c = std::cos(theta), s = std::sin(theta);
  return axis == 0 ? linear(c, 0, s, 1) : linear(1, -s, 0, c);
}

template <bool Local>
unsigned op_slant(OpContext& ctx) {
  double theta, px = 0, py = 0;
  int axis = 0;
  unsigned c = in_real(ctx, 1, &theta);
  if (c == kOk) c = in_choice(ctx, 2, {"x", "y"}, &axis);
  if (c == kOk && !Local) c = fixed_point(ctx, 3, &px, &py);
  if (c != kOk) return c;
  return apply<Local>(ctx, about(slant(theta, axis), px, py));
}

unsigned op_compose(OpContext& ctx) {
  Eigen::Matrix3d l, r;
  unsigned c = in_hom2d(ctx, 0, &l);
  if (c == kOk) c = in_hom2d(ctx, 1, &r);
  if (c != kOk) return c;
  return out_hom2d(ctx, 0, l * r);
}

unsigned op_invert(OpContext& ctx) {
  Eigen::Matrix3d m, inv;
  unsigned c = in_hom2d(ctx, 0, &m);
  if (c != kOk) return c;
  c = invert_hom2d(ctx, 0, m, &inv);
  return c != kOk ? c : out_hom2d(ctx, 0, inv);
}

unsigned op_transpose(OpContext& ctx) {
  Eigen::Matrix3d m;
  unsigned c = in_hom2d(ctx, 0, &m);
  if (c != kOk) return c;
  return out_hom2d(ctx, 0, m.transpose());
}

unsigned op_determinant(OpContext& ctx) {
  Eigen::Matrix3d m;
  unsigned c = in_hom2d(ctx, 0, &m);
  if (c != kOk) return c;
  const double d = m.determinant() + 0.0;
  return out_reals(ctx, 0, &d, 1);
}

// Blocks of a fixed size, so that Eigen keeps the coefficients and pointers in registers and
// unrolls the packets; the rest one by one.
void transform_points(const double* x, const double* y, double* rx, double* ry, size_t n, const Eigen::Matrix3d& m) {
  constexpr size_t kBlock = 8;
  using Block = Eigen::Array<double, kBlock, 1>;
  const double a = m(0, 0), b = m(0, 1), tx = m(0, 2), d = m(1, 0), e = m(1, 1), ty = m(1, 2);
  size_t k = 0;
  for (; k + kBlock <= n; k += kBlock) {
    const Eigen::Map<const Block> xb(x + k), yb(y + k);
    const Block qx = a * xb + b * yb + tx, qy = d * xb + e * yb + ty;
    Eigen::Map<Block>(rx + k) = qx;
    Eigen::Map<Block>(ry + k) = qy;
  }
  for (; k < n; ++k) {
    rx[k] = a * x[k] + b * y[k] + tx;
    ry[k] = d * x[k] + e * y[k] + ty;
  }
}

unsigned op_affine_trans_point_2d(OpContext& ctx) {
  Eigen::Matrix3d m;
  Numbers px, py;
  unsigned c = in_affine2d(ctx, 0, &m);
  if (c == kOk) c = in_numbers(ctx, 1, &px);
  if (c == kOk) c = in_numbers(ctx, 2, &py);
  if (c != kOk) return c;
  if (px.n != py.n)
    return fail(ctx, kErrLengths, input_name(ctx, 1) + " has " + std::to_string(px.n) + " values, " + input_name(ctx, 2) + " " + std::to_string(py.n));
  Vpar* qx = nullptr;
  Vpar* qy = nullptr;
  c = args::out_numeric(ctx, 0, V_TYPE_DOUBLE, static_cast<Vlong>(px.n), &qx);
  if (c == kOk) c = args::out_numeric(ctx, 1, V_TYPE_DOUBLE, static_cast<Vlong>(px.n), &qy);
  if (c != kOk) return c;
  transform_points(px.v, py.v, &qx->d, &qy->d, px.n, m);  // a Vpar is one double wide
  return kOk;
}

// The point pairs of inputs 0..3 (Px, Py, Qx, Qy), all of one length, at least `least` pairs.
unsigned point_pairs(OpContext& ctx, size_t least, Eigen::Matrix2Xd* p, Eigen::Matrix2Xd* q) {
  Numbers v[4];
  for (int k = 0; k < 4; ++k) {
    unsigned c = in_numbers(ctx, k, &v[k]);
    if (c != kOk) return c;
  }
  unsigned c = same_lengths(ctx, 0, {v[0].n, v[1].n, v[2].n, v[3].n});
  if (c != kOk) return c;
  const size_t n = v[0].n;
  if (n < least)
    return fail(ctx, kErrParamValue, "at least " + std::to_string(least) + " point pairs needed, got " + std::to_string(n));
  p->resize(2, static_cast<Eigen::Index>(n));
  q->resize(2, static_cast<Eigen::Index>(n));
  for (size_t k = 0; k < n; ++k) {
    const auto j = static_cast<Eigen::Index>(k);
    (*p)(0, j) = v[0][k];
    (*p)(1, j) = v[1][k];
    (*q)(0, j) = v[2][k];
    (*q)(1, j) = v[3][k];
  }
  return kOk;
}

// Least-squares affine matrix from three or more pairs that are not all on one line.
unsigned op_vector_to_hom_mat2d(OpContext& ctx) {
  Eigen::Matrix2Xd p, q;
  unsigned c = point_pairs(ctx, 3, &p, &q);
  if (c != kOk) return c;
  Eigen::MatrixXd a(p.cols(), 3);
  a.leftCols(2) = p.transpose();
  a.col(2).setOnes();
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(a);
  qr.setThreshold(kSingular);
  if (qr.rank() < 3) return fail(ctx, kErrSingular, "the points P lie on one line");
  Eigen::MatrixXd x = qr.solve(Eigen::MatrixXd(q.transpose()));  // 3 x 2
  Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
  m.topRows(2) = x.transpose();
  return m.allFinite() ? out_hom2d(ctx, 0, m) : fail_beyond_reals(ctx, "the fitted matrix");
}

// Least-squares rigid (or, with scaling, similarity) matrix from two or more pairs.
template <bool Scaling>
unsigned op_vector_to_rigid(OpContext& ctx) {
  Eigen::Matrix2Xd p, q;
  unsigned c = point_pairs(ctx, 2, &p, &q);
  if (c != kOk) return c;
  const Eigen::Vector2d mean = p.rowwise().mean();
  const double spread = (p.colwise() - mean).norm();
  if (!(spread > kSingular * std::max(1.0, mean.norm()))) return fail(ctx, kErrSingular, "the points P all coincide");
  // Dynamic sizes: the fixed-size instantiation trips a false stringop warning of GCC 12 in Eigen.
  Eigen::Matrix3d m = Eigen::umeyama(Eigen::MatrixXd(p), Eigen::MatrixXd(q), Scaling);
  return m.allFinite() ? out_hom2d(ctx, 0, m) : fail_beyond_reals(ctx, "the fitted matrix");
}

// HomMat2D = T(Tx, Ty) * R(Phi) * slant of the y axis (Theta) * S(Sx, Sy).
unsigned op_hom_mat2d_to_affine_par(OpContext& ctx) {
  Eigen::Matrix3d m;
  unsigned c = in_affine2d(ctx, 0, &m);
  if (c != kOk) return c;
  const double det = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
  const double sx = std::hypot(m(0, 0), m(1, 0));
  if (!(sx > 0) || std::fabs(det) <= kSingular * std::max(1.0, m.topLeftCorner(2, 2).squaredNorm()))
    return fail(ctx, kErrSingular, input_name(ctx, 0) + " is singular");
  const double phi = std::atan2(m(1, 0), m(0, 0));
  const Eigen::Vector2d u = Eigen::Rotation2Dd(-phi).toRotationMatrix() * Eigen::Vector2d(m(0, 1), m(1, 1));
  const double sy = det > 0 ? u.norm() : -u.norm();
  const double theta = std::atan2(-u(0) / sy, u(1) / sy);
  const double out[6] = {sx, sy, phi + 0.0, theta + 0.0, m(0, 2), m(1, 2)};
  for (int k = 0; k < 6; ++k) {
    c = out_reals(ctx, k, &out[k], 1);
    if (c != kOk) return c;
  }
  return kOk;
}

// ---- regions and contours ----

unsigned op_affine_trans_region(OpContext& ctx) {
  std::vector<iconic::RegionPtr> regions;
  unsigned c = iconic::in_regions(ctx, 1, &regions);
  Eigen::Matrix3d m, inv;
  if (c == kOk) c = in_affine2d(ctx, 0, &m);
  int mode = 0;
  if (c == kOk) c = in_choice(ctx, 1, {"nearest_neighbor", "constant"}, &mode, 1);
  if (c != kOk) return c;
  if (mode == 1) return fail(ctx, kErrNotAvailable, input_name(ctx, 1) + " \"constant\" is not available");
  if ((c = invert_hom2d(ctx, 0, m, &inv)) != kOk) return c;
  const double fm[2][3] = {{m(0, 0), m(0, 1), m(0, 2)}, {m(1, 0), m(1, 1), m(1, 2)}};
  const double fi[2][3] = {{inv(0, 0), inv(0, 1), inv(0, 2)}, {inv(1, 0), inv(1, 1), inv(1, 2)}};
  ObjectList out;
  for (const auto& region : regions) {
    iconic::RegionPtr r;
    c = iconic::affine_region(ctx, region->runs(), fm, fi, &r);
    if (c != kOk) return c;
    out.push_back(std::move(r));
  }
  return args::out_objects(ctx, 1, std::move(out));
}

unsigned op_affine_trans_contour_xld(OpContext& ctx) {
  std::vector<iconic::XldPtr> xlds;
  unsigned c = iconic::in_xlds(ctx, 1, &xlds);
  Eigen::Matrix3d m;
  if (c == kOk) c = in_affine2d(ctx, 0, &m);
  if (c != kOk) return c;
  ObjectList out;
  for (const auto& x : xlds) {
    if (x->polygon()) return fail(ctx, kErrObjectClass, "contours expected, got a polygon");
    std::vector<iconic::Point> points;
    points.reserve(x->points().size());
    for (const iconic::Point& p : x->points()) {
      const iconic::Point q{m(0, 0) * p.row + m(0, 1) * p.col + m(0, 2), m(1, 0) * p.row + m(1, 1) * p.col + m(1, 2)};
      // Contours keep to the coordinate range every contour is made in (the operators that turn
      // them into pixels rely on it); NaN and the infinities are refused with it.
      if (!(std::fabs(q.row) <= iconic::kMaxCoord && std::fabs(q.col) <= iconic::kMaxCoord))
        return fail(ctx, kErrImageSize, "the transformed contour leaves the coordinate range");
      points.push_back(q);
    }
    out.push_back(iconic::make_object<iconic::Xld>(false, std::move(points)));
  }
  return args::out_objects(ctx, 1, std::move(out));
}

}  // namespace

void register_hom2d_ops() {
  register_op(vop::kAffineTransContourXld, op_affine_trans_contour_xld);
  register_op(vop::kHomMat2dToAffinePar, op_hom_mat2d_to_affine_par);
  register_op(vop::kVectorToRigid, op_vector_to_rigid<false>);
  register_op(vop::kVectorToSimilarity, op_vector_to_rigid<true>);
  register_op(vop::kVectorToHomMat2d, op_vector_to_hom_mat2d);
  register_op(vop::kAffineTransPoint2d, op_affine_trans_point_2d);
  register_op(vop::kHomMat2dDeterminant, op_determinant);
  register_op(vop::kHomMat2dTranspose, op_transpose);
  register_op(vop::kHomMat2dInvert, op_invert);
  register_op(vop::kHomMat2dCompose, op_compose);
  register_op(vop::kHomMat2dSlantLocal, op_slant<true>);
  register_op(vop::kHomMat2dSlant, op_slant<false>);
  register_op(vop::kHomMat2dRotateLocal, op_rotate<true>);
  register_op(vop::kHomMat2dRotate, op_rotate<false>);
  register_op(vop::kHomMat2dScaleLocal, op_scale<true>);
  register_op(vop::kHomMat2dScale, op_scale<false>);
  register_op(vop::kHomMat2dTranslateLocal, op_translate<true>);
  register_op(vop::kHomMat2dTranslate, op_translate<false>);
  register_op(vop::kHomMat2dIdentity, op_identity);
  register_op(vop::kAffineTransRegion, op_affine_trans_region);
}

}  // namespace math
}  // namespace vcore
