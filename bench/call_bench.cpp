// call_bench.cpp: the interface's own share of an operator call, the cost of tuple copies and
// construction, and of the core's counted memory blocks beside malloc. Compare BM_TupleAddCall
// with BM_TupleAddRawCore: the difference is the library;
// with OpenCV installed (VESKAR_BENCH_OPENCV), BM_OpenCVAdd1x1 is the cheapest full call of a
// library users know: cv::add of two 1 x 1 integer matrices.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "operator_ids.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

#ifdef VESKAR_BENCH_OPENCV
#include <opencv2/core.hpp>
#endif

using namespace VeskarLib;

// One full call of TupleAdd on two single integers through the throwing global function.
static void BM_TupleAddCall(benchmark::State& state) {
  VTuple a(Vlong(1)), b(Vlong(2)), r;
  for (auto _ : state) {
    TupleAdd(a, b, &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_TupleAddCall);

// The same core work through the core's C functions, without the library.
static void BM_TupleAddRawCore(benchmark::State& state) {
  VCTUPLE a{}, b{};
  a.type = b.type = V_TYPE_LONG;
  a.length = b.length = 1;
  a.val.l = 1;
  b.val.l = 2;
  a.elem = &a.val;
  b.elem = &b.val;
  for (auto _ : state) {
    void* proc = nullptr;
    VCreateVProc(vop::kTupleAdd, &proc);
    static_cast<VProcHead*>(proc)->start[4] = 1;
    VSetAllFreeOCP(proc);
    CLIStoreICTEnc(proc, 0, &a, 1);
    CLIStoreICTEnc(proc, 1, &b, 1);
    VLIInitOCT(proc, 0);
    CCallVProc(proc);
    VProcCallRecord* call = static_cast<VProcHead*>(proc)->call;
    VCTUPLE* out = call->outp_table[0];
    int err = 2;
    benchmark::DoNotOptimize(VctGetL(out, 0, &err));
    VctClearElem(proc, out);
    call->pending_mask &= ~1u;
    VDeleteVProc(proc, 0, 2);
  }
}
BENCHMARK(BM_TupleAddRawCore);

#ifdef VESKAR_BENCH_OPENCV
static void BM_OpenCVAdd1x1(benchmark::State& state) {
  const cv::Mat a(1, 1, CV_32S, cv::Scalar(1)), b(1, 1, CV_32S, cv::Scalar(2));
  cv::Mat r;
  for (auto _ : state) {
    cv::add(a, b, r);
    benchmark::DoNotOptimize(r.data);
  }
}
BENCHMARK(BM_OpenCVAdd1x1);
#endif

// Copy of a tuple whose data is shared: one atomic increment and one decrement.
static void BM_SharedTupleCopy(benchmark::State& state) {
  std::vector<double> v(100, 1.0);
  VTuple t(v.data(), static_cast<Vlong>(v.size()));
  for (auto _ : state) {
    VTuple copy(t);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SharedTupleCopy);

// Reference: an atomic increment and decrement on their own.
static void BM_AtomicIncDec(benchmark::State& state) {
  VSmartPtrRef ref;
  for (auto _ : state) {
    ref.addref();
    benchmark::DoNotOptimize(ref.deref());
  }
}
BENCHMARK(BM_AtomicIncDec);

// One counted block of the core allocated and freed (VXAlloc / VXFree): what a text copy costs the
// core beside its malloc, on one thread and on several at once (the blocks' table is shared).
static void BM_CoreBlockAllocFree(benchmark::State& state) {
  for (auto _ : state) {
    void* p = nullptr;
    VXAlloc(nullptr, 24, &p);
    benchmark::DoNotOptimize(p);
    VXFree(nullptr, p);
  }
}
BENCHMARK(BM_CoreBlockAllocFree)->ThreadRange(1, 8)->UseRealTime();

// Reference: malloc and free of the same block with its header.
static void BM_MallocFree(benchmark::State& state) {
  for (auto _ : state) {
    void* p = std::malloc(24 + 32);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocFree)->ThreadRange(1, 8)->UseRealTime();

// A 1,000,000-real tuple from an array.
static void BM_TupleFromMillionReals(benchmark::State& state) {
  std::vector<double> v(1000000, 0.25);
  for (auto _ : state) {
    VTuple t(v.data(), static_cast<Vlong>(v.size()));
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_TupleFromMillionReals)->Unit(benchmark::kMillisecond);
