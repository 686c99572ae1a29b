// values.h: the values of tuples as tests write and compare them: one value in a comparable form
// (Val), and tuples of given integers.
#ifndef VESKAR_TESTS_SUPPORT_VALUES_H
#define VESKAR_TESTS_SUPPORT_VALUES_H

#include <string>
#include <vector>

#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore.h"

namespace veskar_test {

// One value of a tuple: its type code and the field of that type; equal when the type and that
// field are.
struct Val {
  int type = 0;
  Vlong l = 0;
  double d = 0;
  std::string s;
  _Vhandle* h = nullptr;
  bool operator==(const Val& o) const {
    if (type != o.type) return false;
    switch (type) {
      case V_TYPE_LONG: return l == o.l;
      case V_TYPE_DOUBLE: return d == o.d;
      case V_TYPE_STRING: return s == o.s;
      case V_TYPE_HANDLE: return h == o.h;
      default: return true;
    }
  }
};

// A tuple of the integers, from an array (an integer record).
inline VeskarLib::VTuple Longs(const std::vector<Vlong>& values) {
  return VeskarLib::VTuple(values.data(), static_cast<Vlong>(values.size()));
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_VALUES_H
