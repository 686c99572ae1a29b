// string_fuzz.cpp: VString from arbitrary bytes in both interface encodings and as wide text. Every
// form is asked for, compared and appended; failures must come back as the library's exceptions,
// never as a crash, a leak or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"
#include "fuzz_support.h"

using namespace VeskarLib;

namespace {

using fuzz::Try;

void Exercise(VString& s, const VString& other) {
  Try([&] { (void)s.ToUtf8(); });
  Try([&] { (void)s.ToLocal8bit(); });
  Try([&] { (void)s.TextW(); });
  Try([&] { (void)s.TextUS(); });
  Try([&] { (void)s.LengthA(); });
  Try([&] { (void)(s == other); });
  Try([&] { (void)(s == other.ToUtf8()); });
  Try([&] {
    VString joined = s + other;
    (void)joined.TextUS();
  });
  Try([&] { s += other; });
  Try([&] { s += s.TextW(); });
  Try([&] { s += s.Text(); });
  VString copy(s);
  copy.Clear();
  s = copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const bool latin1 = (data[0] & 2) != 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  bytes = bytes.substr(0, bytes.find('\0'));
  // Wide text from the bytes taken four at a time, any value allowed (surrogates, beyond Unicode).
  std::vector<wchar_t> wide;
  for (size_t i = 1; i + 4 <= size; i += 4) {
    uint32_t unit;
    std::memcpy(&unit, data + i, 4);
    if (unit == 0) break;
    wide.push_back(static_cast<wchar_t>(unit % 0x120000));
  }
  wide.push_back(0);

  vcore_test::set_local_codeset(latin1 ? 28591 : 65001);
  SetVlibInterfaceStringEncodingIsUtf8(utf8);
  {
    VString narrow(bytes.c_str());
    VString from_utf8 = VString::FromUtf8(bytes.c_str());
    VString from_local = VString::FromLocal8bit(bytes.c_str());
    VString from_wide(wide.data());
    Exercise(narrow, from_wide);
    Exercise(from_utf8, from_local);
    Exercise(from_local, from_utf8);
    Exercise(from_wide, narrow);
  }
  SetVlibInterfaceStringEncodingIsUtf8(true);
  vcore_test::set_local_codeset(0);
  return 0;
}
