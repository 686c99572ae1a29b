// tool_args.cpp: the readers of tool handles of tool_args.h.
#include "tool_args.h"

#include "tuple_view.h"

namespace vcore {
namespace args {

namespace {

// The errors of a handle_pin answer for handle h of control input i, naming the input.
unsigned payload_failed(OpContext& ctx, int i, unsigned c, _Vhandle* h, const char* type) {
  if (c == kErrType)
    return fail(ctx, c, input_name(ctx, i) + ": handle of type '" + handle_sem_type(h) + "', expected '" + type + "'");
  return fail(ctx, c, input_name(ctx, i) + ": invalid or cleared " + type + " handle");
}

// The answer of `get` (handle_pin) for the one handle of control input i, when
// that input is not a single handle value: legacy integer forms, resolved through the handle table
// (the resolution's references held until `get` has answered), or a count other than one.
template <class Out, class Get>
__attribute__((noinline)) unsigned listed_payload(OpContext& ctx, int i, const char* type, Out* out, Get get) {
  HandleArgs args;
  unsigned c = args.read(ctx, i, type);
  if (c != kOk) return c;
  if (args.handles().size() != 1)
    return fail(ctx, kErrLengths, input_name(ctx, i) + ": one " + type + " handle expected, got " +
                                      std::to_string(args.handles().size()) + " values");
  _Vhandle* h = args.handles()[0];
  c = get(h, type, out);
  return c == kOk ? kOk : payload_failed(ctx, i, c, h, type);
}

// The same for any input. A single handle value is the usual call: the record's own reference
// covers the call, so neither a handle list nor a reference of our own is needed.
template <class Out, class Get>
unsigned one_payload(OpContext& ctx, int i, const char* type, Out* out, Get get) {
  const VCTUPLE* t;
  unsigned c = input(ctx, i, &t);
  if (c != kOk) return c;
  if (t->length != 1) return listed_payload(ctx, i, type, out, get);
  const Vcpar cell = view_of(t).cell(0);
  if (cell.type != V_TYPE_HANDLE) return listed_payload(ctx, i, type, out, get);
  c = get(cell.par.h, type, out);
  return c == kOk ? kOk : payload_failed(ctx, i, c, cell.par.h, type);
}

}  // namespace

unsigned tool_pin_any(OpContext& ctx, int i, TypeName type, PayloadPin* out) {
  return one_payload(ctx, i, type.name, out, [type](_Vhandle* h, const char*, PayloadPin* pin) {
    return handle_pin(h, type.view(), pin);
  });
}

}  // namespace args
}  // namespace vcore
