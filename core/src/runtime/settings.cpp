// settings.cpp: every setting the core keeps for the whole process, and their one reset to the
// defaults (the test control's reset runs it):
//  - the settings each new procedure instance copies into its settings bytes (the legacy handle
//    mode, the reaction setting; proc.cpp reads them inline, declared in settings.h);
//  - the number of threads the core may use, the largest image width and height it accepts and the
//    largest result of an operator, which families read while they compute; set_system sets them
//    and get_system answers them (tools/ops_system_settings.cpp);
//  - the core's text encoding and the local 8-bit code set the core assumes (0: the one of the
//    locale), which the transcoders read (text.cpp) inline (declared in text.h).
#include <atomic>

#include "settings.h"
#include "size_limit.h"
#include "text.h"
#include "veskarcore/veskarcore.h"

namespace vcore {

CallSettings g_call_settings;
TextSettings g_text_settings;

namespace {

std::atomic<int64_t> g_threads{0};  // 0: not set, the machine's hardware threads
std::atomic<int64_t> g_width{kMaxImageSide};
std::atomic<int64_t> g_height{kMaxImageSide};
std::atomic<unsigned long long> g_max_result_bytes{kDefaultMaxResultBytes};

}  // namespace

void set_legacy_handle_mode(bool on) noexcept {
  g_call_settings.legacy_handle_mode.store(on, std::memory_order_relaxed);
}
void set_reaction_setting(bool on) noexcept { g_call_settings.reaction.store(on, std::memory_order_relaxed); }

int64_t core_threads_setting() noexcept { return g_threads.load(std::memory_order_relaxed); }
void set_core_threads_setting(int64_t n) noexcept { g_threads.store(n, std::memory_order_relaxed); }
int64_t max_image_width() noexcept { return g_width.load(std::memory_order_relaxed); }
int64_t max_image_height() noexcept { return g_height.load(std::memory_order_relaxed); }
void set_max_image_width(int64_t w) noexcept { g_width.store(w, std::memory_order_relaxed); }
void set_max_image_height(int64_t h) noexcept { g_height.store(h, std::memory_order_relaxed); }

unsigned long long max_result_bytes() noexcept { return g_max_result_bytes.load(std::memory_order_relaxed); }
void set_max_result_bytes(unsigned long long bytes) noexcept {
  g_max_result_bytes.store(bytes ? bytes : kDefaultMaxResultBytes, std::memory_order_relaxed);
}

void set_core_encoding(int encoding) noexcept {
  g_text_settings.core_encoding.store(encoding, std::memory_order_relaxed);
}
void set_local_codeset(int codeset) noexcept { g_text_settings.local_codeset.store(codeset, std::memory_order_relaxed); }

void reset_settings() noexcept {
  set_legacy_handle_mode(false);
  set_reaction_setting(false);
  set_core_threads_setting(0);
  set_max_image_width(kMaxImageSide);
  set_max_image_height(kMaxImageSide);
  set_max_result_bytes(0);
  set_core_encoding(V_ENCODING_UTF8);
  set_local_codeset(0);
}

}  // namespace vcore
