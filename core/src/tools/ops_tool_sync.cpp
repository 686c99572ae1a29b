// ops_tool_sync.cpp: mutexes, events, conditions and barriers, each a state guarded by the tool's
// own std::mutex and waited for on its own std::condition_variable, and get_current_vthread_id.
//
// Every wait can be ended by a clear of the tool (clear_* or clear_all_*): the waiter wakes and
// fails with kErrHandle. A mutex knows its owner by its thread_serial(), which no later thread
// takes over: an unlock by another thread is refused (kErrLockNotHeld), and a thread that locks a
// mutex of type "sleep" it already holds is refused (kErrLockHeld) instead of deadlocking; type
// "recursive" counts the nested locks.
#include <chrono>
#include <cstdint>
#include <set>

#include "runtime/operators.h"
#include "runtime/thread_serial.h"
#include "semantic_types.h"
#include "tools.h"

namespace vcore {
namespace tools {
namespace {

// ---- mutexes ----

struct Mutex : WaitTool {
  bool recursive = false;
  std::uint64_t owner = 0;  // under mu: thread_serial() of the holder, 0 while depth is 0
  long depth = 0;         // under mu

  // In a forked child: a mutex that the forking thread holds is held by the child's thread (its
  // serial is the forking thread's), so its unlock works; one that a gone thread holds would never
  // be unlocked, and is refused as a tool a gone thread held.
  void forget_gone_threads() override {
    if (depth > 0 && owner != thread_serial()) held_at_fork = true;
  }
};

unsigned op_create_mutex(OpContext& ctx) {
  std::vector<GenParam> params;
  unsigned c = gen_params(ctx, 0, 1, &params);
  if (c != kOk) return c;
  auto m = std::make_shared<Mutex>();
  for (const GenParam& p : params) {
    std::string value = p.value.type == V_TYPE_STRING && p.value.par.s ? p.value.par.s : "";
    if (p.name != "type") return fail(ctx, kErrParamValue, "unknown attribute '" + p.name + "'");
    if (value == "recursive")
      m->recursive = true;
    else if (value != "sleep")
      return fail(ctx, kErrParamValue, "mutex type 'sleep' or 'recursive' expected");
  }
  return out_new_tool(ctx, vsem::kMutex, std::move(m), true);
}

unsigned op_lock_mutex(OpContext& ctx) {
  LockedTool<Mutex> m;
  unsigned c = m.read(ctx, 0, vsem::kMutex);
  if (c != kOk) return c;
  const std::uint64_t me = thread_serial();
  if (m->depth > 0 && m->owner == me) {
    if (!m->recursive) return fail(ctx, kErrLockHeld, "the calling thread already holds this mutex");
    ++m->depth;
    return kOk;
  }
  m->cv.wait(m.held(), [&] { return m->cleared || m->depth == 0; });
  if (m->cleared) return cleared_error(ctx, vsem::kMutex);
  m->owner = me;
  m->depth = 1;
  return kOk;
}

// try_lock_mutex answers 1 when it locked the mutex, 0 when another thread holds it (or the caller
// holds a non-recursive one).
unsigned op_try_lock_mutex(OpContext& ctx) {
  LockedTool<Mutex> m;
  unsigned c = m.read(ctx, 0, vsem::kMutex);
  if (c != kOk) return c;
  const std::uint64_t me = thread_serial();
  Vlong locked = 0;
  if (m->depth == 0) {
    m->owner = me;
    m->depth = 1;
    locked = 1;
  } else if (m->owner == me && m->recursive) {
    ++m->depth;
    locked = 1;
  }
  m.unlock();
  return out_long(ctx, 0, locked);
}

unsigned op_unlock_mutex(OpContext& ctx) {
  LockedTool<Mutex> m;
  unsigned c = m.read(ctx, 0, vsem::kMutex);
  if (c != kOk) return c;
  if (m->depth == 0 || m->owner != thread_serial())
    return fail(ctx, kErrLockNotHeld, "the calling thread does not hold this mutex");
  if (--m->depth > 0) return kOk;
  m->owner = 0;
  m.unlock();
  m->cv.notify_one();
  return kOk;
}

unsigned op_clear_mutex(OpContext& ctx) { return clear_tools(ctx, vsem::kMutex); }

// ---- events: counting signals ----

struct Event : WaitTool {
  Vlong count = 0;  // signals not yet taken (under mu)
};

unsigned op_create_event(OpContext& ctx) {
  unsigned c = no_gen_params(ctx, 0, 1);
  if (c != kOk) return c;
  return out_new_tool(ctx, vsem::kEvent, std::make_shared<Event>(), true);
}

unsigned op_signal_event(OpContext& ctx) {
  LockedTool<Event> e;
  unsigned c = e.read(ctx, 0, vsem::kEvent);
  if (c != kOk) return c;
  ++e->count;
  e.unlock();
  e->cv.notify_one();
  return kOk;
}

unsigned op_wait_event(OpContext& ctx) {
  LockedTool<Event> e;
  unsigned c = e.read(ctx, 0, vsem::kEvent);
  if (c != kOk) return c;
  e->cv.wait(e.held(), [&] { return e->cleared || e->count > 0; });
  if (e->cleared) return cleared_error(ctx, vsem::kEvent);
  --e->count;
  return kOk;
}

// try_wait_event answers 1 when it took a signal, 0 when none was there.
unsigned op_try_wait_event(OpContext& ctx) {
  LockedTool<Event> e;
  unsigned c = e.read(ctx, 0, vsem::kEvent);
  if (c != kOk) return c;
  Vlong taken = 0;
  if (e->count > 0) {
    --e->count;
    taken = 1;
  }
  e.unlock();
  return out_long(ctx, 0, taken);
}

unsigned op_clear_event(OpContext& ctx) { return clear_tools(ctx, vsem::kEvent); }

// ---- conditions ----

// A signal wakes the longest-waiting thread among those already waiting, and a broadcast all of them:
// each waiter has an arrival number, and a signal moves the lowest waiting one into the woken set, so
// a thread that starts to wait after the signal can never take it from the thread it was meant for.
struct Condition : WaitTool {
  unsigned long long arrivals = 0;      // under mu
  std::set<unsigned long long> waiting;  // under mu: arrival numbers not yet woken
  std::set<unsigned long long> woken;    // under mu: woken, not yet returned

  // In a forked child every waiter, woken or not, was a thread of the parent: a signal of the
  // child goes to the child's own waiters only.
  void forget_gone_threads() override {
    waiting.clear();
    woken.clear();
  }
};

unsigned op_create_condition(OpContext& ctx) {
  unsigned c = no_gen_params(ctx, 0, 1);
  if (c != kOk) return c;
  return out_new_tool(ctx, vsem::kCondition, std::make_shared<Condition>(), true);
}

unsigned op_signal_condition(OpContext& ctx) {
  LockedTool<Condition> cond;
  unsigned c = cond.read(ctx, 0, vsem::kCondition);
  if (c != kOk) return c;
  if (cond->waiting.empty()) return kOk;  // nobody to wake: a signal is not kept
  cond->woken.insert(*cond->waiting.begin());
  cond->waiting.erase(cond->waiting.begin());
  cond.unlock();
  cond->cv.notify_all();  // the one woken finds its number in the woken set
  return kOk;
}

unsigned op_broadcast_condition(OpContext& ctx) {
  LockedTool<Condition> cond;
  unsigned c = cond.read(ctx, 0, vsem::kCondition);
  if (c != kOk) return c;
  cond->woken.insert(cond->waiting.begin(), cond->waiting.end());
  cond->waiting.clear();
  cond.unlock();
  cond->cv.notify_all();
  return kOk;
}

// wait_condition(Condition, Mutex) and timed_wait_condition(Condition, Mutex, Timeout): the caller
// must hold the mutex; it is released for the wait and held again when the call returns, also after
// a timeout (kErrTimeout). Timeout: microseconds, 0 to 1e14.
unsigned wait_condition(OpContext& ctx, bool timed) {
  LockedTool<Condition> cond;
  LockedTool<Mutex> m;
  Vlong micros = 0;
  unsigned c = cond.pick(ctx, 0, vsem::kCondition);
  if (c == kOk) c = m.pick(ctx, 1, vsem::kMutex);
  if (c == kOk && timed) c = in_long(ctx, 2, &micros);
  if (c != kOk) return c;
  // The bound (about three years) keeps the deadline inside the clock's range.
  if (micros < 0 || micros > 100000000000000LL)
    return fail(ctx, kErrParamValue, input_name(ctx, 2) + ": microseconds from 0 to 1e14 expected");
  const std::uint64_t me = thread_serial();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);

  // Lock order: the condition's lock, then the mutex's; the mutex is given up while the
  // condition's lock is held, so a signal sent right after cannot be missed.
  if ((c = cond.lock(ctx)) != kOk || (c = m.lock(ctx)) != kOk) return c;
  if (m->depth == 0 || m->owner != me) return fail(ctx, kErrLockNotHeld, "the calling thread does not hold the mutex");
  const long depth = m->depth;
  m->depth = 0;
  m->owner = 0;
  m.unlock();
  m->cv.notify_one();
  const unsigned long long me_arrival = ++cond->arrivals;
  cond->waiting.insert(me_arrival);
  auto woken = [&] { return cond->cleared || cond->woken.count(me_arrival) > 0; };
  if (timed)
    cond->cv.wait_until(cond.held(), deadline, woken);
  else
    cond->cv.wait(cond.held(), woken);
  // Decided under the lock: a signal that chose this waiter before its time ran out still counts.
  const bool signalled = cond->woken.erase(me_arrival) > 0;
  if (!signalled) cond->waiting.erase(me_arrival);
  const bool cleared = cond->cleared;
  cond.unlock();

  // The mutex is taken again without the condition's lock, so signallers are not held up.
  {
    std::unique_lock<std::mutex> ml(m->mu);
    m->cv.wait(ml, [&] { return m->cleared || m->depth == 0; });
    if (m->cleared) return cleared_error(ctx, vsem::kMutex);
    m->owner = me;
    m->depth = depth;
  }
  if (cleared) return cleared_error(ctx, vsem::kCondition);
  if (!signalled) return fail(ctx, kErrTimeout, "not signalled within " + std::to_string(micros) + " us");
  return kOk;
}

unsigned op_wait_condition(OpContext& ctx) { return wait_condition(ctx, false); }
unsigned op_timed_wait_condition(OpContext& ctx) { return wait_condition(ctx, true); }
unsigned op_clear_condition(OpContext& ctx) { return clear_tools(ctx, vsem::kCondition); }

// ---- barriers ----

struct Barrier : WaitTool {
  Vlong team = 1;
  Vlong arrived = 0;             // under mu
  unsigned long long round = 0;  // under mu; a full team starts the next round

  // In a forked child the threads that had arrived are gone: the child's team arrives anew.
  void forget_gone_threads() override { arrived = 0; }
};

unsigned op_create_barrier(OpContext& ctx) {
  Vlong team;
  unsigned c = no_gen_params(ctx, 0, 1);
  if (c == kOk) c = in_long(ctx, 2, &team);
  if (c != kOk) return c;
  if (team < 1) return fail(ctx, kErrParamValue, input_name(ctx, 2) + " must be 1 or more");
  auto b = std::make_shared<Barrier>();
  b->team = team;
  return out_new_tool(ctx, vsem::kBarrier, std::move(b), true);
}

unsigned op_wait_barrier(OpContext& ctx) {
  LockedTool<Barrier> b;
  unsigned c = b.read(ctx, 0, vsem::kBarrier);
  if (c != kOk) return c;
  const unsigned long long round = b->round;
  if (++b->arrived == b->team) {
    b->arrived = 0;
    ++b->round;
    b.unlock();
    b->cv.notify_all();
    return kOk;
  }
  b->cv.wait(b.held(), [&] { return b->cleared || b->round != round; });
  if (b->round != round) return kOk;  // the team was complete before any clear
  return cleared_error(ctx, vsem::kBarrier);
}

unsigned op_clear_barrier(OpContext& ctx) { return clear_tools(ctx, vsem::kBarrier); }

// ---- clear_all_* ----

unsigned op_clear_all_mutexes(OpContext&) {
  registry(vsem::kMutex).shutdown_all();
  return kOk;
}
unsigned op_clear_all_events(OpContext&) {
  registry(vsem::kEvent).shutdown_all();
  return kOk;
}
unsigned op_clear_all_conditions(OpContext&) {
  registry(vsem::kCondition).shutdown_all();
  return kOk;
}
unsigned op_clear_all_barriers(OpContext&) {
  registry(vsem::kBarrier).shutdown_all();
  return kOk;
}

// ---- threads ----

// A number for the calling thread, unique for the life of the process (never reused): the serial
// by which the mutexes know their holder.
unsigned op_get_current_vthread_id(OpContext& ctx) { return out_long(ctx, 0, static_cast<Vlong>(thread_serial())); }

}  // namespace

void register_sync_ops() {
  register_op(vop::kClearAllConditions, op_clear_all_conditions);
  register_op(vop::kClearCondition, op_clear_condition);
  register_op(vop::kBroadcastCondition, op_broadcast_condition);
  register_op(vop::kSignalCondition, op_signal_condition);
  register_op(vop::kTimedWaitCondition, op_timed_wait_condition);
  register_op(vop::kWaitCondition, op_wait_condition);
  register_op(vop::kCreateCondition, op_create_condition);
  register_op(vop::kClearAllBarriers, op_clear_all_barriers);
  register_op(vop::kClearBarrier, op_clear_barrier);
  register_op(vop::kWaitBarrier, op_wait_barrier);
  register_op(vop::kCreateBarrier, op_create_barrier);
  register_op(vop::kClearAllEvents, op_clear_all_events);
  register_op(vop::kClearEvent, op_clear_event);
  register_op(vop::kSignalEvent, op_signal_event);
  register_op(vop::kTryWaitEvent, op_try_wait_event);
  register_op(vop::kWaitEvent, op_wait_event);
  register_op(vop::kCreateEvent, op_create_event);
  register_op(vop::kClearAllMutexes, op_clear_all_mutexes);
  register_op(vop::kClearMutex, op_clear_mutex);
  register_op(vop::kUnlockMutex, op_unlock_mutex);
  register_op(vop::kTryLockMutex, op_try_lock_mutex);
  register_op(vop::kLockMutex, op_lock_mutex);
  register_op(vop::kCreateMutex, op_create_mutex);
  register_op(vop::kGetCurrentVthreadId, op_get_current_vthread_id);
}

}  // namespace tools
}  // namespace vcore
