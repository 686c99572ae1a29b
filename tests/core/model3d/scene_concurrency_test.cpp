// scene_concurrency_test.cpp: a clear of a 3D scene racing a thread that adds to it, through the
// library's global functions (label "concurrency": CI runs it under ThreadSanitizer). Every add
// either works on the scene as it was, answering the next index, or is refused as a call on a
// cleared scene; none adds to what the clear emptied.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/iconic_fixtures.h"
#include "VeskarLib/VOperators.h"
#include "error_codes.h"

namespace {

using namespace VeskarLib;
using iconic_test::CodeOf;
using iconic_test::TupleOfReals;
using iconic_test::LongsOf;

TEST(Scene3dConcurrency, AnAddRacingAClearAnswersTheNextIndexOrIsRefused) {
  constexpr int kRounds = 300;
  constexpr Vlong kFirst = 3;  // labels the scene holds before the race
  const VTuple point = TupleOfReals({0, 0, 1});
  int refused_rounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    VTuple scene, label;
    CreateScene3d(&scene);
    for (Vlong k = 0; k < kFirst; ++k) AddScene3dLabel(scene, "part", point, VTuple(), VTuple(), &label);
    std::atomic<bool> started{false};
    Vlong next = kFirst;
    unsigned last = 2;
    std::thread adder([&] {
      while (last == 2u) {
        VTuple got;
        last = CodeOf([&] { AddScene3dLabel(scene, "part", point, VTuple(), VTuple(), &got); });
        if (last != 2u) break;
        ASSERT_EQ(LongsOf(got), std::vector<Vlong>{next}) << "round " << round;
        ++next;
        started.store(true, std::memory_order_release);
      }
    });
    while (!started.load(std::memory_order_acquire)) std::this_thread::yield();
    ClearScene3d(scene);
    adder.join();
    EXPECT_EQ(last, verr::kErrHandle) << "round " << round;
    refused_rounds += last == verr::kErrHandle;
  }
  EXPECT_EQ(refused_rounds, kRounds);
}

}  // namespace
