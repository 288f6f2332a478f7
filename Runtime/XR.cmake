# XR input: korva_xr and korva_xr_tests. Above the new input system (its devices and events), the scripting layer
# (script calls of the XR registries and tracking) and the graphics device layer (plug-in interface registry,
# thread ownership); the player links it and keeps its units through its start-up.
set(KORVA_XR_SOURCES "")
set(KORVA_XR_TEST_SOURCES "")
include(XR/Sources.cmake)

add_library(korva_xr STATIC ${KORVA_XR_SOURCES})
find_package(PkgConfig REQUIRED)
pkg_check_modules(KORVA_XR_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
target_link_libraries(korva_xr PUBLIC korva_newinput korva_scripting korva_gfx korva_objects korva_transfer korva_core
                      PRIVATE PkgConfig::KORVA_XR_XXHASH)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_xr_tests SOURCES ${KORVA_XR_TEST_SOURCES} LIBS korva_xr)
endif()
