// ops_tool_queue.cpp: message queues. A queue holds snapshots of the messages enqueued (the values
// are shared, the key tables copied), so a producer may change or clear its message right after
// enqueue_message; dequeue_message makes a new message handle from the oldest snapshot.
//
// dequeue_message waits on the queue's own condition variable only, up to the queue's timeout
// (set_message_queue_param "timeout", seconds or "infinite") or the call's own "timeout"; a wait
// that ends without a message fails with kErrTimeout. A clear of the queue wakes every waiter,
// which then fails with kErrHandle.
#include <chrono>
#include <deque>

#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "semantic_types.h"
#include "tools.h"

namespace vcore {
namespace tools {
namespace {

// The longest finite timeout; longer waits are "infinite".
constexpr double kMaxTimeout = 1.0e8;

// In a forked child its condition variable is made anew (WaitTool): a parent thread may have been
// inside it (a dequeue whose wait timed out takes its inner lock), and its waiters are gone.
struct MessageQueue : WaitTool {
  std::deque<std::shared_ptr<KeyedStore>> messages;  // under mu
  double timeout = -1;                                // seconds; negative: infinite (under mu)

  // A queue a parent thread held at a fork may be halfway through a change: its messages are left
  // as they are, never released.
  ~MessageQueue() override {
    if (held_at_fork) (new std::deque<std::shared_ptr<KeyedStore>>)->swap(messages);
  }

  void shutdown() override {
    if (held_at_fork) return Tool::shutdown();  // marked cleared, its messages left alone
    std::deque<std::shared_ptr<KeyedStore>> dropped;
    {
      std::lock_guard<std::mutex> lock(mu);
      cleared = true;
      dropped.swap(messages);
    }
    cv.notify_all();
  }

  void held_handles(std::vector<_Vhandle*>* out) override {
    if (held_at_fork) return;  // its messages are never looked at again
    std::deque<std::shared_ptr<KeyedStore>> waiting;
    {
      std::lock_guard<std::mutex> lock(mu);
      waiting = messages;
    }
    for (auto& m : waiting) m->held_handles(out);
  }
};

// A timeout value: a number of seconds (0 or more) or "infinite" (answered as -1).
unsigned timeout_value(OpContext& ctx, const Vcpar& v, double* out) {
  if (v.type == V_TYPE_STRING && v.par.s && std::string(v.par.s) == "infinite") {
    *out = -1;
    return kOk;
  }
  double s;
  if (v.type == V_TYPE_LONG)
    s = static_cast<double>(v.par.l);
  else if (v.type == V_TYPE_DOUBLE)
    s = v.par.d;
  else
    return fail(ctx, kErrType, "timeout: seconds or 'infinite' expected");
  if (!(s >= 0) || s > kMaxTimeout)
    return fail(ctx, kErrParamValue, "timeout: seconds from 0 to 1e8 or 'infinite' expected");
  *out = s;
  return kOk;
}

unsigned op_create_message_queue(OpContext& ctx) {
  return out_new_tool(ctx, vsem::kMessageQueue, std::make_shared<MessageQueue>(), true);
}

unsigned op_clear_message_queue(OpContext& ctx) { return clear_tools(ctx, vsem::kMessageQueue); }

// enqueue_message(Queue, Messages, GenParamName, GenParamValue): appends a snapshot of each message.
unsigned op_enqueue_message(OpContext& ctx) {
  LockedTool<MessageQueue> queue;
  HandleArgs args;
  unsigned c = queue.pick(ctx, 0, vsem::kMessageQueue);
  std::vector<std::shared_ptr<HandlePayload>> payloads;
  if (c == kOk) c = args.read_payloads(ctx, 1, vsem::kMessage, &payloads);
  if (c == kOk) c = no_gen_params(ctx, 2, 3);
  if (c != kOk) return c;
  std::deque<std::shared_ptr<KeyedStore>> snapshots;
  for (const std::shared_ptr<HandlePayload>& payload : payloads) {
    auto& message = static_cast<KeyedStore&>(*payload);
    auto copy = std::make_shared<KeyedStore>();
    {
      std::lock_guard<StoreLock> lock(message.entries_mu);
      if (message.cleared) return cleared_error(ctx, vsem::kMessage);
      copy->values = message.values;
    }
    snapshots.push_back(std::move(copy));
  }
  if ((c = queue.lock(ctx)) != kOk) return c;
  for (auto& s : snapshots) queue->messages.push_back(std::move(s));
  queue.unlock();
  if (snapshots.size() == 1)
    queue->cv.notify_one();
  else
    queue->cv.notify_all();
  return kOk;
}

// dequeue_message(Queue, GenParamName, GenParamValue -> Message); parameter "timeout".
unsigned op_dequeue_message(OpContext& ctx) {
  ToolRef<MessageQueue> queue;
  std::vector<GenParam> params;
  unsigned c = queue.read(ctx, 0, vsem::kMessageQueue);
  if (c == kOk) c = gen_params(ctx, 1, 2, &params);
  if (c != kOk) return c;
  bool own_timeout = false;
  double timeout = -1;
  for (const GenParam& p : params) {
    if (p.name != "timeout") return fail(ctx, kErrParamValue, "unknown parameter '" + p.name + "'");
    c = timeout_value(ctx, p.value, &timeout);
    if (c != kOk) return c;
    own_timeout = true;
  }
  if (queue->held_at_fork) return held_at_fork_error(ctx, *queue, vsem::kMessageQueue);
  std::shared_ptr<KeyedStore> message;
  {
    std::unique_lock<std::mutex> lock(queue->mu);
    if (!own_timeout) timeout = queue->timeout;
    auto ready = [&] { return queue->cleared || !queue->messages.empty(); };
    if (timeout < 0) {
      queue->cv.wait(lock, ready);
    } else {
      auto deadline = std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(timeout));
      queue->cv.wait_until(lock, deadline, ready);
    }
    if (queue->cleared) return fail(ctx, kErrHandle, "the message queue was cleared");
    if (queue->messages.empty())
      return fail(ctx, kErrTimeout, "no message within " + std::to_string(timeout) + " s");
    message = std::move(queue->messages.front());
    queue->messages.pop_front();
  }
  _Vhandle* h = handle_create_with(vsem::kMessage, std::move(message));
  if (!h) return fail(ctx, kErrNoMemory, "cannot create the message handle");
  return out_handle(ctx, 0, h);
}

// set_message_queue_param: "timeout" (seconds or "infinite"), "flush_queue" (drops every message).
unsigned op_set_message_queue_param(OpContext& ctx) {
  LockedTool<MessageQueue> queue;
  std::vector<GenParam> params;
  unsigned c = queue.pick(ctx, 0, vsem::kMessageQueue);
  if (c == kOk) c = gen_params(ctx, 1, 2, &params);
  if (c != kOk) return c;
  bool flush = false;
  bool set_timeout = false;
  double timeout = -1;
  for (const GenParam& p : params) {
    if (p.name == "timeout") {
      c = timeout_value(ctx, p.value, &timeout);
      if (c != kOk) return c;
      set_timeout = true;
    } else if (p.name == "flush_queue") {
      flush = true;
    } else {
      return fail(ctx, kErrParamValue, "unknown parameter '" + p.name + "'");
    }
  }
  std::deque<std::shared_ptr<KeyedStore>> dropped;
  if ((c = queue.lock(ctx)) != kOk) return c;
  if (set_timeout) queue->timeout = timeout;
  if (flush) dropped.swap(queue->messages);
  queue.unlock();
  return kOk;  // `dropped` is released after the lock
}

// get_message_queue_param: "message_num" (messages waiting), "timeout".
unsigned op_get_message_queue_param(OpContext& ctx) {
  LockedTool<MessageQueue> queue;
  std::string name;
  unsigned c = queue.pick(ctx, 0, vsem::kMessageQueue);
  if (c == kOk) c = in_string(ctx, 1, &name);
  if (c == kOk) c = queue.lock(ctx);
  if (c != kOk) return c;
  const Vlong count = static_cast<Vlong>(queue->messages.size());
  const double timeout = queue->timeout;
  queue.unlock();
  if (name == "message_num") return out_long(ctx, 0, count);
  if (name == "timeout") return timeout < 0 ? out_string(ctx, 0, "infinite") : out_real(ctx, 0, timeout);
  return fail(ctx, kErrParamValue, "unknown parameter '" + name + "'");
}

}  // namespace

void register_queue_ops() {
  register_op(vop::kGetMessageQueueParam, op_get_message_queue_param);
  register_op(vop::kSetMessageQueueParam, op_set_message_queue_param);
  register_op(vop::kDequeueMessage, op_dequeue_message);
  register_op(vop::kEnqueueMessage, op_enqueue_message);
  register_op(vop::kClearMessageQueue, op_clear_message_queue);
  register_op(vop::kCreateMessageQueue, op_create_message_queue);
}

}  // namespace tools
}  // namespace vcore
