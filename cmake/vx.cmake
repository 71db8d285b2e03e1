# Shared build settings for every target of the tree.

# Compiles go through ccache where it is installed: sanitizer builds of the
# whole tree are long, and most files are unchanged between builds.
find_program(VX_CCACHE ccache)
if(VX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VX_CCACHE})
endif()

# The 32-bit build (-m32 is set in the top CMakeLists.txt before the
# compilers are probed) selects the 32-bit constants of the code.
# 64-bit file offsets and sizes: the machine's files, folders and their
# inode numbers do not all fit the 32-bit forms of the C library's calls.
if(VX_BUILD_32)
  add_compile_definitions(VX_X86=1 _FILE_OFFSET_BITS=64)
endif()

if(VX_SANITIZE)
  # Line tables are all a sanitizer report needs; full debug information
  # makes the build of the whole tree markedly longer and larger.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
  add_link_options(-fsanitize=address,undefined)
  # Programs are linked at a fixed address: a position-independent test
  # program of this size spends about half of its start applying its two
  # million relative relocations, and the suite starts over a thousand.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

if(VX_TSAN)
  if(VX_SANITIZE)
    message(FATAL_ERROR "VX_TSAN and VX_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzz builds instrument every file for coverage (the targets link libFuzzer
# itself) and run under both sanitizers.
if(VX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VX_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Source files of pixel loops in this folder keep their edge coverage in a
# fuzz build but trace no comparisons: the trace is a call per compare.
function(vx_fuzz_pixel_paths)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
endfunction()

# Unity builds: a program's or shared library's files are compiled in
# batches of eight, so the standard library, GoogleTest and our headers are
# parsed once a batch instead of once a file (about half of a test file's
# compile time). The test script turns it on; the files below stay out of
# the batches, because they include the C library's socket headers beside
# our own or keep helpers under names that another file of their target uses.
option(VX_UNITY "Compile our targets' files in batches (unity build)" OFF)
set(VX_UNITY_SKIP
  driver/cmd/tests/pl_stream_test.cpp
  driver/render/job.cpp
  driver/ui/pages/basic_page.cpp driver/ui/pages/custom_paper_dialog.cpp driver/ui/pages/device_page.cpp
  driver/ui/pages/paper_page.cpp driver/ui/settings/paper_table.cpp driver/ui/pages/tests/basic_page_test.cpp
  driver/ui/pages/tests/controls_test.cpp driver/ui/pages/tests/device_page_test.cpp driver/ui/pages/tests/layout_page_test.cpp
  driver/ui/pages/tests/paper_page_test.cpp driver/ui/settings/tests/settings_store_test.cpp
  driver/ui/pages/tests/watermark_page_test.cpp driver/ui/pages/watermark_page.cpp
  platform/src/user/clipboard.cpp platform/src/user/ctl_edit.cpp platform/src/user/ctl_listbox.cpp
  platform/src/user/ctl_listview.cpp platform/src/user/ctl_static.cpp platform/src/user/ctl_updown.cpp
  platform/src/user/dlg_openfile.cpp platform/src/files/files_ops.cpp platform/src/net/net_links.cpp platform/src/kernel/pipe.cpp
  platform/src/registry/registry_fresh.cpp platform/src/kernel/sched.cpp platform/src/devices/setupapi_store.cpp
  platform/src/shell/shell_environment.cpp platform/src/spooler/spooler_ports.cpp platform/src/spooler/spooler_printerdata.cpp
  platform/src/spooler/spooler_printers.cpp platform/src/net/wininet.cpp platform/src/user/wm_class.cpp
  platform/src/user/wm_remote.cpp platform/src/net/ws2_names.cpp platform/src/net/ws2_posix.cpp
  platform/src/net/ws2_sockets.cpp
  platform/tests/user/ctl_link_test.cpp platform/tests/user/propsheet_host_test.cpp platform/tests/registry/registry_test.cpp
  platform/tests/res/res_module_test.cpp platform/tests/devices/setupapi_store_test.cpp platform/tests/devices/setupapi_test.cpp
  platform/tests/spooler/spooler_drivers_test.cpp platform/tests/spooler/spooler_ports_test.cpp
  platform/tests/spooler/spooler_test.cpp platform/tests/kernel/sysinfo_test.cpp platform/tests/kernel/sysprog_test.cpp
  platform/tests/devices/usbprint_printer_test.cpp
  setup/engine/staging.cpp
  setup/engine/tests/install/install_steps_test.cpp setup/engine/tests/install/roundtrip_test.cpp
  setup/wizard/tests/net_printer_pages_test.cpp setup/discovery/tests/net_search_slp_test.cpp
  setup/discovery/tests/net_search_snmp_test.cpp setup/wizard/tests/one_click_page_test.cpp
  setup/discovery/tests/post_config_search_test.cpp setup/engine/tests/printer_steps_test.cpp setup/engine/tests/sysutil_test.cpp
  setup/uninstall/tests/uninst_test.cpp setup/discovery/tests/usb_search_test.cpp
  setup/discovery/usb_search.cpp
  tools/tests/vxprint_test.cpp tools/tests/vxprint_watermark_test.cpp
  wlanset/hotspot.cpp wlanset/scanner.cpp wlanset/snmp_exchange.cpp wlanset/tests/slp_probe_test.cpp
  wlanset/tests/snmp_agent.cpp wlanset/usb_config.cpp wlanset/wifi_profile.cpp wlanset/wlanset_app.cpp)
function(vx_unity target)
  # A static library stays file by file: a program takes only the files it
  # uses from it, and a batch would bring in its neighbours (the uninstaller
  # must not hold the install wizard's frames).
  get_target_property(_type ${target} TYPE)
  if(NOT VX_UNITY OR _type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_target_property(_srcs ${target} SOURCES)
  foreach(_src IN LISTS _srcs)
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
    if(_rel IN_LIST VX_UNITY_SKIP)
      set_source_files_properties(${_src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Warnings as errors for our own code; applied per target so that imported
# code and generated sources are not affected.
# GCC 12 reports false -Wrestrict, -Wmaybe-uninitialized, -Warray-bounds and
# -Wstringop-overflow findings inside std::string at -O2 and above (GCC bugs
# 105651, 105562), so those four stay warnings.
function(vx_warnings target)
  vx_unity(${target})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=maybe-uninitialized
      -Wno-error=array-bounds -Wno-error=stringop-overflow)
  endif()
endfunction()

# A library or program of our own that uses the platform layer.
function(vx_target target)
  vx_warnings(${target})
  target_link_libraries(${target} PRIVATE vxplat)
endfunction()

# A deliverable shared library under the system's own name (no "lib" prefix).
function(vx_module target)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
  vx_target(${target})
endfunction()

# The files that match the patterns (file(GLOB) patterns, relative to the
# calling CMakeLists.txt), in the order of their names whichever folder
# holds them, so that the batches of the unity build do not depend on the
# folders the files are in.
function(vx_glob_by_name out)
  set(_keyed "")
  foreach(_pattern IN LISTS ARGN)
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_pattern})
    foreach(_src IN LISTS _found)
      get_filename_component(_file ${_src} NAME)
      list(APPEND _keyed "${_file}|${_src}")
    endforeach()
  endforeach()
  list(SORT _keyed)
  list(TRANSFORM _keyed REPLACE "^[^|]*[|]" "" OUTPUT_VARIABLE _files)
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# Tests of one folder: every tests/*.cpp becomes one test program named
# <folder>_tests, linked with the platform's gtest main. DIRS names the
# folders whose *.cpp the program gathers instead (one program for a
# library whose files are spread over several folders).
#   vx_tests(<name> [<libraries>...] [DIRS <folders>...])
function(vx_tests name)
  cmake_parse_arguments(T "" "" "DIRS" ${ARGN})
  if(T_DIRS)
    list(TRANSFORM T_DIRS APPEND /*.cpp OUTPUT_VARIABLE _patterns)
    vx_glob_by_name(_srcs ${_patterns})
  else()
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  vx_warnings(${name})
  target_link_libraries(${name} PRIVATE vxplat vxplat_testmain GTest::gtest GTest::gmock ${T_UNPARSED_ARGUMENTS})
  # Each test carries its program's name as a label (ctest -L), so that a
  # run can choose whole programs.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VX_TEST_ROOT_BASE=${CMAKE_BINARY_DIR}/test-machines" LABELS ${name})
endfunction()

# A fuzz target of a reader of outside input: fuzz/<name>_fuzz.cpp defines
# LLVMFuzzerTestOneInput, fuzz/corpus/<name>/ holds its seeds; DIR names the
# code's folder when it is below the calling CMakeLists.txt.
#   vx_fuzz_target(<name> [DIR <folder>] [LIBS <libraries>...] [SEEDS <more files or folders>...])
# With VX_FUZZ the program <name>_fuzz is a libFuzzer program that scripts/fuzz
# runs; otherwise it replays its corpus (and the extra input files named) once, as a test.
function(vx_fuzz_target name)
  cmake_parse_arguments(F "" "DIR" "LIBS;SEEDS" ${ARGN})
  set(target ${name}_fuzz)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(F_DIR)
    set(dir ${dir}/${F_DIR})
  endif()
  set(corpus ${dir}/fuzz/corpus/${name})
  if(VX_BUILD_32)
    # The 64-bit build fuzzes and replays the readers; the 32-bit build keeps
    # the target (so the settings of its folder apply) out of the default build.
    add_executable(${target} EXCLUDE_FROM_ALL ${dir}/fuzz/${name}_fuzz.cpp)
    target_link_libraries(${target} PRIVATE vxfuzz vxfuzz_replay ${F_LIBS})
    return()
  endif()
  add_executable(${target} ${dir}/fuzz/${name}_fuzz.cpp)
  vx_warnings(${target})
  target_link_libraries(${target} PRIVATE vxfuzz ${F_LIBS})
  if(VX_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${target} PRIVATE vxfuzz_replay)
    add_test(NAME ${target}_replay COMMAND ${target} ${corpus} ${F_SEEDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VX_FUZZ_TARGETS "${target}")
  set_property(GLOBAL PROPERTY VX_FUZZ_CORPUS_${target} "${corpus}")
endfunction()

# Lists every fuzz target (name, program, starting corpus) in <build>/fuzz-targets.txt
# for scripts/fuzz, and gathers them under the target fuzz_targets.
function(vx_fuzz_manifest)
  get_property(targets GLOBAL PROPERTY VX_FUZZ_TARGETS)
  set(lines "")
  foreach(t ${targets})
    get_property(corpus GLOBAL PROPERTY VX_FUZZ_CORPUS_${t})
    string(REGEX REPLACE "_fuzz$" "" name ${t})
    string(APPEND lines "${name} $<TARGET_FILE:${t}> ${corpus}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${lines}")
  add_custom_target(fuzz_targets)
  if(targets)
    add_dependencies(fuzz_targets ${targets})
  endif()
endfunction()
