// handle_serial.cpp: the serialiser of handles held in values, as the tool family installs it.
#include "handle_serial.h"
#include "operators.h"

namespace vcore {
namespace {

const HandleSerializer* g_serializer = nullptr;  // set while the operators are registered

// The installed serialiser; the operators are registered first, so a caller that reaches the
// serialised forms without an operator call (the fuzz target) finds it too.
const HandleSerializer& serializer() {
  ensure_ops_registered();
  return *g_serializer;
}

}  // namespace

void set_handle_serializer(const HandleSerializer* serializer) noexcept { g_serializer = serializer; }

bool serializable_type(const std::string& sem_type) { return serializer().serializable_type(sem_type); }

unsigned serialize_handle_block(_Vhandle* h, int depth, std::vector<unsigned char>* out, std::string* why) {
  return serializer().serialize_block(h, depth, out, why);
}

unsigned deserialize_handle_block(const unsigned char* data, size_t size, int depth, _Vhandle** out,
                                  std::string* why) {
  return serializer().deserialize_block(data, size, depth, out, why);
}

}  // namespace vcore
