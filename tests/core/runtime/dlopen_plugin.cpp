// dlopen_plugin.cpp: a module that uses the library (and so the core) the way a plugin does; the
// program dlopen_threads loads it with dlopen once its own threads are running. Each function
// answers 0 for what was expected, else a code or a value that tells what went wrong.
#include "VeskarLib/VException.h"
#include "VeskarLib/VMutex.h"
#include "veskarcore/veskarcore_testctl.h"

using namespace VeskarLib;

namespace {
VMutex* g_mutex = nullptr;
vcore_test::Counters g_before;

template <class Body>
long Answer(Body&& body) {
  try {
    return body();
  } catch (const VException& e) {
    return long(e.ErrorCode());
  }
}
}  // namespace

extern "C" {

__attribute__((visibility("default"))) long plugin_make() {
  g_before = vcore_test::counters();
  return Answer([] {
    g_mutex = new VMutex("type", "sleep");
    return 0L;
  });
}
__attribute__((visibility("default"))) long plugin_lock() {
  return Answer([] {
    g_mutex->LockMutex();
    return 0L;
  });
}
// 1 when it locked, 0 when not.
__attribute__((visibility("default"))) long plugin_try_lock() {
  return Answer([] { return long(g_mutex->TryLockMutex()); });
}
__attribute__((visibility("default"))) long plugin_unlock() {
  return Answer([] {
    g_mutex->UnlockMutex();
    return 0L;
  });
}
// 0 when the core's counters are as they were before plugin_make.
__attribute__((visibility("default"))) long plugin_end() {
  delete g_mutex;
  g_mutex = nullptr;
  return vcore_test::counters() == g_before ? 0 : 1;
}
}
