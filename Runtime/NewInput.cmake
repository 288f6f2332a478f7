# The new input system's native side with its iOS back end, and XR input: korva_newinput and korva_newinput_tests.
# Above the object model (input manager, touch input, settings), the scripting layer (script calls of the XR
# registries and tracking), the graphics device layer (plug-in interface registry, thread ownership) and the shell
# layer; the player links it and installs its loop steps and the touch back-end factory.
set(KORVA_NEWINPUT_SOURCES "")
set(KORVA_NEWINPUT_TEST_SOURCES "")
include(Input/NewInput/Sources.cmake)
include(XR/Sources.cmake)

add_library(korva_newinput STATIC ${KORVA_NEWINPUT_SOURCES})
find_package(PkgConfig REQUIRED)
pkg_check_modules(KORVA_NEWINPUT_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
target_link_libraries(korva_newinput PUBLIC korva_scripting korva_gfx korva_objects korva_transfer korva_ios korva_core
                      PRIVATE PkgConfig::KORVA_NEWINPUT_XXHASH)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_newinput_tests SOURCES ${KORVA_NEWINPUT_TEST_SOURCES} LIBS korva_newinput)
endif()
