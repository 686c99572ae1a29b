// VSerializedItem.cpp: serialised items, their operators and the two steps that rebuild an item from
// a byte stream. The buffers handed out between those steps are recorded with their sizes, so the
// second step never trusts a pointer or a length it is given: it accepts only a recorded buffer and
// checks the header in it against the buffer's real size before the core reads a byte.
#include "error_codes.h"
#include "operator_ids.h"
#include "VeskarLib/VSerializedItem.h"

#include <pthread.h>

#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_map>

#include "VeskarLib/VFile.h"
#include "VeskarLib/VSocket.h"
#include "VeskarLib/VeskarAPI.h"
#include "internal/CoreMemory.h"
#include "internal/OutOfMemory.h"

namespace VeskarLib {

namespace {

const char* const kFile = "VSerializedItem.cpp";

// Buffers answered by DeserializeInitFromHeader and not yet given back, with their sizes in bytes.
// Written by the two static members on any thread, under the mutex.
std::mutex g_buffers_mu;
// Held around a fork, so that a forked child finds it free and the table whole. Registered after
// the core's handlers (the core is loaded first), so it is taken before the core's locks: it is
// never held while the core is called.
[[maybe_unused]] const int kForkHandlers = pthread_atfork([] { g_buffers_mu.lock(); }, [] { g_buffers_mu.unlock(); },
                                                          [] { g_buffers_mu.unlock(); });
std::unordered_map<const char*, unsigned long long>& Buffers() {
  static auto* buffers = new std::unordered_map<const char*, unsigned long long>();
  return *buffers;
}

void FreeBuffer(char* buffer, int line) noexcept { internal::CoreFree(nullptr, buffer, kFile, line); }

[[noreturn]] void ThrowDeserialize(const char* message) { VException::Throw("Deserialize", message, 2); }

template <class Copy>
void CreateInto(VSerializedItem* item, void* pointer, Vlong size, const Copy& copy) {
  VRun(vop::kCreateSerializedItemPtr, [&](void* p) {
    VeskarAPI::Store(p, 0, pointer);
    VeskarAPI::Store(p, 1, size);
    if constexpr (std::is_same<Copy, const wchar_t*>::value)
      VeskarAPI::Store(p, 2, copy);
    else
      VeskarAPI::StoreEnc(p, 2, copy);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, item);
  });
}

}  // namespace

VSerializedItem::VSerializedItem(void* pointer, Vlong size, const VString& copy) {
  CreateInto(this, pointer, size, copy);
}
VSerializedItem::VSerializedItem(void* pointer, Vlong size, const char* copy) { CreateInto(this, pointer, size, copy); }
VSerializedItem::VSerializedItem(void* pointer, Vlong size, const wchar_t* copy) {
  CreateInto(this, pointer, size, copy);
}

void VSerializedItem::CreateSerializedItemPtr(void* pointer, Vlong size, const VString& copy) {
  CreateInto(this, pointer, size, copy);
}
void VSerializedItem::CreateSerializedItemPtr(void* pointer, Vlong size, const char* copy) {
  CreateInto(this, pointer, size, copy);
}
void VSerializedItem::CreateSerializedItemPtr(void* pointer, Vlong size, const wchar_t* copy) {
  CreateInto(this, pointer, size, copy);
}

void* VSerializedItem::GetSerializedItemPtr(Vlong* size) const {
  void* pointer = nullptr;
  VRun(vop::kGetSerializedItemPtr, [&](void* p) {
    VeskarAPI::Store(p, 0, *this);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::InitOutp(p, 1);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, &pointer);
    VeskarAPI::Load(p, 1, size);
  });
  return pointer;
}

void VSerializedItem::ClearSerializedItem() const {
  VRun(vop::kClearSerializedItem, [&](void* p) {
    VeskarAPI::Store(p, 0, *this);
    VeskarAPI::CallProcedure(p);
  });
}

void VSerializedItem::ClearSerializedItem(const VSerializedItemArray& items) {
  VTuple handles;  // referred to by the instance until the call has ended
  VRun(vop::kClearSerializedItem, [&](void* p) {
    handles = VeskarAPI::StoreKA(p, 0, items);
    VeskarAPI::CallProcedure(p);
  });
}

void VSerializedItem::ReceiveSerializedItem(const VSocket& socket) {
  VRun(vop::kReceiveSerializedItem, [&](void* p) {
    VeskarAPI::Store(p, 0, socket);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, this);
  });
}

void VSerializedItem::SendSerializedItem(const VSocket& socket) const {
  VRun(vop::kSendSerializedItem, [&](void* p) {
    VeskarAPI::Store(p, 0, socket);
    VeskarAPI::Store(p, 1, *this);
    VeskarAPI::CallProcedure(p);
  });
}

void VSerializedItem::FwriteSerializedItem(const VFile& file) const {
  VRun(vop::kFwriteSerializedItem, [&](void* p) {
    VeskarAPI::Store(p, 0, file);
    VeskarAPI::Store(p, 1, *this);
    VeskarAPI::CallProcedure(p);
  });
}

void VSerializedItem::FreadSerializedItem(const VFile& file) {
  VRun(vop::kFreadSerializedItem, [&](void* p) {
    VeskarAPI::Store(p, 0, file);
    VeskarAPI::InitOutp(p, 0);
    VeskarAPI::CallProcedure(p);
    VeskarAPI::Load(p, 0, this);
  });
}

char* VSerializedItem::DeserializeInitFromHeader(char* header, bool streamOk, unsigned long long* size) {
  unsigned long long payload = 0;
  if (!streamOk || !header || VGetSerializedSize(header, &payload) != V_MSG_OK)
    ThrowDeserialize("Input stream is no serialized VESKAR object");
  if (payload > kMaxPayload) ThrowDeserialize("Input stream too large");
  unsigned long long bytes = payload + V_SERIAL_HEADER;
  void* mem = nullptr;
  unsigned code = internal::CoreAllocInto(nullptr, static_cast<size_t>(bytes), &mem, kFile, __LINE__);
  if (code != V_MSG_OK || !mem) VException::Throw("", code == V_MSG_OK ? verr::kErrNoMemory : code);
  char* buffer = static_cast<char*>(mem);
  std::memcpy(buffer, header, V_SERIAL_HEADER);
  try {
    std::lock_guard<std::mutex> lock(g_buffers_mu);
    Buffers()[buffer] = bytes;
  } catch (...) {
    FreeBuffer(buffer, __LINE__);
    internal::OutOfMemory();
  }
  if (size) *size = payload;
  return buffer;
}

VSerializedItem VSerializedItem::DeserializeBufferToItem(unsigned long long size, bool streamOk, char* buffer) {
  if (!buffer) ThrowDeserialize("Unexpected internal state: serialized is NULL");
  unsigned long long capacity = 0;
  {
    std::lock_guard<std::mutex> lock(g_buffers_mu);
    auto it = Buffers().find(buffer);
    // A pointer this class did not hand out is neither read nor freed.
    if (it == Buffers().end())
      ThrowDeserialize("Unexpected internal state: serialized is not a buffer of DeserializeInitFromHeader");
    capacity = it->second;
    Buffers().erase(it);  // from here on the buffer is given back whatever happens
  }
  if (!streamOk) {
    FreeBuffer(buffer, __LINE__);
    ThrowDeserialize("Unexpected end of serialization data");
  }
  // The caller may have overwritten the header: it must still be valid and agree with both the
  // size given and the buffer's real size.
  unsigned long long payload = 0;
  if (VGetSerializedSize(buffer, &payload) != V_MSG_OK || payload != size || size > kMaxPayload ||
      size + V_SERIAL_HEADER != capacity) {
    FreeBuffer(buffer, __LINE__);
    ThrowDeserialize("Input stream is no serialized VESKAR object");
  }
  VSerializedItem item;
  try {
    CreateInto(&item, buffer, static_cast<Vlong>(size + V_SERIAL_HEADER), "true");
  } catch (...) {
    FreeBuffer(buffer, __LINE__);
    throw;
  }
  FreeBuffer(buffer, __LINE__);
  return item;
}

}  // namespace VeskarLib
