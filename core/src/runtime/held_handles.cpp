// held_handles.cpp: the external ownership of handles: references the core keeps for a caller who
// holds a tool only by its integer form.
//
// Detach and InvalidateHandle hand a tool over to an integer owner (VLIAcquireExternalOwnership),
// and a member that answers a new tool as a bare integer (the copy of a metrology model) does the
// same. Each share of external ownership is one reference of the core's,
// so the integer names a live tool until it is taken over (VLIReleaseExternalOwnership, which every
// constructor, SetHandle and array element from an integer calls, drops one share and its
// reference), until a clear of the tool drops its shares (the integer then names a cleared tool,
// which a dead one answers alike), or until the type's clear_all drops every share of that type.
// Taking over an integer that has no share left (a plain conversion, a second take-over) drops
// nothing.
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core_errors.h"
#include "errors.h"
#include "fork_locks.h"
#include "handles.h"
#include "veskarcore/veskarcore.h"

namespace vcore {
namespace {

// Lock order: g_shares_mu before g_handle_mu (the type lookup of a clear_all), never the reverse;
// references are dropped outside it.
std::mutex g_shares_mu;
[[maybe_unused]] const bool kSharesForkLock = (register_fork_lock(ForkRank::kShares, g_shares_mu), true);
// Shares of external ownership per handle (under g_shares_mu); a handle is in the table while it has
// one, and each share holds one reference, so every handle in the table is live.
std::unordered_map<_Vhandle*, long>& shares() {
  static auto* table = new std::unordered_map<_Vhandle*, long>();
  return *table;
}

}  // namespace

void release_held_of_type(const char* sem_type) noexcept {
  std::vector<_Vhandle*> mine;
  try {
    std::lock_guard<std::mutex> lock(g_shares_mu);
    for (auto it = shares().begin(); it != shares().end();) {
      const char* type = nullptr;
      if (VLIGetHandleSemType(it->first, &type) == kOk && type && std::string(type) == sem_type) {
        mine.insert(mine.end(), static_cast<size_t>(it->second), it->first);
        it = shares().erase(it);
      } else {
        ++it;
      }
    }
  } catch (...) {
    // Out of memory for the list: the shares not yet listed stay with their integers.
  }
  for (_Vhandle* h : mine) handle_release(h);
}

void release_shares(_Vhandle* h) noexcept {
  long n = 0;
  {
    std::lock_guard<std::mutex> lock(g_shares_mu);
    auto it = shares().find(h);
    if (it == shares().end()) return;
    n = it->second;
    shares().erase(it);
  }
  while (n-- > 0) handle_release(h);
}

}  // namespace vcore

using namespace vcore;

extern "C" {

unsigned int VLIAcquireExternalOwnership(_Vhandle* h, Vlong* count) {
  return noted("VLIAcquireExternalOwnership", [&]() -> unsigned {
    if (!handle_acquire(h)) return kErrHandle;  // the share's reference; refused for a dead handle
    try {
      std::lock_guard<std::mutex> lock(g_shares_mu);
      const long n = ++shares()[h];
      if (count) *count = n;
    } catch (...) {
      handle_release(h);
      return kErrNoMemory;
    }
    return kOk;
  }());
}

unsigned int VLIReleaseExternalOwnership(_Vhandle* h) {
  {
    std::lock_guard<std::mutex> lock(g_shares_mu);
    auto it = shares().find(h);
    if (it == shares().end()) return kErrHandle;  // no share: nothing to give back
    if (--it->second == 0) shares().erase(it);
  }
  handle_release(h);  // the share's reference
  return kOk;
}

}  // extern "C"
