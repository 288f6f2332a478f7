list(APPEND KORVA_CORE_SOURCES
  Allocator/AllocationPageTable.cpp
  Allocator/BaseAllocator.cpp
  Allocator/DebugAllocator.cpp
  Allocator/DynamicHeapAllocator.cpp
  Allocator/IphoneNewLabelAllocator.cpp
  Allocator/KorvaDefaultAllocator.cpp
  Allocator/LowLevelAllocator.cpp
  Allocator/MemoryLabels.cpp
  Allocator/MemoryMacros.cpp
  Allocator/MemoryManager.cpp
  Allocator/StackAllocator.cpp
  Allocator/TLSAllocator.cpp
  Allocator/TempBufferScope.cpp
  Allocator/ThreadsafeLinearAllocator.cpp
  Allocator/Tlsf.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Allocator/Tests/AllocationPageTableTests.cpp
  Allocator/Tests/DebugAllocatorTests.cpp
  Allocator/Tests/DynamicHeapAllocatorTests.cpp
  Allocator/Tests/KorvaDefaultAllocatorTests.cpp
  Allocator/Tests/MemoryManagerTests.cpp
  Allocator/Tests/StackAllocatorTests.cpp
  Allocator/Tests/TLSAllocatorTests.cpp
  Allocator/Tests/TempBufferScopeTests.cpp
  Allocator/Tests/ThreadsafeLinearAllocatorTests.cpp
)
