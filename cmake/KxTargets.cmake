# kx_add_test(<name> LABELS <label>... SOURCES <file>... LIBS <target>...
#             [RESOURCE_LOCK <lock>...] [TIMEOUT <seconds>])
# One GoogleTest executable, registered with ctest as one test per suite
# binary; labels select an area with `ctest -L <label>`.
# Every test executable reuses one precompiled header of GoogleTest and the
# standard headers the tests use most: parsing gtest/gmock costs seconds per
# file otherwise. The PCH is built once by a small executable target so that
# its flags (PIE, sanitizers) match the tests'.
if(KX_BUILD_TESTS)
  # Written only when its text changes: a fresh mtime on every configure
  # run (table edits re-run it) would rebuild this target each time.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kx_test_pch.cpp CONTENT "int main() { return 0; }\n")
  add_executable(KxTestPch ${CMAKE_BINARY_DIR}/kx_test_pch.cpp)
  target_link_libraries(KxTestPch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(KxTestPch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <chrono> <functional> <map> <memory> <mutex> <optional> <sstream> <string> <thread> <vector>)
endif()

function(kx_add_test name)
  if(NOT KX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} KxTesting GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_precompile_headers(${name} REUSE_FROM KxTestPch)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KX_SOURCE_DIR=${CMAKE_SOURCE_DIR};KX_BINARY_DIR=${CMAKE_BINARY_DIR};KX_PYTHON=${KX_PYTHON3};${T_ENVIRONMENT}")
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()
