# korva_add_tests(NAME <target> SOURCES <files...> LIBS <libs...> [LOOPBACK_ONLY])
# One GoogleTest executable per subsystem, registered with CTest as one entry: the cases share one process
# (as the test worlds expect), and CI avoids starting a sanitized process for each of more than a thousand cases.
# Run a single case with the executable's --gtest_filter. LOOPBACK_ONLY runs the executable in a network namespace
# whose only interface is the loopback (scripts/run-loopback-only.sh), for tests that open sockets.
# Every executable runs the main() of Runtime/Testing/TestMain.cpp; a test world whose start-up needs more adds
# its own steps (Runtime/Testing/TestMain.h), e.g. korva_velmir_test_startup in LIBS for the scripting runtime.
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

# The executable itself, shared by korva_add_tests and korva_add_thread_tests.
function(korva_test_executable name sources libs)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${libs} korva_testing GTest::gtest GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM korva_test_pch)
  set_target_properties(${name} PROPERTIES KORVA_TEST_TARGET ON)
endfunction()

function(korva_add_tests)
  cmake_parse_arguments(ARG "LOOPBACK_ONLY" "NAME" "SOURCES;LIBS" ${ARGN})
  korva_test_executable(${ARG_NAME} "${ARG_SOURCES}" "${ARG_LIBS}")
  # Kept for korva_add_thread_tests, which builds a smaller executable of the same kind.
  set_target_properties(${ARG_NAME} PROPERTIES KORVA_TEST_LIBS "${ARG_LIBS}")
  # Sanitized runs: the same options whether ctest is called by scripts/run-tests.sh or by hand.
  if(ARG_LOOPBACK_ONLY)
    add_test(NAME ${ARG_NAME} COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-loopback-only.sh $<TARGET_FILE:${ARG_NAME}>)
  else()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 900 ENVIRONMENT "${KORVA_SANITIZER_TEST_ENVIRONMENT}")
endfunction()

# korva_test_costs(<test> <seconds> [<test> <seconds>...])
# The seconds the folder's long tests take in the AddressSanitizer tree, as their CTest COST: CTest starts the
# costliest of the tests it may start first. A fresh tree holds no record of earlier runs, and without costs CTest
# starts the tests in the order declared: on two processors the run ended on long tests started last, one
# processor idle.
function(korva_test_costs)
  set(costs ${ARGN})
  while(costs)
    list(POP_FRONT costs test seconds)
    set_tests_properties(${test} PROPERTIES COST ${seconds})
  endwhile()
endfunction()

# The folder of the game runs' fixture (korva_game_runs, Tools/CMakeLists.txt), which also holds the bundles that
# several player checks read (Tools/DataBuilder/Tests/SharedGameData.cmake).
set(KORVA_GAME_RUNS ${PROJECT_BINARY_DIR}/Tools/GameRuns)

# korva_add_player_check(NAME <test> SCRIPT <file> [CHECK_PLAYER] [BUILDER] [SHARED_BUNDLES] [CHECKER <target>]
#                        [DEFINITIONS <-Dname=value>...] [FIXTURES_REQUIRED <fixture>...] [ENVIRONMENT <name=value>...])
# A player check: `cmake -P SCRIPT` (a path from the calling folder) runs the player it is given as PLAYER:
# korva-player, or with CHECK_PLAYER the check runs' player korva-check-player (Tests/CheckScenes), whose check
# scenes' scripts the check bundles name. BUILDER passes korva-build-data, SHARED_BUNDLES the game runs' fixture
# folder whose bundles the script reads where it would build the same, CHECKER the checker executable the script
# reads the outputs with; DEFINITIONS follow as written. The run is under the sanitizers' environment (below), with
# ENVIRONMENT added, and needs the FIXTURES_REQUIRED fixtures.
function(korva_add_player_check)
  cmake_parse_arguments(ARG "CHECK_PLAYER;BUILDER;SHARED_BUNDLES" "NAME;SCRIPT;CHECKER"
                        "DEFINITIONS;FIXTURES_REQUIRED;ENVIRONMENT" ${ARGN})
  set(definitions "")
  if(ARG_BUILDER)
    list(APPEND definitions -DBUILDER=$<TARGET_FILE:korva-build-data>)
  endif()
  if(ARG_SHARED_BUNDLES)
    list(APPEND definitions -DSHARED_BUNDLES=${KORVA_GAME_RUNS})
    list(APPEND ARG_FIXTURES_REQUIRED korva_game_runs)
  endif()
  if(ARG_CHECK_PLAYER)
    list(APPEND definitions -DPLAYER=$<TARGET_FILE:korva-check-player>)
  else()
    list(APPEND definitions -DPLAYER=$<TARGET_FILE:korva-player>)
  endif()
  if(ARG_CHECKER)
    list(APPEND definitions -DCHECKER=$<TARGET_FILE:${ARG_CHECKER}>)
  endif()
  cmake_path(ABSOLUTE_PATH ARG_SCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE script)
  add_test(NAME ${ARG_NAME} COMMAND ${CMAKE_COMMAND} ${definitions} ${ARG_DEFINITIONS} -P ${script})
  set(environment ${KORVA_SANITIZER_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
  set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${environment}")
  if(ARG_FIXTURES_REQUIRED)
    set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES_REQUIRED}")
  endif()
endfunction()

# korva_add_test_support(NAME <target> SOURCES <files...> LIBS <libs...> [OBJECT])
# Test helpers that several test executables share, compiled once per build tree: each executable that uses them
# lists the target in its LIBS instead of the files in its SOURCES. A static library by default, whose objects the
# linker takes only when a test refers to them; OBJECT for files that register a global test environment (or
# anything else through a static initialiser), whose objects must be linked whole into every user.
function(korva_add_test_support)
  cmake_parse_arguments(ARG "OBJECT" "NAME" "SOURCES;LIBS" ${ARGN})
  if(ARG_OBJECT)
    add_library(${ARG_NAME} OBJECT ${ARG_SOURCES})
  else()
    add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  endif()
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS} korva_testing GTest::gtest GTest::gmock)
  target_precompile_headers(${ARG_NAME} REUSE_FROM korva_test_pch)
  set_target_properties(${ARG_NAME} PROPERTIES KORVA_TEST_TARGET ON)
endfunction()

# korva_add_thread_tests(NAME <target> FROM <test target> SOURCES <files...>)
# The ThreadSanitizer run (scripts/run-tests.sh) runs only the suites that start threads. This builds, for that run
# only, an executable of FROM's libraries with just the test files holding those suites and the files they
# need (paths relative to FROM's folder), placed beside FROM. Not part of the default build and not registered with CTest: the full
# executable runs every case, these exist so that the thread-sanitized tree compiles a few files instead of all.
function(korva_add_thread_tests)
  cmake_parse_arguments(ARG "" "NAME;FROM" "SOURCES" ${ARGN})
  get_target_property(dir ${ARG_FROM} SOURCE_DIR)
  get_target_property(libs ${ARG_FROM} KORVA_TEST_LIBS)
  list(TRANSFORM ARG_SOURCES PREPEND ${dir}/)
  korva_test_executable(${ARG_NAME} "${ARG_SOURCES}" "${libs}")
  get_target_property(bin_dir ${ARG_FROM} BINARY_DIR)
  set_target_properties(${ARG_NAME} PROPERTIES EXCLUDE_FROM_ALL ON RUNTIME_OUTPUT_DIRECTORY ${bin_dir})
endfunction()
# The thread-test executables are declared once every test executable exists (end of the top-level folder).
set(KORVA_THREAD_TESTS_LIST ${CMAKE_CURRENT_LIST_DIR}/KorvaThreadTests.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${KORVA_THREAD_TESTS_LIST})

# The sanitizer options of every test run (CTest properties here, scripts/run-tests.sh for runs by hand):
# - detect_leaks=1: leaks fail the run. LSAN_OPTIONS names the suppressions file, which holds only what the Boehm
#   collector allocates on purpose for the life of the process.
# - detect_stack_use_after_return=0, pinned: with it on, ASan moves stack frames to a "fake stack" on the heap,
#   which the collector's conservative stack scan does not see, so it frees objects held only by locals (an
#   exception in an invoke's exception slot was collected that way). The compiler's default happens to be off today.
# - intercept_tls_get_addr=0: LeakSanitizer then does not scan the blocks of dynamic TLS (thread-local storage of
#   libraries opened at run time, such as Mesa's) for pointers. Its record of those blocks goes wrong on this
#   glibc: a bogus entry (a small address with a size of gigabytes) made its scan at exit crash ("Tracer caught
#   signal 11") in player runs, depending only on the heap layout (the length of the output folder's path moved
#   it). Scanning fewer roots cannot hide a leak; it could only report a block held by dynamic TLS alone.
# - LP_NUM_THREADS=4: the software rasterizer's thread count, pinned, so that a run does not depend on the machine's
#   core count.
# - DISPLAY and WAYLAND_DISPLAY empty: a player run on a desktop would open a window; the tests run headless, and
#   the window tests start an X server of their own.
set(KORVA_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)
set(KORVA_ASAN_OPTIONS detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0)
set(KORVA_SANITIZER_TEST_ENVIRONMENT
  "ASAN_OPTIONS=${KORVA_ASAN_OPTIONS}"
  "LSAN_OPTIONS=suppressions=${KORVA_LSAN_SUPPRESSIONS}:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1"
  "LP_NUM_THREADS=4"
  "DISPLAY="
  "WAYLAND_DISPLAY=")
