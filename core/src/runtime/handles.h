// handles.h: handles and object keys: references, lookup and the live counts (defined in
// objects.cpp; the shares of external ownership in held_handles.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_HANDLES_H
#define VESKARCORE_SRC_RUNTIME_HANDLES_H

#include "veskarcore/veskarcore.h"

namespace vcore {

// Adds one reference to a live handle; false when h names no live handle.
bool handle_acquire(_Vhandle* h) noexcept;
bool handle_is_live(_Vhandle* h) noexcept;
unsigned handle_release(_Vhandle* h) noexcept;
// Resolves the integer form of a handle and adds a reference (0 resolves to null, no reference).
unsigned handle_acquire_long(Vlong value, _Vhandle** out) noexcept;
_Vhandle* handle_create(const char* sem_type) noexcept;
long handle_ref_count(_Vhandle* h) noexcept;
long live_handles() noexcept;
// Drops every share of external ownership of handles of a type, with its reference: what a type's
// clear_all does for integers never taken over (held_handles.cpp).
void release_held_of_type(const char* sem_type) noexcept;
// Drops every share of external ownership of one handle: what a clear of the tool does.
void release_shares(_Vhandle* h) noexcept;

// A fresh key standing for `objects` empty placeholder objects (one reference), null on failure.
long* key_create(long objects) noexcept;
bool key_acquire(long* key) noexcept;
bool key_is_live(long* key) noexcept;
unsigned key_release(long* key) noexcept;
long key_ref_count(long* key) noexcept;
long live_keys() noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_HANDLES_H
