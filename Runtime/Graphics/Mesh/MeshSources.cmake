# korva_meshes (Runtime/Meshes.cmake): vertex data, meshes and renderers. Paths relative to Runtime/.
list(APPEND KORVA_MESHES_SOURCES
  Graphics/Mesh/VertexData.cpp
  Graphics/Mesh/VertexDataConversion.cpp
)
list(APPEND KORVA_MESHES_TEST_SOURCES
  Graphics/Mesh/Tests/VertexDataTests.cpp
  Graphics/Mesh/Tests/VertexDataConversionTests.cpp
)
