// Matrices changed and read from several threads at once: every _mod call takes effect, and a
// reader sees the values of one moment, never a half-changed matrix.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../iconic/fixtures.h"
#include "VeskarLib/VOperators.h"

namespace {

using namespace VeskarLib;
using iconic_test::Reals;

TEST(MatrixConcurrency, ModCallsAllTakeEffectAndReadersSeeWholeMatrices) {
  VTuple m, one;
  CreateMatrix(Vlong(20), Vlong(20), 0.0, &m);
  CreateMatrix(Vlong(20), Vlong(20), 1.0, &one);
  constexpr int kWriters = 3, kAdds = 200;
  std::atomic<int> writers_left{kWriters};
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&] {
      for (int k = 0; k < kAdds; ++k) AddMatrixMod(m, one);
      --writers_left;
    });
  threads.emplace_back([&] {
    while (writers_left > 0) {
      VTuple v;
      GetFullMatrix(m, &v);
      const std::vector<double> values = Reals(v);
      for (double x : values)
        if (x != values.front()) torn = true;
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn) << "a reader saw a half-changed matrix";
  VTuple v;
  GetFullMatrix(m, &v);
  for (double x : Reals(v)) ASSERT_EQ(x, kWriters * kAdds) << "a _mod call was lost";
}

}  // namespace
