# Lays out the package: ROOT is emptied, then every file of LIST ("source",
# a tab, "place under ROOT" per line) is copied to its place; a line whose
# source is "-" makes the folder named. A file the list names that the build
# has not made stops the layout.
file(REMOVE_RECURSE "${ROOT}")
file(STRINGS "${LIST}" lines)
foreach(line IN LISTS lines)
  string(REPLACE "\t" ";" pair "${line}")
  list(GET pair 0 source)
  list(GET pair 1 place)
  if(source STREQUAL "-")
    file(MAKE_DIRECTORY "${ROOT}/${place}")
    continue()
  endif()
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "The package needs ${source} for ${place}")
  endif()
  get_filename_component(folder "${ROOT}/${place}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${source}" "${ROOT}/${place}" ONLY_IF_DIFFERENT)
endforeach()
