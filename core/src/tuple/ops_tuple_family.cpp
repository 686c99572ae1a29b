// ops_tuple_family.cpp: registration of the tuple operators: each ops_tuple*.cpp file registers
// its own group here.
#include "ops_tuple_common.h"

namespace vcore {

void register_tuple_ops() {
  tup::register_tuple_elementwise_ops();
  tup::register_tuple_compare_ops();
  tup::register_tuple_select_ops();
  tup::register_tuple_stats_ops();
  tup::register_tuple_string_ops();
  tup::register_tuple_regex_ops();
  tup::register_tuple_serial_ops();
}

}  // namespace vcore
