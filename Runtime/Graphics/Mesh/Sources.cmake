list(APPEND KORVA_CORE_SOURCES
  Graphics/Mesh/StaticVertexFormat.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Graphics/Mesh/Tests/StaticVertexFormatTests.cpp
)
