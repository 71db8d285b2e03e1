# How a build configures the 32-bit build whose programs its disc takes,
# on builds of the tree configured in a folder of this run's own under WORK (nothing is built): an optimised
# build's 32-bit programs are optimised as its own and each file is compiled
# on its own; a test build's are built as `scripts/test --x32` builds its
# tree, so that both share one folder; a 32-bit folder configured for
# another build type is refused. SOURCE is the tree, GENERATOR the
# generator to configure with.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/run_folder.cmake")
vx_run_folder(WORK "${WORK}")
set(failures "")

# Configures a build of `type` whose 32-bit folder is WORK/<name>-x32,
# configured first as `x32_type` unless that is empty, and compares the
# outcome with the rest of the arguments: the words of the refusal, or
# "flags" and the options the 32-bit build must be configured with, then
# "not" and those it must not have.
function(configure name type x32_type)
  set(x32 "${WORK}/${name}-x32")
  if(x32_type)
    file(WRITE "${x32}/CMakeCache.txt" "CMAKE_BUILD_TYPE:STRING=${x32_type}\nVX_BUILD_32:BOOL=ON\n")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/${name}" -G "${GENERATOR}"
                          -DCMAKE_BUILD_TYPE=${type} -DVX_X32_BUILD_DIR=${x32} -DVX_BENCH=OFF
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  cmake_parse_arguments(E "" "" "flags;not" ${ARGN})
  if(NOT E_flags)
    string(REGEX REPLACE "[ \n]+" " " flat "${err}")
    string(FIND "${flat}" "${E_UNPARSED_ARGUMENTS}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      string(APPEND failures "\n${name}: expected a refusal with \"${E_UNPARSED_ARGUMENTS}\", got ${rc}: ${err}")
    endif()
  elseif(NOT rc EQUAL 0)
    string(APPEND failures "\n${name}: refused: ${err}")
  else()
    # The options of the 32-bit build's configuration, as the build runs it.
    file(READ "${WORK}/${name}/build.ninja" ninja)
    string(FIND "${ninja}" " -B ${x32} " at)
    string(SUBSTRING "${ninja}" ${at} 1000 options)
    string(FIND "${options}" "&&" end)
    string(SUBSTRING "${options}" 0 ${end} options)
    separate_arguments(options)
    foreach(option IN LISTS E_flags)
      if(NOT option IN_LIST options)
        string(APPEND failures "\n${name}: the 32-bit build is configured without ${option}: ${options}")
      endif()
    endforeach()
    foreach(option IN LISTS E_not)
      if(option IN_LIST options)
        string(APPEND failures "\n${name}: the 32-bit build is configured with ${option}: ${options}")
      endif()
    endforeach()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(optimised_flags flags -DCMAKE_BUILD_TYPE=Release -DVX_UNITY=OFF -DVX_BUILD_32=ON
                    not -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DVX_UNITY=ON)
configure(optimised Release "" ${optimised_flags})
configure(optimised_again Release Release ${optimised_flags})
# As scripts/test --x32 configures its build.
configure(test_build Debug Debug flags -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0
          -DVX_BUILD_32=ON -DVX_UNITY=ON -DVX_BENCH=OFF)
configure(optimised_over_test Release Debug "a build of type \"Debug\"; the disc of this build of type \"Release\"")

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "32-bit build of the disc:${failures}")
endif()
