// ops_math.cpp: the shared part of the mathematics operators (readers and writers of the data
// values, the pose representations) and the serialised form of the data values
// (serialize_hom_mat2d, serialize_pose, ...). The rules are those of docs/geometry.md.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "iconic/iconic.h"
#include "math.h"
#include "runtime/bytes.h"
#include "runtime/operators.h"
#include "runtime/real_to_int.h"
#include "runtime/serial_items.h"
#include "runtime/tool_args.h"
#include "tuple/tuple.h"

namespace vcore {
namespace math {

unsigned fail_beyond_reals(OpContext& ctx, const std::string& what) {
  return fail(ctx, kErrSingular, what + " leaves the range of reals");
}

unsigned in_hom2d(OpContext& ctx, int i, Eigen::Matrix3d* out) {
  Numbers v;
  unsigned c = in_numbers(ctx, i, &v);
  if (c != kOk) return c;
  if (v.n != 6 && v.n != 9)
    return fail(ctx, kErrLengths, input_name(ctx, i) + " has 6 or 9 values, got " + std::to_string(v.n));
  // Starting from the identity supplies the third row (0, 0, 1) when only 6 values come in; with 9
  // values the loop overwrites it.
  Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
  // The values are row by row: k = 5 lands in (1, 2), the second translation entry. The matrix is
  // built in m, so a refused input leaves *out untouched.
  for (size_t k = 0; k < v.n; ++k) m(static_cast<int>(k / 3), static_cast<int>(k % 3)) = v[k];
  *out = m;
  return kOk;
}

// Reads through in_hom2d, then compares the third row exactly, without a tolerance. When that test
// fails *out already holds the matrix, so callers must go by the answered code.
unsigned in_affine2d(OpContext& ctx, int i, Eigen::Matrix3d* out) {
  unsigned c = in_hom2d(ctx, i, out);
  if (c != kOk) return c;
  if ((*out)(2, 0) != 0 || (*out)(2, 1) != 0 || (*out)(2, 2) != 1)
    return fail(ctx, kErrParamValue, input_name(ctx, i) + " is not affine: its third row is not (0, 0, 1)");
  return kOk;
}

unsigned in_hom3d(OpContext& ctx, int i, Eigen::Matrix4d* out) {
  double v[12];
  unsigned c = in_fixed(ctx, i, 12, v);
  if (c != kOk) return c;
  // The fourth row (0, 0, 0, 1) is not among the 12 values and stays from the identity; k = 7 goes
  // to (1, 3), the y translation.
  Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
  for (int k = 0; k < 12; ++k) m(k / 4, k % 4) = v[k];
  *out = m;
  return kOk;
}

unsigned same_lengths(OpContext& ctx, int first, std::initializer_list<size_t> n) {
  bool same = true;
  // Every count is compared with the first one, so an empty list or a single count passes.
  for (size_t k : n) same = same && k == *n.begin();
  if (same) return kOk;
  std::string names, counts;
  int i = first;
  for (size_t k : n) {
    // Chosen before i advances below: for three inputs the separators are "", ", " and " and ",
    // and names and counts share them so that both lists read in parallel.
    const char* sep = i == first ? "" : i + 1 == first + static_cast<int>(n.size()) ? " and " : ", ";
    names += sep + input_name(ctx, i++);
    counts += sep + std::to_string(k);
  }
  return fail(ctx, kErrLengths, names + " have " + counts + " values");
}

Eigen::Matrix3d rot_x(double a) {
  Eigen::Matrix3d m;
  m << 1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a);
  return m;
}
Eigen::Matrix3d rot_y(double a) {
  Eigen::Matrix3d m;
  m << std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a);
  return m;
}
Eigen::Matrix3d rot_z(double a) {
  Eigen::Matrix3d m;
  m << std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1;
  return m;
}

// The low three bits hold rotation order and view. Values 6 and 7 there would be a rotation order
// 3, which does not exist, so 0 to 5 and 8 to 13 are accepted.
bool valid_pose_type(long long code) { return code >= 0 && code <= 13 && (code & 7) <= 5; }

namespace {

// An angle in degrees in [0, 360); values within 1e-12 of a whole turn become 0.
double norm_deg(double d) {
  // fmod keeps the sign of its argument: -90 stays -90 and becomes 270 by the next line.
  double r = std::fmod(d, 360.0);
  if (r < 0) r += 360.0;
  // A tiny negative angle such as -1e-20 rounds to exactly 360 after the addition, which lies
  // outside the half-open range; the second test turns it into 0.
  if (std::fabs(r) < 1e-12 || std::fabs(r - 360.0) < 1e-12) r = 0;
  return r;
}

// R = Rx(a) Ry(b) Rz(g).
void angles_gba(const Eigen::Matrix3d& R, double* a, double* b, double* g) {
  // R(0, 2) is sin b. Rounding may leave it slightly beyond 1 in size, where asin would give NaN,
  // hence the clamp.
  double sb = std::max(-1.0, std::min(1.0, R(0, 2)));
  *b = std::asin(sb);
  // The length of these two entries is |cos b|. asin answers b between -90 and 90 degrees, so cos
  // b is not negative and cancels out of both atan2 calls without changing a quadrant.
  if (std::hypot(R(0, 0), R(0, 1)) > 1e-10) {
    *a = std::atan2(-R(1, 2), R(2, 2));
    *g = std::atan2(-R(0, 1), R(0, 0));
  } else {  // cos b = 0: only a + g (or a - g) is defined; a is taken as 0
    *a = 0;
    *g = std::atan2(R(1, 0), R(1, 1));
  }
}

// R = Rz(g) Ry(b) Rx(a).
void angles_abg(const Eigen::Matrix3d& R, double* a, double* b, double* g) {
  // In this order -R(2, 0) is sin b; it is clamped for the same reason as in angles_gba.
  double sb = std::max(-1.0, std::min(1.0, -R(2, 0)));
  *b = std::asin(sb);
  if (std::hypot(R(0, 0), R(1, 0)) > 1e-10) {
    *a = std::atan2(R(2, 1), R(2, 2));
    *g = std::atan2(R(1, 0), R(0, 0));
  } else {  // cos b = 0: g is taken as 0
    *g = 0;
    *a = std::atan2(-R(1, 2), R(1, 1));
  }
}

}  // namespace

bool is_rotation(const Eigen::Matrix3d& R) {
  // The product test alone would also accept a reflection such as diag(1, 1, -1); its determinant
  // of -1 is what rules it out.
  return (R.transpose() * R - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() <= kRotationTolerance &&
         std::fabs(R.determinant() - 1.0) <= kRotationTolerance;
}

unsigned pose_from_values(OpContext& ctx, const double* v, const std::string& what, Pose* out) {
  double code = v[6];
  // The order of the tests matters: NaN fails the comparison with its floor, and the range is
  // checked before the cast, which is undefined for a real that does not fit.
  if (code != std::floor(code) || !real_fits_int64(code) || !valid_pose_type(static_cast<long long>(code)))
    return fail(ctx, kErrParamValue, std::string(what) + ": " + tup::real_text(code) + " is no pose type code");
  const int type = static_cast<int>(code);
  // Code 13 = 8 + 4 + 1, for instance, gives order 2 (Rodrigues), the coordinate system view and
  // the order R(p-T).
  const int order = (type >> 1) & 3;
  const bool cs = (type & 1) != 0;
  // The view flips the sign of each rotation value but keeps the order of the factors. For the
  // Euler orders this is therefore not the inverse of the whole rotation; for a Rodrigues vector
  // it is.
  const double s = cs ? -1.0 : 1.0;
  Eigen::Matrix3d R;
  if (order == 0) {
    R = rot_x(s * rad(v[3])) * rot_y(s * rad(v[4])) * rot_z(s * rad(v[5]));
  } else if (order == 1) {
    R = rot_z(s * rad(v[5])) * rot_y(s * rad(v[4])) * rot_x(s * rad(v[3]));
  } else {
    // Rodrigues vector: the axis times tan(angle / 2).
    Eigen::Vector3d r(s * v[3], s * v[4], s * v[5]);
    // The vector (0, 0, 1) has n = 1, so the angle is 2 atan(1) = 90 degrees about z. A zero
    // vector has no axis to divide out and means no rotation.
    double n = r.norm();
    R = n == 0 ? Eigen::Matrix3d::Identity()
               : Eigen::AngleAxisd(2.0 * std::atan(n), r / n).toRotationMatrix();
  }
  Eigen::Vector3d T(v[0], v[1], v[2]);
  out->R = R;
  // R(p - T) = R p - R T, so t = -R T. With a quarter turn about z and T = (1, 0, 0), t is (0, -1,
  // 0). pose_values undoes this with the transpose.
  out->t = (type & 8) ? Eigen::Vector3d(-(R * T)) : T;
  out->type = type;
  return kOk;
}

unsigned in_blocks(OpContext& ctx, int i, size_t size, Numbers* v) {
  unsigned c = in_numbers(ctx, i, v);
  if (c != kOk) return c;
  // With size 7, 14 values are two poses and 10 are refused. An empty input is refused as well,
  // since 0 < size.
  if (v->n < size || v->n % size != 0)
    return fail(ctx, kErrLengths,
                input_name(ctx, i) + " has " + std::to_string(size) +
                    (v->n < size ? " values, got " : " values for each of its elements, got ") + std::to_string(v->n));
  return kOk;
}

unsigned in_pose(OpContext& ctx, int i, Pose* out) {
  double v[7];
  unsigned c = in_fixed(ctx, i, 7, v);
  if (c != kOk) return c;
  return pose_from_values(ctx, v, input_name(ctx, i), out);
}

// The reverse of pose_from_values: the same bits of `type` pick the order, the sign and the
// translation form, so a change to one must be mirrored in the other. The transpose stands for the
// inverse, which requires R to be a rotation matrix.
unsigned pose_values(OpContext& ctx, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, int type, double v[6]) {
  const int order = (type >> 1) & 3;
  const double s = (type & 1) ? -1.0 : 1.0;
  Eigen::Vector3d T = (type & 8) ? Eigen::Vector3d(-(R.transpose() * t)) : t;
  v[0] = T.x();
  v[1] = T.y();
  v[2] = T.z();
  if (order == 2) {
    Eigen::Quaterniond q(R);
    // q and -q are the same rotation; taking w >= 0 makes w the cosine of half an angle of at most
    // 180 degrees.
    if (q.w() < 0) q.coeffs() = -q.coeffs();
    // At a half turn w goes to 0 and tan(angle / 2) has no finite value, so the division below
    // must not be reached.
    if (q.w() < kSingular)
      return fail(ctx, kErrParamValue, "a rotation by half a turn has no Rodrigues vector");
    v[3] = s * q.x() / q.w();
    v[4] = s * q.y() / q.w();
    v[5] = s * q.z() / q.w();
    return kOk;
  }
  double a, b, g;
  if (order == 0)
    angles_gba(R, &a, &b, &g);
  else
    angles_abg(R, &a, &b, &g);
  // The sign is applied before the angle is normalised: 90 degrees in the coordinate system view
  // becomes 270, which pose_from_values negates to -270, the same rotation.
  v[3] = norm_deg(s * deg(a));
  v[4] = norm_deg(s * deg(b));
  v[5] = norm_deg(s * deg(g));
  return kOk;
}

unsigned out_hom2d(OpContext& ctx, int i, const Eigen::Matrix3d& m) {
  double v[9];
  for (int k = 0; k < 9; ++k) v[k] = m(k / 3, k % 3) + 0.0;  // + 0.0: no negative zero
  // Compared exactly, so a third row that differs even slightly is written out with all 9 values
  // instead of being dropped.
  const bool affine = m(2, 0) == 0 && m(2, 1) == 0 && m(2, 2) == 1;
  return out_reals(ctx, i, v, affine ? 6 : 9);
}

unsigned out_hom3d(OpContext& ctx, int i, const Eigen::Matrix4d& m) {
  double v[12];
  for (int k = 0; k < 12; ++k) v[k] = m(k / 4, k % 4) + 0.0;
  return out_reals(ctx, i, v, 12);
}

unsigned append_pose_cells(OpContext& ctx, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, int type,
                           std::vector<Vcpar>* cells) {
  double v[6];
  // Done before any cell is appended: a rotation that the type cannot express leaves `cells` as it
  // was.
  unsigned c = pose_values(ctx, R, t, type, v);
  if (c != kOk) return c;
  for (int k = 0; k < 6; ++k) {
    Vcpar x;
    x.type = V_TYPE_DOUBLE;
    x.par.d = v[k] + 0.0;
    cells->push_back(x);
  }
  Vcpar code;
  code.type = V_TYPE_LONG;
  code.par.l = type;
  cells->push_back(code);
  return kOk;
}

unsigned out_pose(OpContext& ctx, int i, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, int type) {
  std::vector<Vcpar> cells;
  unsigned c = append_pose_cells(ctx, R, t, type, &cells);
  return c != kOk ? c : args::out_cells(ctx, i, cells);
}

unsigned out_quat(OpContext& ctx, int i, const Eigen::Quaterniond& q) {
  // The scalar part comes first in the data value, whereas Eigen's own coeffs() keep it last.
  const double v[4] = {q.w() + 0.0, q.x() + 0.0, q.y() + 0.0, q.z() + 0.0};
  return out_reals(ctx, i, v, 4);
}

// ---- serialised data values ----

namespace {

// The kind of each data value in the item header, and the numbers of values it may have.
struct DataKind {
  unsigned char kind;
  const char* what;
  size_t count;      // the number of values
  size_t alt_count;  // a second accepted number (0: none)
  bool pose;         // the last value is a pose type code
};
// The kind byte is written into every item and compared on reading, so changing one makes stored
// items unreadable. 0x65 is taken by the camera parameters in ops_math_camera.cpp.
const DataKind kHomMat2d{0x60, "a 2D homogeneous matrix", 6, 9, false};
const DataKind kHomMat3d{0x61, "a 3D homogeneous matrix", 12, 0, false};
const DataKind kPoseKind{0x62, "a pose", 7, 0, true};
const DataKind kQuatKind{0x63, "a quaternion", 4, 0, false};
const DataKind kDualQuatKind{0x64, "a dual quaternion", 8, 0, false};
constexpr unsigned char kPayloadVersion = 1;

// The values of input 0 checked against the kind.
unsigned kind_values(OpContext& ctx, const DataKind& k, std::vector<double>* out) {
  Numbers v;
  unsigned c = in_numbers(ctx, 0, &v);
  if (c != kOk) return c;
  if (v.n != k.count && (k.alt_count == 0 || v.n != k.alt_count))
    return fail(ctx, kErrLengths,
                std::string(k.what) + " has " + std::to_string(k.count) +
                    (k.alt_count ? " or " + std::to_string(k.alt_count) : std::string()) + " values, got " +
                    std::to_string(v.n));
  out->assign(v.v, v.v + v.n);
  // The pose is converted only to check its type code; the result is dropped and the values are
  // serialised as given, in their own representation.
  if (k.pose) {
    Pose p;
    c = pose_from_values(ctx, out->data(), k.what, &p);
    if (c != kOk) return c;
  }
  return kOk;
}

// The values as the tuple of the data value (a pose ends with its integer type code).
unsigned out_kind(OpContext& ctx, const DataKind& k, const std::vector<double>& v) {
  if (!k.pose) return out_reals(ctx, 0, v.data(), v.size());
  std::vector<Vcpar> cells(v.size());
  for (size_t n = 0; n < v.size(); ++n) {
    cells[n].type = V_TYPE_DOUBLE;
    cells[n].par.d = v[n];
  }
  // The loop stored the code as a real; this cell is replaced by an integer. The cast relies on
  // pose_from_values having accepted the value before.
  cells.back().type = V_TYPE_LONG;
  cells.back().par.l = static_cast<Vlong>(v.back());
  return args::out_cells(ctx, 0, cells);
}

// Payload: u8 version 1, u64 count, count 64-bit IEEE reals, all little-endian.
template <const DataKind& K>
unsigned op_serialize(OpContext& ctx) {
  std::vector<double> v;
  unsigned c = kind_values(ctx, K, &v);
  if (c != kOk) return c;
  // A 2D matrix of 6 values takes 1 + 8 + 48 = 57 bytes after the header.
  const size_t payload = 1 + 8 + 8 * v.size();
  std::vector<unsigned char> block(V_SERIAL_HEADER + payload);
  serial_header(K.kind, payload, block.data());
  unsigned char* p = block.data() + V_SERIAL_HEADER;
  *p++ = kPayloadVersion;
  p = put_u64(p, v.size());
  for (double d : v) p = put_u64(p, real_bits(d));
  return args::out_item(ctx, 0, std::move(block));
}

template <const DataKind& K>
unsigned op_deserialize(OpContext& ctx) {
  std::shared_ptr<const SerializedItem> item;
  unsigned c = args::in_item(ctx, 0, &item);
  if (c != kOk) return c;
  const std::vector<unsigned char>& b = item->bytes;
  SerialHead head;
  std::string why;
  if ((c = serial_block_read(b.data(), b.size(), &head, &why)) != kOk) return fail(ctx, c, why);
  if (head.kind != K.kind) return fail(ctx, kErrSerialData, std::string("the item does not hold ") + K.what);
  const unsigned char* p = b.data() + V_SERIAL_HEADER;
  const size_t size = b.size() - V_SERIAL_HEADER;
  // The size test comes first, so that the version byte and the count are within the block when
  // they are read.
  if (size < 9 || p[0] != kPayloadVersion)
    return fail(ctx, kErrSerialData, "truncated data or unknown version");
  const unsigned long long n = get_u64(p + 1);
  // Checking the count against the kind first also bounds it: 8 * n below cannot wrap, and the
  // vector holds at most 9 values.
  if (n != K.count && (K.alt_count == 0 || n != K.alt_count))
    return fail(ctx, kErrSerialData,
                std::string(K.what) + " has " + std::to_string(K.count) + " values, the item holds " + std::to_string(n));
  // Equality is required, so surplus bytes after the last value are refused just like missing
  // ones.
  if (size != 9 + 8 * n) return fail(ctx, kErrSerialData, "the item's size does not match its number of values");
  std::vector<double> v(static_cast<size_t>(n));
  for (size_t k = 0; k < v.size(); ++k) {
    v[k] = bits_real(get_u64(p + 9 + 8 * k));
    if (!std::isfinite(v[k])) return fail(ctx, kErrSerialData, "value " + std::to_string(k) + " is not finite");
  }
  if (K.pose) {
    Pose pose;
    // A bad type code is reported here as an error of the item's data, not with the kErrParamValue
    // that pose_from_values answers.
    if (pose_from_values(ctx, v.data(), K.what, &pose) != kOk)
      return fail(ctx, kErrSerialData, "the item holds no valid pose type code");
  }
  return out_kind(ctx, K, v);
}

}  // namespace

// Each kind instantiates its own pair of functions from the two templates, so a new data value
// needs a DataKind constant and two lines here.
void register_math_serial_ops() {
  register_op(vop::kSerializeHomMat2d, op_serialize<kHomMat2d>);
  register_op(vop::kDeserializeHomMat2d, op_deserialize<kHomMat2d>);
  register_op(vop::kSerializeHomMat3d, op_serialize<kHomMat3d>);
  register_op(vop::kDeserializeHomMat3d, op_deserialize<kHomMat3d>);
  register_op(vop::kSerializePose, op_serialize<kPoseKind>);
  register_op(vop::kDeserializePose, op_deserialize<kPoseKind>);
  register_op(vop::kSerializeQuat, op_serialize<kQuatKind>);
  register_op(vop::kDeserializeQuat, op_deserialize<kQuatKind>);
  register_op(vop::kSerializeDualQuat, op_serialize<kDualQuatKind>);
  register_op(vop::kDeserializeDualQuat, op_deserialize<kDualQuatKind>);
}

}  // namespace math

// Lies outside namespace math and calls the registration function of every group declared in
// math.h; operators of a group not called here would not be registered by it.
void register_math_ops() {
  math::register_math_serial_ops();
  math::register_hom2d_ops();
  math::register_pose_ops();
  math::register_matrix_ops();
  math::register_funct_ops();
  math::register_camera_ops();
  math::register_scattered_ops();
}

}  // namespace vcore
