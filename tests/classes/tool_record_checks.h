// tool_record_checks.h: helpers of the end-to-end tests of tool classes whose models the bundled
// core keeps as records: a temporary file path, the bytes of a serialised item, calls that must fail
// naming their operator, and the round trip of an array class through a tuple of handles.
#ifndef VESKARLIB_TESTS_TOOL_RECORD_CHECKS_H
#define VESKARLIB_TESTS_TOOL_RECORD_CHECKS_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "VeskarLib/VException.h"
#include "VeskarLib/VSerializedItem.h"
#include "VeskarLib/VTuple.h"

namespace tool_record_checks {

// A file in the test's temporary directory, removed when the object goes.
struct TempFile {
  std::string path;
  TempFile(const char* area, const char* name)
      : path(testing::TempDir() + "veskar_" + area + "_" + std::to_string(::getpid()) + "_" + name) {}
  ~TempFile() { std::remove(path.c_str()); }
};

// The bytes of a serialised item: equal records give equal bytes.
inline std::string Bytes(const VeskarLib::VSerializedItem& item) {
  Vlong size = 0;
  const char* p = static_cast<const char*>(item.GetSerializedItemPtr(&size));
  return std::string(p, static_cast<size_t>(size));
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

// An array of two models (the second one changed) through ConvertToTuple and SetFromTuple: the
// rebuilt array holds the same records; a copy shares the element store; a value that is no handle
// is refused. M gives the tool class T, its array class A, Create(), Set(model, 6) and Get(model).
template <class M>
void ExpectArraysThroughTuplesOfHandles() {
  typename M::T models[2] = {M::Create(), M::Create()};
  M::Set(models[1], 6);
  const typename M::A array(models, 2);
  const VeskarLib::VTuple handles = array.ConvertToTuple();
  ASSERT_EQ(2, handles.Length());

  typename M::A rebuilt;
  rebuilt.SetFromTuple(handles);
  ASSERT_EQ(2, rebuilt.Length());
  EXPECT_TRUE(rebuilt.Tools()[0] == models[0]);
  EXPECT_EQ(M::Get(models[1]), M::Get(rebuilt.Tools()[1]));

  // A copy shares the element store: clearing it empties both, and what either copy puts in the
  // other's Tools() answers (never the storage freed by the change).
  typename M::A shared = rebuilt;
  shared.Clear();
  EXPECT_EQ(0, rebuilt.Length());
  EXPECT_EQ(nullptr, rebuilt.Tools());
  shared.SetFromTuple(handles.TupleConcat(handles));
  ASSERT_EQ(4, rebuilt.Length());
  EXPECT_TRUE(rebuilt.Tools()[3] == models[1]);
  shared.Clear();
  EXPECT_EQ(0, typename M::A().ConvertToTuple().Length());
  EXPECT_THROW(rebuilt.SetFromTuple(VeskarLib::VTuple(1.5)), VeskarLib::VTupleAccessException);
}

}  // namespace tool_record_checks

#endif  // VESKARLIB_TESTS_TOOL_RECORD_CHECKS_H
