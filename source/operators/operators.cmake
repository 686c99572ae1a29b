# The generated part of VeskarLib: the global operator functions (both families) and the generated
# members of VTuple, all written from the registry by tools/gen_operators.py and tools/gen_members.py.
# The generators rewrite a file only when its content changes, so a registry edit recompiles just the
# translation units it touches.
#
# Sets VESKAR_OPERATOR_SOURCES (generated .cpp) and VESKAR_GENERATED_HEADERS (generated .inc).

# The definitions are split into this many translation units so that the build parallelises.
set(VESKAR_OPERATOR_UNITS 24)

set(VESKAR_MEMBER_TABLE ${PROJECT_SOURCE_DIR}/registry/tuple_members.tsv)
set(_veskar_gen_inc ${VESKAR_GEN_DIR}/include/VeskarLib)
set(_veskar_gen_src ${VESKAR_GEN_DIR}/operators)
# The hand-written public headers: a CamelCase function must not take a name they declare.
file(GLOB _veskar_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/VeskarLib/*.h)

veskar_numbered_units(_veskar_op_units ${_veskar_gen_src}/ops_ ${VESKAR_OPERATOR_UNITS} .cpp)

# The parameter names come from the operators' descriptions (registry/params/, typed by the class table).
file(GLOB _veskar_params_tables CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/registry/params/*.tsv)
add_custom_command(
  OUTPUT ${_veskar_gen_inc}/VOperators.decl.inc ${_veskar_op_units}
  COMMAND ${Python3_EXECUTABLE} ${VESKAR_TOOLS}/gen_operators.py ${VESKAR_REGISTRY}
          ${PROJECT_SOURCE_DIR}/registry/classes.tsv ${PROJECT_SOURCE_DIR}/registry/params
          ${PROJECT_SOURCE_DIR}/include/VeskarLib ${_veskar_gen_inc} ${_veskar_gen_src} ${VESKAR_OPERATOR_UNITS}
  DEPENDS ${VESKAR_REGISTRY} ${VESKAR_TOOLS}/gen_operators.py ${VESKAR_TOOLS}/registry.py ${_veskar_public_headers}
          ${PROJECT_SOURCE_DIR}/registry/classes.tsv ${_veskar_params_tables} ${VESKAR_TOOLS}/params.py
          ${VESKAR_TOOLS}/classes.py
  COMMENT "Generating the operator functions from the registry"
  VERBATIM)

add_custom_command(
  OUTPUT ${_veskar_gen_inc}/VTuple.members.inc ${_veskar_gen_src}/tuple_members.cpp
  COMMAND ${Python3_EXECUTABLE} ${VESKAR_TOOLS}/gen_members.py ${VESKAR_REGISTRY}
          ${PROJECT_SOURCE_DIR}/registry/classes.tsv ${PROJECT_SOURCE_DIR}/registry/params ${VESKAR_MEMBER_TABLE}
          VTuple ${_veskar_gen_inc} ${_veskar_gen_src} tuple
  DEPENDS ${VESKAR_REGISTRY} ${VESKAR_MEMBER_TABLE} ${VESKAR_TOOLS}/gen_members.py ${VESKAR_TOOLS}/registry.py
          ${VESKAR_TOOLS}/members.py ${VESKAR_TOOLS}/classes.py ${VESKAR_TOOLS}/params.py
          ${PROJECT_SOURCE_DIR}/registry/classes.tsv ${_veskar_params_tables}
  COMMENT "Generating the VTuple members from the registry"
  VERBATIM)

# The free tuple operators (== < + << ... in their operand forms), from registry/tuple_operators.tsv;
# the shared templates they expand are in VTupleOperatorForms.h beside this file.
set(VESKAR_TUPLE_OPERATOR_TABLE ${PROJECT_SOURCE_DIR}/registry/tuple_operators.tsv)
set(VESKAR_TUPLE_OPERATOR_UNITS 6)
veskar_numbered_units(_veskar_tuple_op_units ${_veskar_gen_src}/tuple_operators_ ${VESKAR_TUPLE_OPERATOR_UNITS} .cpp)
add_custom_command(
  OUTPUT ${_veskar_gen_inc}/VTupleOperators.decl.inc ${_veskar_tuple_op_units}
  COMMAND ${Python3_EXECUTABLE} ${VESKAR_TOOLS}/gen_tuple_operators.py ${VESKAR_REGISTRY}
          ${PROJECT_SOURCE_DIR}/registry/classes.tsv ${PROJECT_SOURCE_DIR}/registry/params ${VESKAR_MEMBER_TABLE}
          ${VESKAR_TUPLE_OPERATOR_TABLE} ${_veskar_gen_inc} ${_veskar_gen_src} ${VESKAR_TUPLE_OPERATOR_UNITS}
  DEPENDS ${VESKAR_REGISTRY} ${VESKAR_MEMBER_TABLE} ${VESKAR_TUPLE_OPERATOR_TABLE}
          ${VESKAR_TOOLS}/gen_tuple_operators.py ${VESKAR_TOOLS}/registry.py ${VESKAR_TOOLS}/members.py
          ${VESKAR_TOOLS}/classes.py ${VESKAR_TOOLS}/params.py ${PROJECT_SOURCE_DIR}/registry/classes.tsv
          ${_veskar_params_tables}
  COMMENT "Generating the free tuple operators from the registry"
  VERBATIM)
set_source_files_properties(${_veskar_tuple_op_units} PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR})

set(VESKAR_OPERATOR_SOURCES ${_veskar_op_units} ${_veskar_gen_src}/tuple_members.cpp ${_veskar_tuple_op_units})

# A generated function is a short run of calls plus the landing pad that ends the instance. GCC's
# hot/cold splitting moves each landing pad into a separate .cold part, which costs an extra jump and
# alignment per function (about 7% of the units' code); keep the functions whole.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${VESKAR_OPERATOR_SOURCES} PROPERTIES COMPILE_OPTIONS -fno-reorder-blocks-and-partition)
endif()
set(VESKAR_GENERATED_HEADERS ${_veskar_gen_inc}/VOperators.decl.inc ${_veskar_gen_inc}/VTuple.members.inc
                             ${_veskar_gen_inc}/VTupleOperators.decl.inc)

# `ninja veskar_generated` runs the generators alone, e.g. to inspect their output.
add_custom_target(veskar_generated DEPENDS ${VESKAR_OPERATOR_SOURCES} ${VESKAR_GENERATED_HEADERS})
