// tool_arrays.h: the round trip of a tool array class through a tuple of handles, shared by the
// end-to-end tests of the tool classes.
#ifndef VESKARLIB_TESTS_TOOL_ARRAYS_H
#define VESKARLIB_TESTS_TOOL_ARRAYS_H

#include <gtest/gtest.h>

#include "VeskarLib/VException.h"
#include "VeskarLib/VTuple.h"

// Two tools into an array A, out as a tuple of handles and into a second array: the same tools in
// order (get reads a value that tells them apart); a copy shares the element store, so clearing it
// empties both; an empty array gives an empty tuple; a real value is no handle.
template <class A, class T, class Get>
void ExpectArrayRoundTrip(const T (&tools)[2], Get get) {
  const A array(tools, 2);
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
  EXPECT_EQ(0, A().ConvertToTuple().Length());
  EXPECT_THROW(rebuilt.SetFromTuple(VeskarLib::VTuple(1.5)), VeskarLib::VTupleAccessException);
}

#endif  // VESKARLIB_TESTS_TOOL_ARRAYS_H
