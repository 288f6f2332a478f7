# Subsystems 19 and 20, the animation runtime: korva_animation and korva_animation_tests. Records and mathematics
# over caller-owned memory (allocators, skeletons, human poses, root motion, value arrays, clip sampling, the
# avatar constant); it links the transfer kinds for its blob records and the core, nothing above.
set(KORVA_ANIMATION_SOURCES "")
set(KORVA_ANIMATION_TEST_SOURCES "")
include(Animation/Kinora/Sources.cmake)

add_library(korva_animation STATIC ${KORVA_ANIMATION_SOURCES})
target_link_libraries(korva_animation PUBLIC korva_transfer korva_core)

if(KORVA_BUILD_TESTS)
  # The game's test world is the executable's world: its start-up step starts the object model, physics and
  # scripting once, so that the evaluation jobs can also run inside frames of the real player loop.
  korva_add_tests(NAME korva_animation_tests
                  SOURCES ${PROJECT_SOURCE_DIR}/Managed/Game/Tests/GameTestWorld.cpp ${KORVA_ANIMATION_TEST_SOURCES}
                          Dynamics/Tests/PhysicsScriptingClasses.cpp
                  LIBS korva_animation korva_transfer_test_support korva_player korva_game korva_physics korva_scripting
                       korva_velmir_test_startup)
endif()

# The animation assets (Motion, RuntimeAnimatorController, AnimationClip): object-model classes over the runtime
# above; the player registers them with the engine's classes.
set(KORVA_ANIMATION_ASSETS_SOURCES "")
set(KORVA_ANIMATION_ASSETS_TEST_SOURCES "")
include(Animation/Sources.cmake)

add_library(korva_animation_assets STATIC ${KORVA_ANIMATION_ASSETS_SOURCES})
target_link_libraries(korva_animation_assets PUBLIC korva_animation korva_scripting korva_objects korva_transfer korva_core)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_animation_assets_tests SOURCES ${KORVA_ANIMATION_ASSETS_TEST_SOURCES}
                  LIBS korva_animation_assets korva_transfer_test_support korva_objects korva_animation korva_core)
endif()
