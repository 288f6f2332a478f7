# Transfer protocol, transfer kinds, cached streams and type trees.
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Transfer/SerializeTraits.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Transfer/Tests/SerializeEngineTypesTests.cpp
  Serialize/Transfer/Tests/SerializeTraitsTests.cpp
)
