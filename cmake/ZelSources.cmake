# zel_module(<name> SOURCES ... PUBLIC_HEADERS ... INTERNAL_HEADERS ...)
#
# Adds one module of src/zel/<name> to the library target `zel`. Paths are relative to the module
# folder. PUBLIC_HEADERS are installed under include/zel/<name>/ with their relative paths;
# INTERNAL_HEADERS (by convention under <name>/internal/) are compiled with the library and never
# installed. Every file is listed: nothing is globbed.
function(zel_module name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;PUBLIC_HEADERS;INTERNAL_HEADERS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zel_module(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(dir "${PROJECT_SOURCE_DIR}/src/zel/${name}")
  foreach(kind SOURCES PUBLIC_HEADERS INTERNAL_HEADERS)
    set(${kind})
    foreach(file IN LISTS ARG_${kind})
      if(NOT EXISTS "${dir}/${file}")
        message(FATAL_ERROR "zel_module(${name}): ${file} is listed but does not exist")
      endif()
      list(APPEND ${kind} "${dir}/${file}")
    endforeach()
  endforeach()
  target_sources(zel PRIVATE ${SOURCES} ${PUBLIC_HEADERS} ${INTERNAL_HEADERS})
  foreach(file IN LISTS ARG_PUBLIC_HEADERS)
    get_filename_component(subdir "${file}" DIRECTORY)
    install(FILES "${dir}/${file}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/zel/${name}/${subdir}")
    set_property(GLOBAL APPEND PROPERTY ZEL_PUBLIC_HEADERS "zel/${name}/${file}")
  endforeach()
endfunction()
