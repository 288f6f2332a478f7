# korva_gfx: the device-independent graphics device layer (paths relative to Runtime/).
list(APPEND KORVA_GFX_SOURCES
  GfxDevice/BuiltinShaderParamNames.cpp
  GfxDevice/GraphicsFormat.cpp
)
list(APPEND KORVA_GFX_TEST_SOURCES
  GfxDevice/Tests/BuiltinShaderParamNamesTests.cpp
  GfxDevice/Tests/GraphicsFormatTests.cpp
)
