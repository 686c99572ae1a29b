# The generated part of the class layer: the frames of the classes in registry/classes.tsv and the
# operator members of registry/members/*.tsv, written by tools/gen_classes.py. The list of generated
# headers follows the class table, which is read here at configure time (CMake reconfigures when
# the table changes).
#
# Sets VESKAR_CLASS_GENERATED_SOURCES and VESKAR_CLASS_GENERATED_HEADERS.

# Units the member and frame definitions are split into, so that the build parallelises.
set(VESKAR_CLASS_MEMBER_UNITS 12)
set(VESKAR_CLASS_FRAME_UNITS 4)

set(VESKAR_CLASS_TABLE ${PROJECT_SOURCE_DIR}/registry/classes.tsv)
# The parameter description of the operators: every file of registry/params/ (a new file is picked
# up at the next build).
set(VESKAR_PARAMS_DIR ${PROJECT_SOURCE_DIR}/registry/params)
file(GLOB VESKAR_PARAMS_TABLES CONFIGURE_DEPENDS ${VESKAR_PARAMS_DIR}/*.tsv)
set(VESKAR_MEMBER_DIR ${PROJECT_SOURCE_DIR}/registry/members)
file(GLOB VESKAR_MEMBER_TABLES CONFIGURE_DEPENDS ${VESKAR_MEMBER_DIR}/*.tsv)
# The departure table beside the member tables is read with them.
list(APPEND VESKAR_MEMBER_TABLES ${PROJECT_SOURCE_DIR}/registry/departures.tsv)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VESKAR_CLASS_TABLE})

set(_cls_inc ${VESKAR_GEN_DIR}/include/VeskarLib)
set(_cls_src ${VESKAR_GEN_DIR}/classes)
set(VESKAR_CLASS_GENERATED_HEADERS ${_cls_inc}/VClasses.fwd.inc ${_cls_inc}/VClasses.headers.inc)
file(STRINGS ${VESKAR_CLASS_TABLE} _cls_rows REGEX "^V[A-Za-z0-9]+\t")
foreach(row IN LISTS _cls_rows)
  string(REPLACE "\t" ";" cells "${row}")
  list(GET cells 0 cls)
  list(GET cells 8 header)
  list(APPEND VESKAR_CLASS_GENERATED_HEADERS ${_cls_inc}/${cls}.members.inc)
  if(header STREQUAL "gen")
    list(APPEND VESKAR_CLASS_GENERATED_HEADERS ${_cls_inc}/${cls}.h)
  else()
    list(APPEND VESKAR_CLASS_GENERATED_HEADERS ${_cls_inc}/${cls}.uses.inc)
  endif()
  if(header STREQUAL "hand")
    list(APPEND VESKAR_CLASS_GENERATED_HEADERS ${_cls_inc}/${cls}.frame.inc ${_cls_inc}/${cls}.after.inc)
  endif()
endforeach()

set(VESKAR_CLASS_GENERATED_SOURCES)
foreach(kind member frame)
  string(TOUPPER ${kind} upper)
  veskar_numbered_units(_units ${_cls_src}/class_${kind}s_ ${VESKAR_CLASS_${upper}_UNITS} .cpp)
  list(APPEND VESKAR_CLASS_GENERATED_SOURCES ${_units})
endforeach()

set(VESKAR_CLASS_GENERATOR ${VESKAR_TOOLS}/gen_classes.py ${VESKAR_TOOLS}/class_model.py ${VESKAR_TOOLS}/classes.py ${VESKAR_TOOLS}/members.py
                           ${VESKAR_TOOLS}/params.py ${VESKAR_TOOLS}/registry.py)
add_custom_command(
  OUTPUT ${VESKAR_CLASS_GENERATED_HEADERS} ${VESKAR_CLASS_GENERATED_SOURCES}
  COMMAND ${Python3_EXECUTABLE} ${VESKAR_TOOLS}/gen_classes.py ${VESKAR_REGISTRY} ${VESKAR_CLASS_TABLE}
          ${VESKAR_MEMBER_DIR} ${VESKAR_PARAMS_DIR} ${_cls_inc} ${_cls_src}
          ${VESKAR_CLASS_MEMBER_UNITS} ${VESKAR_CLASS_FRAME_UNITS}
  DEPENDS ${VESKAR_REGISTRY} ${VESKAR_CLASS_TABLE} ${VESKAR_MEMBER_TABLES} ${VESKAR_PARAMS_TABLES}
          ${VESKAR_CLASS_GENERATOR}
  COMMENT "Generating the class frames and members from the registry"
  VERBATIM)

# Generated bodies are short runs of calls plus a landing pad; keep each function whole (see
# operators.cmake for the reason).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${VESKAR_CLASS_GENERATED_SOURCES} PROPERTIES
    COMPILE_OPTIONS -fno-reorder-blocks-and-partition)
endif()
# The tests generate their member table from the same inputs (tests/classes).
foreach(var VESKAR_CLASS_TABLE VESKAR_PARAMS_DIR VESKAR_PARAMS_TABLES VESKAR_MEMBER_DIR VESKAR_MEMBER_TABLES VESKAR_CLASS_GENERATOR)
  set(${var} "${${var}}" CACHE INTERNAL "")
endforeach()
add_custom_target(veskar_generated_classes DEPENDS ${VESKAR_CLASS_GENERATED_SOURCES} ${VESKAR_CLASS_GENERATED_HEADERS})

# The library target takes the generated sources and headers through the lists of operators.cmake.
list(APPEND VESKAR_OPERATOR_SOURCES ${VESKAR_CLASS_GENERATED_SOURCES})
list(APPEND VESKAR_GENERATED_HEADERS ${VESKAR_CLASS_GENERATED_HEADERS})
