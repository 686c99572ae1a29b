// deep_release_test.cpp: chains of tools each holding the next (dictionaries, messages, queues
// holding messages, the two stores in turn inside mixed tuples, a head owned only by an integer),
// let go by their last reference or a clear of the head, on the main thread and on a thread with
// a small stack. Releasing a tool releases what it held; the chain must end without exhausting the
// stack, and every tool of it must go.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>
#include <utility>

#include "VeskarLib/VOperators.h"
#include "VeskarLib/VTuple.h"
#include "veskarcore/veskarcore.h"
#include "veskarcore/veskarcore_testctl.h"
#include "support/tools_support.h"

namespace tools_test {
namespace {

using namespace VeskarLib;

// Far deeper than a release that recursed once per tool could go on the main thread's stack (a few
// ten thousand tools), and on the small thread's; the sanitizers' builds, whose frames are larger
// and whose every step is slower, go half as deep.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kMainDepth = 100000;
#else
constexpr int kMainDepth = 200000;
#endif
constexpr int kSmallDepth = 20000;
// The stack of the small thread: a recursion of a few hundred tools would overflow it.
constexpr size_t kSmallStack = size_t(64) << 10;

// The head of a chain of `depth` tools, each but the last holding the next; only the chain
// holds the tools behind the head.
using Build = std::function<VTuple(int depth)>;

// Stores made by `create`, each but the last holding the next under a key through `set`.
VTuple StoreChain(int depth, const std::function<void(VTuple*)>& create,
                  const std::function<void(const VTuple&, const VTuple&)>& set) {
  VTuple next;
  for (int k = 0; k < depth; ++k) {
    VTuple store;
    create(&store);
    if (k > 0) set(store, next);
    next = store;
  }
  return next;
}

VTuple DictChain(int depth) {
  return StoreChain(depth, [](VTuple* d) { CreateDict(d); }, [](const VTuple& d, const VTuple& v) { SetDictTuple(d, "next", v); });
}

VTuple MessageChain(int depth) {
  return StoreChain(depth, [](VTuple* m) { CreateMessage(m); }, [](const VTuple& m, const VTuple& v) { SetMessageTuple(m, 7, v); });
}

// Each queue holds one waiting message, which holds the next queue.
VTuple QueueChain(int depth) {
  VTuple next;
  for (int k = 0; k < depth; ++k) {
    VTuple q;
    CreateMessageQueue(&q);
    if (k > 0) {
      VTuple m;
      CreateMessage(&m);
      SetMessageTuple(m, "next", next);
      EnqueueMessage(q, m, VTuple(), VTuple());
    }
    next = q;
  }
  return next;
}

// Dictionaries and messages in turn, each holding the next among other values of a mixed tuple.
VTuple MixedChain(int depth) {
  VTuple next;
  for (int k = 0; k < depth; ++k) {
    VTuple tool;
    const VTuple value = k > 0 ? Mixed({CL(k), CH(H(next)), CS("between")}) : VTuple();
    if (k % 2 == 0) {
      CreateDict(&tool);
      if (k > 0) SetDictTuple(tool, "next", value);
    } else {
      CreateMessage(&tool);
      SetMessageTuple(tool, "next", value);
    }
    next = tool;
  }
  return next;
}

// How the chain is let go, given its head (the only reference the test holds).
using Drop = std::function<void(VTuple head)>;

void LastReference(VTuple head) { head = VTuple(); }
void ClearOfTheHead(VTuple head) { ClearHandle(head); }

// The head handed to an integer owner (a share of external ownership), which then gives it back.
struct IntegerOwner {
  _Vhandle* h = nullptr;
  VTuple Take(VTuple head) {
    h = H(head);
    Vlong count = 0;
    EXPECT_EQ(VLIAcquireExternalOwnership(h, &count), 2u);
    return VTuple();  // the tuple's reference goes: the share is the last
  }
};

// Runs f on a thread of its own whose stack has `bytes`.
void OnSmallStack(size_t bytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

TEST(DeepRelease, AChainOfAnyDepthEndsOnAnyStackAndLeavesNothing) {
  struct Chain {
    const char* what;
    Build build;
    Drop drop;
    bool integer_owner;  // the head's last reference is an integer's share
  };
  const Chain chains[] = {
      {"dictionaries, last reference", DictChain, LastReference, false},
      {"dictionaries, clear of the head", DictChain, ClearOfTheHead, false},
      {"dictionaries, owned by an integer", DictChain, LastReference, true},
      {"messages, last reference", MessageChain, LastReference, false},
      {"queues holding messages, last reference", QueueChain, LastReference, false},
      {"queues holding messages, clear of the head", QueueChain, ClearOfTheHead, false},
      {"dictionaries and messages in mixed tuples", MixedChain, LastReference, false},
  };
  struct Thread {
    const char* what;
    bool small;
    int depth;
  };
  const Thread threads[] = {{"the main thread", false, kMainDepth}, {"a thread with a 64 KiB stack", true, kSmallDepth}};
  for (const Chain& c : chains) {
    for (const Thread& t : threads) {
      SCOPED_TRACE(std::string(c.what) + " on " + t.what);
      const vcore_test::Counters before = vcore_test::counters();
      VTuple head = c.build(t.depth);
      IntegerOwner owner;
      if (c.integer_owner) head = owner.Take(std::move(head));
      std::function<void()> drop = [&] {
        if (c.integer_owner)
          EXPECT_EQ(VLIReleaseExternalOwnership(owner.h), 2u);
        else
          c.drop(std::move(head));
      };
      if (t.small)
        OnSmallStack(kSmallStack, drop);
      else
        drop();
      head = VTuple();  // what a clear left: the head's empty shell
      EXPECT_EQ(vcore_test::counters(), before) << vcore_test::describe(vcore_test::counters()) << " after, "
                                                << vcore_test::describe(before) << " before";
    }
  }
}

}  // namespace
}  // namespace tools_test
