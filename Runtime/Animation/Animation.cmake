# Subsystems 19 and 20, the animation runtime: korva_animation and korva_animation_tests. Records and mathematics
# over caller-owned memory (allocators, skeletons, human poses, root motion, value arrays, clip sampling, the
# avatar constant); it links the transfer kinds for its blob records and the core, nothing above.
set(KORVA_ANIMATION_SOURCES "")
set(KORVA_ANIMATION_TEST_SOURCES "")
include(Animation/Kinora/Sources.cmake)

add_library(korva_animation STATIC ${KORVA_ANIMATION_SOURCES})
target_link_libraries(korva_animation PUBLIC korva_transfer korva_core)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_animation_tests SOURCES ${KORVA_ANIMATION_TEST_SOURCES} LIBS korva_animation korva_transfer_test_support)
endif()
