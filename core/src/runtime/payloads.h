// payloads.h: what a tool handle holds: the payload base, handles made with a payload, and
// the reads and pins of a handle's payload (defined in objects.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_PAYLOADS_H
#define VESKARCORE_SRC_RUNTIME_PAYLOADS_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "veskarcore/veskarcore.h"

namespace vcore {

// What a tool handle holds (a dictionary, a queue, a serialised item, ...). Shared, so that a clear
// on one thread cannot free a payload another thread is still using.
struct HandlePayload {
  virtual ~HandlePayload() = default;
  // Whether a clear of the handle keeps the payload until the handle's last reference goes (a
  // tool that empties itself when cleared and leaves only a small shell): a call that holds a
  // reference may then use the payload without a pin (handle_held_payload).
  virtual bool outlives_clear() const { return false; }
  // What a clear of the handle ends (clear_tools.h): a tool marks itself cleared, releases what it
  // holds and wakes its waiters. Nothing by default.
  virtual void shutdown() {}
  // Appends the handles the payload holds in its values, each with a new reference that the
  // caller releases: the clear follows them to find cycles. None by default.
  virtual void held_handles(std::vector<_Vhandle*>* out) { (void)out; }
};
// A new handle of a semantic type with a payload (one reference, owned by the caller); null on failure.
_Vhandle* handle_create_with(const char* sem_type, std::shared_ptr<HandlePayload> payload) noexcept;
// The payload of a live, valid handle; kErrHandle for an unknown or cleared handle, kErrType when
// sem_type is given and differs from the handle's.
unsigned handle_payload(_Vhandle* h, const char* sem_type, std::shared_ptr<HandlePayload>* out) noexcept;
// A payload in use without a reference of its own: while the pin lasts the payload is not dropped
// (a clear or the last release meanwhile drops it when the pin goes) and the record is not reused.
// Cheaper than a copy of the payload's shared_ptr: no lock is taken.
class PayloadPin {
 public:
  PayloadPin() = default;
  PayloadPin(const PayloadPin&) = delete;
  PayloadPin& operator=(const PayloadPin&) = delete;
  ~PayloadPin() { reset(); }
  HandlePayload* get() const { return payload_; }
  void reset() noexcept {
    if (h_) unpin();
  }

 private:
  void unpin() noexcept;
  friend unsigned handle_pin(_Vhandle* h, std::string_view sem_type, PayloadPin* out) noexcept;
  _Vhandle* h_ = nullptr;
  HandlePayload* payload_ = nullptr;
};
// The payload of a live, valid handle of type sem_type whose payload outlives a clear, for a
// caller that holds a reference to the handle for as long as it uses the payload: no pin and no
// atomic operation. Null for any other handle (the caller then pins).
HandlePayload* handle_held_payload(_Vhandle* h, std::string_view sem_type) noexcept;
// Pins the payload of a live, valid handle; the same answers as handle_payload (a null sem_type
// takes any type). The type's length comes with it, so the check is a length and a few words.
unsigned handle_pin(_Vhandle* h, std::string_view sem_type, PayloadPin* out) noexcept;
// Clears a tool: its payload is dropped (one that outlives a clear, with the last reference) and
// the handle becomes invalid; the record itself lives until its last reference is released, so
// objects that still hold it stay safe.
unsigned handle_invalidate(_Vhandle* h) noexcept;
// The semantic type of a live handle (empty for an unknown one).
std::string handle_sem_type(_Vhandle* h);

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_PAYLOADS_H
