// ops_math_camera.cpp: camera parameters of the pinhole area-scan camera with division distortion
// ("area_scan_division"): projection of 3D points, lines of sight, the camera matrix, a changed
// distortion and the serialised form. Other camera models are not available. Conventions:
// docs/geometry.md, "Camera parameters".
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "iconic/iconic.h"
#include "math.h"
#include "runtime/bytes.h"
#include "runtime/serial_items.h"

namespace vcore {
namespace math {
namespace {

constexpr const char* kModel = "area_scan_division";
constexpr unsigned char kSerialKindCamPar = 0x65;
constexpr double kMaxImageSide = 2147483647.0;

// Focus (m), Kappa (1/m^2), Sx, Sy (m per pixel), Cx, Cy (column and row of the principal point),
// ImageWidth, ImageHeight (pixels).
struct Camera {
  double focus, kappa, sx, sy, cx, cy, width, height;
};

// What makes a camera invalid, or "" for a valid one (the values by their names in the camera).
std::string camera_fault(const Camera& cam) {
  if (!(cam.focus > 0)) return "Focus must be positive (telecentric cameras are not available)";
  if (!(cam.sx > 0) || !(cam.sy > 0)) return "Sx and Sy must be positive";
  if (!(cam.width >= 1) || !(cam.height >= 1) || cam.width != std::floor(cam.width) || cam.height != std::floor(cam.height))
    return "ImageWidth and ImageHeight must be positive integers";
  // The image size is answered as integers: beyond a 32-bit integer no image has that size.
  if (cam.width > kMaxImageSide || cam.height > kMaxImageSide)
    return "ImageWidth and ImageHeight must not exceed " + std::to_string(static_cast<long long>(kMaxImageSide));
  return std::string();
}

// The camera of input i: the model name and 8 numbers.
unsigned in_camera(OpContext& ctx, int i, Camera* cam) {
  const VCTUPLE* t = nullptr;
  unsigned c = args::input(ctx, i, &t);
  if (c != kOk) return c;
  if (t->length < 1) return fail(ctx, kErrLengths, input_name(ctx, i) + ": the model name and its values expected");
  Vcpar name;
  tuple_cell(t, 0, &name);
  if (name.type != V_TYPE_STRING) return fail(ctx, kErrType, input_name(ctx, i) + ": value 0 must be the model name");
  const std::string model = name.par.s ? name.par.s : "";
  if (model != kModel)
    return fail(ctx, kErrNotAvailable, input_name(ctx, i) + ": the camera model \"" + model + "\" is not available");
  if (t->length != 9)
    return fail(ctx, kErrLengths, input_name(ctx, i) + ": \"" + kModel + "\" has 8 values after its name, got " +
                                      std::to_string(t->length - 1));
  double v[8];
  for (int k = 0; k < 8; ++k) {
    Vcpar x;
    tuple_cell(t, k + 1, &x);
    if (x.type == V_TYPE_LONG)
      v[k] = static_cast<double>(x.par.l);
    else if (x.type == V_TYPE_DOUBLE && std::isfinite(x.par.d))
      v[k] = x.par.d;
    else
      return fail(ctx, kErrType, input_name(ctx, i) + ": value " + std::to_string(k + 1) + " is not a finite number");
  }
  *cam = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  const std::string fault = camera_fault(*cam);
  return fault.empty() ? kOk : fail(ctx, kErrParamValue, input_name(ctx, i) + ": " + fault);
}

unsigned out_camera(OpContext& ctx, int i, const Camera& cam) {
  std::vector<Vcpar> cells(9);
  cells[0].type = V_TYPE_STRING;
  cells[0].par.s = block_strdup(kModel);
  if (!cells[0].par.s) return fail(ctx, kErrNoMemory, "cannot build the camera parameters");
  const double v[8] = {cam.focus, cam.kappa, cam.sx, cam.sy, cam.cx, cam.cy, cam.width, cam.height};
  for (int k = 0; k < 8; ++k) {
    cells[static_cast<size_t>(k + 1)].type = k >= 6 ? V_TYPE_LONG : V_TYPE_DOUBLE;
    if (k >= 6)
      cells[static_cast<size_t>(k + 1)].par.l = static_cast<Vlong>(v[k]);
    else
      cells[static_cast<size_t>(k + 1)].par.d = v[k];
  }
  return args::out_cells(ctx, i, cells);
}

// Points in camera coordinates (metres, Z > 0) to image coordinates: the pinhole image (u, v) =
// Focus (X, Y) / Z, distorted by the division model (the undistorted point is the distorted one
// divided by 1 + Kappa r^2), then pixels: column = u~ / Sx + Cx, row = v~ / Sy + Cy.
//
// The distorted radius is r~ = 2 r / (1 + sqrt(1 - 4 Kappa r^2)). For a point very close to the
// plane Z = 0 the radius r overflows although r~ stays finite for Kappa < 0 (it tends to
// 1 / sqrt(-Kappa)): such points are computed from w = 1 / r as r~ = 2 / (w + sqrt(w^2 - 4 Kappa)),
// along the direction of (X, Y). Where no finite image point exists (Kappa >= 0 and r beyond the
// reals, or pixel coordinates beyond them) the call fails.
bool project_point(const Camera& cam, double x, double y, double z, double* row, double* col, bool* beyond) {
  *beyond = false;
  const double u = cam.focus * x / z, v = cam.focus * y / z;
  const double r2 = u * u + v * v, disc = 1 - 4 * cam.kappa * r2;
  if (std::isfinite(disc)) {
    if (disc < 0) {
      *beyond = true;
      return false;
    }
    const double s = 2 / (1 + std::sqrt(disc));
    *col = s * u / cam.sx + cam.cx;
    *row = s * v / cam.sy + cam.cy;
    return std::isfinite(*col) && std::isfinite(*row);
  }
  // The radius (or Kappa r^2) left the reals: work with the direction and the inverse radius.
  const double m = std::max(std::fabs(x), std::fabs(y));  // > 0, else r2 would be 0
  const double dx = x / m, dy = y / m, h = std::hypot(dx, dy);
  const double w = z / m / cam.focus / h;  // 1 / r, may be 0
  // sqrt(w^2 - 4 Kappa) without squaring w, which may underflow (w = 1e-198 with Kappa 0).
  const double k2 = 2 * std::sqrt(std::fabs(cam.kappa));
  if (cam.kappa > 0 && w < k2) {
    *beyond = true;
    return false;
  }
  const double root = cam.kappa > 0 ? std::sqrt(w - k2) * std::sqrt(w + k2) : std::hypot(w, k2);
  if (!(w + root > 0)) return false;  // Kappa 0 and r beyond the reals
  const double rd = 2 / (w + root);
  *col = rd * (dx / h) / cam.sx + cam.cx;
  *row = rd * (dy / h) / cam.sy + cam.cy;
  return std::isfinite(*col) && std::isfinite(*row);
}

unsigned op_project(OpContext& ctx) {
  Numbers p[3];
  for (int k = 0; k < 3; ++k) {
    unsigned c = in_numbers(ctx, k, &p[k]);
    if (c != kOk) return c;
  }
  Camera cam;
  unsigned c = in_camera(ctx, 3, &cam);
  if (c != kOk) return c;
  if ((c = same_lengths(ctx, 0, {p[0].n, p[1].n, p[2].n})) != kOk) return c;
  std::vector<double> rows(p[0].n), cols(p[0].n);
  for (size_t k = 0; k < p[0].n; ++k) {
    if (!(p[2][k] > 0)) return fail(ctx, kErrParamValue, "point " + std::to_string(k) + " does not lie in front of the camera");
    bool beyond = false;
    if (!project_point(cam, p[0][k], p[1][k], p[2][k], &rows[k], &cols[k], &beyond))
      return fail(ctx, kErrParamValue, "point " + std::to_string(k) +
                                           (beyond ? " lies beyond the distortion's range"
                                                   : " has no image point within the range of reals"));
  }
  c = out_reals(ctx, 0, rows.data(), rows.size());
  return c == kOk ? out_reals(ctx, 1, cols.data(), cols.size()) : c;
}

// The line of sight of image points: from the projection centre P = (0, 0, 0) to the point Q on
// the plane Z = 1 m that projects onto the image point.
unsigned op_line_of_sight(OpContext& ctx) {
  Numbers row, col;
  Camera cam;
  unsigned c = in_numbers(ctx, 0, &row);
  if (c == kOk) c = in_numbers(ctx, 1, &col);
  if (c == kOk) c = in_camera(ctx, 2, &cam);
  if (c != kOk) return c;
  if ((c = same_lengths(ctx, 0, {row.n, col.n})) != kOk) return c;
  std::vector<double> zero(row.n, 0.0), one(row.n, 1.0), qx(row.n), qy(row.n);
  for (size_t k = 0; k < row.n; ++k) {
    const double ud = (col[k] - cam.cx) * cam.sx, vd = (row[k] - cam.cy) * cam.sy;
    const double d = 1 + cam.kappa * (ud * ud + vd * vd);
    if (!(d > 0)) return fail(ctx, kErrParamValue, "image point " + std::to_string(k) + " lies beyond the distortion's range");
    qx[k] = ud / d / cam.focus;
    qy[k] = vd / d / cam.focus;
    if (!std::isfinite(qx[k]) || !std::isfinite(qy[k]))
      return fail_beyond_reals(ctx, "the line of sight of image point " + std::to_string(k));
  }
  const std::vector<double>* outs[6] = {&zero, &zero, &zero, &qx, &qy, &one};
  for (int k = 0; k < 6; ++k) {
    c = out_reals(ctx, k, outs[k]->data(), outs[k]->size());
    if (c != kOk) return c;
  }
  return kOk;
}

// The 3 x 3 camera matrix [Focus / Sx, 0, Cx; 0, Focus / Sy, Cy; 0, 0, 1] of a camera without
// distortion, and the image size in integers.
unsigned op_cam_par_to_cam_mat(OpContext& ctx) {
  Camera cam;
  unsigned c = in_camera(ctx, 0, &cam);
  if (c != kOk) return c;
  if (cam.kappa != 0)
    return fail(ctx, kErrParamValue, "the camera has a distortion (Kappa is not 0); a camera matrix has none");
  const double m[9] = {cam.focus / cam.sx, 0, cam.cx, 0, cam.focus / cam.sy, cam.cy, 0, 0, 1};
  c = out_reals(ctx, 0, m, 9);
  // The image size as integers (whole numbers, checked with the camera), as an image size is typed.
  if (c == kOk) c = args::out_longs(ctx, 1, {static_cast<Vlong>(cam.width)});
  if (c == kOk) c = args::out_longs(ctx, 2, {static_cast<Vlong>(cam.height)});
  return c;
}

// The camera of a matrix without skew: Focus 1 m, Sx = 1 / K00, Sy = 1 / K11 (a camera matrix
// fixes only the ratios Focus / Sx and Focus / Sy), with the given Kappa and image size.
unsigned op_cam_mat_to_cam_par(OpContext& ctx) {
  double k[9];
  Camera cam;
  unsigned c = in_fixed(ctx, 0, 9, k);
  if (c == kOk) c = in_real(ctx, 1, &cam.kappa);
  if (c == kOk) c = in_real(ctx, 2, &cam.width);
  if (c == kOk) c = in_real(ctx, 3, &cam.height);
  if (c != kOk) return c;
  if (k[1] != 0 || k[3] != 0 || k[6] != 0 || k[7] != 0 || k[8] != 1 || !(k[0] > 0) || !(k[4] > 0))
    return fail(ctx, kErrParamValue, input_name(ctx, 0) + " must be [fx, 0, cx; 0, fy, cy; 0, 0, 1] with fx, fy > 0");
  cam.focus = 1;
  cam.sx = 1 / k[0];
  cam.sy = 1 / k[4];
  if (!std::isfinite(cam.sx) || !std::isfinite(cam.sy)) return fail_beyond_reals(ctx, "the pixel size (1 / fx, 1 / fy)");
  cam.cx = k[2];
  cam.cy = k[5];
  // Focus, Sx and Sy are positive and finite by the tests above: only the image size can be wrong.
  for (int i : {2, 3}) {
    const double side = i == 2 ? cam.width : cam.height;
    if (!(side >= 1) || side != std::floor(side) || side > kMaxImageSide)
      return fail(ctx, kErrParamValue, input_name(ctx, i) + " must be a positive integer not above " +
                                           std::to_string(static_cast<long long>(kMaxImageSide)));
  }
  return out_camera(ctx, 0, cam);
}

// Mode "fixed": only Kappa changes (the other modes are not available).
unsigned op_change_radial_distortion(OpContext& ctx) {
  int mode = 0;
  Camera cam;
  double kappa;
  unsigned c = in_choice(ctx, 0, {"fixed", "adaptive", "fullsize"}, &mode, 1);
  if (c == kOk) c = in_camera(ctx, 1, &cam);
  if (c == kOk) c = in_real(ctx, 2, &kappa);
  if (c != kOk) return c;
  if (mode != 0) return fail(ctx, kErrNotAvailable, "only " + input_name(ctx, 0) + " \"fixed\" is available");
  cam.kappa = kappa;
  return out_camera(ctx, 0, cam);
}

// Payload: u8 version 1, u64 n and the n bytes of the model name, u64 count, count 64-bit IEEE
// reals, little-endian.
unsigned op_serialize(OpContext& ctx) {
  Camera cam;
  unsigned c = in_camera(ctx, 0, &cam);
  if (c != kOk) return c;
  const double v[8] = {cam.focus, cam.kappa, cam.sx, cam.sy, cam.cx, cam.cy, cam.width, cam.height};
  const size_t name = std::strlen(kModel), payload = 1 + 8 + name + 8 + 8 * 8;
  std::vector<unsigned char> b(V_SERIAL_HEADER + payload);
  serial_header(kSerialKindCamPar, payload, b.data());
  unsigned char* p = b.data() + V_SERIAL_HEADER;
  auto put = [&p](unsigned long long x) { p = put_u64(p, x); };
  *p++ = 1;
  put(name);
  std::memcpy(p, kModel, name);
  p += name;
  put(8);
  for (double d : v) put(real_bits(d));
  return args::out_item(ctx, 0, std::move(b));
}

unsigned op_deserialize(OpContext& ctx) {
  std::shared_ptr<const SerializedItem> item;
  unsigned c = args::in_item(ctx, 0, &item);
  if (c != kOk) return c;
  const std::vector<unsigned char>& b = item->bytes;
  auto get = [&b](size_t at) { return get_u64(b.data() + at); };
  const size_t h = V_SERIAL_HEADER;
  SerialHead head;
  std::string why;
  if ((c = serial_block_read(b.data(), b.size(), &head, &why)) != kOk) return fail(ctx, c, why);
  if (b.size() < h + 9 || head.kind != kSerialKindCamPar || b[h] != 1)
    return fail(ctx, kErrSerialData, "the item holds no camera parameters");
  const unsigned long long name = get(h + 1);
  if (name > b.size() - h - 9 || b.size() - h - 9 - name < 8) return fail(ctx, kErrSerialData, "truncated camera parameters");
  const std::string model(reinterpret_cast<const char*>(b.data() + h + 9), static_cast<size_t>(name));
  const size_t at = h + 9 + static_cast<size_t>(name);
  const unsigned long long count = get(at);
  if (model != kModel || count != 8 || b.size() != at + 8 + 8 * 8)
    return fail(ctx, kErrSerialData, "the item holds no \"area_scan_division\" camera of 8 values");
  double v[8];
  for (size_t k = 0; k < 8; ++k) {
    const unsigned long long bits = get(at + 8 + 8 * k);
    std::memcpy(&v[k], &bits, 8);
    if (!std::isfinite(v[k])) return fail(ctx, kErrSerialData, "value " + std::to_string(k) + " is not finite");
  }
  const Camera cam{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  if (!camera_fault(cam).empty()) return fail(ctx, kErrSerialData, "the item holds invalid camera parameters");
  return out_camera(ctx, 0, cam);
}

}  // namespace

void register_camera_ops() {
  register_op(vop::kCamParToCamMat, op_cam_par_to_cam_mat);
  register_op(vop::kCamMatToCamPar, op_cam_mat_to_cam_par);
  register_op(vop::kChangeRadialDistortionCamPar, op_change_radial_distortion);
  register_op(vop::kGetLineOfSight, op_line_of_sight);
  register_op(vop::kProject3dPoint, op_project);
  register_op(vop::kDeserializeCamPar, op_deserialize);
  register_op(vop::kSerializeCamPar, op_serialize);
}

}  // namespace math
}  // namespace vcore
