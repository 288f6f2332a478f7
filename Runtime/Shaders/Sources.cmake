list(APPEND KORVA_CORE_SOURCES
  Shaders/FastPropertyName.cpp
)
# The parts the graphics device reads, compiled into korva_gfx (Runtime/GfxDevice.cmake).
list(APPEND KORVA_GFX_SOURCES
  Shaders/GraphicsCaps.cpp
  Shaders/ShaderPropertyLookup.cpp
  Shaders/ShaderPropertySheet.cpp
)
list(APPEND KORVA_GFX_TEST_SOURCES
  Shaders/Tests/ShaderPropertySheetTests.cpp
)
