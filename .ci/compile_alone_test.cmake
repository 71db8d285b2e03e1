# The checks of .ci/compile-alone, on small trees in a folder of this run's own
# under WORK (see cmake/run_folder.cmake), reached through a
# symbolic link, whose compile commands name the files by the link as a
# build configured from there does: a file that does not compile alone, a
# file of the tree the commands lack and commands with no test file fail
# the check; a whole tree passes. SCRIPT is .ci/compile-alone, PYTHON the
# interpreter, CXX the compiler the commands call.
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/run_folder.cmake")
vx_run_folder(WORK "${WORK}")
set(failures "")

# A tree with the files given ("path|text", text "ok" for a file that
# compiles, "bad" for one that does not) and compile commands for those of
# `commanded`; runs the check from the link and compares its outcome with
# `expected` ("passes" or the words its report must hold).
function(check name commanded expected)
  set(real "${WORK}/${name}/real/proj")
  set(link "${WORK}/${name}/link")
  file(MAKE_DIRECTORY "${real}/.ci" "${real}/build")
  file(COPY "${SCRIPT}" DESTINATION "${real}/.ci")
  file(CREATE_LINK "${real}" "${link}" SYMBOLIC)
  foreach(pair IN LISTS ARGN)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 path)
    list(GET pair 1 kind)
    if(kind STREQUAL "ok")
      file(WRITE "${real}/${path}" "int f_${name}() { return 0; }\n")
    else()
      file(WRITE "${real}/${path}" "int f_${name}() { return undeclared; }\n")
    endif()
  endforeach()
  set(json "")
  foreach(path IN LISTS commanded)
    if(json)
      string(APPEND json ",\n")
    endif()
    string(APPEND json "{\"directory\": \"${link}/build\", \"command\": \"${CXX} -O2 -o x.o -c ${link}/${path}\", "
                       "\"file\": \"${link}/${path}\"}")
  endforeach()
  file(WRITE "${real}/build/compile_commands.json" "[\n${json}\n]\n")
  get_filename_component(script_name "${SCRIPT}" NAME)
  execute_process(COMMAND "${PYTHON}" ".ci/${script_name}" build 2 WORKING_DIRECTORY "${link}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "passes")
    if(NOT rc EQUAL 0)
      string(APPEND failures "\n${name}: failed (${rc}): ${out}${err}")
    endif()
  else()
    string(FIND "${out}${err}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      string(APPEND failures "\n${name}: expected a failure with \"${expected}\", got ${rc}: ${out}${err}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(whole "tests/a_test.cpp|ok" "lib/fuzz/b_fuzz.cpp|ok" "bench/c_bench.cpp|ok" "lib/d.cpp|ok")
set(all tests/a_test.cpp lib/fuzz/b_fuzz.cpp bench/c_bench.cpp lib/d.cpp)
check(whole "${all}" passes ${whole})
check(one_bad "${all};tests/e_test.cpp" "tests/e_test.cpp does not compile on its own" ${whole} "tests/e_test.cpp|bad")
check(one_left_out "${all}" "tests/e_test.cpp has no compile command in build" ${whole} "tests/e_test.cpp|ok")
check(none lib/d.cpp "compiles no test, fuzz or benchmark file" "lib/d.cpp|ok")
# The tree's own build folder and corpora hold no files of the tree.
check(build_and_corpus_skipped "${all}" passes ${whole} "build/gen/tests/g_test.cpp|ok"
      "lib/fuzz/corpus/b/seed.cpp|ok")

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "compile-alone:${failures}")
endif()
