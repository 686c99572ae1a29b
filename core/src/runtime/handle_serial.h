// handle_serial.h: the serialised form of the handles that values hold (a tuple's, a store's). The
// family that makes serialisable handles (the tool family: dictionaries, messages, tool records)
// installs its serialiser when it registers its operators, so that serialised tuples, one family
// lower, carry such handles without depending on it.
#ifndef VESKARCORE_SRC_RUNTIME_HANDLE_SERIAL_H
#define VESKARCORE_SRC_RUNTIME_HANDLE_SERIAL_H

#include <cstddef>
#include <string>
#include <vector>

#include "veskarcore/veskarcore.h"

namespace vcore {

// The most levels of stores nested in values (serialised tuples holding stores share the bound).
constexpr int kMaxDepth = 32;

// The serialiser of the handles values may hold.
struct HandleSerializer {
  bool (*serializable_type)(const std::string& sem_type);
  unsigned (*serialize_block)(_Vhandle* h, int depth, std::vector<unsigned char>* out, std::string* why);
  unsigned (*deserialize_block)(const unsigned char* data, size_t size, int depth, _Vhandle** out,
                                std::string* why);
};
// Installs the serialiser (once, while the operators are registered).
void set_handle_serializer(const HandleSerializer* serializer) noexcept;

// Whether a handle's type is one the core serialises.
bool serializable_type(const std::string& sem_type);
// The serialised item block (header and payload) of a serialisable handle.
unsigned serialize_handle_block(_Vhandle* h, int depth, std::vector<unsigned char>* out, std::string* why);
// A new handle (one reference) from an item block.
unsigned deserialize_handle_block(const unsigned char* data, size_t size, int depth, _Vhandle** out,
                                  std::string* why);

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_HANDLE_SERIAL_H
