# Subsystem 14, textures and images: korva_textures and korva_textures_tests. Texture formats and their facts,
# CPU images, the texture classes and their script bindings. Links korva_gfx (graphics formats, the device
# interface), korva_serialize (the texture classes are objects with serialized layouts) and korva_scripting (the
# bindings' registration); the shader and player libraries sit above it.
include(Graphics/Textures/Sources.cmake)

find_package(PkgConfig REQUIRED)
pkg_check_modules(KORVA_TEXTURES_IMAGE REQUIRED IMPORTED_TARGET libpng libjpeg)
pkg_check_modules(KORVA_TEXTURES_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
find_package(astcenc REQUIRED) # the system ASTC codec decodes ASTC blocks the device cannot sample

add_library(korva_textures STATIC ${KORVA_TEXTURES_SOURCES})
target_link_libraries(korva_textures PUBLIC korva_gfx korva_serialize korva_scripting PRIVATE PkgConfig::KORVA_TEXTURES_IMAGE PkgConfig::KORVA_TEXTURES_XXHASH
                      astcenc::astcenc)

if(KORVA_BUILD_TESTS)
  korva_add_test_support(NAME korva_textures_test_support SOURCES ${KORVA_TEXTURES_TEST_SUPPORT_SOURCES} LIBS korva_textures)
  # The binding tests need the scripting runtime's collector (korva_velmir_test_startup).
  korva_add_tests(NAME korva_textures_tests SOURCES ${KORVA_TEXTURES_TEST_SOURCES}
                  LIBS korva_textures PkgConfig::KORVA_TEXTURES_IMAGE korva_textures_test_support korva_gfx_test_support
                       korva_transfer_test_support korva_objects_test_support korva_velmir_test_startup)
endif()
