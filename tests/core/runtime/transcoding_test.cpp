// transcoding_test.cpp: the core's transcoding: between code sets, and between UTF-8 and wide text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "error_codes.h"
#include "support/core_records.h"
#include "support/steps.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace steps;

namespace core_records {
namespace {

// Each row goes through VTranscodeUtf8ToCodeset and, when that answers 2, back through
// VTranscodeCodesetToUtf8, so a row that passes has also shown that nothing was lost on the way.
TEST_F(Core, TranscodesBetweenCodeSets) {
  struct Case {
    const char* what;
    int codeset;
    std::string utf8;
    unsigned code;
    // Left empty in the failing rows, where the text is not compared.
    std::string local;  // expected text in the code set
    bool changed;
  } cases[] = {
      {"ascii to latin-1 is unchanged", 28591, "abc", 2, "abc", false},
      {"latin-1", 28591, "caf\xc3\xa9", 2, "caf\xe9", true},
      {"euro in latin-9", 28605, "\xe2\x82\xac", 2, "\xa4", true},
      {"euro in cp1252", 1252, "\xe2\x82\xac", 2, "\x80", true},
      {"cjk is not latin-1", 28591, "\xe6\x97\xa5", verr::kErrTranscode, "", false},
      {"cjk into utf-8 is unchanged", 65001, "\xe6\x97\xa5\xe6\x9c\xac", 2, "\xe6\x97\xa5\xe6\x9c\xac", false},
      {"overlong", 28591, "\xc0\xaf", verr::kErrTranscode, "", false},
      {"surrogate into latin-1", 28591, "\xed\xa0\x80", verr::kErrTranscode, "", false},
      {"truncated", 28591, "a\xe2\x82", verr::kErrTranscode, "", false},
      {"lone continuation into latin-1", 28591, "\x80", verr::kErrTranscode, "", false},
      // The same code set on both sides: the bytes pass through, valid or not.
      {"surrogate into utf-8 passes through", 65001, "\xed\xa0\x80", 2, "\xed\xa0\x80", false},
      {"lone continuation into utf-8 passes through", 65001, "\x80", 2, "\x80", false},
      {"unknown code set", 999999, "a", verr::kErrCodeset, "", false},
  };
  for (const Case& c : cases) {
    // Taken before the first call, so that the comparison at the end of the row covers the failing
    // rows as well as the round trips.
    vcore_test::Counters before = vcore_test::counters();
    char* out = nullptr;
    int32_t count = -1;
    bool changed = !c.changed;  // the opposite, so that a flag left as it was shows
    unsigned code = VTranscodeUtf8ToCodeset(nullptr, 4, c.codeset, &out, c.utf8.c_str(), &count, &changed);
    EXPECT_EQ(code, c.code) << c.what;
    if (code == 2) {
      EXPECT_EQ(changed, c.changed) << c.what;
      // A null out with code 2 is accepted and means that the input itself is the answer, as for
      // "abc" into 28591.
      EXPECT_EQ(out ? std::string(out) : c.utf8, c.local) << c.what;
      // The count is in bytes of the target code set: "caf\xc3\xa9" is five bytes in UTF-8 and
      // gives 4 here.
      EXPECT_EQ(count, static_cast<int32_t>(c.local.size())) << c.what;
      // And back again.
      char* back = nullptr;
      const char* from = out ? out : c.utf8.c_str();
      ASSERT_EQ(VTranscodeCodesetToUtf8(nullptr, 4, c.codeset, &back, from, &count, &changed), 2u) << c.what;
      EXPECT_EQ(back ? std::string(back) : std::string(from), c.utf8) << c.what;
      // The text in from may lie in out, so out has to outlive the comparison above. Either
      // pointer may be null here.
      VXFreeGeneral(nullptr, back);
      VXFreeGeneral(nullptr, out);
    } else {
      EXPECT_EQ(out, nullptr) << c.what;
    }
    EXPECT_EQ(vcore_test::counters(), before) << c.what;
  }
}

// Wide text here is one wchar_t for each code point: the four bytes of U+1F600 must give a count
// of 1, which needs a 32-bit wchar_t.
TEST_F(Core, TranscodesBetweenUtf8AndWideText) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  } valid[] = {{"", L""}, {"abc", L"abc"}, {"caf\xc3\xa9", L"caf\u00e9"},
               {"\xe6\x97\xa5\xe6\x9c\xac", L"\u65e5\u672c"}, {"\xf0\x9f\x98\x80", L"\U0001F600"}};
  for (const Case& c : valid) {
    wchar_t* w = nullptr;
    int32_t count = 0;
    bool changed = false;
    ASSERT_EQ(VTranscodeUtf8ToWstr(nullptr, 0, &w, c.utf8.c_str(), &count, &changed), 2u) << c.utf8;
    // Built without a null check, so even the empty text must come back as a real, terminated
    // string, unlike the unchanged texts of the test above.
    EXPECT_EQ(std::wstring(w), c.wide);
    EXPECT_EQ(count, static_cast<int32_t>(c.wide.size()));
    char* n = nullptr;
    ASSERT_EQ(VTranscodeWstrToUtf8(nullptr, 0, &n, w, &count, &changed), 2u);
    EXPECT_EQ(std::string(n), c.utf8);
    VXFreeGeneral(nullptr, n);
    VXFreeGeneral(nullptr, w);
  }
  // In order: an overlong zero, the surrogate U+DFFF, U+110000 (one past the last code point), a
  // second byte that is no continuation, and a sequence cut off after good text.
  for (const char* bad : {"\xc0\x80", "\xed\xbf\xbf", "\xf4\x90\x80\x80", "\xe2\x28\xa1", "ab\xf0\x9f"}) {
    wchar_t* w = nullptr;
    EXPECT_EQ(VTranscodeUtf8ToWstr(nullptr, 0, &w, bad, nullptr, nullptr), verr::kErrTranscode) << bad;
    EXPECT_EQ(w, nullptr);
  }
  // The same two limits from the wide side: one past U+10FFFF, and a lone surrogate. The second
  // element ends the string.
  const wchar_t bad_wide[][2] = {{static_cast<wchar_t>(0x110000), 0}, {static_cast<wchar_t>(0xd800), 0}};
  for (const auto& w : bad_wide) {
    char* n = nullptr;
    EXPECT_EQ(VTranscodeWstrToUtf8(nullptr, 0, &n, w, nullptr, nullptr), verr::kErrTranscode);
    EXPECT_EQ(n, nullptr);
  }
  // Local 8-bit text through a set code set.
  vcore_test::set_local_codeset(28591);
  EXPECT_EQ(VGetLocal8bitCodesetRaw(), 28591);
  wchar_t* w = nullptr;
  // The byte 0xe9 alone is not valid UTF-8, so success here shows that the code set just set is
  // the one in use.
  ASSERT_EQ(VTranscodeLocal8bitToWstr(nullptr, 0, &w, "\xe9", nullptr, nullptr), 2u);
  EXPECT_EQ(std::wstring(w), L"\u00e9");
  char* n = nullptr;
  ASSERT_EQ(VTranscodeWstrToLocal8bit(nullptr, 0, &n, w, nullptr, nullptr), 2u);
  EXPECT_STREQ(n, "\xe9");
  VXFreeGeneral(nullptr, n);
  // After the free above n still holds the old address, so the null check below shows that the
  // failing call itself resets its output.
  EXPECT_EQ(VTranscodeWstrToLocal8bit(nullptr, 0, &n, L"\u65e5", nullptr, nullptr), verr::kErrTranscode);
  EXPECT_EQ(n, nullptr);
  VXFreeGeneral(nullptr, w);
}

}  // namespace
}  // namespace core_records
