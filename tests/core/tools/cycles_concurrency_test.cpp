// Clears that free cycles of tools while other threads link, read and clear the same tools. CI
// runs these under ThreadSanitizer (ctest label "concurrency"); the test main checks that nothing
// leaked once every thread is done.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/tools_support.h"

using namespace VeskarLib;
using namespace tools_test;

namespace {

TEST(Cycles, ClearsRaceLinksAndReads) {
  constexpr int kThreads = 6, kRounds = 60, kRing = 4;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int round = 0; round < kRounds; ++round) {
        // A ring of dictionaries, each holding the next; shared with a second thread that reads
        // and relinks while this one clears a member.
        std::vector<VTuple> ring(kRing);
        for (auto& d : ring) CreateDict(&d);
        for (int k = 0; k < kRing; ++k) SetDictTuple(ring[k], VTuple("next"), ring[(k + 1) % kRing]);
        std::thread other([ring, t] {
          VTuple value;
          for (int k = 0; k < kRing; ++k) {
            get_dict_tuple(ring[k], VTuple("next"), &value);
            set_dict_tuple(ring[(k + t) % kRing], VTuple("back"), ring[k]);
          }
        });
        clear_handle(ring[static_cast<size_t>(round % kRing)]);
        other.join();
        // Whatever the other thread linked after the clear is freed by one more clear of the
        // members still valid.
        for (auto& d : ring) clear_handle(d);
      }
    });
  }
  for (auto& th : threads) th.join();
}

}  // namespace
