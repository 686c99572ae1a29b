// regex_replace_test.cpp: the regular-expression operators after the subject is checked once per
// string: the loop of a global replacement (empty matches, whole characters), the replacement
// syntax, and strings that are not valid UTF-8 matched in their valid pieces.
#include <gtest/gtest.h>

#include <string>

#include "support/tuple_ops_support.h"

namespace {

using namespace tuple_ops;

TEST(RegexReplace, GlobalLoopAndReplacementSyntax) {
  const auto rep = F3(VeskarLib::TupleRegexpReplace);
  RunCases({
      {"empty matches between characters", rep, {Ss({"abc"}), Ss({"x*", "replace_all"}), Ss({"-"})}, Ss({"-a-b-c-"})},
      {"an empty match steps over a whole character", rep, {Ss({"\xc3\xa9\xe6\x97\xa5"}), Ss({"", "replace_all"}), Ss({"."})},
       Ss({".\xc3\xa9.\xe6\x97\xa5."})},
      {"a non-empty match after an empty one", rep, {Ss({"baaa"}), Ss({"a*", "replace_all"}), Ss({"<$0>"})},
       Ss({"<>b<aaa><>"})},
      {"first match only", rep, {Ss({"aXbXc"}), Ss({"X"}), Ss({"-"})}, Ss({"a-bXc"})},
      {"groups by number and name, and a dollar", rep,
       {Ss({"k=v; a=b"}), Ss({"(\\w)=(?<val>\\w)", "replace_all"}), Ss({"${val}$1$$ $2"})}, Ss({"vk$ v; ba$ b"})},
      {"an unset group inserts nothing", rep, {Ss({"ab"}), Ss({"(x)?b", "replace_all"}), Ss({"[$1]"})}, Ss({"a[]"})},
      {"the last mark", rep, {Ss({"ab"}), Ss({"a(*MARK:m1)b"}), Ss({"$*MARK"})}, Ss({"m1"})},
      Err("a dollar alone", rep, {Ss({"ab"}), Ss({"a"}), Ss({"$"})}, kErrRegex),
      Err("a group the pattern has not", rep, {Ss({"ab"}), Ss({"(a)"}), Ss({"$2"})}, kErrRegex),
      Err("an unknown name", rep, {Ss({"ab"}), Ss({"(a)"}), Ss({"${nope}"})}, kErrRegex),
  });
}

TEST(RegexReplace, InvalidBytesAreCharactersNothingMatches) {
  const auto rep = F3(VeskarLib::TupleRegexpReplace);
  const auto match = F2(VeskarLib::TupleRegexpMatch);
  const auto test = F2(VeskarLib::TupleRegexpTest);
  RunCases({
      {"dot stops at the invalid byte", rep, {Ss({"ab\xff" "cd"}), Ss({".+", "replace_all"}), Ss({"<$0>"})},
       Ss({"<ab>\xff<cd>"})},
      {"^ only at the true start", rep, {Ss({"a\xff" "a"}), Ss({"^a", "replace_all"}), Ss({"X"})}, Ss({"X\xff" "a"})},
      {"$ only at the true end", rep, {Ss({"a\xff" "a"}), Ss({"a$", "replace_all"}), Ss({"X"})}, Ss({"a\xff" "X"})},
      {"empty matches on both sides of an invalid byte", rep, {Ss({"\xff"}), Ss({"", "replace_all"}), Ss({"-"})},
       Ss({"-\xff-"})},
      {"a negated class does not take the byte", rep, {Ss({"a\xfe" "b"}), Ss({"[^x]+", "replace_all"}), Ss({"_"})},
       Ss({"_\xfe_"})},
      {"a replacement with an invalid byte passes through", rep, {Ss({"ab"}), Ss({"b"}), Ss({"\xff"})}, Ss({"a\xff"})},
      {"match finds the piece after the byte", match, {Ss({"\xff" "12x"}), Ss({"[0-9]+"})}, Ss({"12"})},
      {"test counts the strings that match", test, {Ss({"\xff" "a", "\xff", "b"}), Ss({"a|b"})}, Is({2})},
  });
}

}  // namespace
