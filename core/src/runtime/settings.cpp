// settings.cpp: the settings the core keeps for the whole process that families read while they
// compute: the number of threads the core may use and the largest image width and height it
// accepts. set_system sets them and get_system answers them (tools/ops_system_settings.cpp);
// the test control's reset (proc.cpp) puts them back to their defaults.
#include <atomic>

#include "core_internal.h"

namespace vcore {
namespace {

std::atomic<int64_t> g_threads{0};  // 0: not set, the machine's hardware threads
std::atomic<int64_t> g_width{kMaxImageSide};
std::atomic<int64_t> g_height{kMaxImageSide};

}  // namespace

int64_t core_threads_setting() noexcept { return g_threads.load(std::memory_order_relaxed); }
void set_core_threads_setting(int64_t n) noexcept { g_threads.store(n, std::memory_order_relaxed); }
int64_t max_image_width() noexcept { return g_width.load(std::memory_order_relaxed); }
int64_t max_image_height() noexcept { return g_height.load(std::memory_order_relaxed); }
void set_max_image_width(int64_t w) noexcept { g_width.store(w, std::memory_order_relaxed); }
void set_max_image_height(int64_t h) noexcept { g_height.store(h, std::memory_order_relaxed); }

void reset_system_settings() noexcept {
  g_threads.store(0, std::memory_order_relaxed);
  g_width.store(kMaxImageSide, std::memory_order_relaxed);
  g_height.store(kMaxImageSide, std::memory_order_relaxed);
}

}  // namespace vcore
