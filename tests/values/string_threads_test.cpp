// One string read through its const members by four threads at once: every form (wide, local
// 8-bit, UTF-16, UTF-8, the interface form, the lengths, a comparison) built by whichever thread
// asks first, for strings made from each kind of text and for one whose local form must be built
// again after a change of code set, also while another thread changes the code set. Run under
// ThreadSanitizer (label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VeskarLib/VString.h"
#include "VeskarLib/VeskarAPI.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/encoding_scope.h"
#include "support.h"

using namespace VeskarLib;
using veskar_test::EncodingScope;

namespace {

using values_test::kThreads;
constexpr int kRounds = 50;

// Every const read of s, checked against the text's forms under Latin-1; false at the first that
// differs.
bool ReadsEveryForm(const VString& s, const VString& same) {
  const unsigned short* units = s.TextUS();
  std::wstring from_units;
  for (; *units; ++units) from_units += static_cast<wchar_t>(*units);
  return std::wcscmp(s.TextW(), L"caf\u00e9") == 0 && std::strcmp(s.ToLocal8bit(), "caf\xe9") == 0 &&
         from_units == L"caf\u00e9" && std::strcmp(s.ToUtf8(), "caf\xc3\xa9") == 0 &&
         std::strcmp(s.TextA(), "caf\xc3\xa9") == 0 && s.LengthA() == 5 && s.LengthW() == 4 && !s.IsEmpty() &&
         s == same && !(s != same);
}

TEST(StringThreads, FourThreadsReadEveryFormOfOneString) {
  EncodingScope scope(true, 28591);
  const struct Kind {
    const char* what;
    std::function<VString()> make;
  } kinds[] = {
      {"UTF-8 text", [] { return VString::FromUtf8("caf\xc3\xa9"); }},
      {"local text", [] { return VString::FromLocal8bit("caf\xe9"); }},
      {"wide text", [] { return VString(L"caf\u00e9"); }},
      {"local text made under UTF-8",
       [] {
         vcore_test::set_local_codeset(65001);
         VString s = VString::FromLocal8bit("caf\xc3\xa9");
         s.ToLocal8bit();
         vcore_test::set_local_codeset(28591);
         return s;
       }},
  };
  const VString same = VString::FromUtf8("caf\xc3\xa9");
  for (const Kind& k : kinds) {
    for (int round = 0; round < kRounds; ++round) {
      const VString s = k.make();
      std::atomic<int> waiting{kThreads};
      std::atomic<int> wrong{0};
      std::vector<std::thread> readers;
      for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&] {
          // Each thread builds its own copy of the comparand: one string is never changed here.
          const VString mine(same);
          waiting.fetch_sub(1);
          while (waiting.load() > 0) std::this_thread::yield();
          if (!ReadsEveryForm(s, mine)) wrong.fetch_add(1);
        });
      }
      for (std::thread& r : readers) r.join();
      ASSERT_EQ(wrong.load(), 0) << k.what << ", round " << round;
    }
  }
}

// While one thread switches the local code set back and forth, four threads read the local form
// of one string: each answer is the text in one of the two code sets, and stays readable while
// the form of the other code set is built beside it.
TEST(StringThreads, ALocalFormBuiltAgainLeavesTheEarlierOneToItsReaders) {
  EncodingScope scope(true, 28591);
  const VString s = VString::FromUtf8("caf\xc3\xa9");
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const char* local = s.ToLocal8bit();
        const std::string first(local);
        std::this_thread::yield();
        const std::string again(local);  // still the same text after the other form was built
        if ((first != "caf\xe9" && first != "caf\xc3\xa9") || again != first) wrong.fetch_add(1);
      }
    });
  }
  for (int k = 0; k < 20 * kRounds; ++k) {
    vcore_test::set_local_codeset(k % 2 ? 28591 : 65001);
    std::this_thread::yield();
  }
  done.store(true);
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
