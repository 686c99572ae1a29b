// tool_args.h: the reader of tool handles among the control inputs, shared by every family that
// makes tools (the tool family, matrices and interpolators, 3D scenes, windows).
#ifndef VESKARCORE_SRC_RUNTIME_TOOL_ARGS_H
#define VESKARCORE_SRC_RUNTIME_TOOL_ARGS_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "args.h"
#include "core_errors.h"
#include "operators.h"
#include "payloads.h"
#include "tuple_record.h"
#include "veskarcore/veskarcore.h"

namespace vcore {
namespace args {

// A semantic type name with its length, worked out once: at compile time for the families' names, so
// the handle check of every call compares a length and a few words.
struct TypeName {
  const char* name;
  size_t size;
  constexpr TypeName(const char* n) : name(n), size(std::char_traits<char>::length(n)) {}  // NOLINT: a name is a type name
  std::string_view view() const { return std::string_view(name, size); }
};

// The payload of control input i pinned for the call (see PayloadPin), whatever form the input
// takes; its refusals name the input.
unsigned tool_pin_any(OpContext& ctx, int i, TypeName type, PayloadPin* out);
// The same; the usual input, one handle held in place, is pinned here without a further call.
inline unsigned tool_pin(OpContext& ctx, int i, TypeName type, PayloadPin* out) {
  const VCTUPLE* t = try_input(ctx, i);
  if (t && tuple_one_in_place(t, V_TYPE_HANDLE) &&
      handle_pin(t->val.h, type.view(), out) == kOk)
    return kOk;
  return tool_pin_any(ctx, i, type, out);
}

// A tool held for the length of a call through a pin of its handle's payload: no lock and no
// shared_ptr copy (a ToolRef is never kept beyond the call). A payload that outlives a clear needs
// no pin either when the input is one handle held in place: the caller's reference to it covers
// the call.
template <class T>
class ToolRef {
 public:
  T* operator->() const { return tool_; }
  T& operator*() const { return *tool_; }
  unsigned read(OpContext& ctx, int i, TypeName type) {
    const VCTUPLE* t = try_input(ctx, i);
    if (t && tuple_one_in_place(t, V_TYPE_HANDLE))
      if (HandlePayload* held = handle_held_payload(t->val.h, type.view())) {
        tool_ = static_cast<T*>(held);
        return kOk;
      }
    unsigned c = tool_pin(ctx, i, type, &pin_);
    if (c == kOk) tool_ = static_cast<T*>(pin_.get());
    return c;
  }

 private:
  PayloadPin pin_;
  T* tool_ = nullptr;
};


}  // namespace args
}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_TOOL_ARGS_H
