# Subsystem 13, shaders and materials: korva_shaders and korva_shaders_tests. The shader asset's stored record
# tree and program blobs. The vocabulary the device reads (names, tags, keywords, sheets, capabilities) lives
# beside the device in Runtime/GfxDevice and compiles into korva_gfx.
include(Shaders/Sources.cmake)
add_library(korva_shaders STATIC ${KORVA_SHADERS_SOURCES})
# korva_scripting for the script bindings' registration (RegisterBinding) and their tests.
target_link_libraries(korva_shaders PUBLIC korva_textures korva_gfx korva_serialize korva_scripting PRIVATE PkgConfig::KORVA_LZ4 PkgConfig::KORVA_GFX_XXHASH)

if(KORVA_BUILD_TESTS)
  # The binding tests need the scripting runtime's collector (korva_velmir_test_startup).
  korva_add_tests(NAME korva_shaders_tests SOURCES ${KORVA_SHADERS_TEST_SOURCES}
    LIBS korva_shaders korva_textures_test_support korva_gfx_test_support korva_transfer_test_support
         korva_velmir_test_startup)
endif()
