# A folder of one run of a test script: made fresh and empty under BASE with
# a name no other run has, so that two test runs of one build at the same
# time keep their files apart. The script removes it at its end.
function(vx_run_folder out base)
  file(MAKE_DIRECTORY "${base}")
  execute_process(COMMAND mktemp -d "${base}/run-XXXXXX" RESULT_VARIABLE rc OUTPUT_VARIABLE folder
                  ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "no folder of its own under ${base}: ${err}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()
