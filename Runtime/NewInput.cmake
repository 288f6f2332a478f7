# The new input system's native side with its iOS back end: korva_newinput and korva_newinput_tests.
# Above the object model (input manager, touch input, settings) and the shell layer; the player links it and
# installs its loop steps and the touch back-end factory. XR input sits above it, in korva_xr (XR.cmake).
set(KORVA_NEWINPUT_SOURCES "")
set(KORVA_NEWINPUT_TEST_SOURCES "")
include(Input/NewInput/Sources.cmake)

add_library(korva_newinput STATIC ${KORVA_NEWINPUT_SOURCES})
target_link_libraries(korva_newinput PUBLIC korva_objects korva_transfer korva_ios korva_core)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_newinput_tests SOURCES ${KORVA_NEWINPUT_TEST_SOURCES} LIBS korva_newinput)
endif()
