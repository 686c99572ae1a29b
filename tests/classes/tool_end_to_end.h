// tool_end_to_end.h: the end-to-end tests of the tool classes through the bundled core: the one
// typed suite every family of tool classes instantiates (ToolEndToEnd: create, write and read back,
// clone, clear through a copy; a trip inside a serialised dictionary; an array's trip through a
// tuple of its handles), and the helpers of the families' own tests: a temporary file, a tool's trip
// inside a serialised dictionary, an array's trip, and calls that must fail naming their operator.
#ifndef VESKARLIB_TESTS_TOOL_END_TO_END_H
#define VESKARLIB_TESTS_TOOL_END_TO_END_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTuple.h"
#include "error_codes.h"
#include "support/call_codes.h"
#include "support/item_bytes.h"
#include "support/temp_file.h"

namespace tool_end_to_end {

using veskar_test::CodeOf;

using veskar_test::TempFile;

using veskar_test::BytesOf;

// The tool stored in a dictionary, the dictionary serialised and read back: the tool the restored
// dictionary holds (a record of its own), as an object of the tool's class.
template <class T>
T ThroughSerialisedDictionary(const T& tool) {
  using VeskarLib::VTuple;
  VTuple dict, item, back, got;
  VeskarLib::CreateDict(&dict);
  VeskarLib::SetDictTuple(dict, VTuple("tool"), VTuple(static_cast<const VeskarLib::VHandle&>(tool)));
  VeskarLib::SerializeHandle(dict, &item);
  VeskarLib::DeserializeHandle(item, &back);
  VeskarLib::GetDictTuple(back, VTuple("tool"), &got);
  return T(got.H());
}

// Two tools into an array A, out as a tuple of handles and into a second array: the same tools in
// order (get reads a value that tells them apart); a copy shares the element store, so clearing it
// empties both, and what either copy puts in the other's Tools() answers (never the storage freed by
// the change); an empty array gives an empty tuple; a real value is no handle.
template <class A, class T, class Get>
void ExpectArrayRoundTrip(const T (&tools)[2], Get get) {
  T given[2] = {tools[0], tools[1]};  // the array takes its objects through a non-const pointer
  const A array(given, 2);
  const VeskarLib::VTuple handles = array.ConvertToTuple();
  ASSERT_EQ(2, handles.Length());
  A rebuilt;
  rebuilt.SetFromTuple(handles);
  ASSERT_EQ(2, rebuilt.Length());
  EXPECT_TRUE(rebuilt.Tools()[0] == tools[0]);
  EXPECT_EQ(get(tools[1]), get(rebuilt.Tools()[1]));
  A shared = rebuilt;
  shared.Clear();
  EXPECT_EQ(0, rebuilt.Length());
  EXPECT_EQ(nullptr, rebuilt.Tools());
  shared.SetFromTuple(handles.TupleConcat(handles));
  ASSERT_EQ(4, rebuilt.Length());
  EXPECT_TRUE(rebuilt.Tools()[3] == tools[1]);
  shared.Clear();
  EXPECT_EQ(0, A().ConvertToTuple().Length());
  EXPECT_THROW(rebuilt.SetFromTuple(VeskarLib::VTuple(1.5)), VeskarLib::VTupleAccessException);
}

// A call that must fail with a VOperatorException under the operator's name.
struct FailingCall {
  const char* op;
  std::function<void()> call;
};

inline void ExpectEachFailsNamingItsOperator(const std::vector<FailingCall>& cases) {
  for (const FailingCall& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.op << " answered";
    } catch (const VeskarLib::VOperatorException& e) {
      EXPECT_STREQ(c.op, e.ProcName().Text());
    }
  }
}

// ---- the suite every family instantiates ----
//
// A family names its classes by traits structs M, each with:
//   T, A                      the tool class and its array class;
//   Tool(), OtherTool()       two tools whose Value differs (creation values, or a value set);
//   Value(t)                  what the record holds, read back (any type EXPECT_EQ compares);
//   Change(t)                 a change of the record: a set, or for a tool without one its clear;
//   Write(t, path), Read(path), Fingerprint(t) (the serialised bytes), Clear(t).
// SetAndGet and CreatedFromNumber below give the first four for the two usual kinds.
// A kind whose cleared record still serialises and so answers Value declares
// `static constexpr bool kClearedStillAnswers = true`.
// The family then writes
//   INSTANTIATE_TYPED_TEST_SUITE_P(<Family>, ToolEndToEnd, testing::Types<M1, M2, ...>);

// The suite's traits for a kind whose record keeps a value that a set changes and a get reads (M:
// Create(), Set(t, v), Get(t)): the two tools hold 2 and 6, a change sets 7.
template <class M>
struct SetAndGet {
  static auto Made(int v) {
    const auto tool = M::Create();
    M::Set(tool, v);
    return tool;
  }
  static auto Tool() { return Made(2); }
  static auto OtherTool() { return Made(6); }
  template <class T>
  static auto Value(const T& tool) {
    return M::Get(tool);
  }
  template <class T>
  static void Change(const T& tool) {
    M::Set(tool, 7);
  }
};

// The suite's traits for a kind created from a number and kept as a record without a setter (M:
// Create(n), Fingerprint(t), Clear(t)): the two tools are made from kOne and kOther, their bytes
// stand for their values, and a change is the clear.
template <class M, Vlong kOne, Vlong kOther>
struct CreatedFromNumber {
  static auto Tool() { return M::Create(kOne); }
  static auto OtherTool() { return M::Create(kOther); }
  template <class T>
  static std::string Value(const T& tool) {
    return M::Fingerprint(tool);
  }
  template <class T>
  static void Change(const T& tool) {
    M::Clear(tool);
  }
};

template <class M, class = void>
struct ClearedStillAnswers : std::false_type {};
template <class M>
struct ClearedStillAnswers<M, std::void_t<decltype(M::kClearedStillAnswers)>>
    : std::integral_constant<bool, M::kClearedStillAnswers> {};

// The bytes of a tool, or "" once it answers no more (a change that is a clear).
template <class M>
std::string BytesOrNone(const typename M::T& tool) {
  try {
    return M::Fingerprint(tool);
  } catch (const VeskarLib::VException&) {
    return std::string();
  }
}

template <class M>
class ToolEndToEnd : public testing::Test {};

TYPED_TEST_SUITE_P(ToolEndToEnd);

TYPED_TEST_P(ToolEndToEnd, CreateWriteReadCloneAndClear) {
  using M = TypeParam;
  const typename M::T tool = M::Tool();
  const std::string bytes = M::Fingerprint(tool);
  const auto value = M::Value(tool);
  EXPECT_NE(value, M::Value(M::OtherTool())) << "the values are in the record";

  // Written and read back: the same record, a tool of its own.
  TempFile file("tool", "end_to_end");
  M::Write(tool, file.path.c_str());
  const typename M::T read = M::Read(file.path.c_str());
  EXPECT_EQ(bytes, M::Fingerprint(read));
  EXPECT_EQ(value, M::Value(read));
  EXPECT_FALSE(read == tool);

  // Clone: equal bytes in a record of its own; a change to the clone takes there and leaves the
  // original as it was.
  const typename M::T clone = tool.Clone();
  EXPECT_FALSE(clone == tool);
  EXPECT_EQ(bytes, M::Fingerprint(clone));
  M::Change(clone);
  EXPECT_NE(bytes, BytesOrNone<M>(clone)) << "the change did not take";
  EXPECT_EQ(value, M::Value(tool));
  EXPECT_EQ(bytes, M::Fingerprint(tool));

  // A copy shares the record: clearing through it clears what the other object holds, whose
  // values go at once; both objects keep their handle.
  const typename M::T copy = read;
  EXPECT_TRUE(copy == read);
  M::Clear(copy);
  const unsigned code = CodeOf([&] { M::Value(read); });
  if (code != verr::kOk || !ClearedStillAnswers<M>::value) {
    EXPECT_EQ(verr::kErrHandle, code) << "a cleared tool answered";
  }
  EXPECT_NE(0, static_cast<Vlong>(read));
  EXPECT_EQ(value, M::Value(tool));
}

TYPED_TEST_P(ToolEndToEnd, TheToolTravelsInsideASerialisedDictionary) {
  using M = TypeParam;
  const typename M::T tool = M::Tool();
  const std::string bytes = M::Fingerprint(tool);
  const typename M::T restored(ThroughSerialisedDictionary(tool));
  EXPECT_FALSE(restored == tool);
  EXPECT_EQ(bytes, M::Fingerprint(restored));
  EXPECT_EQ(M::Value(tool), M::Value(restored));
  // A record of its own: a change to it (a set, or its clear) leaves the original.
  M::Change(restored);
  EXPECT_NE(bytes, BytesOrNone<M>(restored)) << "the change did not take";
  EXPECT_EQ(bytes, M::Fingerprint(tool));
}

TYPED_TEST_P(ToolEndToEnd, ArraysThroughTuplesOfHandles) {
  using M = TypeParam;
  typename M::T tools[2] = {M::Tool(), M::OtherTool()};
  ExpectArrayRoundTrip<typename M::A>(tools, [](const typename M::T& t) { return M::Value(t); });
}

REGISTER_TYPED_TEST_SUITE_P(ToolEndToEnd, CreateWriteReadCloneAndClear, TheToolTravelsInsideASerialisedDictionary,
                            ArraysThroughTuplesOfHandles);

}  // namespace tool_end_to_end

#endif  // VESKARLIB_TESTS_TOOL_END_TO_END_H
