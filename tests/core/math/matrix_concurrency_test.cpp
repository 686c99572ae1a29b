// Matrices changed and read from several threads at once: every _mod call takes effect, and a
// reader sees the values of one moment, never a half-changed matrix, also while a writer changes the
// values in place (set_full_matrix, set_value_matrix) rather than replacing them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/iconic_fixtures.h"
#include "VeskarLib/VOperators.h"
#include "support/math_values.h"

namespace {

using namespace VeskarLib;
using iconic_test::MessageOf;
using iconic_test::RealsOf;
using veskar_test::MatrixOf;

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
      const std::vector<double> values = RealsOf(v);
      for (double x : values)
        if (x != values.front()) torn = true;
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn) << "a reader saw a half-changed matrix";
  VTuple v;
  GetFullMatrix(m, &v);
  for (double x : RealsOf(v)) ASSERT_EQ(x, kWriters * kAdds) << "a _mod call was lost";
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
        const std::vector<double> values = RealsOf(v);
        for (double x : values)
          if (x != values.front()) torn = true;
        ++reads;
      }
    });
  threads.emplace_back([&] {
    // The writes start once the readers are reading: on a loaded machine the writer could
    // otherwise finish before any reader ran, and the test would prove nothing.
    while (reads.load() < kReaders) std::this_thread::yield();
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
  for (double x : RealsOf(v)) ASSERT_EQ(x, double(kWrites)) << "the last write is what the matrix holds";
}

// One reader of a large matrix against one writer that changes it in place: while the reader
// holds the values (copying a million of them out takes a while), the writer must copy before it
// writes, even though the reader is the only other holder.
TEST(MatrixConcurrency, OneReaderOfALargeMatrixWhileAWriterChangesItInPlace) {
  constexpr Vlong kSide = 1024;
  VTuple m;
  CreateMatrix(kSide, kSide, 0.0, &m);
  std::atomic<bool> reading{true};
  std::thread writer([&] {
    for (int k = 1; reading; ++k) {
      SetFullMatrix(m, double(k));
      std::this_thread::yield();  // lets the reader take its hold between writes
    }
  });
  std::string torn;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int n = 0; n < 40 && torn.empty() && std::chrono::steady_clock::now() < end; ++n) {
    VTuple v;
    GetFullMatrix(m, &v);
    const std::vector<double> values = RealsOf(v);
    ASSERT_EQ(values.size(), size_t(kSide * kSide));
    for (size_t k = 0; k < values.size() && torn.empty(); ++k)
      if (values[k] != values.front())
        torn = "value " + std::to_string(k) + " is " + std::to_string(values[k]) + ", value 0 " + std::to_string(values.front());
  }
  reading = false;
  writer.join();
  EXPECT_EQ(torn, "") << "the reader saw the writer's in-place change";
}

// An operator given one matrix at several inputs reads it once, at one moment, while another
// thread changes it: each row races one such call against a writer and checks what the call can
// only answer when both inputs hold the same values. Each row stops at its first wrong answer, after
// kCalls calls or after a second.
TEST(MatrixConcurrency, OneMatrixAtSeveralInputsIsReadOnce) {
  constexpr int kCalls = 100000;
  struct Case {
    const char* what;
    std::function<void(int)> change;  // the writer's k-th change
    std::function<std::string()> call;  // "" when the answer is right, else what was wrong
  };
  // The writer sets every value to 1 or 4; a call that reads two moments sees a mix.
  auto uniform = [](const VTuple& m) { return [m](int k) { SetFullMatrix(m, k % 2 ? 4.0 : 1.0); }; };
  auto values_in = [](const VTuple& m, const std::vector<double>& allowed) {
    for (double x : RealsOf(m)) {
      bool ok = false;
      for (double a : allowed) ok = ok || x == a;
      if (!ok) return "value " + std::to_string(x);
    }
    return std::string();
  };
  const VTuple m1 = MatrixOf(4, 4, std::vector<double>(16, 1.0)), m2 = MatrixOf(4, 4, std::vector<double>(16, 1.0));
  const VTuple m3 = MatrixOf(4, 4, std::vector<double>(16, 1.0)), wide = MatrixOf(2, 3, {1, 2, 3, 4, 5, 6});
  const VTuple lhs = MatrixOf(2, 2, {2, 0, 0, 2}), target = MatrixOf(2, 2, {1, 1, 1, 1});
  std::atomic<bool> undone{false};
  Case cases[] = {
      {"sub_matrix(m, m) answers zeros", uniform(m1),
       [&] {
         VTuple d, v;
         SubMatrix(m1, m1, &d);
         GetFullMatrix(d, &v);
         return values_in(v, {0});
       }},
      {"add_matrix(m, m) answers twice one moment's values", uniform(m2),
       [&] {
         VTuple d, v;
         AddMatrix(m2, m2, &d);
         GetFullMatrix(d, &v);
         return values_in(v, {2, 8});
       }},
      {"sub_matrix_mod(m, m) leaves zeros", uniform(m3),
       [&] {
         VTuple v;
         SubMatrixMod(m3, m3);
         GetFullMatrix(m3, &v);
         return values_in(v, {0, 1, 4});
       }},
      // The writer transposes in place: A^T A always fits when both factors are one moment's A.
      {"mult_matrix(a, a, \"ATB\") always fits", [&](int) { TransposeMatrixMod(wide); },
       [&] {
         VTuple p;
         return MessageOf([&] { MultMatrix(wide, wide, "ATB", &p); });
       }},
      // The writer scales A between 2 I and 4 I: A \ A is the identity of one moment's A.
      {"solve_matrix(a, .., a) answers the identity",
       [&](int k) {
         const double d[4] = {2.0 * (1 + k % 2), 0, 0, 2.0 * (1 + k % 2)};
         SetFullMatrix(lhs, VTuple(d, 4));
       },
       [&] {
         VTuple x, v;
         SolveMatrix(lhs, "general", 0.0, lhs, &x);
         GetFullMatrix(x, &v);
         const std::vector<double> got = RealsOf(v);
         return got == std::vector<double>{1, 0, 0, 1} ? std::string() : "not the identity";
       }},
      // set_sub_matrix(m, m, 0, 0) writes m's own values back: the writer always finds its own write.
      {"set_sub_matrix(m, m, 0, 0) never undoes a write",
       [&](int k) {
         SetFullMatrix(target, double(k + 2));
         VTuple v;
         GetFullMatrix(target, &v);
         for (double x : RealsOf(v))
           if (x != k + 2) undone = true;
       },
       [&] {
         SetSubMatrix(target, target, 0, 0);
         return undone ? "a write was undone" : std::string();
       }},
  };
  for (Case& c : cases) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (int k = 0; !done; ++k) c.change(k);
    });
    std::string wrong;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (int n = 0; n < kCalls && wrong.empty() && std::chrono::steady_clock::now() < end; ++n) wrong = c.call();
    done = true;
    writer.join();
    EXPECT_EQ(wrong, "") << c.what;
  }
}

}  // namespace
