// region_bench.cpp: region morphology of the bundled core beside plain byte-mask implementations
// of the same work in this binary: a pipeline (threshold, connection, select_shape by area,
// opening_circle 3.5, area_center) on a 2048 x 2048 image, and dilation_circle 5.5 of one region of
// about 2,600 blobs. Each reference is checked once against the core's result before it is timed.
// The four circle operators of radius 3.5 on that region stand beside OpenCV's morphology with the
// 7 x 7 ellipse on the byte mask of the same threshold, on one thread (when OpenCV is installed,
// VESKAR_BENCH_OPENCV).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

#ifdef VESKAR_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace VeskarLib;

namespace {

constexpr int kSide = 2048;
constexpr double kMinArea = 300;  // select_shape keeps the larger blobs

// Bright ellipses of varying size on a 40-pixel grid (51 x 51 of them) over a dark gradient.
std::vector<uint8_t> BlobImage() {
  std::vector<uint8_t> p(static_cast<size_t>(kSide) * kSide);
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) {
      const int gr = r / 40, gc = c / 40;
      const unsigned h = static_cast<unsigned>(gr * 7919 + gc * 104729) * 2654435761u;
      const double ar = 6 + (h >> 8) % 11, ac = 6 + (h >> 16) % 11;  // semi-axes 6..16
      const double dr = (r % 40 - 19.5) / ar, dc = (c % 40 - 19.5) / ac;
      const bool blob = gr < 51 && gc < 51 && dr * dr + dc * dc <= 1.0;
      p[static_cast<size_t>(r) * kSide + c] = static_cast<uint8_t>(blob ? 170 + (r + 2 * c) % 60 : 30 + (r / 8 + c / 16) % 60);
    }
  }
  return p;
}

const std::vector<uint8_t>& Pixels() {
  static const std::vector<uint8_t> p = BlobImage();
  return p;
}

VObject Image() {
  VObject image;
  GenImage1(&image, "byte", Vlong(kSide), Vlong(kSide), Vlong(reinterpret_cast<intptr_t>(Pixels().data())));
  return image;
}

// ---- the byte-mask references ----

// Half-widths of the circle of radius r per row offset -R..R: offsets with dr^2 + dc^2 <= r^2.
std::vector<int> CircleWidths(double r) {
  const int R = static_cast<int>(r);
  std::vector<int> w;
  for (int dr = -R; dr <= R; ++dr) w.push_back(static_cast<int>(std::floor(std::sqrt(r * r - dr * dr))));
  return w;
}

// Byte loops run over blocks of a fixed size, so that the vectoriser of -O2 (which takes no loop
// that needs a scalar remainder) turns them into vector code as readily as -O3 does.
constexpr int kBlock = 32;
constexpr int RoundUp(int n) { return (n + kBlock - 1) / kBlock * kBlock; }

template <bool kDilate>
inline void Combine(uint8_t* __restrict dst, const uint8_t* __restrict a, const uint8_t* __restrict b,
                    const uint8_t* __restrict c, int n) {
  for (int at = 0; at < n; at += kBlock)
    for (int i = at; i < at + kBlock; ++i) dst[i] = kDilate ? (a[i] | b[i] | c[i]) : (a[i] & b[i] & c[i]);
}

template <bool kDilate>
inline void Into(uint8_t* __restrict dst, const uint8_t* __restrict src, int n) {
  for (int at = 0; at < n; at += kBlock)
    for (int i = at; i < at + kBlock; ++i) dst[i] = kDilate ? (dst[i] | src[i]) : (dst[i] & src[i]);
}

// Dilation (kDilate) or erosion of a w x h byte mask (0 or 1) by a circle. Each source row is
// widened (narrowed) once per half-width by shifted ORs (ANDs), then ORed (ANDed) into the output
// rows it reaches. A dilation answers a mask of (w + 2R) x (h + 2R) whose origin lies at (-R, -R),
// an erosion one of w x h; rows are *stride bytes apart, the columns past the width are 0.
template <bool kDilate>
void CircleMask(const uint8_t* in, int w, int h, double r, std::vector<uint8_t>& out, int* stride) {
  const std::vector<int> widths = CircleWidths(r);
  const int R = static_cast<int>(widths.size() / 2);
  const int ow = kDilate ? w + 2 * R : w, oh = kDilate ? h + 2 * R : h;
  *stride = RoundUp(ow);
  const int pad = kDilate ? 2 * R : R;  // source columns start here in a padded row
  const int first = R;                  // output column 0 in a padded row
  const size_t len = static_cast<size_t>(RoundUp(first + *stride + R));
  out.assign(static_cast<size_t>(*stride) * oh, kDilate ? 0 : 1);
  std::vector<uint8_t> row(len, 0), wide(len * static_cast<size_t>(R + 1), 0);
  auto level = [&](int k) { return wide.data() + len * static_cast<size_t>(k); };
  for (int y = 0; y < h; ++y) {
    std::copy(in + static_cast<size_t>(y) * w, in + static_cast<size_t>(y + 1) * w, row.begin() + pad);
    std::copy(row.begin(), row.end(), level(0));
    for (int k = 1; k <= R; ++k)
      Combine<kDilate>(level(k) + first, level(k - 1) + first, row.data() + first - k, row.data() + first + k, *stride);
    for (int d = -R; d <= R; ++d) {
      // Dilation: row y reaches output row y + d (shifted by R); erosion: output row y - d needs it.
      const int oy = kDilate ? y + d + R : y - d;
      if (oy < 0 || oy >= oh) continue;
      Into<kDilate>(out.data() + static_cast<size_t>(oy) * *stride, level(widths[static_cast<size_t>(d + R)]) + first, *stride);
    }
  }
  if (!kDilate) {  // rows whose circle leaves the image have no pixel left
    const size_t edge = static_cast<size_t>(std::min(R, oh)) * *stride;
    std::fill(out.begin(), out.begin() + edge, 0);
    std::fill(out.end() - edge, out.end(), 0);
  }
}

uint8_t* MaskThreshold(const uint8_t* __restrict p, size_t n, std::vector<uint8_t>& mask) {
  mask.resize(n);  // n is a multiple of the block
  uint8_t* __restrict m = mask.data();
  for (size_t at = 0; at < n; at += kBlock)
    for (size_t i = at; i < at + kBlock; ++i) m[i] = static_cast<uint8_t>(p[i] >= 128);
  return m;
}

uint32_t Find(std::vector<uint32_t>& parent, uint32_t x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

void Unite(std::vector<uint32_t>& parent, uint32_t a, uint32_t b) {
  a = Find(parent, a);
  b = Find(parent, b);
  if (a < b) parent[b] = a;
  else if (b < a) parent[a] = b;
}

// 8-connected labels of a mask by two passes with union-find (the decision tree of scan order:
// north first, then north-west and north-east, then west). Answers the label count; 0 is background.
uint32_t Label(const uint8_t* m, int w, int h, std::vector<uint32_t>& lab, std::vector<uint32_t>& parent) {
  lab.assign(static_cast<size_t>(w) * h, 0);
  parent.assign(1, 0);
  for (int y = 0; y < h; ++y) {
    const size_t row = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      if (!m[row + x]) continue;
      const uint32_t n = y ? lab[row - w + x] : 0, nw = y && x ? lab[row - w + x - 1] : 0;
      const uint32_t ne = y && x + 1 < w ? lab[row - w + x + 1] : 0, west = x ? lab[row + x - 1] : 0;
      uint32_t l;
      if (n) {
        l = n;
      } else if (nw) {
        l = nw;
        if (ne) Unite(parent, nw, ne);
      } else if (ne) {
        l = ne;
        if (west) Unite(parent, west, ne);
      } else if (west) {
        l = west;
      } else {
        l = static_cast<uint32_t>(parent.size());
        parent.push_back(l);
      }
      lab[row + x] = l;
    }
  }
  std::vector<uint32_t> compact(parent.size(), 0);
  uint32_t count = 0;
  for (uint32_t k = 1; k < parent.size(); ++k) compact[k] = Find(parent, k) == k ? ++count : compact[Find(parent, k)];
  for (uint32_t& l : lab) l = compact[l];
  return count;
}

struct Blobs {
  std::vector<int64_t> area;
  std::vector<double> row, col;
};

// The whole pipeline on byte masks: threshold, labels, areas, the mask of the selected blobs,
// erosion and dilation by the circle of radius 3.5, then area and centre per selected blob.
void BitmapPipeline(const std::vector<uint8_t>& pixels, Blobs* out) {
  static thread_local std::vector<uint8_t> mask, eroded, opened;
  static thread_local std::vector<uint32_t> lab, parent;
  const size_t n = pixels.size();
  const uint8_t* m = MaskThreshold(pixels.data(), n, mask);
  const uint32_t count = Label(m, kSide, kSide, lab, parent);
  std::vector<int64_t> area(count + 1, 0);
  for (size_t i = 0; i < n; ++i) ++area[lab[i]];
  std::vector<uint8_t> keep(count + 1, 0);
  for (uint32_t k = 1; k <= count; ++k) keep[k] = area[k] >= kMinArea;
  for (size_t i = 0; i < n; ++i) mask[i] = keep[lab[i]];
  int es, os;
  CircleMask<false>(mask.data(), kSide, kSide, 3.5, eroded, &es);
  std::vector<uint8_t>& e = eroded;
  if (es != kSide) {  // back to a dense mask for the dilation
    for (int y = 0; y < kSide; ++y) std::copy_n(e.begin() + static_cast<ptrdiff_t>(y) * es, kSide, e.begin() + static_cast<ptrdiff_t>(y) * kSide);
  }
  CircleMask<true>(eroded.data(), kSide, kSide, 3.5, opened, &os);
  // The opening stays inside the blobs, so each pixel is counted under its blob's label.
  std::vector<int64_t> a(count + 1, 0);
  std::vector<double> sr(count + 1, 0), sc(count + 1, 0);
  const int R = 3;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (opened[static_cast<size_t>(y + R) * os + x + R]) {
        const uint32_t l = lab[static_cast<size_t>(y) * kSide + x];
        ++a[l];
        sr[l] += y;
        sc[l] += x;
      }
  out->area.clear();
  out->row.clear();
  out->col.clear();
  for (uint32_t k = 1; k <= count; ++k) {
    if (!keep[k]) continue;
    out->area.push_back(a[k]);
    out->row.push_back(a[k] ? sr[k] / static_cast<double>(a[k]) : 0.0);
    out->col.push_back(a[k] ? sc[k] / static_cast<double>(a[k]) : 0.0);
  }
}

void CorePipeline(const VObject& image, VTuple* area, VTuple* row, VTuple* col) {
  VObject region, parts, large, opened;
  Threshold(image, &region, 128.0, 255.0);
  Connection(region, &parts);
  SelectShape(parts, &large, "area", "and", kMinArea, 1.0e9);
  OpeningCircle(large, &opened, 3.5);
  AreaCenter(opened, area, row, col);
}

int64_t Sum(const VTuple& t) {
  int64_t s = 0;
  for (Vlong k = 0; k < t.Length(); ++k) s += t[k].L();
  return s;
}

void BM_RegionPipeline(benchmark::State& state) {
  const VObject image = Image();
  VTuple area, row, col;
  for (auto _ : state) CorePipeline(image, &area, &row, &col);
  Blobs ref;
  BitmapPipeline(Pixels(), &ref);
  std::vector<int64_t> areas;
  for (Vlong k = 0; k < area.Length(); ++k) areas.push_back(area[k].L());
  if (areas != ref.area)
    state.SkipWithError("the core and the byte-mask pipeline disagree");
  state.counters["regions"] = static_cast<double>(area.Length());
  state.counters["opened_pixels"] = static_cast<double>(Sum(area));
}
BENCHMARK(BM_RegionPipeline)->Unit(benchmark::kMillisecond);

void BM_RegionPipelineBitmap(benchmark::State& state) {
  Blobs ref;
  for (auto _ : state) {
    BitmapPipeline(Pixels(), &ref);
    benchmark::DoNotOptimize(ref.area.data());
  }
  state.counters["regions"] = static_cast<double>(ref.area.size());
  state.counters["opened_pixels"] = static_cast<double>(std::accumulate(ref.area.begin(), ref.area.end(), int64_t(0)));
}
BENCHMARK(BM_RegionPipelineBitmap)->Unit(benchmark::kMillisecond);

void BM_DilationCircle(benchmark::State& state) {
  const VObject image = Image();
  VObject blobs, parts;
  Threshold(image, &blobs, 128.0, 255.0);
  Connection(blobs, &parts);
  VTuple n, area, row, col;
  CountObj(parts, &n);
  VObject dilated;
  for (auto _ : state) {
    DilationCircle(blobs, &dilated, 5.5);
    benchmark::DoNotOptimize(dilated.Key());
  }
  AreaCenter(dilated, &area, &row, &col);
  std::vector<uint8_t> mask, out;
  int stride;
  MaskThreshold(Pixels().data(), Pixels().size(), mask);
  CircleMask<true>(mask.data(), kSide, kSide, 5.5, out, &stride);
  if (area[0].L() != std::accumulate(out.begin(), out.end(), int64_t(0)))
    state.SkipWithError("the core and the byte-mask dilation disagree");
  state.counters["blobs"] = static_cast<double>(n[0].L());
  state.counters["pixels"] = static_cast<double>(area[0].L());
}
BENCHMARK(BM_DilationCircle)->Unit(benchmark::kMillisecond);

void BM_DilationCircleBitmap(benchmark::State& state) {
  std::vector<uint8_t> mask, out;
  int stride;
  MaskThreshold(Pixels().data(), Pixels().size(), mask);
  for (auto _ : state) {
    CircleMask<true>(mask.data(), kSide, kSide, 5.5, out, &stride);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pixels"] = static_cast<double>(std::accumulate(out.begin(), out.end(), int64_t(0)));
}
BENCHMARK(BM_DilationCircleBitmap)->Unit(benchmark::kMillisecond);

// The circle operators of radius 3.5 on the threshold region of about 2,600 blobs, as one region.
enum CircleOp { kErosion, kDilation, kOpening, kClosing };

void BM_CircleOp3_5(benchmark::State& state) {
  const VObject image = Image();
  VObject blobs, result;
  Threshold(image, &blobs, 128.0, 255.0);
  for (auto _ : state) {
    switch (state.range(0)) {
      case kErosion: ErosionCircle(blobs, &result, 3.5); break;
      case kDilation: DilationCircle(blobs, &result, 3.5); break;
      case kOpening: OpeningCircle(blobs, &result, 3.5); break;
      default: ClosingCircle(blobs, &result, 3.5); break;
    }
    benchmark::DoNotOptimize(result.Key());
  }
  VTuple area, row, col;
  AreaCenter(result, &area, &row, &col);
  state.counters["pixels"] = static_cast<double>(area[0].L());
}
BENCHMARK(BM_CircleOp3_5)->ArgName("op")->Arg(kErosion)->Arg(kDilation)->Arg(kOpening)->Arg(kClosing)->Unit(benchmark::kMillisecond);

#ifdef VESKAR_BENCH_OPENCV
// cv::erode, cv::dilate and cv::morphologyEx open and close with the 7 x 7 ellipse on the 0/255
// mask of the same threshold, single-threaded; the result is a new mask each time, as the
// operators make a new region.
void BM_OpenCVCircleOp3_5(benchmark::State& state) {
  cv::setNumThreads(1);
  std::vector<uint8_t> p = Pixels();
  cv::Mat src(kSide, kSide, CV_8UC1, p.data()), mask;
  cv::threshold(src, mask, 127, 255, cv::THRESH_BINARY);
  const cv::Mat ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7));
  cv::Mat out;
  for (auto _ : state) {
    out = cv::Mat();
    switch (state.range(0)) {
      case kErosion: cv::erode(mask, out, ellipse); break;
      case kDilation: cv::dilate(mask, out, ellipse); break;
      case kOpening: cv::morphologyEx(mask, out, cv::MORPH_OPEN, ellipse); break;
      default: cv::morphologyEx(mask, out, cv::MORPH_CLOSE, ellipse); break;
    }
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["pixels"] = static_cast<double>(cv::countNonZero(out));
}
BENCHMARK(BM_OpenCVCircleOp3_5)->ArgName("op")->Arg(kErosion)->Arg(kDilation)->Arg(kOpening)->Arg(kClosing)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
