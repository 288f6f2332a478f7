# korva_add_tests(NAME <target> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable per subsystem, registered test by test with CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

function(korva_add_tests)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} korva_testing GTest::gtest GTest::gmock)
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
