# korva_add_tests(NAME <target> SOURCES <files...> LIBS <libs...> [MAIN <file>])
# One GoogleTest executable per subsystem, registered with CTest as one entry: the cases share one process
# (as the test worlds expect), and CI avoids starting a sanitized process for each of more than a thousand cases.
# Run a single case with the executable's --gtest_filter.
# MAIN gives the executable its own main() in place of Runtime/Testing/TestMain.cpp, for test worlds whose
# start-up needs more; the linker then leaves the shared main in its archive, since nothing else refers to it.
find_package(GTest REQUIRED)

function(korva_add_tests)
  cmake_parse_arguments(ARG "" "NAME;MAIN" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_MAIN} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} korva_testing GTest::gtest GTest::gmock)
  # Sanitized runs: the same options whether ctest is called by scripts/run-tests.sh or by hand.
  # Leak reports are off because GoogleTest keeps process-lifetime singletons.
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 900
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
