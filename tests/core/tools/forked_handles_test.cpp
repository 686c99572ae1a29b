// forked_handles_test.cpp: every kind of handle the fork step knows, met by a forked child in each
// state a parent thread can leave it in: free at the fork, a parent thread inside a call (holding
// the tool's lock), a parent thread waiting in it, the forking thread holding it (with a parent
// thread waiting for it). In each, the child uses it, signals or unlocks it (a waiter of the
// child's own must get the signal, and must not pass before it), clears it by its own clear or by
// clear_all_* (the cleared handle then answers the cleared code), or only ends with exit(). Each
// child is bounded: one that hangs is killed and counts as a failure. The parent's handle then
// works as before the fork: a file holds the parent's bytes once (none of those buffered at the
// fork written by the child) and the child's where it wrote them and ended through exit(); beside
// a socket, the parent's listener and connection still work. Label "concurrency": CI runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VeskarLib/VException.h"
#include "error_codes.h"
#include "support/child_process.h"
#include "support/raw_socket.h"
#include "support/served_socket.h"
#include "support/temp_file.h"
#include "support/thread_state.h"
#include "support/tools_support.h"
#include "veskarcore/veskarcore.h"

namespace tools_test {
namespace {

using namespace VeskarLib;
using namespace verr;

constexpr auto kLong = std::chrono::seconds(10);

// The states a parent thread can leave a handle in at the fork.
enum State { kFree, kInside, kWaiting, kForkerHolds };
const char* const kStateNames[] = {"free at the fork", "a parent thread inside a call", "a parent thread waiting",
                                   "the forking thread holding it"};
// What the child does.
enum Column { kUse, kSignal, kClear, kClearAll, kExit };
const char* const kColumnNames[] = {"use", "signal or unlock", "clear or close", "clear_all_*", "exit"};

using Call = std::function<unsigned(const VTuple&)>;

// One kind of handle: how it is made, used, waited on and cleared. `hold` takes what a waiter waits
// for (a mutex's lock); `wait` waits and answers (ending what it took); `release` lets one waiter
// through. Kinds without waiters have no wait. A null clear_all: the kind has none.
struct Kind {
  const char* name;
  std::function<VTuple()> make;
  Call use;
  Call hold;     // may be null: nothing to take
  Call wait;     // null: the kind has no waiters
  Call release;  // the signal or unlock of the column; for a kind without waiters, a second use
  Call clear;  // null: the kind has none
  std::function<unsigned()> clear_all;
  Call drop;  // the parent's cleanup
  bool tool = true;  // a tool, whose lock a parent thread inside a call holds (hold_tool_lock)
  bool use_starts_thread = false;  // its use is a round with a thread of its own
  bool signal_lost = false;        // a signal with nobody waiting is not kept (released until it lands)
  // What the parent sees after its cleanup that the kind's calls do not answer (the bytes a file
  // holds): empty when it is as it should be. Null: nothing.
  std::function<std::string(State, Column)> check = nullptr;
};

// The procedure thread (and its context) whose local variable lock the table meets.
void* g_vcontext = nullptr;
void* g_vthread = nullptr;

// A parent thread that runs one call from before a fork until after it.
using ParentThread = veskar_test::CallAsleep;

// A thread of the child that waits: it must still wait after a while (nobody let it through), and
// answer kOk once released.
unsigned WaiterOfTheChild(const Kind& kind, const VTuple& h) {
  if (kind.hold && kind.hold(h) != kOk) return 90;
  std::promise<unsigned> answer;
  std::future<unsigned> done = answer.get_future();
  std::thread waiter([&] { answer.set_value(kind.wait(h)); });
  if (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::timeout) {
    waiter.detach();
    return 91;  // passed without a signal (a gone thread's place counted)
  }
  // A kind that keeps no signal while nobody waits is released until its waiter ends; any other
  // once (a second arrival at a barrier would wait for a third).
  unsigned released = kOk;
  do released = kind.release(h);
  while (kind.signal_lost && released == kOk && done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready);
  if (released != kOk) {
    waiter.detach();
    return 92;
  }
  if (done.wait_for(kLong) != std::future_status::ready) {
    waiter.detach();
    return 93;
  }
  waiter.join();
  return done.get() == kOk ? 0 : 94;
}

// What the child's use and signal answer: 9069 where a gone thread held the handle.
unsigned Expected(const Kind& kind, State state) {
  return state == kInside || (state == kWaiting && kind.hold) ? kErrForkedInUse : kOk;
}

// Whether the child of a row starts a thread of its own: the thread sanitizer cannot follow one
// there (it takes the new thread for a gone thread of the parent with the same id, and dies).
[[maybe_unused]] bool ChildStartsAThread(const Kind& kind, State state, Column column) {
  if (kind.use_starts_thread) return true;
  return Expected(kind, state) == kOk && column == kSignal && kind.wait;
}

// What the child answers for one column, 0 when each step answered as it should.
int ChildRuns(const Kind& kind, State state, Column column, const VTuple& h) {
  const unsigned expected = Expected(kind, state);
  if (state == kForkerHolds && kind.release(h) != kOk) return 1;  // its unlock works in the child
  switch (column) {
    case kUse:
      if (kind.use(h) != expected) return 2;
      if (kind.use(h) != expected) return 3;
      if (kind.tool) {
        // Asked whether the handle is valid, the child answers at once, and as its use did in
        // every state: a tool a gone thread held is refused by every operation, so it is not;
        // one the child may use is.
        VTuple valid;
        try {
          TupleIsValidHandle(h, &valid);
        } catch (const VException&) {
          return 10;
        }
        if (valid[0].L() != (expected == kOk ? 1 : 0)) return expected == kOk ? 12 : 11;
      }
      break;
    case kSignal:
      if (expected != kOk) return kind.release(h) == expected ? 0 : 4;
      if (!kind.wait) return kind.release(h) == kOk ? 0 : 5;
      if (int w = static_cast<int>(WaiterOfTheChild(kind, h))) return w;
      if (kind.use(h) != kOk) return 6;
      break;
    case kClear:
    case kClearAll:
      if ((column == kClear ? kind.clear(h) : kind.clear_all()) != kOk) return 7;
      if (kind.use(h) != kErrHandle) return 8;  // the cleared code, not 9069
      break;
    case kExit:
      if (kind.use(h) != expected) return 9;
      std::exit(0);  // the process's exit with the handle as it is (static destructors, streams)
  }
  return 0;
}

// The parent's side of a state: what it set up before the fork and ends after it.
struct Scene {
  std::vector<std::unique_ptr<ParentThread>> threads;
  std::function<void()> end;  // lets the parent threads finish
};

Scene LeaveInState(const Kind& kind, State state, const VTuple& h) {
  Scene s;
  switch (state) {
    case kFree:
      break;
    case kInside: {
      auto release = std::make_shared<std::promise<void>>();
      std::shared_future<void> go = release->get_future().share();
      s.threads.push_back(std::make_unique<ParentThread>([h, go] {
        if (!vcore_test::hold_tool_lock(H(h))) return 50u;
        go.wait();
        vcore_test::release_tool_lock(H(h));
        return unsigned(kOk);
      }));
      s.end = [release] { release->set_value(); };
      break;
    }
    case kWaiting:
      if (kind.hold) {  // another parent thread holds what it waits for
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> go = release->get_future().share();
        s.threads.push_back(std::make_unique<ParentThread>([&kind, h, go] {
          if (kind.hold(h) != kOk) return 51u;
          go.wait();
          return kind.release(h);
        }));
        s.end = [release] { release->set_value(); };
      }
      s.threads.push_back(std::make_unique<ParentThread>([&kind, h] { return kind.wait(h); }));
      if (!kind.hold) s.end = [&kind, h] { EXPECT_EQ(kind.release(h), kOk); };
      break;
    case kForkerHolds:
      EXPECT_EQ(kind.hold(h), kOk);
      s.threads.push_back(std::make_unique<ParentThread>([&kind, h] { return kind.wait(h); }));
      s.end = [&kind, h] { EXPECT_EQ(kind.release(h), kOk); };
      break;
  }
  return s;
}

// The bytes a use of a file writes: whose they are.
const char* OwnBytes(pid_t parent) { return ::getpid() == parent ? "+parent" : "+child"; }

// The listener and connection of the socket kind, made anew for each row.
std::unique_ptr<veskar_test::Served> g_served;

// Whether the parent's listener and connection of g_served still work: a value each way on the
// connection, and a new connection accepted and served.
unsigned ParentSocketsWork() {
  if (send_data(g_served->accepted, "i", 5, VTuple()) != kOk) return 70;
  if (veskar_test::RawRead(g_served->peer, 4) != veskar_test::Int32(5)) return 71;
  if (veskar_test::Received(g_served->peer, g_served->accepted) != 7) return 72;
  const int next = veskar_test::RawConnect(g_served->port);
  VTuple second;
  unsigned c = socket_accept_connect(g_served->server, "true", &second);
  if (c == kOk) c = veskar_test::Received(next, second) == 7 ? kOk : 73u;
  ::close(next);
  if (second.Length() > 0) close_socket(second);
  return c;
}

// Every kind; the file kind's bytes go to the file at `path`.
std::vector<Kind> Kinds(const std::string& path) {
  const double pose[] = {0, 0, 0, 0, 0, 0, 0};
  std::vector<Kind> kinds;
  kinds.push_back({"mutex",
                   [] {
                     VTuple m;
                     EXPECT_EQ(create_mutex(VTuple(), VTuple(), &m), kOk);
                     return m;
                   },
                   [](const VTuple& m) {
                     VTuple busy;
                     unsigned c = try_lock_mutex(m, &busy);
                     if (c != kOk) return c;
                     if (L(busy) != 1) return 60u;
                     return unlock_mutex(m);
                   },
                   [](const VTuple& m) { return lock_mutex(m); },
                   [](const VTuple& m) {
                     unsigned c = lock_mutex(m);
                     return c != kOk ? c : unlock_mutex(m);
                   },
                   [](const VTuple& m) { return unlock_mutex(m); }, [](const VTuple& m) { return clear_mutex(m); },
                   [] { return clear_all_mutexes(); }, [](const VTuple& m) { return clear_mutex(m); }});
  kinds.push_back({"event",
                   [] {
                     VTuple e;
                     EXPECT_EQ(create_event(VTuple(), VTuple(), &e), kOk);
                     return e;
                   },
                   [](const VTuple& e) {
                     VTuple busy;
                     unsigned c = signal_event(e);
                     if (c == kOk) c = try_wait_event(e, &busy);
                     return c != kOk ? c : L(busy) == 1 ? kOk : 61u;
                   },
                   nullptr, [](const VTuple& e) { return wait_event(e); },
                   [](const VTuple& e) { return signal_event(e); }, [](const VTuple& e) { return clear_event(e); },
                   [] { return clear_all_events(); }, [](const VTuple& e) { return clear_event(e); }});
  kinds.push_back({"condition",
                   [] {
                     VTuple c;
                     EXPECT_EQ(create_condition(VTuple(), VTuple(), &c), kOk);
                     return c;
                   },
                   [](const VTuple& c) { return signal_condition(c); }, nullptr,
                   [](const VTuple& c) {
                     // Its own mutex, made and cleared around the wait.
                     VTuple m;
                     unsigned code = create_mutex(VTuple(), VTuple(), &m);
                     if (code == kOk) code = lock_mutex(m);
                     if (code == kOk) code = timed_wait_condition(c, m, VTuple(Vlong(5000000)));
                     if (code == kOk) code = unlock_mutex(m);
                     clear_mutex(m);
                     return code;
                   },
                   [](const VTuple& c) { return signal_condition(c); },
                   [](const VTuple& c) { return clear_condition(c); }, [] { return clear_all_conditions(); },
                   [](const VTuple& c) { return clear_condition(c); }, true, false, true});
  kinds.push_back({"barrier of two",
                   [] {
                     VTuple b;
                     EXPECT_EQ(create_barrier(VTuple(), VTuple(), 2, &b), kOk);
                     return b;
                   },
                   [](const VTuple& b) {
                     // A use is a whole round: a thread of its own arrives with the caller.
                     auto other = std::async(std::launch::async, [b] { return wait_barrier(b); });
                     const unsigned mine = wait_barrier(b);
                     if (other.wait_for(kLong) != std::future_status::ready) return 62u;
                     const unsigned theirs = other.get();
                     return mine != kOk ? mine : theirs;
                   },
                   nullptr, [](const VTuple& b) { return wait_barrier(b); },
                   [](const VTuple& b) { return wait_barrier(b); }, [](const VTuple& b) { return clear_barrier(b); },
                   [] { return clear_all_barriers(); }, [](const VTuple& b) { return clear_barrier(b); }, true, true});
  kinds.push_back({"message queue",
                   [] {
                     VTuple q;
                     EXPECT_EQ(create_message_queue(&q), kOk);
                     return q;
                   },
                   [](const VTuple& q) {
                     VTuple n;
                     return get_message_queue_param(q, "message_num", &n);
                   },
                   nullptr,
                   [](const VTuple& q) {
                     VTuple m;
                     unsigned c = dequeue_message(q, "timeout", 5.0, &m);
                     if (c == kOk) clear_message(m);
                     return c;
                   },
                   [](const VTuple& q) {
                     VTuple m;
                     unsigned c = create_message(&m);
                     if (c == kOk) c = enqueue_message(q, m, VTuple(), VTuple());
                     clear_message(m);
                     return c;
                   },
                   [](const VTuple& q) { return clear_message_queue(q); }, nullptr,
                   [](const VTuple& q) { return clear_message_queue(q); }});
  kinds.push_back({"window",
                   [] {
                     VTuple w;
                     EXPECT_EQ(open_window(0, 0, 64, 48, 0, "invisible", "", &w), kOk);
                     return w;
                   },
                   [](const VTuple& w) { return disp_circle(w, 10.0, 10.0, 5.0); }, nullptr, nullptr,
                   [](const VTuple& w) {
                     VTuple r, c, wd, ht;
                     return get_window_extents(w, &r, &c, &wd, &ht);
                   },
                   [](const VTuple& w) { return close_window(w); }, nullptr,
                   [](const VTuple& w) { return close_window(w); }});
  kinds.push_back({"matrix",
                   [] {
                     VTuple m;
                     EXPECT_EQ(create_matrix(3, 3, 1.0, &m), kOk);
                     return m;
                   },
                   [](const VTuple& m) {
                     VTuple v;
                     return get_value_matrix(m, 1, 1, &v);
                   },
                   nullptr, nullptr, [](const VTuple& m) { return set_value_matrix(m, 0, 0, 2.0); },
                   [](const VTuple& m) { return clear_matrix(m); }, nullptr,
                   [](const VTuple& m) { return clear_matrix(m); }});
  kinds.push_back({"3D object model",
                   [] {
                     VTuple m;
                     EXPECT_EQ(gen_object_model_3d_from_points(1.0, 2.0, 3.0, &m), kOk);
                     return m;
                   },
                   [](const VTuple& m) {
                     VTuple n;
                     return get_object_model_3d_params(m, "num_points", &n);
                   },
                   nullptr, nullptr,
                   [](const VTuple& m) {
                     VTuple n;
                     return get_object_model_3d_params(m, "num_points", &n);
                   },
                   [](const VTuple& m) { return clear_object_model_3d(m); }, [] { return clear_all_object_model_3d(); },
                   [](const VTuple& m) { return clear_object_model_3d(m); }});
  kinds.push_back({"3D scene",
                   [] {
                     VTuple s;
                     EXPECT_EQ(create_scene_3d(&s), kOk);
                     return s;
                   },
                   [pose](const VTuple& s) {
                     VTuple model, index;
                     unsigned c = gen_object_model_3d_from_points(1.0, 2.0, 3.0, &model);
                     if (c == kOk) c = add_scene_3d_instance(s, model, VTuple(pose, 7), &index);
                     clear_object_model_3d(model);
                     return c;
                   },
                   nullptr, nullptr,
                   [pose](const VTuple& s) {
                     VTuple model, index;
                     unsigned c = gen_object_model_3d_from_points(1.0, 2.0, 3.0, &model);
                     if (c == kOk) c = add_scene_3d_instance(s, model, VTuple(pose, 7), &index);
                     if (c == kOk) c = set_scene_3d_instance_pose(s, index, VTuple(pose, 7));
                     clear_object_model_3d(model);
                     return c;
                   },
                   [](const VTuple& s) { return clear_scene_3d(s); }, nullptr,
                   [](const VTuple& s) { return clear_scene_3d(s); }});
  kinds.push_back({"tool record",
                   [] {
                     VObject image;
                     EXPECT_EQ(gen_image_const(&image, "byte", 8, 6), kOk);
                     VTuple m;
                     EXPECT_EQ(create_shape_model(image, 4, -0.5, 1.0, "auto", "none", "use_polarity", 30, 10, &m), kOk);
                     return m;
                   },
                   [](const VTuple& m) {
                     VTuple item;
                     unsigned c = serialize_shape_model(m, &item);
                     if (c == kOk) clear_serialized_item(item);
                     return c;
                   },
                   nullptr, nullptr,
                   [](const VTuple& m) {
                     // In a tuple, which serialises the record without the record's operators.
                     VTuple item;
                     unsigned c = serialize_tuple(m, &item);
                     if (c == kOk) clear_serialized_item(item);
                     return c;
                   },
                   [](const VTuple& m) { return clear_shape_model(m); }, [] { return clear_all_shape_models(); },
                   [](const VTuple& m) { return clear_shape_model(m); }});
  // The variable locks of procedure threads: the global one, and the local one of a context (of
  // its thread g_vthread, made with the kind's handle and cleared with it).
  for (const bool global : {true, false}) {
    auto lock = [global](const VTuple&) { return global ? VXThreadLockGlobalVar(nullptr) : VXThreadLockLocalVar(g_vthread, nullptr); };
    auto unlock = [global](const VTuple&) { return global ? VXThreadUnlockGlobalVar(nullptr) : VXThreadUnlockLocalVar(g_vthread); };
    kinds.push_back({global ? "global variable lock" : "local variable lock",
                     [global] {
                       if (!global) {
                         EXPECT_EQ(VXCreateVThreadContext(&g_vcontext), kOk);
                         EXPECT_EQ(VXCreateVThread(g_vcontext, &g_vthread), kOk);
                       }
                       return VTuple();
                     },
                     [lock, unlock](const VTuple& h) {
                       unsigned c = lock(h);
                       return c != kOk ? c : unlock(h);
                     },
                     lock,
                     [lock, unlock](const VTuple& h) {
                       unsigned c = lock(h);
                       return c != kOk ? c : unlock(h);
                     },
                     unlock, nullptr, nullptr,
                     [global](const VTuple&) { return global ? unsigned(kOk) : VXClearVThreadContext(g_vcontext); },
                     false});
  }
  // A file opened for output, with bytes of the parent's in its stream at the fork. Its use writes
  // bytes that name the process: a child's go out only where it writes and ends through exit(),
  // which flushes its streams (_exit ends the other columns' children); none of the parent's
  // bytes buffered at the fork is written by the child, whatever the column.
  const pid_t parent = ::getpid();
  const std::string buffered = "the parent's buffered bytes";
  auto write_own = [parent](const VTuple& f) { return fwrite_string(f, OwnBytes(parent)); };
  kinds.push_back({"file",
                   [path, buffered] {
                     VTuple f;
                     EXPECT_EQ(open_file(path.c_str(), "output", &f), kOk) << veskar_test::LastErrorDetail();
                     EXPECT_EQ(fwrite_string(f, buffered.c_str()), kOk);
                     return f;
                   },
                   write_own, nullptr, nullptr, write_own, [](const VTuple& f) { return close_file(f); },
                   [] { return close_all_files(); }, [](const VTuple& f) { return close_file(f); }});
  kinds.back().check = [path, buffered](State state, Column column) {
    const std::string own = state == kFree && column == kExit ? "+child" : "";
    const std::string expected = own + buffered + "+parent";
    const std::string got = veskar_test::ReadBytes(path);
    return got == expected ? std::string() : "the file holds \"" + got + "\", not \"" + expected + "\"";
  };
  // A connection the core accepted, from a plain peer, beside the core's listener: whatever the
  // child does with them, the parent's cleanup first sees both still working.
  kinds.push_back({"socket",
                   [] {
                     g_served = std::make_unique<veskar_test::Served>();
                     return g_served->accepted;
                   },
                   [](const VTuple& s) {
                     VTuple port;
                     return get_socket_param(s, "port", &port);
                   },
                   nullptr, nullptr,
                   [](const VTuple& s) {
                     VTuple address;
                     return get_socket_param(s, "address", &address);
                   },
                   [](const VTuple& s) { return close_socket(s); }, [] { return close_all_sockets(); },
                   [](const VTuple& s) {
                     unsigned c = ParentSocketsWork();
                     if (c == kOk) c = close_socket(s);
                     g_served.reset();
                     return c;
                   }});
  return kinds;
}

// Every kind x state x column, each in a child of its own. A row the kind has no such state for
// (no waiters, nothing to hold) is left out.
TEST(ForkedChild, MeetsEveryHandleKindInEveryStateItCanBeIn) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
  int children = 0, hung = 0, left_out = 0;
  veskar_test::TempFolder folder{"forked-handles"};
  const std::vector<Kind> kinds = Kinds(folder.Path("file"));
  for (const Kind& kind : kinds)
    for (State state : {kFree, kInside, kWaiting, kForkerHolds}) {
      if (state == kInside && !kind.tool) continue;
      if (state == kWaiting && !kind.wait) continue;
      if (state == kForkerHolds && !kind.hold) continue;
      for (Column column : {kUse, kSignal, kClear, kClearAll, kExit}) {
        if ((column == kClear && !kind.clear) || (column == kClearAll && !kind.clear_all)) continue;
#if defined(__SANITIZE_THREAD__)
        if (ChildStartsAThread(kind, state, column)) {
          ++left_out;
          continue;
        }
#endif
        SCOPED_TRACE(std::string(kind.name) + ", " + kStateNames[state] + ": " + kColumnNames[column]);
        VTuple h = kind.make();
        Scene scene = LeaveInState(kind, state, h);
        const int result = veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] { return ChildRuns(kind, state, column, h); });
        ++children;
        hung += result == 400;
        EXPECT_EQ(result, 0) << "(400: hung and killed)";
        if (scene.end) scene.end();
        for (auto& t : scene.threads) EXPECT_EQ(t->Answer(), kOk) << "a parent thread's call";
        EXPECT_EQ(kind.use(h), kOk) << "the parent's handle after the child";
        EXPECT_EQ(kind.drop(h), kOk);
        if (kind.check) {
          EXPECT_EQ(kind.check(state, column), "");
        }
      }
    }
  EXPECT_EQ(hung, 0);
  std::printf("[ forked  ] %d children, %d hung, %d rows left out (a thread of the child's own under the thread "
              "sanitizer)\n", children, hung, left_out);
}


// Threads that keep using a mutex, an event, a condition and a barrier while the main thread
// forks: each child's calls on each of them answer at once, as usual or 9069 where a parent thread
// was inside, and every clear answers.
TEST(ForkedChild, UsesSyncToolsOtherThreadsKeepBusy) {
  VESKAR_SKIP_WHERE_A_THREADED_PARENT_CANNOT_FORK();
  VTuple mutex, event, cond, cond_mutex, barrier;
  ASSERT_EQ(create_mutex(VTuple(), VTuple(), &mutex), kOk);
  ASSERT_EQ(create_event(VTuple(), VTuple(), &event), kOk);
  ASSERT_EQ(create_condition(VTuple(), VTuple(), &cond), kOk);
  ASSERT_EQ(create_mutex(VTuple(), VTuple(), &cond_mutex), kOk);
  ASSERT_EQ(create_barrier(VTuple(), VTuple(), 2, &barrier), kOk);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    while (!stop.load())
      if (lock_mutex(mutex) == kOk) unlock_mutex(mutex);
  });
  threads.emplace_back([&] {
    VTuple busy;
    while (!stop.load()) {
      signal_event(event);
      try_wait_event(event, &busy);
    }
  });
  threads.emplace_back([&] {
    while (!stop.load())
      if (lock_mutex(cond_mutex) == kOk) {
        timed_wait_condition(cond, cond_mutex, VTuple(Vlong(200)));
        unlock_mutex(cond_mutex);
      }
  });
  threads.emplace_back([&] {
    while (!stop.load()) signal_condition(cond);
  });
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      while (!stop.load()) wait_barrier(barrier);
    });
  auto either = [](unsigned c) { return c == kOk || c == kErrForkedInUse; };
  int failures = 0;
  for (int k = 0; k < 40 && failures < 3; ++k) {
    const int result = veskar_test::InChildWithin(veskar_test::kChildSeconds, [&] {
      VTuple busy;
      const unsigned locked = try_lock_mutex(mutex, &busy);
      if (!either(locked)) return 1;
      if (locked == kOk && L(busy) == 1 && unlock_mutex(mutex) != kOk) return 2;
      if (!either(signal_event(event)) || !either(try_wait_event(event, &busy))) return 3;
      if (!either(signal_condition(cond)) || !either(broadcast_condition(cond))) return 4;
      // A barrier of two with one thread of the child: only its clear ends the wait.
      if (clear_all_mutexes() != kOk || clear_all_events() != kOk || clear_all_conditions() != kOk ||
          clear_all_barriers() != kOk)
        return 5;
      if (lock_mutex(mutex) != kErrHandle || wait_event(event) != kErrHandle || wait_barrier(barrier) != kErrHandle)
        return 6;
      return 0;
    });
    if (result != 0) ADD_FAILURE() << "child " << k << ": " << result << " (400: hung and killed)";
    failures += result != 0;
  }
  stop = true;
  clear_barrier(barrier);  // ends the barrier's waiters
  for (std::thread& t : threads) t.join();
  clear_mutex(mutex);
  clear_event(event);
  clear_condition(cond);
  clear_mutex(cond_mutex);
}

}  // namespace
}  // namespace tools_test
