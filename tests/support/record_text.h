// record_text.h: the values of a tuple as text, read from its core record and independent of the
// core's tuple_string, so a test compares what a record holds: (1, 2.5, "a"); a handle is <h>.
#ifndef VESKAR_TESTS_SUPPORT_RECORD_TEXT_H
#define VESKAR_TESTS_SUPPORT_RECORD_TEXT_H

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore.h"

namespace veskar_test {

inline std::string RecordText(const VeskarLib::VTuple& t) {
  const VCTUPLE& r = t.GetVctupleRef();
  std::string out = "(";
  for (Vlong i = 0; i < r.length; ++i) {
    if (i) out += ", ";
    int type = r.type;
    Vpar v;
    if (type == V_TYPE_MIXED) {
      type = static_cast<const Vcpar*>(r.elem)[i].type;
      v = static_cast<const Vcpar*>(r.elem)[i].par;
    } else {
      v = static_cast<const Vpar*>(r.elem)[i];
    }
    char buf[64];
    if (type == V_TYPE_LONG) {
      std::snprintf(buf, sizeof buf, "%" PRId64, static_cast<int64_t>(v.l));
      out += buf;
    } else if (type == V_TYPE_DOUBLE) {
      std::snprintf(buf, sizeof buf, "%g", v.d);
      out += std::string(buf).find_first_of(".en") == std::string::npos ? std::string(buf) + ".0" : buf;
    } else if (type == V_TYPE_STRING) {
      out += std::string("\"") + (v.s ? v.s : "") + "\"";
    } else {
      out += v.h ? "<h>" : "<null h>";
    }
  }
  return out + ")";
}

}  // namespace veskar_test

#endif  // VESKAR_TESTS_SUPPORT_RECORD_TEXT_H
