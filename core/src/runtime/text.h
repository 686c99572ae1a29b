// text.h: the core's text encodings and the transcoding of interface texts into them
// (the settings kept in settings.cpp, the transcoders in text.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_TEXT_H
#define VESKARCORE_SRC_RUNTIME_TEXT_H

#include <atomic>
#include <cstddef>

#include "veskarcore/veskarcore.h"

namespace vcore {

// The core's text encoding (V_ENCODING_*) and the local 8-bit code set set for the process (0:
// none, the locale's), both kept in settings.cpp; local_codeset() answers the one in force. Read
// inline, as the store of every text input of a call asks for the core's encoding; written only
// through the setters.
struct TextSettings {
  std::atomic<int> core_encoding{V_ENCODING_UTF8};
  std::atomic<int> local_codeset{0};  // 0: the locale's
};
extern TextSettings g_text_settings;
inline int core_encoding() noexcept { return g_text_settings.core_encoding.load(std::memory_order_relaxed); }
void set_core_encoding(int encoding) noexcept;
inline int local_codeset_setting() noexcept { return g_text_settings.local_codeset.load(std::memory_order_relaxed); }
void set_local_codeset(int codeset) noexcept;
int local_codeset() noexcept;
// Converts a narrow interface text (UTF-8 when in_utf8, else local 8-bit) into a new counted block
// in the core encoding. The same code set on both sides passes the bytes through unchecked; a text
// that cannot be converted answers kErrTranscode with the byte offset of the first bad byte in *bad.
unsigned text_to_core(const char* in, bool in_utf8, char** out, size_t* bad = nullptr) noexcept;
// True when narrow interface text (UTF-8 when in_utf8, else local 8-bit) is already in the core's
// code set, so text_to_core would pass its bytes through unchanged. The usual case (UTF-8 on both
// sides) is answered inline, as every text store asks; the rest by text_passes_unchanged_slow.
bool text_passes_unchanged_slow(bool in_utf8) noexcept;
inline bool text_passes_unchanged(bool in_utf8) noexcept {
  return (in_utf8 && core_encoding() == V_ENCODING_UTF8) || text_passes_unchanged_slow(in_utf8);
}
// Converts wide text into a new counted block in the core encoding (*bad: the index of the first
// wide character that cannot be converted).
unsigned wide_to_core(const wchar_t* in, char** out, size_t* bad = nullptr) noexcept;
// The length of the well-formed UTF-8 sequence at s (rem bytes remain), 0 when the byte there does
// not start one (overlong forms, surrogates and code points above U+10FFFF are not well formed).
size_t utf8_sequence_length(const unsigned char* s, size_t rem) noexcept;
// The number of leading bytes of s[0..n) that are well-formed UTF-8 (n when all are).
size_t utf8_valid_prefix(const char* s, size_t n) noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_TEXT_H
