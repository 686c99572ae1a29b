// Serialised tuples holding handles: dictionaries and messages travel as their own nested item
// block and come back as new, independent tools; other handle types are refused (9065); truncated
// or corrupted nested blocks are refused (9066) without leaking (docs/tuple-operators.md,
// "Serialised tuples").
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/tuple_ops_support.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/temp_file.h"
#include "support/little_endian.h"
#include "error_codes.h"

using namespace VeskarLib;
using namespace tuple_ops;

namespace {

// A file in the test's temporary directory, removed at the end of its scope.
using veskar_test::TempFile;
// Joins the parts in order, starting from an empty tuple, so an empty list gives an empty tuple.
// Each step writes to a separate variable, so that the input of TupleConcat is never its output as
// well.
VTuple Concat(std::initializer_list<VTuple> parts) {
  VTuple t;
  for (const VTuple& p : parts) {
    VTuple next;
    TupleConcat(t, p, &next);
    t = next;
  }
  return t;
}

// Takes out the value at index k, counted from 0, as a tuple of its own: At((7, dict), 1) is the
// dictionary.
VTuple At(const VTuple& t, Vlong k) {
  VTuple v;
  TupleSelect(t, VTuple(k), &v);
  return v;
}

using veskar_test::LastErrorDetail;

// A dictionary {"name": name, "n": (1, 2.5)} with a nested message under "inner".
VTuple SampleDict(const char* name) {
  VTuple dict, message;
  CreateDict(&dict);
  SetDictTuple(dict, VTuple("name"), VTuple(name));
  SetDictTuple(dict, VTuple("n"), Concat({VTuple(Vlong(1)), VTuple(2.5)}));
  CreateMessage(&message);
  SetMessageTuple(message, VTuple("m"), VTuple(Vlong(7)));
  SetDictTuple(dict, VTuple("inner"), message);
  return dict;
}

// What a dictionary made by SampleDict holds, read back.
std::string DescribeDict(const VTuple& dict) {
  // Joins the contents into one text without any handle in it, so two separate dictionaries
  // compare equal when they hold the same values. Reading "m" through "inner" covers the nested
  // message as well.
  VTuple name, n, inner, m;
  GetDictTuple(dict, VTuple("name"), &name);
  GetDictTuple(dict, VTuple("n"), &n);
  GetDictTuple(dict, VTuple("inner"), &inner);
  GetMessageTuple(inner, VTuple("m"), &m);
  return Show(ValsOf(name)) + Show(ValsOf(n)) + Show(ValsOf(m));
}

// Serialises through an item handle and through a file; both must give the same values back.
std::vector<VTuple> RoundTrips(const VTuple& t) {
  TempFile f("tuple_handle", "round_trip");
  VTuple item, via_item, via_file;
  SerializeTuple(t, &item);
  DeserializeTuple(item, &via_item);
  WriteTuple(t, VTuple(f.path.c_str()));
  ReadTuple(VTuple(f.path.c_str()), &via_file);
  // The clone comes third, so that callers hold it to the same expectations as the two serialised
  // copies.
  return {via_item, via_file, t.Clone()};
}

// Every case is checked on all three results of RoundTrips. Plain values must come back equal,
// null handles as null, and dictionaries and messages as different handles of the same kind, the
// dictionaries with the same contents.
TEST(TupleHandleSerial, DictionariesAndMessagesComeBackAsNewTools) {
  const VTuple dict = SampleDict("first");
  VTuple message, null_handle;
  CreateMessage(&message);
  SetMessageTuple(message, VTuple("k"), VTuple("v"));
  IntegerToHandle(VTuple(Vlong(0)), &null_handle);
  struct Case {
    const char* what;
    VTuple tuple;
    // 0 stands for a null handle, which has the handle type but no tool to look into.
    std::vector<int> types;  // V_TYPE_* per value; handles are checked as dictionaries (16 + 1) or messages (16 + 2)
  } cases[] = {
      {"one dictionary", dict, {17}},
      {"values around a dictionary", Concat({VTuple(Vlong(-3)), dict, VTuple("after")}), {V_TYPE_LONG, 17, V_TYPE_STRING}},
      {"a message", message, {18}},
      {"the same dictionary twice", Concat({dict, dict}), {17, 17}},
      {"a null handle", Concat({VTuple(1.5), null_handle}), {V_TYPE_DOUBLE, 0}},
      {"a dictionary and a message", Concat({message, dict}), {18, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vals original = ValsOf(c.tuple);
    for (const VTuple& back : RoundTrips(c.tuple)) {
      const Vals got = ValsOf(back);
      // Must stop the test on a mismatch, since the loop below indexes c.types and original by the
      // position in got.
      ASSERT_EQ(got.size(), c.types.size());
      for (size_t k = 0; k < got.size(); ++k) {
        const int want = c.types[k];
        if (want == 0) {
          EXPECT_EQ(got[k].type, V_TYPE_HANDLE);
          EXPECT_EQ(got[k].h, nullptr);
        } else if (want > V_TYPE_HANDLE) {
          ASSERT_EQ(got[k].type, V_TYPE_HANDLE);
          // The original tools are still alive here, so an equal handle can only mean that the
          // tool is shared, not that a freed address was used again.
          EXPECT_NE(got[k].h, original[k].h) << "value " << k << " is the same tool, not a new one";
          VTuple type;
          // The value type is the same for both kinds of tool, so the kind is asked of the tool
          // itself.
          TupleSemType(At(back, static_cast<Vlong>(k)), &type);
          EXPECT_EQ(Show(ValsOf(type)), want == 17 ? Show({S("dict")}) : Show({S("message")}));
          if (want == 17) { EXPECT_EQ(DescribeDict(At(back, static_cast<Vlong>(k))), DescribeDict(dict)); }
        } else {
          EXPECT_TRUE(Same({got[k]}, {original[k]})) << Show(got) << " vs " << Show(original);
        }
      }
    }
  }
}

TEST(TupleHandleSerial, CloneGivesAnIndependentDictionary) {
  const VTuple dict = SampleDict("original");
  const VTuple tuple = Concat({VTuple("tag"), dict});
  const VTuple clone = tuple.Clone();
  const VTuple cloned_dict = At(clone, 1);
  // Checked before anything is changed: with a shared handle the contents would trivially agree.
  ASSERT_NE(ValsOf(cloned_dict).at(0).h, ValsOf(dict).at(0).h);
  EXPECT_EQ(DescribeDict(cloned_dict), DescribeDict(dict));
  // Changing either one leaves the other as it was, the nested message too.
  SetDictTuple(cloned_dict, VTuple("name"), VTuple("changed"));
  VTuple inner;
  GetDictTuple(cloned_dict, VTuple("inner"), &inner);
  SetMessageTuple(inner, VTuple("m"), VTuple(Vlong(8)));
  // A freshly made sample serves as the reference, because the clone no longer holds the original
  // values.
  EXPECT_EQ(DescribeDict(dict), DescribeDict(SampleDict("original")));
  // Clearing the source must not take the clone's contents along; the name read below comes from
  // the clone alone.
  ClearHandle(dict);
  VTuple name;
  GetDictTuple(cloned_dict, VTuple("name"), &name);
  EXPECT_EQ(Show(ValsOf(name)), Show({S("changed")}));
}

TEST(TupleHandleSerial, HandlesOfOtherTypesAreRefusedWithTheirType) {
  VTuple mutex, event, cleared;
  CreateMutex(VTuple(), VTuple(), &mutex);
  CreateEvent(VTuple(), VTuple(), &event);
  CreateDict(&cleared);
  // The tuple keeps its handle value, but no live tool stands behind it any more.
  ClearHandle(cleared);
  struct Case {
    const char* what;
    VTuple tuple;
    unsigned code;
    const char* detail;
  } cases[] = {
      {"a mutex", mutex, kErrNotSerializable, "'mutex'"},
      {"a mutex after a dictionary", Concat({SampleDict("d"), VTuple(Vlong(1)), mutex}), kErrNotSerializable, "position 2"},
      {"an event", Concat({VTuple("x"), event}), kErrNotSerializable, "'event'"},
      {"a dictionary holding a mutex", [&] {
         // The mutex sits one level down, so a check of the outer tuple's handles alone would let
         // it through.
         VTuple d;
         CreateDict(&d);
         SetDictTuple(d, VTuple("lock"), mutex);
         return d;
       }(), kErrNotSerializable, "'mutex'"},
  };
  TempFile f("tuple_handle", "refused");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VTuple item;
    // The lower-case functions return the code where TupleMult and its like throw, so the loop can
    // go on to look at the output and the file road.
    EXPECT_EQ(serialize_tuple(c.tuple, &item), c.code);
    // Read before write_tuple below runs and fails in its turn. Positions count from 0: in
    // (dictionary, 1, mutex) the mutex is at position 2.
    EXPECT_NE(LastErrorDetail().find(c.detail), std::string::npos) << LastErrorDetail();
    EXPECT_EQ(item.Length(), 0);
    EXPECT_EQ(write_tuple(c.tuple, VTuple(f.path.c_str())), c.code);
  }
  // A cleared dictionary is no live tool any more.
  VTuple item;
  // A dead handle has its own code, apart from the one for live tools of a type that cannot be
  // serialised.
  EXPECT_EQ(serialize_tuple(cleared, &item), verr::kErrHandle) << LastErrorDetail();
}

// The level count includes the innermost dictionary, so the loop wraps it levels - 1 times. 32 and
// 33 sit on either side of the limit, and whatever the writer accepts the reader must accept too.
TEST(TupleHandleSerial, NestingIsBoundedLikeDictionaries) {
  for (int levels : {1, 32, 33, 40}) {
    SCOPED_TRACE(levels);
    VTuple dict;
    CreateDict(&dict);
    SetDictTuple(dict, VTuple("leaf"), VTuple(Vlong(levels)));
    for (int k = 1; k < levels; ++k) {
      VTuple outer;
      CreateDict(&outer);
      SetDictTuple(outer, VTuple("next"), dict);
      dict = outer;
    }
    VTuple item, back;
    ASSERT_EQ(serialize_tuple(dict, &item), levels <= 32 ? kOk : kErrNotSerializable);
    if (levels <= 32) { EXPECT_EQ(deserialize_tuple(item, &back), kOk); }
  }
}

// The byte offsets in the block of the tuple (7, <dict {"k": "v"}>).
constexpr size_t kVersionAt = 20;
// The value count takes the eight bytes from 24 and the number 7 the nine bytes from 32, so the
// second value starts at 32 + 9 = 41.
constexpr size_t kHandleTypeAt = 41;
// Eight bytes, lowest first; the last of them, at 42 + 7 = 49, is the highest.
constexpr size_t kHandleLengthAt = 42;
// 42 + 8 = 50: the nested block follows its length directly and opens with its own magic.
constexpr size_t kNestedAt = 50;

TEST(TupleHandleSerial, TruncatedAndCorruptedBlocksAreRefused) {
  VTuple dict;
  CreateDict(&dict);
  SetDictTuple(dict, VTuple("k"), VTuple("v"));
  TempFile f("tuple_handle", "corrupt");
  WriteTuple(Concat({VTuple(Vlong(7)), dict}), VTuple(f.path.c_str()));
  const std::string good = f.Bytes();
  // These checks tie the fixed offsets to the block just written. If the layout moves, the test
  // stops here instead of damaging other bytes than the cases name.
  ASSERT_GT(good.size(), kNestedAt + 16);
  ASSERT_EQ(good[kVersionAt], 2);
  ASSERT_EQ(good[kHandleTypeAt], V_TYPE_HANDLE);
  ASSERT_EQ(good.substr(kNestedAt, 4), "VSER");

  auto set = [&](size_t at, char v) {
    // Works on a copy, so each case carries exactly one change to the good block.
    std::string b = good;
    b[at] = v;
    return b;
  };
  // The huge length puts 0x7f in the top byte, about 9.15e18: still positive as a signed number,
  // but large enough that adding an offset to it could overflow. The last case is whole except
  // that version 2 is announced for a tuple with the single value 7.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"version 1 has no handles", set(kVersionAt, 1)},
      {"unknown version", set(kVersionAt, 3)},
      {"nested length one too long", set(kHandleLengthAt, static_cast<char>(good[kHandleLengthAt] + 1))},
      {"nested length one too short", veskar_test::WithAnnouncedSize(set(kHandleLengthAt, static_cast<char>(good[kHandleLengthAt] - 1)))},
      {"nested length huge", set(kHandleLengthAt + 7, 0x7f)},
      {"nested kind of objects", set(kNestedAt + 5, 0x20)},
      {"nested kind of a tuple", set(kNestedAt + 5, 'T')},
      {"nested magic broken", set(kNestedAt + 1, 'X')},
      {"nested dictionary version", set(kNestedAt + 16, 9)},
      {"nested entry count", set(kNestedAt + 17, 5)},
      {"nested key type", set(kNestedAt + 25, 3)},
      {"version 2 without a handle",
       veskar_test::WithAnnouncedSize(good.substr(0, 24) + std::string("\x01\0\0\0\0\0\0\0", 8) + good.substr(32, 9))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.Write(c.bytes);
    VTuple back;
    EXPECT_EQ(read_tuple(VTuple(f.path.c_str()), &back), kErrSerialData) << LastErrorDetail();
    // Nothing partial may come out, although the leading 7 is intact in several of these blocks.
    EXPECT_EQ(back.Length(), 0);
  }
  // Every cut of the block, also inside the nested one.
  for (size_t n = 0; n < good.size(); ++n) {
    // Cuts of 16 bytes or more get their announced size redone, so the reader has to notice the
    // missing contents itself. The loop starts with an empty file.
    f.Write(n >= 16 ? veskar_test::WithAnnouncedSize(good.substr(0, n)) : good.substr(0, n));
    VTuple back;
    EXPECT_EQ(read_tuple(VTuple(f.path.c_str()), &back), kErrSerialData) << "cut at " << n;
  }
  // The undamaged block must still load from the same file, which shows that the refusals came
  // from the damage.
  f.Write(good);
  VTuple back, value;
  ReadTuple(VTuple(f.path.c_str()), &back);
  GetDictTuple(At(back, 1), VTuple("k"), &value);
  EXPECT_EQ(Show(ValsOf(value)), Show({S("v")}));
}

TEST(TupleHandleSerial, TuplesWithoutHandlesKeepVersionOne) {
  TempFile f("tuple_handle", "version");
  WriteTuple(Concat({VTuple(Vlong(1)), VTuple("a")}), VTuple(f.path.c_str()));
  // The version follows the contents: 1 without handles, 2 with them. The test above has the
  // reader refuse either mismatch.
  EXPECT_EQ(f.Bytes()[kVersionAt], 1);
}

}  // namespace
