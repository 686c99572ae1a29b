# VeskarUnits.cmake: the names of the numbered translation units the generators split their output
# into (so that the build parallelises), for the library's sources and the tests' generated tables.

# veskar_numbered_units(<var> <prefix> <count> <suffix>)
# Sets <var> to <prefix>00<suffix>, <prefix>01<suffix>, ... for <count> units, the two-digit numbers
# the generators write.
function(veskar_numbered_units var prefix count suffix)
  set(units)
  math(EXPR last "${count} - 1")
  foreach(n RANGE ${last})
    if(n LESS 10)
      set(n "0${n}")
    endif()
    list(APPEND units ${prefix}${n}${suffix})
  endforeach()
  set(${var} ${units} PARENT_SCOPE)
endfunction()
