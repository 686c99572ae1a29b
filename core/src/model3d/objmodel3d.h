// objmodel3d.h: what the 3D object model and 3D scene operators of the core share
// (ops_objmodel3d.cpp, ops_scene3d.cpp, ply.cpp): the immutable point set, the model tool that
// holds one, readers of model handles and the writer of new models, and the PLY reader and writer.
// Private to the core; docs/geometry.md, "3D object models", is the user's page.
#ifndef VESKARCORE_SRC_OBJMODEL3D_H
#define VESKARCORE_SRC_OBJMODEL3D_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/operators.h"
#include "tools/tools.h"

namespace vcore {
namespace om3d {

// Points of one model; every count read from outside is checked against it before allocating.
constexpr size_t kMaxPoints = size_t(1) << 26;
// Kind byte of the serialised item of a model.
constexpr unsigned char kSerialKindModel = 0x70;

// The points of a model as three coordinate arrays in one counted block of the core, so that a
// point set that outlives its last model shows in the core's block counter. Immutable once
// filled: models, their copies and scene instances share it without locks.
class PointSet {
 public:
  PointSet() = default;
  PointSet(const PointSet&) = delete;
  PointSet& operator=(const PointSet&) = delete;
  ~PointSet();
  // Room for n points (uninitialised); false when the block cannot be had or n is too large.
  bool allocate(size_t n) noexcept;
  size_t size() const { return n_; }
  double* x() { return x_; }
  double* y() { return x_ + n_; }
  double* z() { return x_ + 2 * n_; }
  const double* x() const { return x_; }
  const double* y() const { return x_ + n_; }
  const double* z() const { return x_ + 2 * n_; }

 private:
  double* x_ = nullptr;
  size_t n_ = 0;
};
using PointsPtr = std::shared_ptr<const PointSet>;
using MutablePoints = std::shared_ptr<PointSet>;

// A new point set of n points (uninitialised); null when out of memory or n is above the limit.
MutablePoints new_points(size_t n);

// The payload of a model handle: the point set, dropped when the model is cleared.
struct Model : tools::Tool {
  PointsPtr points;  // under mu; null once cleared
  void shutdown() override;
};

// The point sets of the models of control input i (any number of handles, each a live model);
// a null, foreign or cleared handle is refused.
unsigned in_models(OpContext& ctx, int i, std::vector<PointsPtr>* out);
// Exactly one model.
unsigned in_model(OpContext& ctx, int i, PointsPtr* out);
// New models, one per point set, as control output i (registered for clear_all_object_model_3d).
unsigned out_models(OpContext& ctx, int i, const std::vector<PointsPtr>& sets);

// ---- PLY (ply.cpp) ----

// Reads a PLY file of `size` bytes from its start (header, then the body in ASCII or binary
// little-endian). Only the vertex coordinates x, y and z are kept, multiplied by scale; other
// properties and elements are checked and skipped, and named in *skipped. Every count is checked
// against the bytes that remain before anything is allocated; a binary body is read in chunks
// into one reused buffer. kErrSerialData (malformed), kErrNotAvailable (a format the core does not
// read) or kErrFileIO (the file changed while it was read) with the reason in *why.
unsigned ply_read(std::FILE* f, size_t size, double scale, PointsPtr* out, std::string* skipped, std::string* why);
// The bytes of a PLY file of the points: ASCII (each coordinate in the shortest text that reads
// back exactly) or binary little-endian, coordinates as 64-bit reals.
std::vector<unsigned char> ply_format(const PointSet& points, bool binary);

// ---- registration ----

void register_model_ops();  // ops_objmodel3d.cpp
void register_scene_ops();  // ops_scene3d.cpp

}  // namespace om3d
}  // namespace vcore

#endif  // VESKARCORE_SRC_OBJMODEL3D_H
