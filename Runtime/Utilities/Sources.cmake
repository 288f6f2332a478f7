list(APPEND KORVA_CORE_SOURCES
  Utilities/BasicString.cpp
  Utilities/ChunkedStringBuffer.cpp
  Utilities/CommonStrings.cpp
  Utilities/EngineCallbacks.cpp
  Utilities/InternedString.cpp
  Utilities/MultiArrayAllocation.cpp
  Utilities/RuntimeInitCleanup.cpp
  Utilities/RuntimeStatic.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Utilities/Tests/BasicStringTests.cpp
  Utilities/Tests/CallbackArrayTests.cpp
  Utilities/Tests/ChunkedStringBufferTests.cpp
  Utilities/Tests/DynamicArrayTests.cpp
  Utilities/Tests/HashMapTests.cpp
  Utilities/Tests/InternedStringTests.cpp
  Utilities/Tests/MultiArrayAllocationTests.cpp
  Utilities/Tests/RuntimeInitCleanupTests.cpp
  Utilities/Tests/RuntimeStaticTests.cpp
)
