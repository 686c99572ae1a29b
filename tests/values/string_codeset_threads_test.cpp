// Strings read by four threads while another switches the core's local code set back and forth: a
// form built from one code set's text is never read or labelled in the other code set. A copy made
// while another thread builds forms holds the same text as the original. Run under
// ThreadSanitizer (label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VString.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/encoding_scope.h"
#include "support.h"

using namespace VeskarLib;
using veskar_test::EncodingScope;

namespace {

using values_test::kThreads;
constexpr int kStrings = 4000;
using veskar_test::kLatin1;
using veskar_test::kUtf8;

// Runs read(k) for every k in 0..kStrings on kThreads threads while this thread switches the
// local code set; afterwards Latin-1 is current again. Answers how many reads were wrong or threw.
int ReadWhileTheCodeSetSwitches(const std::function<bool(int)>& read) {
  std::atomic<int> left{kThreads};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; ++t) {
    readers.emplace_back([&, t] {
      for (int k = t; k < kStrings; k += kThreads) {
        try {
          if (!read(k)) wrong.fetch_add(1);
        } catch (const VException&) {
          wrong.fetch_add(1);
        }
      }
      left.fetch_sub(1);
    });
  }
  for (int k = 0; left.load() > 0; ++k) vcore_test::set_local_codeset(k % 2 ? kLatin1 : kUtf8);
  for (std::thread& r : readers) r.join();
  vcore_test::set_local_codeset(kLatin1);
  return wrong.load();
}

TEST(StringCodesetThreads, FormsBuiltWhileTheCodeSetSwitchesKeepTheirCharacters) {
  EncodingScope scope(true, kLatin1);
  const struct Case {
    const char* what;
    std::function<VString()> make;                    // made under Latin-1
    std::function<bool(const VString&)> during;       // read while the code set switches
  } cases[] = {
      // Local text made under Latin-1 read as wide text: never read in UTF-8.
      {"wide form of Latin-1 text", [] { return VString::FromLocal8bit("caf\xe9"); },
       [](const VString& s) { return std::wcscmp(s.TextW(), L"caf\u00e9") == 0; }},
      // Wide text's local form: built in the code set it is kept for.
      {"local form of wide text", [] { return VString(L"caf\u00e9"); },
       [](const VString& s) {
         const std::string local(s.ToLocal8bit());
         return local == "caf\xe9" || local == "caf\xc3\xa9";
       }},
  };
  for (const Case& c : cases) {
    std::vector<VString> strings;
    for (int k = 0; k < kStrings; ++k) strings.push_back(c.make());
    EXPECT_EQ(ReadWhileTheCodeSetSwitches([&](int k) { return c.during(strings[static_cast<size_t>(k)]); }), 0)
        << c.what;
    int wrong_after = 0;
    for (const VString& s : strings)
      if (std::strcmp(s.ToLocal8bit(), "caf\xe9") != 0 || std::wcscmp(s.TextW(), L"caf\u00e9") != 0) ++wrong_after;
    EXPECT_EQ(wrong_after, 0) << c.what << ": the Latin-1 form afterwards";
  }
}

// One thread builds each string's local form (which lies in its UTF-8 form) while this thread copies
// the string: every copy answers the same local text.
TEST(StringCodesetThreads, ACopyMadeWhileAnotherThreadBuildsFormsHoldsTheSameText) {
  EncodingScope scope(true, kLatin1);
  std::vector<VString> strings;
  for (int k = 0; k < kStrings; ++k) strings.push_back(VString::FromLocal8bit("caf\xe9"));
  vcore_test::set_local_codeset(kUtf8);
  std::atomic<int> asked{-1}, built{-1};
  std::thread builder([&] {
    for (int k = 0; k < kStrings; ++k) {
      while (asked.load() < k) std::this_thread::yield();
      strings[static_cast<size_t>(k)].ToLocal8bit();
      built.store(k);
    }
  });
  int wrong = 0;
  for (int k = 0; k < kStrings; ++k) {
    asked.store(k);
    const VString copy(strings[static_cast<size_t>(k)]);
    while (built.load() < k) std::this_thread::yield();
    if (std::strcmp(copy.ToLocal8bit(), "caf\xc3\xa9") != 0) ++wrong;
  }
  builder.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
