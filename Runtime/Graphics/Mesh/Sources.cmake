list(APPEND KORVA_CORE_SOURCES
  Graphics/Mesh/CompressedAnimationCurve.cpp
  Graphics/Mesh/MatrixStack.cpp
  Graphics/Mesh/PackedBitVector.cpp
  Graphics/Mesh/StaticVertexFormat.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Graphics/Mesh/Tests/MatrixStackTests.cpp
  Graphics/Mesh/Tests/PackedBitVectorTests.cpp
  Graphics/Mesh/Tests/StaticVertexFormatTests.cpp
)
