# The JSON writing transfer over RapidJSON (header-only; its headers are included only by the .cpp files).
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Json/JsonWriteTransfer.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Json/Tests/JsonWriteTransferTests.cpp
)
