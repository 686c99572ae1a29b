// math_bench.cpp: figures of the bundled core's mathematics through the global operator functions,
// each beside the same work done with Eigen directly in this binary: composing two 2D matrices and
// transforming points with the result, a pose turned into a 3D matrix and composed, and the
// inverse of a 200 x 200 matrix.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <vector>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

std::vector<double> Coordinates(size_t n, double scale) {
  std::vector<double> v(n);
  for (size_t k = 0; k < n; ++k) v[k] = scale * std::sin(0.001 * static_cast<double>(k)) + static_cast<double>(k % 640);
  return v;
}

VTuple Tuple(const std::vector<double>& v) { return VTuple(v.data(), static_cast<Vlong>(v.size())); }

// hom_mat2d_compose of a rotation and a translation, then affine_trans_point_2d of n points.
void BM_HomMat2dComposeAffineTransPoint2d(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const VTuple px = Tuple(Coordinates(n, 10)), py = Tuple(Coordinates(n, 20));
  const double rot[6] = {std::cos(0.3), -std::sin(0.3), 0, std::sin(0.3), std::cos(0.3), 0};
  const double shift[6] = {1, 0, 5, 0, 1, -7};
  const VTuple a(rot, 6), b(shift, 6);
  for (auto _ : state) {
    VTuple m, qx, qy;
    HomMat2dCompose(a, b, &m);
    AffineTransPoint2d(m, px, py, &qx, &qy);
    benchmark::DoNotOptimize(qx.GetVctupleRef().elem);
    benchmark::DoNotOptimize(qy.GetVctupleRef().elem);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_HomMat2dComposeAffineTransPoint2d)->Arg(1)->Arg(1000)->Arg(1000000);

// The same with Eigen: the 3 x 3 product, then new output arrays filled by the affine map.
void BM_EigenComposeTransformPoints(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<double> xs = Coordinates(n, 10), ys = Coordinates(n, 20);
  Eigen::Matrix3d a, b;
  a << std::cos(0.3), -std::sin(0.3), 0, std::sin(0.3), std::cos(0.3), 0, 0, 0, 1;
  b << 1, 0, 5, 0, 1, -7, 0, 0, 1;
  const auto x = Eigen::Map<const Eigen::ArrayXd>(xs.data(), static_cast<Eigen::Index>(n));
  const auto y = Eigen::Map<const Eigen::ArrayXd>(ys.data(), static_cast<Eigen::Index>(n));
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.data());
    const Eigen::Matrix3d m = a * b;
    Eigen::ArrayXd qx = m(0, 0) * x + m(0, 1) * y + m(0, 2);
    Eigen::ArrayXd qy = m(1, 0) * x + m(1, 1) * y + m(1, 2);
    benchmark::DoNotOptimize(qx.data());
    benchmark::DoNotOptimize(qy.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_EigenComposeTransformPoints)->Arg(1)->Arg(1000)->Arg(1000000);

// pose_to_hom_mat3d, then hom_mat3d_compose of the matrix with itself.
void BM_PoseToHomMat3dCompose(benchmark::State& state) {
  const double v[6] = {0.1, -0.2, 0.5, 10, 20, 30};
  VTuple pose(v, 6);
  pose.Append(VTuple(Vlong(0)));
  for (auto _ : state) {
    VTuple m, mm;
    PoseToHomMat3d(pose, &m);
    HomMat3dCompose(m, m, &mm);
    benchmark::DoNotOptimize(mm.GetVctupleRef().elem);
  }
}
BENCHMARK(BM_PoseToHomMat3dCompose);

void BM_EigenPoseToMatrixCompose(benchmark::State& state) {
  double v[6] = {0.1, -0.2, 0.5, 10, 20, 30};
  const double deg = 3.14159265358979323846 / 180;
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    Eigen::Affine3d m = Eigen::Translation3d(v[0], v[1], v[2]) * Eigen::AngleAxisd(v[3] * deg, Eigen::Vector3d::UnitX()) *
                        Eigen::AngleAxisd(v[4] * deg, Eigen::Vector3d::UnitY()) *
                        Eigen::AngleAxisd(v[5] * deg, Eigen::Vector3d::UnitZ());
    Eigen::Affine3d mm = m * m;
    benchmark::DoNotOptimize(mm.data());
  }
}
BENCHMARK(BM_EigenPoseToMatrixCompose);

// A well-conditioned n x n matrix: diagonally dominant with varied entries.
std::vector<double> Square(int n) {
  std::vector<double> v(static_cast<size_t>(n) * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) v[static_cast<size_t>(r) * n + c] = std::sin(r * 0.7 + c * 1.3) + (r == c ? n : 0);
  return v;
}

void BM_InvertMatrix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VTuple m;
  CreateMatrix(Vlong(n), Vlong(n), Tuple(Square(n)), &m);
  for (auto _ : state) {
    VTuple inv;
    InvertMatrix(m, "general", 0.0, &inv);
    ClearMatrix(inv);
  }
  ClearMatrix(m);
}
BENCHMARK(BM_InvertMatrix)->Arg(200);

void BM_EigenInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> v = Square(n);
  const Eigen::MatrixXd m = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(v.data(), n, n);
  for (auto _ : state) {
    Eigen::MatrixXd inv = m.inverse();
    benchmark::DoNotOptimize(inv.data());
  }
}
BENCHMARK(BM_EigenInverse)->Arg(200);

}  // namespace
