list(APPEND KORVA_CORE_SOURCES
  Graphics/CommandBuffer/CommandByteBuffer.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Graphics/CommandBuffer/Tests/CommandByteBufferTests.cpp
)
