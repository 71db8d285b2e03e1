# The layout's checks, on small discs in a folder of this run's own under WORK: a whole list is laid out; a
# list with a file the build has not made, with a program of the other word
# size or with a data file where a program goes is refused and leaves the
# disc laid out before as it was. LAYOUT is the layout script, PROGRAM64 a
# 64-bit program of this build; the 32-bit program is an ELF header alone,
# all the layout reads of it.
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/run_folder.cmake")
vx_run_folder(WORK "${WORK}")
string(ASCII 127 del)
string(ASCII 1 one)
file(WRITE "${WORK}/program32" "${del}ELF${one}${one}${one}")
file(WRITE "${WORK}/data.xml" "<SERTUP_INFO/>\n")
set(root "${WORK}/disc")
set(failures "")

# Lays out the lines given (fields split by "|") and checks the outcome:
# "laid" or the words the refusal must hold.
function(layout name expected)
  set(text "")
  foreach(line IN LISTS ARGN)
    string(REPLACE "|" "\t" line "${line}")
    string(APPEND text "${line}\n")
  endforeach()
  file(WRITE "${WORK}/${name}.txt" "${text}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DLIST=${WORK}/${name}.txt -DROOT=${root} -P "${LAYOUT}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "laid")
    if(NOT rc EQUAL 0)
      string(APPEND failures "\n${name}: refused: ${err}")
    endif()
  else()
    string(FIND "${err}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      string(APPEND failures "\n${name}: expected a refusal with \"${expected}\", got ${rc}: ${err}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The disc as the layout must leave it after the first case, and keep it
# through the refused ones.
function(expect_first_disc name)
  foreach(pair "program32|autorun.exe" "${PROGRAM64}|Setup/Setup64.exe" "data.xml|Setup/SetupCFG.xml")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 place)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${WORK}/${source}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${source}" "${root}/${place}" RESULT_VARIABLE differ)
    if(differ)
      string(APPEND failures "\n${name}: ${place} is not the file laid out first")
    endif()
  endforeach()
  if(NOT IS_DIRECTORY "${root}/Help")
    string(APPEND failures "\n${name}: the folder Help is missing")
  endif()
  foreach(stray "${root}/Setup/Setup.exe" "${root}/Wlan" "${root}.next")
    if(EXISTS "${stray}")
      string(APPEND failures "\n${name}: ${stray} was laid out")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${root}/Old")
layout(whole laid
  "${WORK}/program32|autorun.exe|32"
  "${PROGRAM64}|Setup/Setup64.exe|64"
  "${WORK}/data.xml|Setup/SetupCFG.xml"
  "-|Help")
expect_first_disc(whole)
if(EXISTS "${root}/Old")
  string(APPEND failures "\nwhole: the disc before was not replaced")
endif()

set(base "${WORK}/program32|autorun.exe|32" "${PROGRAM64}|Setup/Setup64.exe|64" "${WORK}/data.xml|Setup/SetupCFG.xml" "-|Help")
foreach(case
    "missing|Setup/Setup.exe: ${WORK}/x32/setup/setup has not been built|${WORK}/x32/setup/setup|Setup/Setup.exe|32"
    "other_size|Setup/Setup.exe: ${PROGRAM64} is a 64-bit build, the disc takes the 32-bit one|${PROGRAM64}|Setup/Setup.exe|32"
    "not_a_program|Wlan/wlanset.exe: ${WORK}/data.xml is not a program or library|${WORK}/data.xml|Wlan/wlanset.exe|32")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 expected)
  list(SUBLIST fields 2 -1 line)
  list(JOIN line "|" line)
  layout(${name} "${expected}" "${line}" ${base})
  expect_first_disc(${name})
endforeach()

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "The layout's checks failed:${failures}")
endif()
message(STATUS "The layout lays out whole lists and refuses the others, leaving the disc before")
