# Installs the build tree into a scratch prefix, then builds and runs a small program against it,
# once through find_package(zel) and once through pkg-config.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${ZEL_BINARY_DIR}" --prefix "${prefix}")

# No installed header may include one that is not installed.
file(GLOB_RECURSE internal_headers "${prefix}/include/zel/*/internal/*")
if(internal_headers)
  message(FATAL_ERROR "internal headers were installed: ${internal_headers}")
endif()

run(${CMAKE_COMMAND} -S "${CONSUMER_SOURCE_DIR}" -B "${WORK_DIR}/cmake-build"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DZEL_HEADERS_ROOT=${prefix}/include)
run(${CMAKE_COMMAND} --build "${WORK_DIR}/cmake-build" --parallel 8)
run("${WORK_DIR}/cmake-build/consumer")
message(STATUS "find_package consumer: ${last_output}")

file(GLOB_RECURSE pc_files "${prefix}/*/zel.pc")
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
run(pkg-config --cflags --libs zel)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
# zel.pc names no language standard: the consumer chooses any from the library's C++20 on.
foreach(std c++20 c++2b)
  run(${CMAKE_CXX_COMPILER} -std=${std} "${CONSUMER_SOURCE_DIR}/main.cpp" ${flags}
      -o "${WORK_DIR}/pc-consumer-${std}")
  run("${WORK_DIR}/pc-consumer-${std}")
  message(STATUS "pkg-config consumer, -std=${std}: ${last_output}")
endforeach()
