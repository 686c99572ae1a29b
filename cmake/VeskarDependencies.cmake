# VeskarDependencies.cmake: finds what the build needs and, when something is missing, stops with a
# message that names the Debian package to install (tools/install-deps installs them all).

# veskar_find_package(<Name> DEBIAN <packages> [WHAT <text>] [GROUP <install-deps arguments>]
#                      [HINT <text>] [find_package arguments...])
# A macro, so that the variables and imported targets of find_package land in the caller's scope.
macro(veskar_find_package veskar_fp_name)
  cmake_parse_arguments(veskar_fp "" "DEBIAN;WHAT;GROUP;HINT" "" ${ARGN})
  find_package(${veskar_fp_name} ${veskar_fp_UNPARSED_ARGUMENTS} QUIET)
  if(NOT ${veskar_fp_name}_FOUND)
    if(NOT veskar_fp_WHAT)
      set(veskar_fp_WHAT ${veskar_fp_name})
    endif()
    veskar_missing_package("${veskar_fp_WHAT}" "${veskar_fp_DEBIAN}" "${veskar_fp_GROUP}" "${veskar_fp_HINT}")
  endif()
endmacro()

# Stops the configuration: what is missing, the Debian package(s) that give it, the script that
# installs every package of the group, and what else the user can do (hint, may be empty).
function(veskar_missing_package what debian group hint)
  set(script "tools/install-deps")
  if(group)
    string(APPEND script " ${group}")
  endif()
  string(CONCAT text "${what} was not found. Install the Debian package(s) ${debian} "
                     "(`${script}` in the source tree installs every package the build needs).")
  if(hint)
    string(APPEND text " ${hint}")
  endif()
  message(FATAL_ERROR "${text}")
endfunction()

# The libraries the bundled core is built with: found here first, so that a missing one names its
# package before core/ asks for it with a plain REQUIRED.
macro(veskar_find_core_dependencies)
  veskar_find_package(PNG DEBIAN libpng-dev WHAT "libpng")
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    veskar_missing_package("pkg-config" "pkg-config" "" "")
  endif()
  pkg_check_modules(VESKAR_PCRE2_CHECK QUIET libpcre2-8)
  if(NOT VESKAR_PCRE2_CHECK_FOUND)
    veskar_missing_package("PCRE2 (pkg-config module libpcre2-8)" "libpcre2-dev" "" "")
  endif()
endmacro()
