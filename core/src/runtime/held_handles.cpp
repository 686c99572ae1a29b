// held_handles.cpp: handles that the core holds for a caller who was given only their integer form.
//
// A member that answers a new tool as a bare integer (the copy of a metrology model) would otherwise
// leave the tool without an owner. The core keeps one reference of its own under the handle's
// external ownership instead, until the integer is taken over once (VLIReleaseExternalOwnership,
// which every constructor and SetHandle from an integer calls), or until the type's clear_all.
// Taking the integer over a second time finds no held reference and frees nothing.
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core_internal.h"

namespace vcore {

std::mutex g_held_mu;
// Held references per handle (under g_held_mu); a handle is in the table while it has one.
std::unordered_map<_Vhandle*, long>& held() {
  static auto* table = new std::unordered_map<_Vhandle*, long>();
  return *table;
}

void release_held_reference(_Vhandle* h) noexcept {
  {
    std::lock_guard<std::mutex> lock(g_held_mu);
    auto it = held().find(h);
    if (it == held().end()) return;
    if (--it->second == 0) held().erase(it);
  }
  handle_release(h);
}

void release_held_of_type(const char* sem_type) noexcept {
  std::vector<_Vhandle*> mine;
  {
    std::lock_guard<std::mutex> lock(g_held_mu);
    for (auto it = held().begin(); it != held().end();) {
      const char* type = nullptr;
      if (VLIGetHandleSemType(it->first, &type) == kOk && type && std::string(type) == sem_type) {
        mine.insert(mine.end(), static_cast<size_t>(it->second), it->first);
        it = held().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (_Vhandle* h : mine) {
    VLIReleaseExternalOwnership(h);  // no longer in the table: gives back the count only
    handle_release(h);
  }
}

}  // namespace vcore

unsigned int VLIHoldHandleForInteger(_Vhandle* h, Vlong* value) {
  if (!value) return vcore::kErrNullArg;
  *value = 0;
  if (!h) return vcore::kOk;
  unsigned c = VLIHandleToLong(h, value);
  if (c != vcore::kOk) return c;
  if (!vcore::handle_acquire(h)) {
    *value = 0;
    return vcore::kErrHandle;
  }
  {
    std::lock_guard<std::mutex> lock(vcore::g_held_mu);
    ++vcore::held()[h];
  }
  VLIAcquireExternalOwnership(h, nullptr);  // h is live: the held reference keeps it
  return vcore::kOk;
}
