# Subsystem 14, textures and images: korva_textures and korva_textures_tests. Texture formats and their facts,
# CPU images and the texture classes. Links korva_gfx (graphics formats, the device interface) and korva_shaders
# (the Texture base class, the capabilities and the script bindings' registration); the player sits above it.
include(Graphics/Textures/Sources.cmake)

add_library(korva_textures STATIC ${KORVA_TEXTURES_SOURCES})
target_link_libraries(korva_textures PUBLIC korva_shaders korva_gfx)

if(KORVA_BUILD_TESTS)
  # The scripting tests' main: the binding tests need the scripting runtime's collector.
  korva_add_tests(NAME korva_textures_tests MAIN Scripting/Tests/ScriptingTestMain.cpp SOURCES ${KORVA_TEXTURES_TEST_SOURCES} LIBS korva_textures)
endif()
