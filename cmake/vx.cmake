# Shared build settings for every target of the tree.

# Compiles go through ccache where it is installed: sanitizer builds of the
# whole tree are long, and most files are unchanged between builds.
find_program(VX_CCACHE ccache)
if(VX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VX_CCACHE})
endif()

if(VX_BUILD_32)
  add_compile_options(-m32)
  add_link_options(-m32)
  add_compile_definitions(VX_X86=1)
endif()

if(VX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VX_TSAN)
  if(VX_SANITIZE)
    message(FATAL_ERROR "VX_TSAN and VX_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Warnings as errors for our own code; applied per target so that imported
# code and generated sources are not affected.
# GCC 12 reports false -Wrestrict, -Wmaybe-uninitialized, -Warray-bounds and
# -Wstringop-overflow findings inside std::string at -O2 and above (GCC bugs
# 105651, 105562), so those four stay warnings.
function(vx_warnings target)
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

# Tests of one folder: every tests/*.cpp becomes one test program named
# <folder>_tests, linked with the platform's gtest main.
function(vx_tests name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  vx_warnings(${name})
  target_link_libraries(${name} PRIVATE vxplat vxplat_testmain GTest::gtest GTest::gmock ${ARGN})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VX_TEST_ROOT_BASE=${CMAKE_BINARY_DIR}/test-machines")
endfunction()
