# The JSON transfers over RapidJSON (header-only; its headers are included only by the .cpp files).
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Json/JsonReadTransfer.cpp
  Serialize/Json/JsonWriteTransfer.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Json/Tests/JsonReadTransferTests.cpp
  Serialize/Json/Tests/JsonWriteTransferTests.cpp
)
