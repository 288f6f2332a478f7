# korva_textures: texture formats, CPU images and the texture classes (paths relative to Runtime/).
list(APPEND KORVA_TEXTURES_SOURCES
  Graphics/Textures/Image.cpp
  Graphics/Textures/RenderTexture.cpp
  Graphics/Textures/RenderTextureBindings.cpp
  Graphics/Textures/TextureFormat.cpp
  Graphics/Textures/TextureSettings.cpp
)
list(APPEND KORVA_TEXTURES_TEST_SOURCES
  Graphics/Textures/Tests/ImageTests.cpp
  Graphics/Textures/Tests/RenderTextureTests.cpp
  Graphics/Textures/Tests/RenderTextureBindingsTests.cpp
  Graphics/Textures/Tests/RenderTextureTestSupport.cpp
  Graphics/Textures/Tests/TextureFormatTests.cpp
  Graphics/Textures/Tests/TextureSettingsTests.cpp
  GfxDevice/Tests/GfxTestSupport.cpp
)
