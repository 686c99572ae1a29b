// tool_end_to_end.h: the helpers of the end-to-end tests of the tool classes through the bundled
// core: a temporary file, the bytes of a serialised tool, a tool's trip inside a serialised
// dictionary, and an array's trip through a tuple of its handles.
#ifndef VESKARLIB_TESTS_TOOL_END_TO_END_H
#define VESKARLIB_TESTS_TOOL_END_TO_END_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "VeskarLib/VException.h"
#include "VeskarLib/VHandle.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTuple.h"

namespace tool_end_to_end {

// A file name in the test's temporary directory, removed again at the end of its scope.
struct TempFile {
  std::string path;
  TempFile(const char* prefix, const char* name)
      : path(testing::TempDir() + "veskar_" + prefix + "_" + std::to_string(::getpid()) + "_" + name) {}
  ~TempFile() { std::remove(path.c_str()); }
};

// The bytes of a serialised item: equal records give equal bytes.
inline std::string Bytes(const VeskarLib::VSerializedItem& item) {
  Vlong size = 0;
  const char* p = static_cast<const char*>(item.GetSerializedItemPtr(&size));
  return std::string(p, static_cast<size_t>(size));
}

// The tool stored in a dictionary, the dictionary serialised and read back: the handle the
// restored dictionary holds (a record of its own).
inline VeskarLib::VHandle ThroughSerialisedDictionary(const VeskarLib::VHandle& tool) {
  using VeskarLib::VTuple;
  VTuple dict, item, back, got;
  VeskarLib::CreateDict(&dict);
  VeskarLib::SetDictTuple(dict, VTuple("tool"), VTuple(tool));
  VeskarLib::SerializeHandle(dict, &item);
  VeskarLib::DeserializeHandle(item, &back);
  VeskarLib::GetDictTuple(back, VTuple("tool"), &got);
  return got.H();
}

// The array's handles as a tuple, filled into a new array, which is answered. On the way: the tuple
// has one handle per element; copies of an array share its element store (clearing one empties
// both); an empty array gives an empty tuple; a real value is no handle.
template <class A>
A ThroughTupleOfHandles(const A& array) {
  const VeskarLib::VTuple handles = array.ConvertToTuple();
  EXPECT_EQ(array.Length(), handles.Length());
  A rebuilt;
  rebuilt.SetFromTuple(handles);
  A other;
  other.SetFromTuple(handles);
  A shared = other;
  shared.Clear();
  EXPECT_EQ(0, other.Length());
  EXPECT_EQ(0, A().ConvertToTuple().Length());
  EXPECT_THROW(other.SetFromTuple(VeskarLib::VTuple(1.5)), VeskarLib::VTupleAccessException);
  return rebuilt;
}

}  // namespace tool_end_to_end

#endif  // VESKARLIB_TESTS_TOOL_END_TO_END_H
