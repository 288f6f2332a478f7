list(APPEND KORVA_CORE_SOURCES
  Utilities/BitArray.cpp
  Utilities/JobRanges.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Utilities/Tests/BitArrayTests.cpp
  Utilities/Tests/JobRangesTests.cpp
)
