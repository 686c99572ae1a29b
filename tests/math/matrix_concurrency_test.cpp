// Matrices changed and read from several threads at once: every _mod call takes effect, and a
// reader sees the values of one moment, never a half-changed matrix, also while a writer changes the
// values in place (set_full_matrix, set_value_matrix) rather than replacing them.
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

// Eight readers of one matrix while one writer changes its values in place: each reader sees the
// values of one moment, and the writer never changes values that a reader is still reading (the
// thread sanitizer run checks that the in-place write is ordered after every read).
TEST(MatrixConcurrency, EightReadersWhileOneWriterChangesTheValuesInPlace) {
  VTuple m;
  CreateMatrix(Vlong(16), Vlong(16), 0.0, &m);
  constexpr int kReaders = 8, kWrites = 300;
  std::atomic<bool> writing{true};
  std::atomic<bool> torn{false};
  std::atomic<long> reads{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r)
    threads.emplace_back([&, r] {
      while (writing) {
        VTuple v;
        if (r % 2 == 0) {
          GetFullMatrix(m, &v);
        } else {
          const Vlong rows[3] = {0, 7, 15}, cols[3] = {15, 7, 0};
          GetValueMatrix(m, VTuple(rows, 3), VTuple(cols, 3), &v);
        }
        const std::vector<double> values = Reals(v);
        for (double x : values)
          if (x != values.front()) torn = true;
        ++reads;
      }
    });
  threads.emplace_back([&] {
    for (int k = 1; k <= kWrites; ++k) {
      if (k % 3 == 0) {
        // Every value one by one through set_value_matrix: a reader must not see the matrix half way.
        std::vector<Vlong> rows, cols;
        for (Vlong i = 0; i < 16; ++i)
          for (Vlong j = 0; j < 16; ++j) rows.push_back(i), cols.push_back(j);
        SetValueMatrix(m, VTuple(rows.data(), Vlong(rows.size())), VTuple(cols.data(), Vlong(cols.size())),
                       VTuple(std::vector<double>(256, double(k)).data(), 256));
      } else {
        SetFullMatrix(m, double(k));
      }
    }
    writing = false;
  });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn) << "a reader saw a half-changed matrix";
  EXPECT_GT(reads.load(), 0);
  VTuple v;
  GetFullMatrix(m, &v);
  for (double x : Reals(v)) ASSERT_EQ(x, double(kWrites)) << "the last write is what the matrix holds";
}

}  // namespace
