# Subsystem 10, the graphics device layer: korva_gfx and korva_gfx_tests. The device base, formats, IDs,
# program parameters and the shared device services, with the shader state the device reads (capabilities,
# property sheets, keyword sets). Links korva_core only; back ends sit above it.
include(GfxDevice/Sources.cmake)

find_package(PkgConfig REQUIRED)
pkg_check_modules(KORVA_GFX_XXHASH REQUIRED IMPORTED_TARGET libxxhash)

add_library(korva_gfx STATIC ${KORVA_GFX_SOURCES})
target_link_libraries(korva_gfx PUBLIC korva_core PRIVATE PkgConfig::KORVA_GFX_XXHASH)

if(KORVA_BUILD_TESTS)
  # OBJECT: its file registers a global test environment, which must be linked into every user.
  korva_add_test_support(NAME korva_gfx_test_support OBJECT SOURCES ${KORVA_GFX_TEST_SUPPORT_SOURCES} LIBS korva_gfx)
  korva_add_tests(NAME korva_gfx_tests SOURCES ${KORVA_GFX_TEST_SOURCES} LIBS korva_gfx korva_gfx_test_support)
endif()
