// Assignment, swap, copy and move of strings, with every combination of the forms each side holds
// (UTF-8, local 8-bit, wide, the UTF-16 view, local forms of two code sets, 8-bit forms that share
// one text) under both interface encodings: afterwards each string reads its own text in every
// form, and each ends without freeing anything twice or anything of the other's. And the next
// string of a thread, made on the data a string of each kind gave back, holds only its own text.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "internal/VStringData.h"
#include "support.h"
#include "VeskarLib/VString.h"
#include "VeskarLib/VeskarAPI.h"
#include "support/encoding_scope.h"

using namespace VeskarLib;
using namespace values_test;
using veskar_test::EncodingScope;

namespace {

using veskar_test::kLatin1;

// A string holding some forms of one text, and the text in each form under Latin-1.
struct Held {
  const char* what;
  std::function<VString(bool interface_utf8)> make;
  const char* utf8;
  const char* local;
  const wchar_t* wide;
};

const Held kHeld[] = {
    {"UTF-8 only", [](bool) { return VString::FromUtf8("caf\xc3\xa9"); }, "caf\xc3\xa9", "caf\xe9", L"caf\u00e9"},
    {"local only", [](bool) { return VString::FromLocal8bit("n\xe9"); }, "n\xc3\xa9", "n\xe9", L"n\u00e9"},
    {"interface text only", [](bool utf8) { return VString(utf8 ? "\xc3\xa9t\xc3\xa9" : "\xe9t\xe9"); },
     "\xc3\xa9t\xc3\xa9", "\xe9t\xe9", L"\u00e9t\u00e9"},
    {"wide only", [](bool) { return VString(L"w\u00e9"); }, "w\xc3\xa9", "w\xe9", L"w\u00e9"},
    {"UTF-8 and local",
     [](bool) {
       VString s = VString::FromUtf8("\xc3\xa9l");
       s.ToLocal8bit();
       return s;
     },
     "\xc3\xa9l", "\xe9l", L"\u00e9l"},
    {"local and UTF-8 sharing one text",
     [](bool) {
       VString s = VString::FromLocal8bit("ascii");
       s.ToUtf8();
       return s;
     },
     "ascii", "ascii", L"ascii"},
    {"every form",
     [](bool) {
       VString s = VString::FromLocal8bit("all\xe9");
       s.ToUtf8();
       s.TextW();
       s.TextUS();
       return s;
     },
     "all\xc3\xa9", "all\xe9", L"all\u00e9"},
    {"local forms of two code sets",
     [](bool) {
       VString s = VString::FromUtf8("two\xc3\xa9");
       s.ToLocal8bit();
       vcore_test::set_local_codeset(65001);
       s.ToLocal8bit();
       vcore_test::set_local_codeset(kLatin1);
       return s;
     },
     "two\xc3\xa9", "two\xe9", L"two\u00e9"},
};

// Every form of s reads the text of h.
void ExpectText(const VString& s, const Held& h, const char* which) {
  SCOPED_TRACE(std::string(which) + " holds the text of '" + h.what + "'");
  EXPECT_STREQ(s.ToUtf8(), h.utf8);
  EXPECT_STREQ(s.ToLocal8bit(), h.local);
  EXPECT_STREQ(s.TextW(), h.wide);
  const unsigned short* units = s.TextUS();
  std::wstring from_units;
  for (; *units; ++units) from_units += static_cast<wchar_t>(*units);
  EXPECT_EQ(from_units, h.wide);
}

struct Operation {
  const char* what;
  // Works on a (the text of left) and b (the text of right); answers which text each then holds.
  std::function<void(VString& a, VString& b)> run;
  bool a_takes_b;
  bool b_takes_a;
};

const Operation kOperations[] = {
    {"copy assignment", [](VString& a, VString& b) { a = b; }, true, false},
    {"self-assignment",
     [](VString& a, VString&) {
       VString& same = a;
       a = same;
     },
     false, false},
    {"swap", [](VString& a, VString& b) { std::swap(a, b); }, true, true},
    {"move assignment", [](VString& a, VString& b) { a = std::move(b); }, true, false},
    {"copy construction and assignment back",
     [](VString& a, VString& b) {
       const VString copy(b);
       b = a;
       a = copy;
     },
     true, true},
    {"move construction",
     [](VString& a, VString& b) {
       VString moved(std::move(b));
       a = moved;
     },
     true, false},
};

TEST(StringCopy, EveryOperationKeepsEachSidesTextInEveryForm) {
  for (bool interface_utf8 : {true, false}) {
    EncodingScope scope(interface_utf8, kLatin1);
    for (const Operation& op : kOperations) {
      for (const Held& left : kHeld) {
        for (const Held& right : kHeld) {
          SCOPED_TRACE(std::string(op.what) + ", left " + left.what + ", right " + right.what +
                       (interface_utf8 ? ", UTF-8 interface" : ", local interface"));
          VString a = left.make(interface_utf8);
          VString b = right.make(interface_utf8);
          op.run(a, b);
          ExpectText(a, op.a_takes_b ? right : left, "the left");
          ExpectText(b, op.b_takes_a ? left : right, "the right");
          if (HasFailure()) return;
        }
      }
    }
  }
}

// The data of a string that ends is kept for the thread's next string: whatever the ended one
// held (a wide source, local text of another code set, every form), the new string is empty in
// every form, and one made from text holds that text alone. Each case runs on a thread of its own,
// whose list holds only the data the ended string gave back.
TEST(StringCopy, ANewStringOnTheDataOfOneThatEndedHoldsOnlyItsOwnText) {
  const Held empty{"empty", nullptr, "", "", L""};
  const Held text{"text", nullptr, "new", "new", L"new"};
  for (bool interface_utf8 : {true, false}) {
    EncodingScope scope(interface_utf8, kLatin1);
    for (const Held& ended : kHeld) {
      for (const Held* next : {&empty, &text}) {
        SCOPED_TRACE(std::string("a string made after one of '") + ended.what + "' ended, " + next->what +
                     (interface_utf8 ? ", UTF-8 interface" : ", local interface"));
        std::thread([&] {
          const VStringData* given_back = nullptr;
          {
            VString s = ended.make(interface_utf8);
            given_back = &VStringAccess::Data(s);
          }
          VString s = next == &empty ? VString() : VString("new");
          EXPECT_EQ(&VStringAccess::Data(s), given_back) << "the data given back is not the one reused";
          EXPECT_EQ(s.IsEmpty(), next == &empty);
          EXPECT_STREQ(s.TextA(), next->utf8);
          EXPECT_EQ(s.LengthW(), std::wcslen(next->wide));
          ExpectText(s, *next, "the new string");
        }).join();
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
