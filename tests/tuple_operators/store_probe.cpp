// store_probe.cpp: sees the values each traced call stores into its control inputs (calls are traced
// while the core records). The library reports every store of a traced call to the core's
// VLITraceStep; this executable defines that function itself, reads the record the input slot then
// points at (the tuple's own record for a plain Store or a borrowed StoreEnc, the core's encoded copy
// otherwise), and forwards to the core's definition, so recording goes on as usual. Recorded steps
// alone tell only that inputs 0 and 1 were stored, not with what.
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <sstream>

#include "support.h"

namespace tuple_ops_test {
namespace {

using TraceFn = unsigned int (*)(void*, int, int, int);

std::mutex g_mu;
bool g_on = false;
bool g_seen_any = false;
std::vector<StoredInput> g_seen;

TraceFn CoreTrace() {
  static TraceFn fn = reinterpret_cast<TraceFn>(dlsym(RTLD_NEXT, "VLITraceStep"));
  return fn;
}

}  // namespace

std::string Describe(const VCTUPLE& t) {
  std::ostringstream out;
  const char* letter = "?";
  switch (t.type) {
    case V_TYPE_UNDEF: letter = "U"; break;
    case V_TYPE_LONG: letter = "L"; break;
    case V_TYPE_DOUBLE: letter = "D"; break;
    case V_TYPE_STRING: letter = "S"; break;
    case V_TYPE_MIXED: letter = "M"; break;
    case V_TYPE_HANDLE: letter = "H"; break;
  }
  out << letter << t.length;
  if (t.length > 0 && t.elem) {
    out << ":";
    switch (t.type) {
      case V_TYPE_LONG: out << static_cast<const Vlong*>(t.elem)[0]; break;
      case V_TYPE_DOUBLE: out << static_cast<const double*>(t.elem)[0]; break;
      case V_TYPE_STRING: out << static_cast<char* const*>(t.elem)[0]; break;
      case V_TYPE_HANDLE: out << static_cast<const void*>(static_cast<_Vhandle* const*>(t.elem)[0]); break;
      default: out << "?"; break;
    }
  }
  return out.str();
}

std::string TextOf(const VTuple& tuple) {
  const VCTUPLE& t = tuple.GetVctupleRef();
  std::ostringstream out;
  auto cell = [&out](int type, const Vpar& v) {
    switch (type) {
      case V_TYPE_LONG: out << v.l; break;
      case V_TYPE_DOUBLE: {
        std::ostringstream d;
        d << v.d;
        out << d.str() << (d.str().find_first_of(".en") == std::string::npos ? ".0" : "");
        break;
      }
      case V_TYPE_STRING: out << '"' << v.s << '"'; break;
      case V_TYPE_HANDLE: out << "<handle>"; break;
      default: out << "?"; break;
    }
  };
  if (t.length != 1) out << "[";
  for (Vlong i = 0; i < t.length; ++i) {
    if (i) out << ", ";
    if (t.type == V_TYPE_MIXED) {
      const Vcpar& c = static_cast<const Vcpar*>(t.elem)[i];
      cell(c.type, c.par);
    } else {
      cell(t.type, static_cast<const Vpar*>(t.elem)[i]);
    }
  }
  if (t.length != 1) out << "]";
  return out.str();
}

// The library reports stores only for calls the core traces, which it does while recording is on.
void StartProbe() {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_seen.clear();
    g_on = true;
  }
  vcore_test::record(true);
}

std::vector<StoredInput> StopProbe() {
  vcore_test::record(false);
  std::lock_guard<std::mutex> lock(g_mu);
  g_on = false;
  return g_seen;
}

bool ProbeWorks() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_seen_any;
}

}  // namespace tuple_ops_test

// Visible (the build hides symbols by default), so that the library's calls bind to this definition.
extern "C" __attribute__((visibility("default"))) unsigned int VLITraceStep(void* proc, int kind, int index,
                                                                            int detail) {
  using namespace tuple_ops_test;
  if (kind == VTRACE_STORE_TUPLE || kind == VTRACE_STORE_ENC) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_seen_any = true;
    if (g_on && index >= 0 && index < V_MAX_CTRL_INPUTS) {
      const VCTUPLE* record = static_cast<VProcHead*>(proc)->call->inp_slot[index];
      g_seen.push_back({VPHGet_proc_index(proc), index, record ? Describe(*record) : std::string("none"), record});
    }
  }
  TraceFn core = CoreTrace();
  return core ? core(proc, kind, index, detail) : 9999u;
}
