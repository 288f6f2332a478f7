list(APPEND KORVA_CORE_SOURCES
  Shaders/FastPropertyName.cpp
)
# The parts the graphics device reads, compiled into korva_gfx (Runtime/GfxDevice.cmake).
list(APPEND KORVA_GFX_SOURCES
  Shaders/GraphicsCaps.cpp
  Shaders/ShaderKeywords.cpp
  Shaders/ShaderPropertyLookup.cpp
  Shaders/ShaderPropertyNames.cpp
  Shaders/ShaderPropertySheet.cpp
  Shaders/ShaderTags.cpp
)
list(APPEND KORVA_GFX_TEST_SOURCES
  Shaders/Tests/GraphicsCapsTests.cpp
  Shaders/Tests/ShaderKeywordsTests.cpp
  Shaders/Tests/ShaderPropertyNamesTests.cpp
  Shaders/Tests/ShaderPropertySheetTests.cpp
  Shaders/Tests/ShaderTagsTests.cpp
)
