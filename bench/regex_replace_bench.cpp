// regex_replace_bench.cpp: tuple_regexp_replace with "replace_all" over 64 KiB, 256 KiB and 1 MiB of
// "a" (every character one match) beside PCRE2's own global substitution of the same subject, called
// directly in this binary. The core's time grows linearly with the subject (Complexity: oN); before,
// the subject's UTF-8 was checked again at every match and 1 MiB took about 19 minutes. A subject
// with one invalid byte at its end runs the core's piece-wise matching for the same linear cost.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <string>
#include <vector>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

// Replaces every "a" of the subject by "b" through the library's global function.
void RunCore(benchmark::State& state, const std::string& subject) {
  const VTuple data(subject.c_str()), rep("b");
  VTuple expr("a");
  expr.Append(VTuple("replace_all"));
  for (auto _ : state) {
    VTuple r;
    TupleRegexpReplace(data, expr, rep, &r);
    benchmark::DoNotOptimize(r.Length());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_TupleRegexpReplaceAll(benchmark::State& state) {
  RunCore(state, std::string(static_cast<size_t>(state.range(0)), 'a'));
}

void BM_TupleRegexpReplaceAllInvalidTail(benchmark::State& state) {
  RunCore(state, std::string(static_cast<size_t>(state.range(0)) - 1, 'a') + "\xff");
}

// The reference: pcre2_substitute with PCRE2_SUBSTITUTE_GLOBAL on the same subject, compiled once
// (the core compiles per call, which is negligible here).
void BM_Pcre2SubstituteGlobal(benchmark::State& state) {
  const std::string subject(static_cast<size_t>(state.range(0)), 'a');
  int err = 0;
  PCRE2_SIZE where = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("a"), 1, PCRE2_UTF, &err, &where, nullptr);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  std::vector<PCRE2_UCHAR> out(subject.size() + 1);
  for (auto _ : state) {
    PCRE2_SIZE n = out.size();
    const int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                                    PCRE2_SUBSTITUTE_GLOBAL, md, nullptr, reinterpret_cast<PCRE2_SPTR>("b"), 1,
                                    out.data(), &n);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(out.data());
  }
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_TupleRegexpReplaceAll)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TupleRegexpReplaceAllInvalidTail)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre2SubstituteGlobal)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
