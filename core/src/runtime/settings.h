// settings.h: the settings kept for the whole process that the call protocol and set_system
// read, and their one reset (defined in settings.cpp); the size limit and the text encodings are
// declared with what reads them (size_limit.h, text.h).
#ifndef VESKARCORE_SRC_RUNTIME_SETTINGS_H
#define VESKARCORE_SRC_RUNTIME_SETTINGS_H

#include <atomic>
#include <cstdint>

namespace vcore {

// The settings each new procedure instance copies into its settings bytes: the legacy handle mode
// and the reaction setting (set_system's "reaction"). Read inline where an instance is made;
// written only through the setters.
struct CallSettings {
  std::atomic<bool> legacy_handle_mode{false};
  std::atomic<bool> reaction{false};
};
extern CallSettings g_call_settings;
inline bool legacy_handle_mode() noexcept {
  return g_call_settings.legacy_handle_mode.load(std::memory_order_relaxed);
}
inline bool reaction_setting() noexcept { return g_call_settings.reaction.load(std::memory_order_relaxed); }
void set_legacy_handle_mode(bool on) noexcept;
void set_reaction_setting(bool on) noexcept;
// Set and answered by set_system and get_system (tools/ops_system_settings.cpp): the threads the
// core may use (0 while not set), the largest image width and height accepted (kMaxImageSide by
// default); the largest result (max_result_bytes) and the text encodings are declared with what
// reads them.
constexpr int64_t kMaxImageSide = 32768;
int64_t core_threads_setting() noexcept;
void set_core_threads_setting(int64_t n) noexcept;
int64_t max_image_width() noexcept;
int64_t max_image_height() noexcept;
void set_max_image_width(int64_t w) noexcept;
void set_max_image_height(int64_t h) noexcept;
// Puts every setting of the process back to its default.
void reset_settings() noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_SETTINGS_H
