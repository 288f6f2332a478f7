# korva_add_tests(NAME <target> SOURCES <files...> LIBS <libs...> [MAIN <file>])
# One GoogleTest executable per subsystem, registered with CTest as one entry: the cases share one process
# (as the test worlds expect), and CI avoids starting a sanitized process for each of more than a thousand cases.
# Run a single case with the executable's --gtest_filter.
# MAIN gives the executable its own main() in place of Runtime/Testing/TestMain.cpp, for test worlds whose
# start-up needs more; the linker then leaves the shared main in its archive, since nothing else refers to it.
find_package(GTest REQUIRED)

# Parsing GoogleTest's header is a large share of each test file's compile time, so it is precompiled, and only
# once per build tree: every test executable reuses this target's header (one compile instead of one per
# executable). The compiler checks that each user was compiled with matching options and falls back to the plain
# header otherwise (-Winvalid-pch warns then); the test executables add only include folders and definitions
# that GoogleTest's header does not read.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/korva_test_pch.cpp CONTENT "// The carrier of the test executables' shared precompiled header.\n")
add_library(korva_test_pch OBJECT ${CMAKE_BINARY_DIR}/korva_test_pch.cpp)
target_link_libraries(korva_test_pch PRIVATE GTest::gtest)
target_precompile_headers(korva_test_pch PRIVATE <gtest/gtest.h>)

function(korva_add_tests)
  cmake_parse_arguments(ARG "" "NAME;MAIN" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_MAIN} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} korva_testing GTest::gtest GTest::gmock)
  target_precompile_headers(${ARG_NAME} REUSE_FROM korva_test_pch)
  # Sanitized runs: the same options whether ctest is called by scripts/run-tests.sh or by hand.
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 900 ENVIRONMENT "${KORVA_SANITIZER_TEST_ENVIRONMENT}")
endfunction()

# The sanitizer options of every test run (CTest properties here, scripts/run-tests.sh for runs by hand):
# - detect_leaks=1: leaks fail the run. LSAN_OPTIONS names the suppressions file, which holds only what the Boehm
#   collector allocates on purpose for the life of the process.
# - detect_stack_use_after_return=0, pinned: with it on, ASan moves stack frames to a "fake stack" on the heap,
#   which the collector's conservative stack scan does not see, so it frees objects held only by locals (an
#   exception in an invoke's exception slot was collected that way). The compiler's default happens to be off today.
set(KORVA_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)
set(KORVA_SANITIZER_TEST_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
  "LSAN_OPTIONS=suppressions=${KORVA_LSAN_SUPPRESSIONS}:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1")
