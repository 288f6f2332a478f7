# Subsystem 20, the animation playables: korva_animation_director and korva_animation_director_tests. Playables of
# the director (korva_director) that evaluate the animation runtime (korva_animation) and its assets
# (korva_animation_assets); they sit above both.
set(KORVA_ANIMATION_DIRECTOR_SOURCES "")
set(KORVA_ANIMATION_DIRECTOR_TEST_SOURCES "")
include(Animation/Director/Sources.cmake)

add_library(korva_animation_director STATIC ${KORVA_ANIMATION_DIRECTOR_SOURCES})
target_link_libraries(korva_animation_director PUBLIC korva_director korva_render korva_animation_assets korva_animation korva_objects
                                                      korva_scripting korva_core)

if(KORVA_BUILD_TESTS)
  # The executable's start-up registers the engine's classes; the director's test support gives each test a
  # fresh DirectorManager.
  korva_add_tests(NAME korva_animation_director_tests
                  SOURCES ${PROJECT_SOURCE_DIR}/Runtime/Director/Core/Tests/DirectorTestSupport.cpp
                          ${KORVA_ANIMATION_DIRECTOR_TEST_SOURCES}
                  LIBS korva_animation_director korva_player korva_transfer_test_support korva_objects_test_support)
endif()
