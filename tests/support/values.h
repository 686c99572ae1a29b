// values.h: the values of tuples as tests write and compare them: one value in a comparable form
// (Val), tuples built from integers or reals (TupleOf...), and a tuple's values read back through
// its core record (...Of: ValsOf with their types, LongsOf, RealsOf, StringsOf).
#ifndef VESKAR_TESTS_SUPPORT_VALUES_H
#define VESKAR_TESTS_SUPPORT_VALUES_H

#include <limits>
#include <string>
#include <vector>

#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore.h"

namespace veskar_test {

// The far values the tests write: the extreme integers, NaN and infinity.
constexpr Vlong kMin = std::numeric_limits<Vlong>::min();
constexpr Vlong kMax = std::numeric_limits<Vlong>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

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

// A tuple of the integers (an integer record).
inline VeskarLib::VTuple TupleOfLongs(const std::vector<Vlong>& values) {
  return VeskarLib::VTuple(values.data(), static_cast<Vlong>(values.size()));
}

// A tuple of the reals (a real record).
inline VeskarLib::VTuple TupleOfReals(const std::vector<double>& values) {
  return VeskarLib::VTuple(values.data(), static_cast<Vlong>(values.size()));
}

// The tuple's text as the library's ToString gives it (the core's tuple_string): [7, "x"].
inline std::string ToStringOf(const VeskarLib::VTuple& t) { return t.ToString().Text(); }

// Whether the tuple holds the one integer value.
inline bool Holds(const VeskarLib::VTuple& t, Vlong value) {
  return t.Length() == 1 && t.Type() == VeskarLib::eElemLong && t.L() == value;
}

// The values of a tuple read through its core record, each with its type.
inline std::vector<Val> ValsOf(const VeskarLib::VTuple& t) {
  std::vector<Val> out;
  const VCTUPLE& r = t.GetVctupleRef();
  for (Vlong k = 0; k < r.length; ++k) {
    int err = 2;
    const Vcpar* c = VctGetCPar(&r, k, &err);
    Val v;
    v.type = c->type;
    if (c->type == V_TYPE_LONG) v.l = c->par.l;
    if (c->type == V_TYPE_DOUBLE) v.d = c->par.d;
    if (c->type == V_TYPE_STRING) v.s = c->par.s ? c->par.s : "";
    if (c->type == V_TYPE_HANDLE) v.h = c->par.h;
    out.push_back(v);
  }
  return out;
}

// The values of a tuple read through its core record as integers, reals or texts (a value of
// another type reads as the core's cell accessor answers it).
inline std::vector<Vlong> LongsOf(const VeskarLib::VTuple& t) {
  std::vector<Vlong> out;
  for (Vlong k = 0; k < t.Length(); ++k) {
    int error = 2;
    out.push_back(VctGetL(&t.GetVctupleRef(), k, &error));
  }
  return out;
}

inline std::vector<double> RealsOf(const VeskarLib::VTuple& t) {
  std::vector<double> out;
  for (Vlong k = 0; k < t.Length(); ++k) {
    int error = 2;
    out.push_back(VctGetD(&t.GetVctupleRef(), k, &error));
  }
  return out;
}

inline std::vector<std::string> StringsOf(const VeskarLib::VTuple& t) {
  std::vector<std::string> out;
  for (Vlong k = 0; k < t.Length(); ++k) {
    int error = 2;
    out.push_back(VctGetS(&t.GetVctupleRef(), k, &error));
  }
  return out;
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_VALUES_H
