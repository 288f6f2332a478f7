list(APPEND KORVA_CORE_SOURCES
  Utilities/BasicString.cpp
  Utilities/BitArray.cpp
  Utilities/File.cpp
  Utilities/FileUtilities.cpp
  Utilities/IndexAllocator.cpp
  Utilities/JobRanges.cpp
  Utilities/MemoryPool.cpp
  Utilities/PathNameUtility.cpp
  Utilities/VersionedIndexFreeList.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Utilities/Tests/BasicStringTests.cpp
  Utilities/Tests/BitArrayTests.cpp
  Utilities/Tests/DynamicArrayTests.cpp
  Utilities/Tests/FileTests.cpp
  Utilities/Tests/FileUtilitiesTests.cpp
  Utilities/Tests/HashMapTests.cpp
  Utilities/Tests/IndexAllocatorTests.cpp
  Utilities/Tests/JobRangesTests.cpp
  Utilities/Tests/MemoryPoolTests.cpp
  Utilities/Tests/PathNameUtilityTests.cpp
  Utilities/Tests/VersionedIndexFreeListTests.cpp
  Utilities/Tests/WeakPtrTests.cpp
)
