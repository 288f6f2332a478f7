# Transfer protocol, transfer kinds, cached streams and type trees.
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Transfer/SerializeTraits.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Transfer/Tests/SerializeTraitsTests.cpp
)
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Transfer/TypeTree.cpp
  Serialize/Transfer/TypeTreeIterator.cpp
  Serialize/Transfer/TypeTreeBuildTransfer.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Transfer/Tests/TypeTreeTests.cpp
  Serialize/Transfer/Tests/TypeTreeBuildTransferTests.cpp
)
