// iconic_objects.h: the iconic objects that object keys stand for (defined in objects.cpp).
#ifndef VESKARCORE_SRC_RUNTIME_ICONIC_OBJECTS_H
#define VESKARCORE_SRC_RUNTIME_ICONIC_OBJECTS_H

#include <memory>
#include <vector>

namespace vcore {

// One iconic object (image, region, contour, ...) as the core holds it; immutable once built, so a
// key's objects are shared between keys without copying.
struct IconicObject {
  virtual ~IconicObject() = default;
  // The object class name: "image", "region", "xld_cont", ...
  virtual const char* class_name() const = 0;
};
using ObjectList = std::vector<std::shared_ptr<const IconicObject>>;
// A fresh key standing for the given objects (one reference, owned by the caller); null on failure.
long* key_create_objects(ObjectList objects) noexcept;
// A copy of the object list of a live key (placeholder objects are null entries).
unsigned key_objects(long* key, ObjectList* out) noexcept;

}  // namespace vcore

#endif  // VESKARCORE_SRC_RUNTIME_ICONIC_OBJECTS_H
