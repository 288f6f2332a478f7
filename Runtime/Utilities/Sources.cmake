list(APPEND KORVA_CORE_SOURCES
  Utilities/BasicString.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Utilities/Tests/BasicStringTests.cpp
  Utilities/Tests/DynamicArrayTests.cpp
  Utilities/Tests/HashMapTests.cpp
)
