// veskarcore_testctl.h: the stand-in core's test-control interface, for tests and benchmarks only.
// Lets a test record the protocol of each operator call, script an operator's outputs and failures,
// change core settings, and read the core's counters of live instances, keys, handles and blocks.
#ifndef VESKARCORE_TESTCTL_H
#define VESKARCORE_TESTCTL_H

#include <string>
#include <utility>
#include <vector>

#include "veskarcore/veskarcore.h"

namespace vcore_test {

// Live resources of the core; equal snapshots before and after a test mean nothing leaked.
struct Counters {
  long instances = 0;  // procedure instances not yet deleted
  long keys = 0;       // object keys with references
  long handles = 0;    // handles with references
  long blocks = 0;     // memory blocks handed out by VXAlloc / the transcoders / element storage
  bool operator==(const Counters& o) const {
    return instances == o.instances && keys == o.keys && handles == o.handles && blocks == o.blocks;
  }
  bool operator!=(const Counters& o) const { return !(*this == o); }
};
VCORE_API Counters counters();
// The core's trace of memory: blocks freed through an untraced function (VXFree, VXFreeGeneral)
// instead of its traced twin while memory was traced (VTraceMemory), ever. The trace holds each
// block freed so as never freed.
VCORE_API long untraced_frees_while_tracing();
VCORE_API std::string describe(const Counters& c);

// One step of a recorded call, in the order the library made it.
struct Step {
  enum Kind {
    Create,     // index = operator index
    StoreIconic,  // index = k
    StoreTuple,   // index = i, plain tuple by reference
    StoreEnc,     // index = i, detail = interface flag (1 UTF-8)
    StoreWide,    // index = i
    StoreSingle,  // index = i, detail = value type (1, 2, 4, 16)
    InitOutp,     // index as passed
    Call,
    LoadIconic,   // index = k
    LoadTuple,    // index = i, plain
    LoadEnc,      // index = i, whole tuple with the interface encoding
    LoadSingle,   // index = i, one value
    LoadString,   // index = i, one string by LoadEnc
    Delete        // detail = code passed to the delete; pending = outputs still pending
  };
  Kind kind;
  int index = 0;
  int detail = 0;
  unsigned pending = 0;
  bool operator==(const Step& o) const {
    return kind == o.kind && index == o.index && detail == o.detail && pending == o.pending;
  }
};
VCORE_API std::string describe(const Step& s);
VCORE_API std::string describe(const std::vector<Step>& steps);

// Recording: while on, every procedure instance created on any thread traces its steps.
VCORE_API void record(bool on);
VCORE_API std::vector<Step> recorded();  // all steps since the last clear, in order
VCORE_API void clear_recorded();

// A value of a scripted output tuple.
//  - L, D, S: an integer, a real, a text.
//  - H(sem_type): a handle. Each time a scripted call fills the output, the core makes a fresh
//    handle of that semantic type (as new_test_handle does) whose one reference the output record
//    owns: a load takes a reference of its own, and the handle goes away with its last reference
//    (the record's goes with the record, so an output nobody loads leaves nothing behind).
struct Value {
  int type;  // V_TYPE_LONG, V_TYPE_DOUBLE, V_TYPE_STRING, V_TYPE_HANDLE
  Vlong l = 0;
  double d = 0;
  std::string s{};  // the text; for a handle its semantic type
  static Value L(Vlong v) { Value x{V_TYPE_LONG}; x.l = v; return x; }
  static Value D(double v) { Value x{V_TYPE_DOUBLE}; x.d = v; return x; }
  static Value S(const std::string& v) { Value x{V_TYPE_STRING}; x.s = v; return x; }
  static Value H(const std::string& sem_type) { Value x{V_TYPE_HANDLE}; x.s = sem_type; return x; }
};

// A script for one operator index: instead of computing, CCallVProc fills the outputs from it, and
// each step answers its failure code (2 = succeed). Scripted iconic outputs are fresh empty object
// keys; scripted handle values are fresh handles (see Value::H), new on every call.
struct Script {
  unsigned create = 2;
  unsigned store_iconic = 2;
  unsigned init = 2;
  unsigned call = 2;
  unsigned del = 2;                              // code answered by VDeleteVProc
  std::vector<std::vector<Value>> control_out;   // per control output (missing ones stay empty)
  bool iconic_out = true;                        // give every iconic output a key
};
VCORE_API void script(int proc_index, const Script& s);
VCORE_API void unscript_all();

// Core settings.
VCORE_API void set_legacy_handle_mode(bool on);
VCORE_API void set_reaction(bool on);             // reaction setting of new calls
VCORE_API void set_core_encoding(int encoding);   // 2 = UTF-8, anything else = local 8-bit
VCORE_API void set_local_codeset(int codeset);    // 65001 = UTF-8, else a code page number; 0 = from locale
VCORE_API void set_fail_alloc_after(long n);      // the n-th next VXAlloc fails (-1 = never)
VCORE_API void set_rand_seed(unsigned long long seed);  // tuple_rand's generator restarts from seed
VCORE_API void set_max_result_bytes(unsigned long long bytes);  // the size limit per result; 0 = 4 GiB

// Handles for tests: a fresh handle of a semantic type that the core can hold (one reference, owned
// by the caller), and its reference count.
VCORE_API _Vhandle* new_test_handle(const char* sem_type);
VCORE_API long handle_refs(_Vhandle* h);
// The lock of a tool's state (of every tool kind the fork step knows), taken and left by the
// calling thread as a call of that thread would while it is inside the tool: false for a handle
// that is no such tool. A thread that holds it at a fork is a parent thread inside a call there.
VCORE_API bool hold_tool_lock(_Vhandle* h);
VCORE_API void release_tool_lock(_Vhandle* h);
// A fresh empty object key with one reference (owned by the caller), and its reference count.
VCORE_API long* new_test_key();
VCORE_API long key_refs(long* key);

// The operator indices the core computes itself (every other index answers "not available").
VCORE_API std::vector<int> computed_operators();

// The instruction sets the pixel kernels were built for that this machine runs (their bit values
// and names), and a restriction of the kernels' dispatch to some of them (0: every supported one
// again), so that a test can run each path.
VCORE_API std::vector<std::pair<long long, std::string>> simd_targets();
VCORE_API void use_simd_targets(long long targets);

// The rows of a region's sum or difference with a disc (the circle operators, and Minkowski
// operators whose element is such a disc) are built on bits or by merging runs, whichever costs
// less; a test can force either way to compare them (Auto again when done).
enum class DiscRows { Auto, Runs, Bits };
VCORE_API void use_disc_rows(DiscRows way);

// Resets recording, scripts and settings to their defaults (does not touch live resources).
VCORE_API void reset();

}  // namespace vcore_test

#endif  // VESKARCORE_TESTCTL_H
