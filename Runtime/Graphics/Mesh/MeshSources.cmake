# korva_meshes (Runtime/Meshes.cmake): vertex data, meshes and renderers. Paths relative to Runtime/.
list(APPEND KORVA_MESHES_SOURCES
  Export/MeshBindings.cpp
  Graphics/Mesh/Mesh.cpp
  Graphics/Mesh/MeshBatchSource.cpp
  Graphics/Mesh/MeshBuffers.cpp
  Graphics/Mesh/MeshEditing.cpp
  Graphics/Mesh/MeshFilter.cpp
  Graphics/Mesh/MeshRenderer.cpp
  Graphics/Mesh/MeshSkinning.cpp
  Graphics/Mesh/MeshUpload.cpp
  Graphics/Mesh/SharedMeshData.cpp
  Graphics/Mesh/SkinMeshInfo.cpp
  Graphics/Mesh/TextMeshWriter.cpp
  Graphics/Mesh/TransformVertices.cpp
  Graphics/Mesh/VertexData.cpp
  Graphics/Mesh/VertexDataConversion.cpp
  Graphics/Mesh/VertexFormat.cpp
)
list(APPEND KORVA_MESHES_TEST_SOURCES
  Export/Tests/MeshBindingsTests.cpp
  Graphics/Mesh/Tests/MeshBatchSourceTests.cpp
  Graphics/Mesh/Tests/MeshFilterTests.cpp
  Graphics/Mesh/Tests/MeshRendererTests.cpp
  Graphics/Mesh/Tests/MeshSkinningTests.cpp
  Graphics/Mesh/Tests/MeshTestEnvironment.cpp
  Graphics/Mesh/Tests/MeshTestSupport.cpp
  Graphics/Mesh/Tests/MeshTests.cpp
  Graphics/Mesh/Tests/MeshTypeTreeTests.cpp
  Graphics/Mesh/Tests/MeshUploadTests.cpp
  Graphics/Mesh/Tests/SkinMeshInfoTests.cpp
  Graphics/Mesh/Tests/TextMeshWriterTests.cpp
  Graphics/Mesh/Tests/TransformVerticesTests.cpp
  Graphics/Mesh/Tests/VertexDataTests.cpp
  Graphics/Mesh/Tests/VertexDataConversionTests.cpp
  Graphics/Mesh/Tests/VertexFormatTests.cpp
)
