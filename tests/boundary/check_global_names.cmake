# Nothing of the library sits in the global namespace but the compatibility names listed in
# global_names.txt: every symbol libzel defines is in one of the namespaces below, or is one of
# those names (or a member, lambda or instantiation of one). Standard-library code that a build
# emits out of line (placement new, std::construct_at), Boost.Math templates instantiated by the
# modern layer's statistics, and sanitizer symbols are not the library's.
#   cmake -DNM=<nm> -DLIBRARY=<libzel.a or .so> -DNAMES=<global_names.txt> -P check_global_names.cmake
execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
file(STRINGS "${NAMES}" allowed REGEX "^[A-Za-z_]")
string(REPLACE "\n" ";" lines "${symbols}")
set(strays)
foreach(line IN LISTS lines)
  # "<address> <kind> <name>": external definitions only (upper-case kinds).
  if(NOT line MATCHES "^[0-9a-f]+ [TWVDBRG] (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^(typeinfo name for|typeinfo for|vtable for|guard variable for|VTT for|non-virtual thunk to) " "" name "${name}")
  # Template instantiations demangle with their return type first ("double zel::…<3>(…)"), and
  # one that returns a function pointer inside it ("bool (*zel::…<M>(bool))(…)").
  if(name MATCHES "^([A-Za-z_][A-Za-z_0-9:<>,*& ]* )?(\\(\\*)?(zel|ZEL|ZelLibNet|Qor|System|std|__gnu_cxx|boost)::"
     OR name MATCHES "^(DW\\.ref\\.|__odr_asan\\.|operator new|operator delete)"
     OR name MATCHES "^decltype .* std::")
    continue()
  endif()
  string(REGEX REPLACE "[(<:].*$" "" head "${name}")
  list(FIND allowed "${head}" found)
  if(found EQUAL -1)
    list(APPEND strays "${name}")
  endif()
endforeach()
if(strays)
  list(REMOVE_DUPLICATES strays)
  string(REPLACE ";" "\n  " text "${strays}")
  message(FATAL_ERROR "global names that are not compatibility names:\n  ${text}")
endif()
message(STATUS "every global name of ${LIBRARY} is a compatibility name")
