# Subsystem 20, the playables runtime: korva_director and korva_director_tests. Playables, outputs, graphs, their
# handles and pools, and the DirectorManager with its player-loop steps. Runtime/Director/Core/Sources.cmake lists
# the sources. It reads time from the time manager (objects), the audio clock through IAudio (core) and calls
# script playables through the scripting layer; the player installs its rendering gate and pause call.
set(KORVA_DIRECTOR_SOURCES "")
set(KORVA_DIRECTOR_TEST_SOURCES "")
include(Director/Core/Sources.cmake)

add_library(korva_director STATIC ${KORVA_DIRECTOR_SOURCES})
target_link_libraries(korva_director PUBLIC korva_scripting korva_velmir korva_objects korva_core)

if(KORVA_BUILD_TESTS)
  # The player library brings the real player loop, which the director's step tests run.
  korva_add_tests(NAME korva_director_tests SOURCES ${KORVA_DIRECTOR_TEST_SOURCES}
                  LIBS korva_director korva_player korva_velmir_test_startup)
endif()
