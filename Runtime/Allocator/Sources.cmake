list(APPEND KORVA_CORE_SOURCES
  Allocator/MemoryLabels.cpp
  Allocator/MemoryMacros.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
)
