// memory_blocks_test.cpp: the core's counted memory blocks in bulk and from many threads at once:
// the live-block count is exact over every shard of the table of live blocks, a freed block or a
// pointer into a live one is refused and leaves the table as it was, and blocks allocated on one
// thread and freed on another stay counted and checked (label "concurrency": CI runs it under
// ThreadSanitizer).
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "error_codes.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

using verr::kOk;
constexpr unsigned kForeign = verr::kErrForeignBlock;

long LiveBlocks() { return vcore_test::counters().blocks; }

TEST(MemoryBlocks, ThousandsAreCountedExactlyAndRefusedOnceFreed) {
  const long before = LiveBlocks();
  constexpr size_t kCount = 3000;  // far more than there are shards: every shard holds some
  std::vector<void*> blocks(kCount, nullptr);
  for (size_t k = 0; k < kCount; ++k) {
    ASSERT_EQ(VXAlloc(nullptr, k % 97, &blocks[k]), kOk);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(blocks[k]) % 16, 0u);
    std::memset(blocks[k], static_cast<int>(k), k % 97);
  }
  EXPECT_EQ(LiveBlocks(), before + static_cast<long>(kCount));
  // A pointer into a live block is not a block; refusing it leaves the block live.
  for (size_t k = 0; k < kCount; k += 7)
    EXPECT_EQ(VXFree(nullptr, static_cast<char*>(blocks[k]) + 16), kForeign) << k;
  EXPECT_EQ(LiveBlocks(), before + static_cast<long>(kCount));
  for (size_t k = 0; k < kCount; k += 2) ASSERT_EQ(VXFree(nullptr, blocks[k]), kOk) << k;
  EXPECT_EQ(LiveBlocks(), before + static_cast<long>(kCount / 2));
  for (size_t k = 0; k < kCount; k += 2) EXPECT_EQ(VXFree(nullptr, blocks[k]), kForeign) << "freed twice: " << k;
  EXPECT_EQ(LiveBlocks(), before + static_cast<long>(kCount / 2));
  for (size_t k = 1; k < kCount; k += 2) {
    const unsigned char* bytes = static_cast<const unsigned char*>(blocks[k]);
    for (size_t i = 0; i < k % 97; ++i) ASSERT_EQ(bytes[i], static_cast<unsigned char>(k)) << k;
    ASSERT_EQ(VXFree(nullptr, blocks[k]), kOk) << k;
  }
  EXPECT_EQ(LiveBlocks(), before);
}

// A freed small block is kept by its thread for the next allocation of its size class. Each size
// is allocated, filled to its last byte and freed, then the largest size of its class is allocated
// (most likely into the kept block), filled and freed: a kept block smaller than its class would be
// overrun, which the allocator notices when the block is freed or its neighbour is used. A kept
// block counts as freed: it is not live, and freeing it again is refused.
TEST(MemoryBlocks, KeptSmallBlocksServeTheirWholeClassAndCountAsFreed) {
  const long before = LiveBlocks();
  std::vector<void*> neighbours;  // live blocks around the kept ones, checked at the end
  for (size_t size = 0; size <= 300; ++size) {
    void* p = nullptr;
    ASSERT_EQ(VXAlloc(nullptr, size, &p), kOk) << size;
    std::memset(p, 0xA5, size);
    void* n = nullptr;
    ASSERT_EQ(VXAlloc(nullptr, 16, &n), kOk);
    std::memset(n, static_cast<int>(size & 0xff), 16);
    neighbours.push_back(n);
    ASSERT_EQ(VXFree(nullptr, p), kOk) << size;
    EXPECT_EQ(VXFree(nullptr, p), kForeign) << "a kept block freed twice: " << size;
    EXPECT_EQ(LiveBlocks(), before + static_cast<long>(neighbours.size())) << size;
    const size_t class_end = size == 0 ? 16 : (size + 15) / 16 * 16;
    void* q = nullptr;
    ASSERT_EQ(VXAlloc(nullptr, class_end, &q), kOk) << size;
    std::memset(q, 0x5A, class_end);
    ASSERT_EQ(VXFree(nullptr, q), kOk) << size;
  }
  for (size_t k = 0; k < neighbours.size(); ++k) {
    const unsigned char* bytes = static_cast<const unsigned char*>(neighbours[k]);
    for (size_t i = 0; i < 16; ++i) ASSERT_EQ(bytes[i], static_cast<unsigned char>(k & 0xff)) << k;
    ASSERT_EQ(VXFree(nullptr, neighbours[k]), kOk);
  }
  EXPECT_EQ(LiveBlocks(), before);
  // A scripted allocation failure comes due although a kept block could serve the request.
  void* p = nullptr;
  ASSERT_EQ(VXAlloc(nullptr, 40, &p), kOk);
  ASSERT_EQ(VXFree(nullptr, p), kOk);
  vcore_test::set_fail_alloc_after(1);
  EXPECT_NE(VXAlloc(nullptr, 40, &p), kOk);
  vcore_test::set_fail_alloc_after(-1);
  EXPECT_EQ(LiveBlocks(), before);
}

// Threads that end with kept blocks give them back: 50 short threads each keep 8 blocks of every
// small class (about 20 KiB a thread), and the allocator's bytes in use stay put.
TEST(MemoryBlocks, EndingThreadsGiveTheirKeptBlocksBack) {
  const long before = LiveBlocks();
  const size_t in_use = mallinfo2().uordblks;
  for (int round = 0; round < 50; ++round) {
    std::thread t([] {
      void* blocks[16][8];
      for (size_t c = 0; c < 16; ++c)
        for (auto& b : blocks[c]) VXAlloc(nullptr, 1 + c * 16, &b);
      for (auto& row : blocks)
        for (void* b : row) VXFree(nullptr, b);
    });
    t.join();
  }
  EXPECT_EQ(LiveBlocks(), before);
  const size_t now = mallinfo2().uordblks;
  EXPECT_LT(now, in_use + 256 * 1024) << "bytes in use grew from " << in_use << " to " << now;
}

// Threads allocate blocks, swap them through shared slots and free what they get back, so that
// most blocks are freed on another thread than the one that allocated them; another thread reads
// the count all the while. Every free must succeed, a pointer into a block must be refused, and
// the count must come back to where it started.
TEST(MemoryBlocks, ThreadsAllocateAndFreeEachOthersBlocks) {
  const long before = LiveBlocks();
  constexpr int kThreads = 8;
  constexpr int kRounds = 4000;
  constexpr size_t kSlots = 64;
  std::vector<std::atomic<void*>> slots(kSlots);
  for (auto& s : slots) s.store(nullptr);
  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      if (LiveBlocks() < before) ++failures;
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        void* mine = nullptr;
        const size_t size = 16 + static_cast<size_t>((t * 31 + i) % 200);
        if (VXAlloc(nullptr, size, &mine) != kOk) {
          ++failures;
          return;
        }
        std::memset(mine, t, size);
        void* got = slots[static_cast<size_t>(t * 7 + i * 13) % kSlots].exchange(mine);
        if (!got) continue;
        // A pointer into the block is refused (the block is still this thread's, so nothing else
        // can start there); the block itself is freed once.
        if (VXFree(nullptr, static_cast<char*>(got) + 16) != kForeign) ++failures;
        if (VXFree(nullptr, got) != kOk) ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  done.store(true);
  reader.join();
  for (auto& s : slots) {
    void* left = s.exchange(nullptr);
    if (left) {
      EXPECT_EQ(VXFree(nullptr, left), kOk);
    }
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(LiveBlocks(), before);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>

namespace {

// Under the address sanitizer a freed small block that its thread keeps is poisoned but for its
// link word, so a later use of it is reported; handed out again, it is whole.
TEST(MemoryBlocks, AKeptBlockIsPoisonedUntilItIsHandedOutAgain) {
  void* p = nullptr;
  ASSERT_EQ(VXAlloc(nullptr, 40, &p), kOk);
  char* bytes = static_cast<char*>(p);
  EXPECT_FALSE(__asan_address_is_poisoned(bytes + 8));
  ASSERT_EQ(VXFree(nullptr, p), kOk);
  EXPECT_TRUE(__asan_address_is_poisoned(bytes + 8)) << "a kept block reads as a live one";
  EXPECT_TRUE(__asan_address_is_poisoned(bytes + 47));
  void* again = nullptr;
  ASSERT_EQ(VXAlloc(nullptr, 40, &again), kOk);
  EXPECT_EQ(again, p) << "the kept block serves the next request of its class";
  EXPECT_FALSE(__asan_address_is_poisoned(static_cast<char*>(again) + 47));
  ASSERT_EQ(VXFree(nullptr, again), kOk);
}

}  // namespace
#endif
