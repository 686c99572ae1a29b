// ops_tool.cpp: registration of the tool operators and what their parts share: input readers,
// output writers, the cleared state of tools and the registries behind clear_all_*.
// The operators themselves live in ops_tool_dict.cpp (dictionaries, messages), ops_tool_queue.cpp,
// ops_tool_sync.cpp, ops_tool_file.cpp, ops_tool_item.cpp (serialised items, handles) and
// ops_tool_system.cpp (time, error texts).
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "runtime/fork_locks.h"
#include "runtime/handles.h"
#include "runtime/operators.h"
#include "runtime/payloads.h"
#include "runtime/tuple_view.h"
#include "tools.h"

namespace vcore {
namespace tools {

void Tool::shutdown() {
  if (held_at_fork) {  // its lock is never left: only the mark that the child cleared it
    cleared_in_child.store(true);
    return;
  }
  std::lock_guard<std::mutex> lock(mu);
  cleared = true;
}

bool Tool::is_cleared() {
  if (held_at_fork) return true;  // refused by every operation
  std::lock_guard<std::mutex> lock(mu);
  return cleared;
}

void Tool::held_handles(std::vector<_Vhandle*>*) {}

void Tool::after_fork_in_child() {
  if (!free_at_fork(mu)) held_at_fork = true;
}

void WaitTool::after_fork_in_child() {
  Tool::after_fork_in_child();
  // Nothing of the child waits on it at this moment; the old one is given up as it is (destroying
  // it would wait for its waiters).
  new (&cv) std::condition_variable;
  if (!held_at_fork) forget_gone_threads();
}

unsigned held_at_fork_error(OpContext& ctx, const Tool& tool, const char* type) {
  if (tool.cleared_in_child.load()) return cleared_error(ctx, type);
  return fail(ctx, kErrForkedInUse,
              std::string("the ") + type + " was in use by a thread of the parent process when this process was forked");
}

unsigned cleared_error(OpContext& ctx, const char* type) {
  return fail(ctx, kErrHandle, std::string("the ") + type + " was cleared");
}

void ToolRegistry::add(const std::shared_ptr<Tool>& tool) {
  std::lock_guard<std::mutex> lock(mu_);
  // Expired entries are pruned when the list has doubled, so adding stays amortised O(1).
  if (tools_.size() >= 64 && tools_.size() == tools_.capacity()) {
    std::vector<std::weak_ptr<Tool>> live;
    for (auto& w : tools_)
      if (!w.expired()) live.push_back(std::move(w));
    tools_.swap(live);
  }
  tools_.push_back(tool);
}

void ToolRegistry::after_fork_in_child() {
  for (auto& w : tools_)
    if (auto t = w.lock()) t->after_fork_in_child();
}

void ToolRegistry::shutdown_all() {
  std::vector<std::shared_ptr<Tool>> live;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& w : tools_)
      if (auto t = w.lock()) live.push_back(std::move(t));
    tools_.clear();
  }
  // Outside the registry's lock: a shutdown takes the tool's own lock.
  for (auto& t : live) t->shutdown();
  release_held_of_type(type_.c_str());
}

namespace {

// One registry per tool type of this group, made at first use and kept to the end of the process.
std::mutex g_registries_mu;
std::unordered_map<std::string, ToolRegistry>& registries() {
  static auto* table = new std::unordered_map<std::string, ToolRegistry>();
  return *table;
}

// Around a fork: the table of registries, then each registry (fork_locks.h).
void lock_registries() noexcept {
  g_registries_mu.lock();
  for (auto& entry : registries()) entry.second.fork_lock().lock();
}
void unlock_registries() noexcept {
  for (auto& entry : registries()) entry.second.fork_lock().unlock();
  g_registries_mu.unlock();
}
// In the child, before the registries are given back (the child has its one thread still): every
// registered tool finds whether a gone thread held it (Tool::after_fork_in_child).
void registries_in_child() noexcept {
  for (auto& entry : registries()) entry.second.after_fork_in_child();
  unlock_registries();
}
[[maybe_unused]] const bool kForkHooks =
    (register_fork_hooks(ForkRank::kToolRegistries, {lock_registries, unlock_registries, registries_in_child}), true);

}  // namespace

ToolRegistry& registry(const char* type) {
  std::lock_guard<std::mutex> lock(g_registries_mu);
  return registries().try_emplace(type, type).first->second;
}

unsigned out_new_tool(OpContext& ctx, const char* type, std::shared_ptr<Tool> tool, bool clear_all) {
  return out_new_tool(ctx, type, std::move(tool), clear_all ? &registry(type) : nullptr);
}

unsigned out_new_tool(OpContext& ctx, const char* type, std::shared_ptr<Tool> tool, ToolRegistry* live) {
  if (live) live->add(tool);
  _Vhandle* h = handle_create_with(type, std::move(tool));
  if (!h) return fail(ctx, kErrNoMemory, std::string("cannot create the ") + type + " handle");
  return out_handle(ctx, 0, h);
}

}  // namespace tools

void register_tools_ops() {
  set_handle_serializer(&tools::kHandleSerializer);
  tools::register_dict_ops();
  tools::register_queue_ops();
  tools::register_sync_ops();
  tools::register_file_ops();
  tools::register_item_ops();
  tools::register_system_ops();
  tools::register_socket_ops();
  tools::register_tool_record_ops();
  tools::register_opinfo_ops();
  tools::register_system_settings_ops();
}

}  // namespace vcore
