// ops_objmodel3d.cpp: 3D object models as point sets: made empty or from coordinates, copied,
// united, transformed by poses and affine matrices, selected by coordinate ranges, measured
// (mean and second central moments, the axis-aligned box), serialised, written and read as PLY,
// cleared. Rules: docs/geometry.md, "3D object models". A model's point set is immutable, so
// every operator that changes points answers new models and copies share their points.
#include <Eigen/Dense>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "iconic/iconic.h"
#include "math/math.h"
#include "objmodel3d.h"
#include "runtime/bytes.h"
#include "runtime/file_read.h"
#include "runtime/file_write.h"
#include "runtime/memory_blocks.h"
#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "runtime/serial_items.h"
#include "runtime/tuple_record.h"
#include "semantic_types.h"

namespace vcore {
namespace om3d {

using namespace args;  // NOLINT: the core's argument readers and failures

// ---- the point set and the model tool ----

PointSet::~PointSet() { block_free(x_); }

bool PointSet::allocate(size_t n) noexcept {
  if (n > kMaxPoints) return false;
  if (n > 0) {
    x_ = static_cast<double*>(block_alloc(3 * n * sizeof(double)));
    if (!x_) return false;
  }
  n_ = n;
  return true;
}

MutablePoints new_points(size_t n) {
  auto p = std::allocate_shared<PointSet>(iconic::BlockAllocator<PointSet>());
  if (!p->allocate(n)) return nullptr;
  return p;
}

void Model::shutdown() {
  if (held_at_fork) return Tool::shutdown();  // marked cleared, its points left alone
  std::lock_guard<std::mutex> lock(mu);
  cleared = true;
  points.reset();
}

unsigned in_models(OpContext& ctx, int i, std::vector<PointsPtr>* out) {
  args::HandleArgs args;
  std::vector<std::shared_ptr<HandlePayload>> payloads;
  out->clear();
  unsigned c = args.read_payloads(ctx, i, vsem::kObjectModel3d, &payloads);
  if (c != kOk) return c;
  out->reserve(payloads.size());
  for (const std::shared_ptr<HandlePayload>& payload : payloads) {
    auto* model = static_cast<Model*>(payload.get());
    if (model->held_at_fork) return tools::held_at_fork_error(ctx, *model, vsem::kObjectModel3d);
    std::lock_guard<std::mutex> lock(model->mu);
    if (model->cleared) return tools::cleared_error(ctx, vsem::kObjectModel3d);
    out->push_back(model->points);
  }
  return kOk;
}

unsigned in_model(OpContext& ctx, int i, PointsPtr* out) {
  std::vector<PointsPtr> sets;
  unsigned c = in_models(ctx, i, &sets);
  if (c != kOk) return c;
  if (sets.size() != 1)
    return fail(ctx, kErrLengths,
                input_name(ctx, i) + ": one " + vsem::kObjectModel3d + " expected, got " + std::to_string(sets.size()));
  *out = std::move(sets[0]);
  return kOk;
}

unsigned out_models(OpContext& ctx, int i, const std::vector<PointsPtr>& sets) {
  std::vector<Vcpar> cells;
  cells.reserve(sets.size());
  for (const PointsPtr& s : sets) {
    auto model = std::make_shared<Model>();
    model->points = s;
    tools::registry(vsem::kObjectModel3d).add(model);
    Vcpar cell{};
    cell.type = V_TYPE_HANDLE;
    cell.par.h = handle_create_with(vsem::kObjectModel3d, std::move(model));
    if (!cell.par.h) {
      for (Vcpar& done : cells) cell_release(done);
      return fail(ctx, kErrNoMemory, std::string("cannot create the ") + vsem::kObjectModel3d + " handle");
    }
    cells.push_back(cell);
  }
  return args::out_cells(ctx, i, cells);
}

namespace {

// Copies n coordinates (memcpy may not be given the null pointers of empty point sets).
void copy_coords(double* dst, const double* src, size_t n) {
  if (n > 0) std::memcpy(dst, src, n * sizeof(double));
}

unsigned out_new_points(OpContext& ctx, size_t n, MutablePoints* out) {
  *out = new_points(n);
  if (!*out) return fail(ctx, kErrNoMemory, "cannot hold " + std::to_string(n) + " points");
  return kOk;
}

unsigned out_model(OpContext& ctx, int i, PointsPtr set) { return out_models(ctx, i, {std::move(set)}); }

// The names of input i (at least one), each one of `choices`, as indices into it.
unsigned in_names(OpContext& ctx, int i, const std::vector<const char*>& choices,
                  std::vector<int>* out) {
  unsigned c = args::in_choices(ctx, i, choices, out);
  if (c != kOk) return c;
  if (out->empty()) return fail(ctx, kErrLengths, input_name(ctx, i) + ": at least one name expected");
  return kOk;
}

// gen_empty_object_model_3d(): a model without points.
unsigned op_gen_empty(OpContext& ctx) {
  MutablePoints p;
  unsigned c = out_new_points(ctx, 0, &p);
  return c == kOk ? out_model(ctx, 0, std::move(p)) : c;
}

// gen_object_model_3d_from_points(X, Y, Z): one point per position of the three equally long inputs.
unsigned op_from_points(OpContext& ctx) {
  args::Numbers x, y, z;
  unsigned c = args::in_numbers(ctx, 0, &x);
  if (c == kOk) c = args::in_numbers(ctx, 1, &y);
  if (c == kOk) c = args::in_numbers(ctx, 2, &z);
  if (c != kOk) return c;
  if ((c = math::same_lengths(ctx, 0, {x.n, y.n, z.n})) != kOk) return c;
  if (x.n > kMaxPoints) return fail(ctx, kErrParamValue, "more than " + std::to_string(kMaxPoints) + " points");
  MutablePoints p;
  if ((c = out_new_points(ctx, x.n, &p)) != kOk) return c;
  copy_coords(p->x(), x.v, x.n);
  copy_coords(p->y(), y.v, x.n);
  copy_coords(p->z(), z.v, x.n);
  return out_model(ctx, 0, std::move(p));
}

// get_object_model_3d_params(ObjectModel3D, GenParamName): for each model, the values of each name
// in order, all concatenated.
unsigned op_get_params(OpContext& ctx) {
  std::vector<PointsPtr> sets;
  std::vector<int> which;
  unsigned c = in_models(ctx, 0, &sets);
  if (c == kOk)
    c = in_names(ctx, 1, {"num_points", "point_coord_x", "point_coord_y", "point_coord_z", "has_points"},
                 &which);
  if (c != kOk) return c;
  // A single coordinate array: one typed real output, written in place.
  if (sets.size() == 1 && which.size() == 1 && which[0] >= 1 && which[0] <= 3) {
    const PointSet& s = *sets[0];
    const double* v = which[0] == 1 ? s.x() : which[0] == 2 ? s.y() : s.z();
    return args::out_reals(ctx, 0, v, s.size());
  }
  size_t total = 0;
  for (const PointsPtr& s : sets)
    for (int w : which) total += (w >= 1 && w <= 3) ? s->size() : 1;
  std::vector<Vcpar> cells;
  cells.reserve(total);
  for (const PointsPtr& s : sets) {
    for (int w : which) {
      Vcpar cell{};
      if (w == 0) {
        cell.type = V_TYPE_LONG;
        cell.par.l = static_cast<Vlong>(s->size());
        cells.push_back(cell);
      } else if (w == 4) {
        cell.type = V_TYPE_STRING;
        cell.par.s = block_strdup(s->size() > 0 ? "true" : "false");
        if (!cell.par.s) {
          for (Vcpar& done : cells) cell_release(done);
          return fail(ctx, kErrNoMemory, "cannot build the output");
        }
        cells.push_back(cell);
      } else {
        const double* v = w == 1 ? s->x() : w == 2 ? s->y() : s->z();
        cell.type = V_TYPE_DOUBLE;
        for (size_t k = 0; k < s->size(); ++k) {
          cell.par.d = v[k];
          cells.push_back(cell);
        }
      }
    }
  }
  return args::out_cells(ctx, 0, cells);
}

// copy_object_model_3d(ObjectModel3D, Attributes): "all" or "point_coord", both the points (the
// only attribute a model of this core has); the copy shares the immutable point set.
unsigned op_copy(OpContext& ctx) {
  std::vector<PointsPtr> sets;
  std::vector<int> attributes;
  unsigned c = in_models(ctx, 0, &sets);
  if (c == kOk) c = in_names(ctx, 1, {"all", "point_coord"}, &attributes);
  if (c != kOk) return c;
  return out_models(ctx, 0, sets);
}

// union_object_model_3d(ObjectModels3D, Method): the points of every model, model by model.
unsigned op_union(OpContext& ctx) {
  std::vector<PointsPtr> sets;
  int method = 0;
  unsigned c = in_models(ctx, 0, &sets);
  if (c == kOk) c = args::in_choice(ctx, 1, {"points_surface"}, &method);
  if (c != kOk) return c;
  size_t n = 0;
  for (const PointsPtr& s : sets) n += s->size();
  if (n > kMaxPoints) return fail(ctx, kErrParamValue, "the union has more than " + std::to_string(kMaxPoints) + " points");
  MutablePoints p;
  if ((c = out_new_points(ctx, n, &p)) != kOk) return c;
  size_t at = 0;
  for (const PointsPtr& s : sets) {
    copy_coords(p->x() + at, s->x(), s->size());
    copy_coords(p->y() + at, s->y(), s->size());
    copy_coords(p->z() + at, s->z(), s->size());
    at += s->size();
  }
  return out_model(ctx, 0, std::move(p));
}

// p' = A p + t for every point, the three coordinates as arrays (vectorised by Eigen).
PointsPtr transformed(const PointSet& s, const Eigen::Matrix3d& A, const Eigen::Vector3d& t) {
  MutablePoints p = new_points(s.size());
  if (!p) return nullptr;
  const auto n = static_cast<Eigen::Index>(s.size());
  using Map = Eigen::Map<const Eigen::ArrayXd>;
  using Out = Eigen::Map<Eigen::ArrayXd>;
  const Map x(s.x(), n), y(s.y(), n), z(s.z(), n);
  Out(p->x(), n) = A(0, 0) * x + A(0, 1) * y + A(0, 2) * z + t(0);
  Out(p->y(), n) = A(1, 0) * x + A(1, 1) * y + A(1, 2) * z + t(1);
  Out(p->z(), n) = A(2, 0) * x + A(2, 1) * y + A(2, 2) * z + t(2);
  return p;
}

// The transformations of input 1 (values_per of them each) for n models: one for all, or one per model.
template <class Read>
unsigned transform_models(OpContext& ctx, size_t values_per, Read read) {
  std::vector<PointsPtr> sets;
  args::Numbers v;
  unsigned c = in_models(ctx, 0, &sets);
  if (c == kOk) c = args::in_numbers(ctx, 1, &v);
  if (c != kOk) return c;
  const size_t count = v.n / values_per;
  if (v.n % values_per != 0 || (count != 1 && count != sets.size()) || (count == 0 && !sets.empty()))
    return fail(ctx, kErrLengths, input_name(ctx, 1) + ": " + std::to_string(values_per) + " values for all " +
                                      std::to_string(sets.size()) + " models or for each, got " + std::to_string(v.n));
  std::vector<Eigen::Matrix3d> A(count);
  std::vector<Eigen::Vector3d> t(count);
  for (size_t k = 0; k < count; ++k)
    if ((c = read(v.v + k * values_per, &A[k], &t[k])) != kOk) return c;
  std::vector<PointsPtr> out;
  for (size_t k = 0; k < sets.size(); ++k) {
    const size_t m = count == 1 ? 0 : k;
    PointsPtr p = transformed(*sets[k], A[m], t[m]);
    if (!p) return fail(ctx, kErrNoMemory, "cannot hold the transformed points");
    out.push_back(std::move(p));
  }
  return out_models(ctx, 0, out);
}

// rigid_trans_object_model_3d(ObjectModel3D, Pose): p' = R p + t of each pose (docs/geometry.md).
unsigned op_rigid_trans(OpContext& ctx) {
  return transform_models(ctx, 7, [&](const double* v, Eigen::Matrix3d* A, Eigen::Vector3d* t) {
    math::Pose pose;
    unsigned c = math::pose_from_values(ctx, v, input_name(ctx, 1), &pose);
    *A = pose.R;
    *t = pose.t;
    return c;
  });
}

// affine_trans_object_model_3d(ObjectModel3D, HomMat3D): the 12 values of each matrix, row by row.
unsigned op_affine_trans(OpContext& ctx) {
  return transform_models(ctx, 12, [](const double* v, Eigen::Matrix3d* A, Eigen::Vector3d* t) {
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) (*A)(r, k) = v[4 * r + k];
      (*t)(r) = v[4 * r + 3];
    }
    return unsigned(kOk);
  });
}

// The coordinate array k (0 x, 1 y, 2 z).
const double* coord(const PointSet& s, int k) { return k == 0 ? s.x() : k == 1 ? s.y() : s.z(); }

// select_points_object_model_3d(ObjectModel3D, Attrib, MinValue, MaxValue): the points whose
// every named coordinate lies in [MinValue, MaxValue] of its position.
unsigned op_select_points(OpContext& ctx) {
  std::vector<PointsPtr> sets;
  std::vector<int> which;
  args::Numbers lo, hi;
  unsigned c = in_models(ctx, 0, &sets);
  if (c == kOk) c = in_names(ctx, 1, {"point_coord_x", "point_coord_y", "point_coord_z"}, &which);
  if (c == kOk) c = args::in_numbers(ctx, 2, &lo);
  if (c == kOk) c = args::in_numbers(ctx, 3, &hi);
  if (c != kOk) return c;
  if (lo.n != which.size() || hi.n != which.size())
    return fail(ctx, kErrLengths, input_name(ctx, 1) + ", " + input_name(ctx, 2) + " and " + input_name(ctx, 3) + " have " +
                                      std::to_string(which.size()) + ", " + std::to_string(lo.n) + " and " +
                                      std::to_string(hi.n) + " values");
  for (size_t k = 0; k < which.size(); ++k)
    if (lo[k] > hi[k])
      return fail(ctx, kErrParamValue, input_name(ctx, 2) + " " + std::to_string(lo[k]) + " is above " + input_name(ctx, 3) + " " +
                                           std::to_string(hi[k]) + " at position " + std::to_string(k));
  std::vector<PointsPtr> out;
  std::vector<unsigned char> keep;
  for (const PointsPtr& s : sets) {
    keep.assign(s->size(), 1);
    for (size_t a = 0; a < which.size(); ++a) {
      const double* v = coord(*s, which[a]);
      const double l = lo[a], h = hi[a];
      for (size_t k = 0; k < s->size(); ++k) keep[k] &= static_cast<unsigned char>(v[k] >= l && v[k] <= h);
    }
    size_t n = 0;
    for (unsigned char k : keep) n += k;
    MutablePoints p;
    if ((c = out_new_points(ctx, n, &p)) != kOk) return c;
    for (size_t k = 0, at = 0; k < s->size(); ++k) {
      if (!keep[k]) continue;
      p->x()[at] = s->x()[k];
      p->y()[at] = s->y()[k];
      p->z()[at] = s->z()[k];
      ++at;
    }
    out.push_back(std::move(p));
  }
  return out_models(ctx, 0, out);
}

unsigned no_points(OpContext& ctx, size_t k) {
  return fail(ctx, kErrSingular, "model " + std::to_string(k) + " has no points");
}

// moments_object_model_3d(ObjectModel3D, MomentsToCalculate): "mean_points" (3 values: the mean
// x, y, z), "central_moment_2_points" (6 values: the mean of (x-mx)^2, (y-my)^2, (z-mz)^2,
// (x-mx)(y-my), (x-mx)(z-mz), (y-my)(z-mz)) and "covariance_points" (the same as a 3 x 3 matrix,
// 9 values row by row); per model, per name, concatenated.
unsigned op_moments(OpContext& ctx) {
  std::vector<PointsPtr> sets;
  std::vector<int> names;
  unsigned c = in_models(ctx, 0, &sets);
  if (c == kOk) c = in_names(ctx, 1, {"mean_points", "central_moment_2_points", "covariance_points"}, &names);
  if (c != kOk) return c;
  std::vector<double> out;
  for (size_t m = 0; m < sets.size(); ++m) {
    const PointSet& s = *sets[m];
    if (s.size() == 0) return no_points(ctx, m);
    const auto n = static_cast<Eigen::Index>(s.size());
    const Eigen::Map<const Eigen::ArrayXd> x(s.x(), n), y(s.y(), n), z(s.z(), n);
    const double N = static_cast<double>(n);
    const double mx = x.sum() / N, my = y.sum() / N, mz = z.sum() / N;
    // Two passes: the deviations from the mean, so that a far-away cloud keeps its precision.
    const Eigen::ArrayXd dx = x - mx, dy = y - my, dz = z - mz;
    const double xx = (dx * dx).sum() / N, yy = (dy * dy).sum() / N, zz = (dz * dz).sum() / N;
    const double xy = (dx * dy).sum() / N, xz = (dx * dz).sum() / N, yz = (dy * dz).sum() / N;
    for (int name : names) {
      if (name == 0)
        out.insert(out.end(), {mx, my, mz});
      else if (name == 1)
        out.insert(out.end(), {xx, yy, zz, xy, xz, yz});
      else
        out.insert(out.end(), {xx, xy, xz, xy, yy, yz, xz, yz, zz});
    }
  }
  return args::out_reals(ctx, 0, out.data(), out.size());
}

// smallest_bounding_box_object_model_3d(ObjectModel3D, Type): Type "axis_aligned" answers the pose
// of the box centre (no rotation, type 0) and the side lengths along x, y and z; "oriented" is
// not available.
unsigned op_bounding_box(OpContext& ctx) {
  std::vector<PointsPtr> sets;
  int type = 0;
  unsigned c = in_models(ctx, 0, &sets);
  if (c == kOk) c = args::in_choice(ctx, 1, {"axis_aligned", "oriented"}, &type, 1);
  if (c != kOk) return c;
  if (type == 1) return fail(ctx, kErrNotAvailable, input_name(ctx, 1) + " \"oriented\" is not available");
  std::vector<Vcpar> poses;
  std::vector<double> len[3];
  for (size_t m = 0; m < sets.size(); ++m) {
    const PointSet& s = *sets[m];
    if (s.size() == 0) return no_points(ctx, m);
    const auto n = static_cast<Eigen::Index>(s.size());
    double centre[3];
    for (int a = 0; a < 3; ++a) {
      const Eigen::Map<const Eigen::ArrayXd> v(coord(s, a), n);
      const double lo = v.minCoeff(), hi = v.maxCoeff();
      centre[a] = lo + (hi - lo) / 2;
      len[a].push_back(hi - lo);
    }
    for (int k = 0; k < 7; ++k) {
      Vcpar cell{};
      cell.type = k < 6 ? V_TYPE_DOUBLE : V_TYPE_LONG;
      if (k < 3) cell.par.d = centre[k] + 0.0;
      if (k == 6) cell.par.l = 0;
      poses.push_back(cell);
    }
  }
  c = args::out_cells(ctx, 0, poses);
  for (int a = 0; a < 3 && c == kOk; ++a) c = args::out_reals(ctx, 1 + a, len[a].data(), len[a].size());
  return c;
}

// ---- serialised form: u8 version 1, u64 number of points n, then n x, n y and n z as 64-bit
// IEEE reals, all little-endian ----

constexpr unsigned char kPayloadVersion = 1;

unsigned op_serialize(OpContext& ctx) {
  PointsPtr s;
  unsigned c = in_model(ctx, 0, &s);
  if (c != kOk) return c;
  const size_t payload = 9 + 24 * s->size();
  std::vector<unsigned char> block(V_SERIAL_HEADER + payload);
  serial_header(kSerialKindModel, payload, block.data());
  unsigned char* p = block.data() + V_SERIAL_HEADER;
  p[0] = kPayloadVersion;
  put_u64(p + 1, s->size());
  p += 9;
  for (int a = 0; a < 3; ++a) {
    const double* v = coord(*s, a);
    for (size_t k = 0; k < s->size(); ++k) p = put_u64(p, real_bits(v[k]));
  }
  return args::out_item(ctx, 0, std::move(block));
}

unsigned op_deserialize(OpContext& ctx) {
  std::shared_ptr<const SerializedItem> item;
  unsigned c = args::in_item(ctx, 0, &item);
  if (c != kOk) return c;
  const std::vector<unsigned char>& b = item->bytes;
  SerialHead head;
  std::string why;
  if ((c = serial_block_read(b.data(), b.size(), &head, &why)) != kOk) return fail(ctx, c, why);
  if (head.kind != kSerialKindModel)
    return fail(ctx, kErrSerialData, std::string("the item does not hold an ") + vsem::kObjectModel3d);
  const unsigned char* p = b.data() + V_SERIAL_HEADER;
  const size_t size = b.size() - V_SERIAL_HEADER;
  if (size < 9 || p[0] != kPayloadVersion) return fail(ctx, kErrSerialData, "truncated data or unknown version");
  const unsigned long long n = get_u64(p + 1);
  if (n > kMaxPoints || size != 9 + 24 * n)
    return fail(ctx, kErrSerialData, "the item's size does not match its " + std::to_string(n) + " points");
  MutablePoints out;
  if ((c = out_new_points(ctx, static_cast<size_t>(n), &out)) != kOk) return c;
  p += 9;
  for (int a = 0; a < 3; ++a) {
    double* v = a == 0 ? out->x() : a == 1 ? out->y() : out->z();
    // Each coordinate as it stands: a model read from a file may hold NaN.
    for (size_t k = 0; k < n; ++k, p += 8) v[k] = bits_real(get_u64(p));
  }
  return out_model(ctx, 0, std::move(out));
}

// ---- files ----

// Written through the core's one writer (see runtime/file_write.h).
unsigned write_file(OpContext& ctx, const std::string& name, const std::vector<unsigned char>& bytes) {
  bool at_open = false;
  const int error = write_whole_file(name, bytes.data(), bytes.size(), &at_open);
  return error == 0 ? kOk : fail(ctx, kErrFileIO, write_failure(name, error, at_open));
}

// write_object_model_3d(ObjectModel3D, FileType, FileName, GenParamName, GenParamValue): FileType
// "ply"; generic parameter "binary": "false" (the default, ASCII) or "true" (binary little-endian).
unsigned op_write(OpContext& ctx) {
  PointsPtr s;
  std::string type, name;
  std::vector<args::GenParam> params;
  unsigned c = in_model(ctx, 0, &s);
  if (c == kOk) c = args::in_string(ctx, 1, &type);
  if (c == kOk) c = args::in_string(ctx, 2, &name);
  if (c == kOk) c = args::gen_params(ctx, 3, 4, &params);
  if (c != kOk) return c;
  if (type != "ply") return fail(ctx, kErrNotAvailable, input_name(ctx, 1) + " \"" + type + "\" is not available (only \"ply\")");
  bool binary = false;
  for (const args::GenParam& p : params) {
    const std::string v = p.value.type == V_TYPE_STRING && p.value.par.s ? p.value.par.s : "";
    if (p.name != "binary") return fail(ctx, kErrParamValue, "unknown generic parameter \"" + p.name + "\" (only \"binary\")");
    if (v != "true" && v != "false") return fail(ctx, kErrParamValue, "\"binary\" takes \"true\" or \"false\"");
    binary = v == "true";
  }
  return write_file(ctx, name, ply_format(*s, binary));
}

// The factor from the unit of input i to metres: "m", "cm", "mm", "um", "nm", "km" or a positive number.
unsigned in_scale(OpContext& ctx, int i, double* out) {
  Vcpar cell;
  unsigned c = args::in_value(ctx, i, &cell);
  if (c != kOk) return c;
  if (cell.type == V_TYPE_STRING) {
    static const double kFactors[] = {1, 1e-2, 1e-3, 1e-6, 1e-9, 1e3};
    int unit = 0;
    if ((c = args::in_choice(ctx, i, {"m", "cm", "mm", "um", "nm", "km"}, &unit)) != kOk) return c;
    *out = kFactors[unit];
    return kOk;
  }
  double v = 0;
  if (cell.type == V_TYPE_LONG) v = static_cast<double>(cell.par.l);
  else if (cell.type == V_TYPE_DOUBLE) v = cell.par.d;
  else return fail(ctx, kErrType, input_name(ctx, i) + ": a unit or a number is expected");
  if (!std::isfinite(v) || v <= 0) return fail(ctx, kErrParamValue, input_name(ctx, i) + ": a positive finite number is expected");
  *out = v;
  return kOk;
}

// read_object_model_3d(FileName, Scale, GenParamName, GenParamValue): a PLY file's vertices as a
// model; Status names what of the file was skipped ("" when it held vertex coordinates only).
unsigned op_read(OpContext& ctx) {
  std::string name;
  double scale = 1;
  std::vector<args::GenParam> params;
  unsigned c = args::in_string(ctx, 0, &name);
  if (c == kOk) c = in_scale(ctx, 1, &scale);
  if (c == kOk) c = args::gen_params(ctx, 2, 3, &params);
  if (c != kOk) return c;
  for (const args::GenParam& p : params) {
    const std::string v = p.value.type == V_TYPE_STRING && p.value.par.s ? p.value.par.s : "";
    if (p.name != "file_type")
      return fail(ctx, kErrParamValue, "unknown generic parameter \"" + p.name + "\" (only \"file_type\")");
    if (v != "ply") return fail(ctx, kErrNotAvailable, "file_type \"" + v + "\" is not available (only \"ply\")");
  }
  FileReader in;
  PointsPtr points;
  std::string skipped, why;
  if ((c = in.open(name, &why)) != kOk) return fail(ctx, c, why);
  c = ply_read(in.stream(), in.size(), scale, &points, &skipped, &why);
  if (c != kOk) return fail(ctx, c, "'" + name + "': " + why);
  if ((c = out_model(ctx, 0, std::move(points))) != kOk) return c;
  return args::out_string(ctx, 1, skipped.empty() ? "" : "skipped: " + skipped);
}

unsigned op_clear(OpContext& ctx) { return clear_tools(ctx, vsem::kObjectModel3d); }

unsigned op_clear_all(OpContext&) {
  tools::registry(vsem::kObjectModel3d).shutdown_all();
  return kOk;
}

}  // namespace

void register_model_ops() {
  register_op(vop::kUnionObjectModel3d, op_union);
  register_op(vop::kGenEmptyObjectModel3d, op_gen_empty);
  register_op(vop::kGenObjectModel3dFromPoints, op_from_points);
  register_op(vop::kSmallestBoundingBoxObjectModel3d, op_bounding_box);
  register_op(vop::kMomentsObjectModel3d, op_moments);
  register_op(vop::kSelectPointsObjectModel3d, op_select_points);
  register_op(vop::kCopyObjectModel3d, op_copy);
  register_op(vop::kGetObjectModel3dParams, op_get_params);
  register_op(vop::kRigidTransObjectModel3d, op_rigid_trans);
  register_op(vop::kAffineTransObjectModel3d, op_affine_trans);
  register_op(vop::kClearAllObjectModel3d, op_clear_all);
  register_op(vop::kClearObjectModel3d, op_clear);
  register_op(vop::kSerializeObjectModel3d, op_serialize);
  register_op(vop::kDeserializeObjectModel3d, op_deserialize);
  register_op(vop::kWriteObjectModel3d, op_write);
  register_op(vop::kReadObjectModel3d, op_read);
}

}  // namespace om3d

void register_model3d_ops() {
  om3d::register_model_ops();
  om3d::register_scene_ops();
}

}  // namespace vcore
