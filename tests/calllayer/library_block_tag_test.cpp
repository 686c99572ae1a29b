// library_block_tag_test.cpp: a block of core memory the library takes while the core traces
// memory carries the interface's tag for the library's blocks (-112), so that a core's trace tells
// them from its own. The executable puts its own VXAllocMemCheck before the core's: it notes each
// tag and hands the call on.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <mutex>
#include <set>

#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"

namespace {

std::mutex g_tags_mu;
std::multiset<int> g_tags;  // under g_tags_mu

}  // namespace

// Seen by the dynamic linker (the suite is compiled with hidden visibility).
extern "C" __attribute__((visibility("default"))) unsigned int VXAllocMemCheck(void* ph, size_t size, const char* file,
                                                                               int line, int tag, void** out) {
  using Fn = unsigned int (*)(void*, size_t, const char*, int, int, void**);
  static const auto next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "VXAllocMemCheck"));
  {
    std::lock_guard<std::mutex> lock(g_tags_mu);
    g_tags.insert(tag);
  }
  return next(ph, size, file, line, tag, out);
}

namespace {

using namespace VeskarLib;

TEST(TracedMemory, TheLibrarysBlocksCarryTheLibrarysTag) {
  VTuple values, indices;
  values.Append(Vlong(5)).Append(Vlong(6)).Append(Vlong(7));
  indices.Append(Vlong(0)).Append(Vlong(2));
  const int was = VTraceMemory;
  VTraceMemory = 1;
  const long blocks = vcore_test::counters().blocks;
  EXPECT_EQ(values[indices].ToTuple().Length(), 2);  // the positions are a block of the library's
  VTraceMemory = was;
  EXPECT_EQ(vcore_test::counters().blocks, blocks);
  std::lock_guard<std::mutex> lock(g_tags_mu);
  EXPECT_GE(g_tags.count(-112), 1u) << "no block with the library's tag";
  EXPECT_EQ(g_tags.count(-112), g_tags.size()) << "a block of the library's with another tag";
}

}  // namespace
