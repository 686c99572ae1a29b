// ops_scene3d.cpp: the 3D scene as a record: create_scene_3d, its instances (the point sets of 3D
// object models placed by poses), cameras and labels, and clear_scene_3d. The core has no renderer:
// render_scene_3d, display_scene_3d and the parameter operators stay "not available". Rules:
// docs/geometry.md, "3D scenes".
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "iconic/iconic.h"
#include "math/math.h"
#include "objmodel3d.h"
#include "runtime/operators.h"
#include "runtime/tuple_record.h"
#include "semantic_types.h"

namespace vcore {
namespace om3d {
namespace {

using namespace args;  // NOLINT: the core's argument readers and failures

// Instances, cameras and labels of a scene; their indices count from 0 in the order of adding.
constexpr size_t kMaxEntries = size_t(1) << 20;

struct Instance {
  PointsPtr points;  // the model's points when the instance was added (a later clear of the model leaves them)
  double pose[7];
};
struct Camera {
  std::string model;
  std::vector<double> values;
};
struct Label {
  std::string text;
  double point[3];
};

struct Scene : tools::Tool {
  std::vector<Instance> instances;  // under mu
  std::vector<Camera> cameras;      // under mu
  std::vector<Label> labels;        // under mu
  void shutdown() override {
    if (held_at_fork) return Tool::shutdown();  // marked cleared, its entries left alone
    std::lock_guard<std::mutex> lock(mu);
    cleared = true;
    instances.clear();
    cameras.clear();
    labels.clear();
  }
};

// The poses of input i, each checked, for n entries: one pose for all, or one per entry.
unsigned in_poses(OpContext& ctx, int i, size_t n, std::vector<double>* out) {
  args::Numbers v;
  unsigned c = args::in_numbers(ctx, i, &v);
  if (c != kOk) return c;
  const size_t count = v.n / 7;
  if (v.n % 7 != 0 || (count != 1 && count != n))
    return fail(ctx, kErrLengths, input_name(ctx, i) + ": 7 values for all " + std::to_string(n) + " entries or for each, got " +
                                      std::to_string(v.n));
  for (size_t k = 0; k < count; ++k) {
    math::Pose pose;
    if ((c = math::pose_from_values(ctx, v.v + 7 * k, input_name(ctx, i), &pose)) != kOk) return c;
  }
  out->resize(7 * n);
  for (size_t k = 0; k < n; ++k)
    for (int j = 0; j < 7; ++j) (*out)[7 * k + static_cast<size_t>(j)] = v[(count == 1 ? 0 : 7 * k) + static_cast<size_t>(j)];
  return kOk;
}

// The indices first, first + 1, ... of n new entries.
unsigned out_indices(OpContext& ctx, size_t first, size_t n) {
  std::vector<Vlong> idx(n);
  for (size_t k = 0; k < n; ++k) idx[k] = static_cast<Vlong>(first + k);
  return args::out_longs(ctx, 0, idx);
}

unsigned room(OpContext& ctx, size_t have, size_t more, const char* what) {
  if (more > kMaxEntries - have)
    return fail(ctx, kErrParamValue, std::string("a scene holds at most ") + std::to_string(kMaxEntries) + " " + what);
  return kOk;
}

unsigned op_create(OpContext& ctx) { return tools::out_new_tool(ctx, vsem::kScene3d, std::make_shared<Scene>(), true); }

unsigned op_clear(OpContext& ctx) { return clear_tools(ctx, vsem::kScene3d); }

// add_scene_3d_instance(Scene, ObjectModel3D, Pose): one instance per model, one pose for all or
// one per model; answers the new instances' indices.
unsigned op_add_instance(OpContext& ctx) {
  std::vector<PointsPtr> sets;
  std::vector<double> poses;
  unsigned c = in_models(ctx, 1, &sets);
  if (c != kOk) return c;
  if (sets.empty()) return fail(ctx, kErrLengths, input_name(ctx, 1) + ": at least one model expected");
  if ((c = in_poses(ctx, 2, sets.size(), &poses)) != kOk) return c;
  tools::LockedTool<Scene> scene;
  if ((c = scene.read(ctx, 0, vsem::kScene3d)) != kOk) return c;
  if ((c = room(ctx, scene->instances.size(), sets.size(), "instances")) != kOk) return c;
  const size_t first = scene->instances.size();
  for (size_t k = 0; k < sets.size(); ++k) {
    Instance in;
    in.points = sets[k];
    std::copy(poses.begin() + static_cast<std::ptrdiff_t>(7 * k), poses.begin() + static_cast<std::ptrdiff_t>(7 * k + 7), in.pose);
    scene->instances.push_back(std::move(in));
  }
  scene.unlock();
  return out_indices(ctx, first, sets.size());
}

// set_scene_3d_instance_pose(Scene, InstanceIndex, Pose): one pose for all the indices or one each.
unsigned op_set_instance_pose(OpContext& ctx) {
  std::vector<Vlong> idx;
  std::vector<double> poses;
  unsigned c = args::in_longs(ctx, 1, &idx);
  if (c != kOk) return c;
  if (idx.empty()) return fail(ctx, kErrLengths, input_name(ctx, 1) + ": at least one index expected");
  if ((c = in_poses(ctx, 2, idx.size(), &poses)) != kOk) return c;
  tools::LockedTool<Scene> scene;
  if ((c = scene.read(ctx, 0, vsem::kScene3d)) != kOk) return c;
  // Every index is checked before any pose is set.
  for (Vlong i : idx)
    if (i < 0 || static_cast<size_t>(i) >= scene->instances.size())
      return fail(ctx, kErrValueIndex, input_name(ctx, 1) + " " + std::to_string(i) + " names no instance (the scene has " +
                                           std::to_string(scene->instances.size()) + ")");
  for (size_t k = 0; k < idx.size(); ++k)
    std::copy(poses.begin() + static_cast<std::ptrdiff_t>(7 * k), poses.begin() + static_cast<std::ptrdiff_t>(7 * k + 7),
              scene->instances[static_cast<size_t>(idx[k])].pose);
  return kOk;
}

// add_scene_3d_camera(Scene, CameraParam): the camera parameters as given (the model name, then
// its numbers); answers the camera's index.
unsigned op_add_camera(OpContext& ctx) {
  const VCTUPLE* t;
  unsigned c = args::input(ctx, 1, &t);
  if (c != kOk) return c;
  Camera cam;
  for (Vlong k = 0; k < t->length; ++k) {
    Vcpar cell;
    tuple_cell(t, k, &cell);
    if (k == 0) {
      if (cell.type != V_TYPE_STRING) return fail(ctx, kErrType, input_name(ctx, 1) + ": the camera model name comes first");
      cam.model = cell.par.s ? cell.par.s : "";
    } else if (cell.type == V_TYPE_LONG) {
      cam.values.push_back(static_cast<double>(cell.par.l));
    } else if (cell.type == V_TYPE_DOUBLE && std::isfinite(cell.par.d)) {
      cam.values.push_back(cell.par.d);
    } else {
      return fail(ctx, kErrType, input_name(ctx, 1) + ": value " + std::to_string(k) + " is not a finite number");
    }
  }
  if (cam.values.empty()) return fail(ctx, kErrLengths, input_name(ctx, 1) + ": a model name and its values expected");
  tools::LockedTool<Scene> scene;
  if ((c = scene.read(ctx, 0, vsem::kScene3d)) != kOk) return c;
  if ((c = room(ctx, scene->cameras.size(), 1, "cameras")) != kOk) return c;
  scene->cameras.push_back(std::move(cam));
  const size_t index = scene->cameras.size() - 1;
  scene.unlock();
  return args::out_long(ctx, 0, static_cast<Vlong>(index));
}

// add_scene_3d_label(Scene, Text, ReferencePoint, GenParamName, GenParamValue): one label per
// text at its point (3 values each); no generic parameters; answers the new labels' indices.
unsigned op_add_label(OpContext& ctx) {
  std::vector<std::string> texts;
  args::Numbers pts;
  unsigned c = args::in_strings(ctx, 1, &texts);
  if (c == kOk) c = args::in_numbers(ctx, 2, &pts);
  if (c == kOk) c = args::no_gen_params(ctx, 3, 4);
  if (c != kOk) return c;
  if (texts.empty()) return fail(ctx, kErrLengths, input_name(ctx, 1) + ": at least one text expected");
  if (pts.n != 3 * texts.size())
    return fail(ctx, kErrLengths, input_name(ctx, 2) + ": 3 values per text expected, got " + std::to_string(pts.n) + " for " +
                                      std::to_string(texts.size()));
  tools::LockedTool<Scene> scene;
  if ((c = scene.read(ctx, 0, vsem::kScene3d)) != kOk) return c;
  if ((c = room(ctx, scene->labels.size(), texts.size(), "labels")) != kOk) return c;
  const size_t first = scene->labels.size();
  for (size_t k = 0; k < texts.size(); ++k)
    scene->labels.push_back(Label{texts[k], {pts[3 * k], pts[3 * k + 1], pts[3 * k + 2]}});
  scene.unlock();
  return out_indices(ctx, first, texts.size());
}

}  // namespace

void register_scene_ops() {
  register_op(vop::kSetScene3dInstancePose, op_set_instance_pose);
  register_op(vop::kAddScene3dInstance, op_add_instance);
  register_op(vop::kAddScene3dCamera, op_add_camera);
  register_op(vop::kClearScene3d, op_clear);
  register_op(vop::kCreateScene3d, op_create);
  register_op(vop::kAddScene3dLabel, op_add_label);
}

}  // namespace om3d
}  // namespace vcore
