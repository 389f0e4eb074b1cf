# Helpers shared by every folder of the build.

# zr_deliverable(NAME SOURCES ... [LIBS ...] [DEFS ...])
# A deliverable: a shared library named as on Windows (no lib prefix), only its extern "C"
# exports visible.
function(zr_deliverable name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEFS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE zrplatform ${A_LIBS})
  target_compile_definitions(${name} PRIVATE ${A_DEFS})
  target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/deliverable.map)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/deliverable.map)
  # A symbol nobody defines would only show when the module is loaded: fail the link instead.
  if(NOT ZR_SANITIZE AND NOT ZR_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# zr_module(NAME SOURCES ... [LIBS ...] [DEFS ...]): a stand-in for one of the maker's outside
# modules; built like a deliverable.
function(zr_module name)
  zr_deliverable(${name} ${ARGN})
endfunction()

# zr_test(NAME SOURCES ... [LIBS ...] [DEFS ...]): a GoogleTest executable registered with CTest.
function(zr_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEFS" ${ARGN})
  if(ZR_FUZZ)
    # The fuzz tree has no GoogleTest: keep a target of the name, never built, so that a folder's
    # further settings on its test targets still apply cleanly.
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE zrtesting ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ${A_DEFS}
    ZR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZR_BIN_DIR="${ZR_BIN_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZR_BIN_DIR=${ZR_BIN_DIR};ZR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# zr_fuzzer(NAME SOURCES ... [LIBS ...] [SECONDS n] [SEEDS dir]): a libFuzzer target, built only in
# the clang fuzz tree, and run by CTest for a bounded time; SEEDS names a folder of starting inputs
# read along with the corpus it grows.
function(zr_fuzzer name)
  if(NOT ZR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "SECONDS;SEEDS" "SOURCES;LIBS;DEFS" ${ARGN})
  if(NOT A_SECONDS)
    set(A_SECONDS 30)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_compile_definitions(${name} PRIVATE ${A_DEFS})
  set(corpus ${CMAKE_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${A_SECONDS} -rss_limit_mb=2048 ${corpus} ${A_SEEDS})
endfunction()
