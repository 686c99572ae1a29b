// encoding_scope.h: the interface encoding and the core's local code set for one scope. Every test
// that runs under another encoding or code set sets them here, so that each is put back (UTF-8 at
// the interface, the locale's code set in the core) however the test ends.
#ifndef VESKAR_TESTS_SUPPORT_ENCODING_SCOPE_H
#define VESKAR_TESTS_SUPPORT_ENCODING_SCOPE_H

#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"

namespace veskar_test {

// Code page numbers of the local code sets the tests set: Latin-1 and UTF-8.
constexpr int kLatin1 = 28591;
constexpr int kUtf8 = 65001;

// utf8 false: the interface's narrow texts are in the local 8-bit code set; codeset: that code set
// (a code page number, kLatin1 for Latin-1; 0 for the locale's).
class EncodingScope {
 public:
  EncodingScope(bool utf8, int codeset) {
    vcore_test::set_local_codeset(codeset);
    VeskarLib::SetVlibInterfaceStringEncodingIsUtf8(utf8);
  }
  ~EncodingScope() {
    VeskarLib::SetVlibInterfaceStringEncodingIsUtf8(true);
    vcore_test::set_local_codeset(0);
  }
  EncodingScope(const EncodingScope&) = delete;
  EncodingScope& operator=(const EncodingScope&) = delete;
};

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_ENCODING_SCOPE_H
