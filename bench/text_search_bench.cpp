// text_search_bench.cpp: the tuple family's text searches on the shapes that are worst for a naive
// search, through the library's global functions, beside the C++ a user would write instead:
// tuple_strstr and tuple_strrstr of a 1,000,001-character pattern that almost matches everywhere in
// a 2,000,000-character text beside std::string::find / rfind and std::boyer_moore_horspool_searcher,
// and tuple_split of a 1 MB string by a 500 KB separator beside a std::string::find_first_of loop
// and a loop over a byte table. The naive references take seconds per call on these shapes, so each
// of them runs once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"

using namespace VeskarLib;

namespace {

constexpr size_t kText = 2000000, kPattern = 1000001;

// a...ab: every alignment in a...a matches all but the last character.
const std::string& NearMiss() {
  static const std::string s = std::string(kPattern - 1, 'a') + "b";
  return s;
}
// The text for the first occurrence: a...ab, the pattern only at its end.
const std::string& EndsWithIt() {
  static const std::string s = std::string(kText - 1, 'a') + "b";
  return s;
}
// The text for the last occurrence: the pattern at its start, then a...a.
const std::string& StartsWithIt() {
  static const std::string s = NearMiss() + std::string(kText - kPattern, 'a');
  return s;
}

void BM_TupleStrstr(benchmark::State& state) {
  const VTuple text(EndsWithIt().c_str()), pattern(NearMiss().c_str());
  for (auto _ : state) {
    VTuple r;
    TupleStrstr(text, pattern, &r);
    benchmark::DoNotOptimize(r.Length());
  }
}

void BM_StdStringFind(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EndsWithIt().find(NearMiss()));
}

void BM_StdBoyerMooreHorspool(benchmark::State& state) {
  const std::string& text = EndsWithIt();
  const std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher(NearMiss().begin(), NearMiss().end());
  for (auto _ : state) benchmark::DoNotOptimize(std::search(text.begin(), text.end(), searcher));
}

void BM_TupleStrrstr(benchmark::State& state) {
  const VTuple text(StartsWithIt().c_str()), pattern(NearMiss().c_str());
  for (auto _ : state) {
    VTuple r;
    TupleStrrstr(text, pattern, &r);
    benchmark::DoNotOptimize(r.Length());
  }
}

void BM_StdStringRfind(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(StartsWithIt().rfind(NearMiss()));
}

constexpr size_t kSplitText = 1 << 20, kSeparator = 500 * 1024;

// Words of letters with a comma after every eighth character.
const std::string& SplitText() {
  static const std::string s = [] {
    std::string r(kSplitText, 'x');
    for (size_t k = 7; k < r.size(); k += 8) r[k] = ',';
    return r;
  }();
  return s;
}
// 500 KB of characters that are not in the text, the comma last.
const std::string& Separator() {
  static const std::string s = [] {
    std::string r(kSeparator, ';');
    for (size_t k = 0; k < r.size(); ++k) r[k] = static_cast<char>('0' + k % 10);
    r.back() = ',';
    return r;
  }();
  return s;
}

void BM_TupleSplit(benchmark::State& state) {
  const VTuple text(SplitText().c_str()), sep(Separator().c_str());
  for (auto _ : state) {
    VTuple r;
    TupleSplit(text, sep, &r);
    benchmark::DoNotOptimize(r.Length());
  }
}

void BM_StdStringFindFirstOf(benchmark::State& state) {
  const std::string &s = SplitText(), &sep = Separator();
  for (auto _ : state) {
    std::vector<std::string> pieces;
    size_t b = 0;
    while (b < s.size()) {
      const size_t e = std::min(s.find_first_of(sep, b), s.size());
      if (e > b) pieces.emplace_back(s, b, e - b);
      b = e + 1;
    }
    benchmark::DoNotOptimize(pieces.data());
  }
}

void BM_ByteTableSplit(benchmark::State& state) {
  const std::string &s = SplitText(), &sep = Separator();
  for (auto _ : state) {
    bool table[256] = {};
    for (char c : sep) table[static_cast<unsigned char>(c)] = true;
    std::vector<std::string> pieces;
    size_t b = 0;
    for (size_t k = 0; k <= s.size(); ++k) {
      if (k < s.size() && !table[static_cast<unsigned char>(s[k])]) continue;
      if (k > b) pieces.emplace_back(s, b, k - b);
      b = k + 1;
    }
    benchmark::DoNotOptimize(pieces.data());
  }
}

}  // namespace

BENCHMARK(BM_TupleStrstr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStringFind)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StdBoyerMooreHorspool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TupleStrrstr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStringRfind)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TupleSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStringFindFirstOf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ByteTableSplit)->Unit(benchmark::kMillisecond);
