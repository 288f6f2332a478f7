# Transfer protocol, transfer kinds, cached streams and type trees.
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Transfer/SerializeTraits.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Transfer/Tests/SerializeTraitsTests.cpp
)
# Reference remapping and the relocatable blob writer.
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Transfer/BlobWriteTransfer.cpp
  Serialize/Transfer/PPtrRemapTransfer.cpp
  Serialize/Transfer/RemapFunctorTempRemapTable.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Transfer/Tests/BlobWriteTransferTests.cpp
  Serialize/Transfer/Tests/PPtrRemapTransferTests.cpp
  Serialize/Transfer/Tests/RemapFunctorTempRemapTableTests.cpp
)
