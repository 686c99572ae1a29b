// text.cpp: the core encoding, the local 8-bit code set and the transcoders.
//
// Code sets are named by number (Windows-style code page numbers where one exists: 65001 UTF-8,
// 28591 ISO-8859-1, 28605 ISO-8859-15, 1252 CP1252, ...); each number maps to an iconv name. A locale
// code set without a well-known number gets a number from 70001 upwards, stable for the process.
//
// Transcoder results are counted core blocks (free them with VXFreeGeneral). `count` receives the
// number of code units of the result without the terminator: bytes for narrow results, wchar_t
// (UTF-32 code points) for wide results. A narrow-to-narrow conversion whose result equals its input
// answers *changed = false and *out = null (the caller keeps its text).
//
// One rule for text (docs/tuple-operators.md, "Text"): text whose source and target code sets are
// the same passes through byte for byte, also when it is not valid in that code set (the string
// operators count an invalid UTF-8 byte as one character). Text converted between two code sets
// must be valid in the source and representable in the target: malformed UTF-8, surrogates, code
// points above U+10FFFF, bytes the source code set does not define and characters the target cannot
// hold answer kErrTranscode with the offset of the first such byte (or wide character), and nothing
// is allocated.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core_errors.h"
#include "errors.h"
#include "fork_locks.h"
#include "memory_blocks.h"
#include "text.h"
#include "veskarcore/veskarcore.h"

namespace vcore {
namespace {

struct KnownCodeset {
  int number;
  const char* iconv_name;
};
const KnownCodeset kKnown[] = {
    {65001, "UTF-8"},       {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {1250, "CP1250"},       {1251, "CP1251"},       {1252, "CP1252"},       {1253, "CP1253"},
    {1254, "CP1254"},       {1255, "CP1255"},       {1256, "CP1256"},       {1257, "CP1257"},
    {1258, "CP1258"},       {20127, "ANSI_X3.4-1968"}, {932, "CP932"},      {936, "GBK"},
    {949, "CP949"},         {950, "BIG5"},          {20932, "EUC-JP"},      {51949, "EUC-KR"},
    {54936, "GB18030"},     {20866, "KOI8-R"},      {21866, "KOI8-U"},      {437, "CP437"},
    {850, "CP850"},         {866, "CP866"},         {874, "CP874"},
};

// Upper case without '-', '_' and spaces, so "utf8", "UTF-8" and "Utf_8" compare equal.
std::string normalise(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) {
    char c = *p;
    if (c == '-' || c == '_' || c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += c;
  }
  return out;
}

int known_number(const std::string& norm) {
  for (const KnownCodeset& k : kKnown)
    if (normalise(k.iconv_name) == norm) return k.number;
  if (norm == "LATIN1" || norm == "ISO885911987") return 28591;
  if (norm == "ASCII" || norm == "USASCII" || norm == "ANSIX3.4") return 20127;
  if (norm == "LATIN9") return 28605;
  if (norm == "WINDOWS1252") return 1252;
  return 0;
}

std::mutex g_dyn_mu;
[[maybe_unused]] const bool kCodesetsForkLock = (register_fork_lock(ForkRank::kCodesets, g_dyn_mu), true);
struct Dynamic {
  std::unordered_map<std::string, int> by_name;
  std::unordered_map<int, std::string> by_number;
  int next = 70001;
};
Dynamic& dynamic() {
  static auto* d = new Dynamic();
  return *d;
}

int number_of_name(const char* name) {
  if (!name || !*name) return V_CODESET_UTF8;
  std::string norm = normalise(name);
  int n = known_number(norm);
  if (n) return n;
  std::lock_guard<std::mutex> lock(g_dyn_mu);
  Dynamic& d = dynamic();
  auto it = d.by_name.find(norm);
  if (it != d.by_name.end()) return it->second;
  n = d.next++;
  d.by_name.emplace(norm, n);
  d.by_number.emplace(n, name);
  return n;
}

// The iconv name of a code set number, or "" when the number is unknown.
std::string name_of_number(int number) {
  for (const KnownCodeset& k : kKnown)
    if (k.number == number) return k.iconv_name;
  {
    std::lock_guard<std::mutex> lock(g_dyn_mu);
    auto it = dynamic().by_number.find(number);
    if (it != dynamic().by_number.end()) return it->second;
  }
  if (number > 0 && number < 70000) {
    std::string guess = "CP" + std::to_string(number);
    iconv_t cd = iconv_open("UTF-8", guess.c_str());
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(cd);
      return guess;
    }
  }
  return "";
}

// Per-thread cache of open converters.
struct ConverterCache {
  std::unordered_map<std::string, iconv_t> open;
  ~ConverterCache() {
    for (auto& entry : open) iconv_close(entry.second);
  }
};

iconv_t converter(const std::string& from, const std::string& to) {
  thread_local ConverterCache cache;
  std::string key = from + '\n' + to;
  auto it = cache.open.find(key);
  if (it != cache.open.end()) return it->second;
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
  cache.open.emplace(key, cd);
  return cd;
}

// Converts n bytes from one iconv code set to another.
unsigned iconv_convert(const std::string& from, const std::string& to, const char* in, size_t n, std::string& out,
                       size_t* bad) {
  iconv_t cd = converter(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) return kErrCodeset;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.clear();
  std::vector<char> buf(n * 4 + 16);
  char* src = const_cast<char*>(in);
  size_t left = n;
  while (true) {
    char* dst = buf.data();
    size_t room = buf.size();
    size_t r = iconv(cd, left ? &src : nullptr, left ? &left : nullptr, &dst, &room);
    out.append(buf.data(), buf.size() - room);
    if (r != static_cast<size_t>(-1)) {
      if (left == 0) {
        // Flush any shift state.
        dst = buf.data();
        room = buf.size();
        iconv(cd, nullptr, nullptr, &dst, &room);
        out.append(buf.data(), buf.size() - room);
        return kOk;
      }
      continue;
    }
    if (errno != E2BIG) {  // EILSEQ or EINVAL (truncated sequence): src stops at the offending byte
      if (bad) *bad = static_cast<size_t>(src - in);
      return kErrTranscode;
    }
  }
}

// Strict UTF-8 decoding of a terminated text; refuses overlong forms, surrogates, code points above
// U+10FFFF and truncated sequences.
bool utf8_decode(const char* in, std::u32string* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
  while (*p) {
    unsigned char b = *p;
    char32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if (b >= 0xc2 && b <= 0xdf) {
      cp = b & 0x1fu;
      extra = 1;
    } else if (b >= 0xe0 && b <= 0xef) {
      cp = b & 0x0fu;
      extra = 2;
    } else if (b >= 0xf0 && b <= 0xf4) {
      cp = b & 0x07u;
      extra = 3;
    } else {
      return false;
    }
    ++p;
    for (int k = 0; k < extra; ++k, ++p) {
      if ((*p & 0xc0u) != 0x80u) return false;  // also stops at the terminator
      cp = (cp << 6) | (*p & 0x3fu);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    if (out) out->push_back(cp);
  }
  return true;
}

// UTF-8 of a wide text; false (with the index of the wide character in *bad) for a value that is not
// a Unicode scalar value.
bool utf8_encode(const wchar_t* in, std::string& out, size_t* bad = nullptr) {
  for (const wchar_t* p = in; *p; ++p) {
    auto cp = static_cast<uint32_t>(*p);
    if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
      if (bad) *bad = static_cast<size_t>(p - in);
      return false;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }
  return true;
}

int32_t clamp_count(size_t n) { return n > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(n); }

// Converts a terminated text between two code set numbers into `out`; the same code set on both
// sides passes the bytes through unchecked.
unsigned convert_numbers(int from, int to, const char* in, std::string& out, size_t* bad = nullptr) {
  size_t n = std::strlen(in);
  if (from == to) {
    out.assign(in, n);
    return kOk;
  }
  if (from == V_CODESET_UTF8) {
    // iconv's decoder is not relied on for the strict rule (overlong forms, surrogates).
    const size_t valid = utf8_valid_prefix(in, n);
    if (valid != n) {
      if (bad) *bad = valid;
      return kErrTranscode;
    }
  }
  std::string from_name = name_of_number(from);
  std::string to_name = name_of_number(to);
  if (from_name.empty() || to_name.empty()) return kErrCodeset;
  return iconv_convert(from_name, to_name, in, n, out, bad);
}

int core_codeset() { return core_encoding() == V_ENCODING_UTF8 ? V_CODESET_UTF8 : local_codeset(); }

// A narrow result as a new text in core memory, which differs from the input.
unsigned narrow_copy(const std::string& result, char** out, int32_t* count, bool* changed) {
  *out = block_strndup(result.data(), result.size());
  if (!*out) return kErrNoMemory;
  if (count) *count = clamp_count(result.size());
  if (changed) *changed = true;
  return kOk;
}

unsigned narrow_result(const std::string& result, const char* in, char** out, int32_t* count, bool* changed) {
  if (count) *count = clamp_count(result.size());
  if (result == in) return kOk;  // unchanged: the caller keeps its text
  return narrow_copy(result, out, count, changed);
}

unsigned wide_result(const std::u32string& cps, wchar_t** out, int32_t* count, bool* changed) {
  static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");
  auto* w = static_cast<wchar_t*>(block_alloc((cps.size() + 1) * sizeof(wchar_t)));
  if (!w) return kErrNoMemory;
  for (size_t k = 0; k < cps.size(); ++k) w[k] = static_cast<wchar_t>(cps[k]);
  w[cps.size()] = L'\0';
  *out = w;
  if (count) *count = clamp_count(cps.size());
  if (changed) *changed = true;
  return kOk;
}

}  // namespace

size_t utf8_sequence_length(const unsigned char* s, size_t rem) noexcept {
  if (rem == 0) return 0;
  const unsigned char b = s[0];
  if (b < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xbf;  // bounds of the second byte
  if (b >= 0xc2 && b <= 0xdf) {
    n = 2;
  } else if (b >= 0xe0 && b <= 0xef) {
    n = 3;
    if (b == 0xe0) lo = 0xa0;       // overlong
    else if (b == 0xed) hi = 0x9f;  // surrogates
  } else if (b >= 0xf0 && b <= 0xf4) {
    n = 4;
    if (b == 0xf0) lo = 0x90;       // overlong
    else if (b == 0xf4) hi = 0x8f;  // above U+10FFFF
  } else {
    return 0;
  }
  if (rem < n || s[1] < lo || s[1] > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((s[k] & 0xc0u) != 0x80u) return 0;
  return n;
}

size_t utf8_valid_prefix(const char* s, size_t n) noexcept {
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII eight bytes at a time: the common case of long subjects.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, u + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const size_t len = utf8_sequence_length(u + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

namespace {

// The number of the locale's code set as this thread saw it last, by its name: setlocale and
// uselocale have no hook, so the name is read at every ask (nl_langinfo, a few loads) and compared
// with the one seen last; only a new name is looked up again (number_of_name builds strings).
struct LocaleCodeset {
  char name[48];  // empty while nothing was seen, or the name was too long to keep
  int number;
};
thread_local LocaleCodeset t_locale_codeset = {{0}, 0};

int locale_codeset() {
  const char* name = nl_langinfo(CODESET);
  LocaleCodeset& seen = t_locale_codeset;
  if (name && seen.name[0] && std::strcmp(name, seen.name) == 0) return seen.number;
  const int number = number_of_name(name);
  const size_t n = name ? std::strlen(name) : 0;
  if (n > 0 && n < sizeof seen.name) {
    std::memcpy(seen.name, name, n + 1);
    seen.number = number;
  }
  return number;
}

}  // namespace

int local_codeset() noexcept {
  int n = local_codeset_setting();
  if (n) return n;
  try {
    return locale_codeset();
  } catch (...) {
    return V_CODESET_UTF8;
  }
}

bool text_passes_unchanged_slow(bool in_utf8) noexcept {
  return (in_utf8 ? V_CODESET_UTF8 : local_codeset()) == core_codeset();
}

unsigned text_to_core(const char* in, bool in_utf8, char** out, size_t* bad) noexcept {
  *out = nullptr;
  if (!in) return kErrNullArg;
  return guarded(kErrInternal, [&]() -> unsigned {
    const int from = in_utf8 ? V_CODESET_UTF8 : local_codeset();
    const int to = core_codeset();
    if (from == to) {
      // The usual case (both sides UTF-8): the bytes pass through, copied straight into the result
      // block without the intermediate std::string of a conversion.
      *out = block_strndup(in, std::strlen(in));
      return *out ? kOk : kErrNoMemory;
    }
    std::string result;
    unsigned c = convert_numbers(from, to, in, result, bad);
    if (c != kOk) return c;
    *out = block_strndup(result.data(), result.size());
    return *out ? kOk : kErrNoMemory;
  });
}

unsigned wide_to_core(const wchar_t* in, char** out, size_t* bad) noexcept {
  *out = nullptr;
  if (!in) return kErrNullArg;
  return guarded(kErrInternal, [&]() -> unsigned {
    std::string utf8;
    if (!utf8_encode(in, utf8, bad)) return kErrTranscode;
    std::string result;
    size_t byte = 0;
    unsigned c = convert_numbers(V_CODESET_UTF8, core_codeset(), utf8.c_str(), result, &byte);
    if (c == kErrTranscode && bad) {
      // Back from the UTF-8 byte to the wide character that holds it.
      size_t chars = 0;
      for (size_t k = 0; k < byte; ++k) chars += (static_cast<unsigned char>(utf8[k]) & 0xc0u) != 0x80u;
      *bad = chars;
    }
    if (c != kOk) return c;
    *out = block_strndup(result.data(), result.size());
    return *out ? kOk : kErrNoMemory;
  });
}

}  // namespace vcore

using namespace vcore;

namespace {

// A text of a call's output that the library could not convert for the caller: the reason goes to
// the extended error information of that call, so the failure the library raises names it.
// Answers false when proc names no live instance (a conversion outside any call), which the
// transcoder then notes under its own name.
bool note_output_failure(void* proc, int from, int to, size_t bad) noexcept {
  const char* op = proc ? VPHGet_LogicalName(proc) : nullptr;
  if (!op) return false;
  try {
    const std::string from_name = name_of_number(from), to_name = name_of_number(to);
    note_call_failure(proc, kErrTranscode,
                      std::string(op) + ": an output text cannot be converted from " + from_name + " into " +
                          to_name + " (byte " + std::to_string(bad) + " is not a character of " + from_name +
                          " or has none in " + to_name + ")");
  } catch (...) {
    note_call_failure(proc, kErrTranscode, std::string());
  }
  return true;
}

template <class T>
unsigned start_output(T** out, const void* in, bool* changed) {
  if (!out || !in) return kErrNullArg;
  *out = nullptr;
  if (changed) *changed = false;
  return kOk;
}

}  // namespace

extern "C" {

int VGetVcoreEncoding(void) { return core_encoding(); }

int VGetLocal8bitCodesetRaw(void) { return local_codeset(); }

unsigned int VTranscodeCodesetToUtf8(void* ph, int /*mode*/, int codeset, char** out, const char* in,
                                     int32_t* count, bool* changed) {
  unsigned c = start_output(out, in, changed);
  if (c != kOk) return note_refusal("VTranscodeCodesetToUtf8", c);
  bool noted_for_call = false;
  c = guarded(kErrInternal, [&]() -> unsigned {
    std::string result;
    size_t bad = 0;
    unsigned r = convert_numbers(codeset, V_CODESET_UTF8, in, result, &bad);
    if (r == kErrTranscode) noted_for_call = note_output_failure(ph, codeset, V_CODESET_UTF8, bad);
    return r == kOk ? narrow_result(result, in, out, count, changed) : r;
  });
  return noted_for_call ? c : noted("VTranscodeCodesetToUtf8", c);
}

unsigned int VTranscodeUtf8ToCodeset(void* ph, int /*mode*/, int codeset, char** out, const char* in,
                                     int32_t* count, bool* changed) {
  unsigned c = start_output(out, in, changed);
  if (c != kOk) return note_refusal("VTranscodeUtf8ToCodeset", c);
  bool noted_for_call = false;
  c = guarded(kErrInternal, [&]() -> unsigned {
    std::string result;
    size_t bad = 0;
    unsigned r = convert_numbers(V_CODESET_UTF8, codeset, in, result, &bad);
    if (r == kErrTranscode) noted_for_call = note_output_failure(ph, V_CODESET_UTF8, codeset, bad);
    return r == kOk ? narrow_result(result, in, out, count, changed) : r;
  });
  return noted_for_call ? c : noted("VTranscodeUtf8ToCodeset", c);
}

unsigned int VTranscodeUtf8ToWstr(void* /*ph*/, int /*mode*/, wchar_t** out, const char* in, int32_t* count,
                                  bool* changed) {
  return noted("VTranscodeUtf8ToWstr", [&]() -> unsigned {
    unsigned c = start_output(out, in, changed);
    if (c != kOk) return c;
    return guarded(kErrInternal, [&]() -> unsigned {
      std::u32string cps;
      if (!utf8_decode(in, &cps)) return kErrTranscode;
      return wide_result(cps, out, count, changed);
    });
  }());
}

unsigned int VTranscodeWstrToUtf8(void* /*ph*/, int /*mode*/, char** out, const wchar_t* in, int32_t* count,
                                  bool* changed) {
  return noted("VTranscodeWstrToUtf8", [&]() -> unsigned {
    unsigned c = start_output(out, in, changed);
    if (c != kOk) return c;
    return guarded(kErrInternal, [&]() -> unsigned {
      std::string utf8;
      if (!utf8_encode(in, utf8)) return kErrTranscode;
      return narrow_copy(utf8, out, count, changed);
    });
  }());
}

unsigned int VTranscodeLocal8bitToWstr(void* /*ph*/, int /*mode*/, wchar_t** out, const char* in, int32_t* count,
                                       bool* changed) {
  return noted("VTranscodeLocal8bitToWstr", [&]() -> unsigned {
    unsigned c = start_output(out, in, changed);
    if (c != kOk) return c;
    return guarded(kErrInternal, [&]() -> unsigned {
      std::string utf8;
      unsigned r = convert_numbers(local_codeset(), V_CODESET_UTF8, in, utf8);
      if (r != kOk) return r;
      std::u32string cps;
      if (!utf8_decode(utf8.c_str(), &cps)) return kErrTranscode;
      return wide_result(cps, out, count, changed);
    });
  }());
}

unsigned int VTranscodeWstrToLocal8bit(void* /*ph*/, int /*mode*/, char** out, const wchar_t* in, int32_t* count,
                                       bool* changed) {
  return noted("VTranscodeWstrToLocal8bit", [&]() -> unsigned {
    unsigned c = start_output(out, in, changed);
    if (c != kOk) return c;
    return guarded(kErrInternal, [&]() -> unsigned {
      std::string utf8;
      if (!utf8_encode(in, utf8)) return kErrTranscode;
      std::string result;
      unsigned r = convert_numbers(V_CODESET_UTF8, local_codeset(), utf8.c_str(), result);
      if (r != kOk) return r;
      return narrow_copy(result, out, count, changed);
    });
  }());
}

}  // extern "C"
