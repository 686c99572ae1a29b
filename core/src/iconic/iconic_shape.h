// iconic_shape.h: the morphology and shape operators of regions and contours, one register group
// (register_region_shape_ops in iconic.h) over two files: ops_iconic_morph.cpp and
// ops_iconic_shape.cpp. Private to the core; docs/iconic-objects.md gives the rules.
#ifndef VESKARCORE_SRC_ICONIC_SHAPE_H
#define VESKARCORE_SRC_ICONIC_SHAPE_H

namespace vcore {
namespace iconic {

void register_morph_ops();  // ops_iconic_morph.cpp
void register_shape_ops();  // ops_iconic_shape.cpp

}  // namespace iconic
}  // namespace vcore

#endif  // VESKARCORE_SRC_ICONIC_SHAPE_H
