// String forms: construction in the interface encoding, lazy conversions, UTF-16 view, empty and
// null texts, copies and clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

#include "VeskarLib/VString.h"
#include "VeskarLib/VeskarAPI.h"

using namespace VeskarLib;

namespace {

TEST(String, EmptyAndNullTexts) {
  VString e;
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_EQ(e.Length(), 0u);
  EXPECT_STREQ(e.TextW(), L"");
  VString n(static_cast<const char*>(nullptr));
  EXPECT_TRUE(n.IsEmpty());
  VString w(static_cast<const wchar_t*>(nullptr));
  EXPECT_TRUE(w.IsEmpty());
  EXPECT_TRUE(VString::FromUtf8(nullptr).IsEmpty());
}

TEST(String, ConversionsBetweenForms) {
  struct Case {
    const char* utf8;
    const wchar_t* wide;
    size_t utf16_units;
  } cases[] = {
      {"abc", L"abc", 3},
      {"Gr\xc3\xb6\xc3\x9f" "e", L"Gr\u00f6\u00dfe", 5},
      {"\xe6\xbc\xa2\xe5\xad\x97", L"\u6f22\u5b57", 2},
      {"\xf0\x9f\x98\x80", L"\U0001F600", 2},  // outside the basic plane: a surrogate pair
  };
  for (const Case& c : cases) {
    VString from_utf8(c.utf8);
    EXPECT_STREQ(from_utf8.TextW(), c.wide) << c.utf8;
    EXPECT_EQ(from_utf8.LengthW(), std::wcslen(c.wide));
    VString from_wide(c.wide);
    EXPECT_STREQ(from_wide.ToUtf8(), c.utf8);
    EXPECT_EQ(from_wide.Length(), std::strlen(c.utf8));
    const unsigned short* us = from_wide.TextUS();
    size_t units = 0;
    while (us[units]) ++units;
    EXPECT_EQ(units, c.utf16_units) << c.utf8;
  }
}

TEST(String, Utf16ViewEncodesSurrogatePairs) {
  VString s(L"\U0001F600x");
  const unsigned short* us = s.TextUS();
  EXPECT_EQ(us[0], 0xD83D);
  EXPECT_EQ(us[1], 0xDE00);
  EXPECT_EQ(us[2], 'x');
  EXPECT_EQ(us[3], 0);
}

TEST(String, InvalidUtf8RaisesAndKeepsTheString) {
  VString bad = VString::FromUtf8("\xc3(");
  EXPECT_THROW(bad.TextW(), VException);
  EXPECT_STREQ(bad.ToUtf8(), "\xc3(");  // the source form is unchanged and usable
}

TEST(String, CopiesAreDeepAndAssignmentCopiesForms) {
  VString a("one");
  VString b(a);
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_STREQ(b.Text(), "one");
  b = b;
  EXPECT_STREQ(b.Text(), "one");
  VString c(L"wide");
  a = c;
  EXPECT_STREQ(a.TextW(), L"wide");
  EXPECT_STREQ(a.Text(), "wide");
}

TEST(String, ClearKeepsFormsEmpty) {
  VString s("abc");
  s.TextW();
  s.Clear();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_STREQ(s.TextW(), L"");
  EXPECT_STREQ(s.Text(), "");
}

// A string ended gives its data back for the next one of its thread: each string made after it
// holds exactly its own text, in every form, and nothing of the one before.
TEST(String, AStringMadeAfterAnotherEndedHoldsNothingOfIt) {
  for (int round = 0; round < 3; ++round) {
    {
      VString old("a text of the string before, longer than the next ones");
      old.TextW();
      old.ToLocal8bit();
      VString wide(L"wide text of the string before");
      wide.Text();
    }
    VString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(empty.Text(), "");
    EXPECT_STREQ(empty.TextW(), L"");
    EXPECT_EQ(empty.Length(), 0u);
    VString made("new");
    EXPECT_STREQ(made.Text(), "new");
    EXPECT_STREQ(made.ToLocal8bit(), "new");
    EXPECT_STREQ(made.TextW(), L"new");
    EXPECT_EQ(made.LengthW(), 3u);
    EXPECT_TRUE(made == VString("new"));
  }
}

}  // namespace
