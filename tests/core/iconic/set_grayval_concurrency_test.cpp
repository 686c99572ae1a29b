// set_grayval_concurrency_test.cpp: set_grayval on one image from several threads at once, each
// thread writing pixels of its own, through one key and through keys that share the image. Every
// write that answered success stays in the image of the key it went through (each pixel ends with
// the value its thread wrote last), and a key sharing the image never shows another key's writes.
// Labelled "concurrency": the ThreadSanitizer run checks the in-place road and the copying road.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VeskarLib/VImage.h"
#include "support/iconic_fixtures.h"

namespace iconic_test {
namespace {

constexpr Vlong kWidth = 16;  // thread t writes pixels (t, 0) and (t, kWidth - 1); (t, 1) stays 0
constexpr Vlong kWrites = 1500;

struct WritersCase {
  const char* what;
  bool second_key;       // every second thread writes through a copy_obj of the image, a key of its own
  bool copy_per_thread;  // each thread writes through its own VImage copy (a reference to the same key)
};

// The address of an image's first channel.
Vlong PixelAddress(const VImage& image) {
  VTuple ptr, type, w, h;
  GetImagePointer1(image, &ptr, &type, &w, &h);
  return ptr[0].L();
}

Vlong Pixel(const VImage& image, Vlong r, Vlong c) { return image.GetGrayval(r, c)[0].L(); }

TEST(SetGrayvalConcurrency, EveryWriteStaysInTheImageOfItsKey) {
  const WritersCase cases[] = {
      {"one key, one object for every thread", false, false},
      {"one key, a VImage copy per thread", false, true},
      {"a second key (copy_obj) for every second thread, one object per key", true, false},
      {"a second key (copy_obj) for every second thread, a VImage copy per thread", true, true},
  };
  for (const int threads : {2, 8}) {
    for (const WritersCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
      const VImage first("uint2", kWidth, threads);
      const VImage second = c.second_key ? first.CopyObj(1, 1) : first;
      auto key_of = [&](int t) -> const VImage& { return c.second_key && t % 2 == 1 ? second : first; };
      std::atomic<int> ready{0};
      std::mutex mu;
      std::string failure;  // the first wrong answer a thread saw
      std::vector<std::thread> writers;
      for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
          std::unique_ptr<VImage> own = c.copy_per_thread ? std::make_unique<VImage>(key_of(t)) : nullptr;
          const VImage& image = own ? *own : key_of(t);
          ready.fetch_add(1);
          while (ready.load() < threads) std::this_thread::yield();
          const VTuple rows = TupleOfLongs({t, t}), cols = TupleOfLongs({0, kWidth - 1});
          for (Vlong k = 1; k <= kWrites; ++k) {
            std::string wrong;
            try {
              image.SetGrayval(rows, cols, VTuple(k));
              // The write is seen at once through the key it went through, whatever the others write.
              const std::vector<Vlong> now = LongsOf(image.GetGrayval(rows, cols));
              if (now != std::vector<Vlong>{k, k})
                wrong = "thread " + std::to_string(t) + " wrote " + std::to_string(k) + " and read back " +
                        std::to_string(now.at(0)) + ", " + std::to_string(now.at(1));
            } catch (const VException& e) {
              wrong = "thread " + std::to_string(t) + ": error " + std::to_string(e.ErrorCode());
            }
            if (!wrong.empty()) {
              std::lock_guard<std::mutex> lock(mu);
              if (failure.empty()) failure = wrong;
            }
          }
        });
      for (std::thread& w : writers) w.join();
      EXPECT_EQ(failure, "");
      for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE("row " + std::to_string(t));
        const VImage& own = key_of(t);
        EXPECT_EQ(Pixel(own, t, 0), kWrites) << "the last write of the row's thread";
        EXPECT_EQ(Pixel(own, t, kWidth - 1), kWrites) << "the last write of the row's thread";
        EXPECT_EQ(Pixel(own, t, 1), 0) << "a pixel nobody wrote";
        if (c.second_key) {
          EXPECT_EQ(Pixel(t % 2 == 1 ? first : second, t, 0), 0) << "the other key keeps its own pixels";
        }
      }
      // Each key now holds an image of its own, which a write changes in place.
      for (const VImage* image : {&first, &second}) {
        const Vlong before = PixelAddress(*image);
        image->SetGrayval(0, 1, 7.0);
        EXPECT_EQ(PixelAddress(*image), before) << "written in place";
        EXPECT_EQ(Pixel(*image, 0, 1), 7);
      }
    }
  }
}

}  // namespace
}  // namespace iconic_test
