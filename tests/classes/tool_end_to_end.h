// tool_end_to_end.h: the helpers of the end-to-end tests of the tool classes through the bundled
// core: a temporary file, the bytes of a serialised tool, a tool's trip inside a serialised
// dictionary, an array's trip through a tuple of its handles, and calls that must fail naming their
// operator.
#ifndef VESKARLIB_TESTS_TOOL_END_TO_END_H
#define VESKARLIB_TESTS_TOOL_END_TO_END_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTuple.h"
#include "support/call_codes.h"
#include "support/temp_file.h"

namespace tool_end_to_end {

using veskar_test::CodeOf;

using veskar_test::TempFile;

// The bytes of a serialised item: equal records give equal bytes.
inline std::string Bytes(const VeskarLib::VSerializedItem& item) {
  Vlong size = 0;
  const char* p = static_cast<const char*>(item.GetSerializedItemPtr(&size));
  return std::string(p, static_cast<size_t>(size));
}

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

// A tool's trip inside a serialised dictionary (M: tool class T, Fingerprint(tool), Clear(tool)):
// the restored tool is a record of its own with the same bytes; clearing it leaves the original.
template <class M>
void ExpectDictionaryTripGivesAnIndependentCopy(const typename M::T& tool) {
  const std::string bytes = M::Fingerprint(tool);
  const typename M::T restored(ThroughSerialisedDictionary(tool));
  EXPECT_FALSE(restored == tool);
  EXPECT_EQ(bytes, M::Fingerprint(restored));
  M::Clear(restored);
  EXPECT_EQ(bytes, M::Fingerprint(tool));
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

// The round trip above for two models of a traits struct M (tool class T, array class A, Create(),
// Set(model, value), Get(model)), the second one changed.
template <class M>
void ExpectArraysThroughTuplesOfHandles() {
  typename M::T models[2] = {M::Create(), M::Create()};
  M::Set(models[1], 6);
  ExpectArrayRoundTrip<typename M::A>(models, &M::Get);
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

}  // namespace tool_end_to_end

#endif  // VESKARLIB_TESTS_TOOL_END_TO_END_H
