// tools_support.h: small helpers of the tool tests: reading a tuple's values through its core
// record, the handle a tuple holds, the error code and detail text of a failed call.
#ifndef VESKAR_TESTS_TOOLS_SUPPORT_H
#define VESKAR_TESTS_TOOLS_SUPPORT_H

#include <string>
#include <vector>

#include "VeskarLib/VObject.h"
#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore_testctl.h"
#include "error_detail.h"
#include "values.h"

namespace tools_test {

using VeskarLib::VTuple;

using veskar_test::TupleOfLongs;
using veskar_test::Val;
using veskar_test::ValsOf;

inline std::string Show(const VTuple& t) {
  std::string out = "[";
  for (const Val& v : ValsOf(t)) {
    if (out.size() > 1) out += ", ";
    if (v.type == V_TYPE_LONG) out += std::to_string(v.l);
    if (v.type == V_TYPE_DOUBLE) out += std::to_string(v.d);
    if (v.type == V_TYPE_STRING) out += "\"" + v.s + "\"";
    if (v.type == V_TYPE_HANDLE) out += "<handle>";
  }
  return out + "]";
}

inline bool Same(const VTuple& a, const VTuple& b) { return ValsOf(a) == ValsOf(b); }

// The handle of a one-handle tuple (null otherwise).
inline _Vhandle* H(const VTuple& t) {
  const VCTUPLE& r = t.GetVctupleRef();
  if (r.type != V_TYPE_HANDLE || r.length != 1) return nullptr;
  int err = 2;
  return VctGetH(&r, 0, &err);
}

inline Vlong L(const VTuple& t) {
  std::vector<Val> v = ValsOf(t);
  return v.size() == 1 && v[0].type == V_TYPE_LONG ? v[0].l : -999999;
}

inline std::string S(const VTuple& t) {
  std::vector<Val> v = ValsOf(t);
  return v.size() == 1 && v[0].type == V_TYPE_STRING ? v[0].s : "<not one string>";
}

// A mixed tuple from cells (texts are copied by the tuple).
inline VTuple Mixed(std::vector<Vcpar> cells) { return VTuple(cells.data(), static_cast<Vlong>(cells.size())); }
inline Vcpar CL(Vlong v) {
  Vcpar c{};
  c.type = V_TYPE_LONG;
  c.par.l = v;
  return c;
}
inline Vcpar CD(double v) {
  Vcpar c{};
  c.type = V_TYPE_DOUBLE;
  c.par.d = v;
  return c;
}
inline Vcpar CS(const char* s) {
  Vcpar c{};
  c.type = V_TYPE_STRING;
  c.par.s = const_cast<char*>(s);
  return c;
}

inline Vcpar CH(_Vhandle* h) {
  Vcpar c{};
  c.type = V_TYPE_HANDLE;
  c.par.h = h;
  return c;
}

// A tuple of several strings (the integers: TupleOfLongs).
inline VTuple TupleOfStrings(const std::vector<const char*>& s) {
  std::vector<Vcpar> cells;
  for (const char* x : s) cells.push_back(CS(x));
  return Mixed(cells);
}

}  // namespace tools_test

#endif  // VESKAR_TESTS_TOOLS_SUPPORT_H
