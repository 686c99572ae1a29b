// objmodel_bench.cpp: figures of the bundled core's 3D object models through the global operator
// functions, each beside its reference in this binary: rigid_trans_object_model_3d of 1,000,000
// points beside the same transformation written with Eigen (new output arrays each time, as the
// core makes a new model), and the read of a binary PLY file of 1,000,000 points beside a plain
// read of the same file into memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

constexpr size_t kPoints = 1000000;

std::vector<double> Coordinates(size_t n, double scale, double phase) {
  std::vector<double> v(n);
  for (size_t k = 0; k < n; ++k) v[k] = scale * std::sin(0.001 * static_cast<double>(k) + phase);
  return v;
}

VTuple Tuple(const std::vector<double>& v) { return VTuple(v.data(), static_cast<Vlong>(v.size())); }

VTuple CloudModel() {
  VTuple model;
  GenObjectModel3dFromPoints(Tuple(Coordinates(kPoints, 1, 0)), Tuple(Coordinates(kPoints, 2, 1)),
                             Tuple(Coordinates(kPoints, 3, 2)), &model);
  return model;
}

VTuple ThePose() {
  const double v[6] = {0.1, -0.2, 0.5, 10, 20, 30};
  VTuple pose(v, 6);
  pose.Append(VTuple(Vlong(0)));
  return pose;
}

void BM_RigidTransObjectModel3d(benchmark::State& state) {
  const VTuple model = CloudModel(), pose = ThePose();
  for (auto _ : state) {
    VTuple moved;
    RigidTransObjectModel3d(model, pose, &moved);
    benchmark::DoNotOptimize(moved.GetVctupleRef().elem);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_RigidTransObjectModel3d)->Unit(benchmark::kMillisecond);

// The reference: p' = R p + t on three coordinate arrays into three new arrays.
void BM_EigenRigidTransform(benchmark::State& state) {
  const std::vector<double> xs = Coordinates(kPoints, 1, 0), ys = Coordinates(kPoints, 2, 1),
                            zs = Coordinates(kPoints, 3, 2);
  const auto n = static_cast<Eigen::Index>(kPoints);
  const Eigen::Map<const Eigen::ArrayXd> x(xs.data(), n), y(ys.data(), n), z(zs.data(), n);
  VTuple m;
  PoseToHomMat3d(ThePose(), &m);
  Eigen::Matrix<double, 3, 4, Eigen::RowMajor> A;
  for (int k = 0; k < 12; ++k) A(k / 4, k % 4) = m[k].D();
  for (auto _ : state) {
    benchmark::DoNotOptimize(A.data());
    Eigen::ArrayXd qx = A(0, 0) * x + A(0, 1) * y + A(0, 2) * z + A(0, 3);
    Eigen::ArrayXd qy = A(1, 0) * x + A(1, 1) * y + A(1, 2) * z + A(1, 3);
    Eigen::ArrayXd qz = A(2, 0) * x + A(2, 1) * y + A(2, 2) * z + A(2, 3);
    benchmark::DoNotOptimize(qx.data());
    benchmark::DoNotOptimize(qy.data());
    benchmark::DoNotOptimize(qz.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_EigenRigidTransform)->Unit(benchmark::kMillisecond);

// A binary PLY file of the cloud, written once by the core and removed at the end.
struct TempPly {
  std::string path = "/tmp/veskar_objmodel_bench_" + std::to_string(static_cast<long>(::getpid())) + ".ply";
  TempPly() { WriteObjectModel3d(CloudModel(), "ply", path.c_str(), "binary", "true"); }
  ~TempPly() { std::remove(path.c_str()); }
};
const std::string& PlyFile() {
  static const TempPly file;
  return file.path;
}

long FileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

void BM_ReadObjectModel3dPlyBinary(benchmark::State& state) {
  const std::string& path = PlyFile();
  for (auto _ : state) {
    VTuple model, status;
    ReadObjectModel3d(path.c_str(), "m", VTuple(), VTuple(), &model, &status);
    benchmark::DoNotOptimize(model.GetVctupleRef().elem);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize(path));
}
BENCHMARK(BM_ReadObjectModel3dPlyBinary)->Unit(benchmark::kMillisecond);

// The reference: the whole file read into a new buffer with fread.
void BM_PlainFileRead(benchmark::State& state) {
  const std::string& path = PlyFile();
  const long size = FileSize(path);
  for (auto _ : state) {
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMillisecond);

}  // namespace
