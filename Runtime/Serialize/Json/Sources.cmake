# The JSON transfers over RapidJSON (header-only; its headers are included only by the .cpp files).
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Json/JsonReadTransfer.cpp
  Serialize/Json/JsonWriteTransfer.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Json/Tests/JsonReadTransferTests.cpp
  Serialize/Json/Tests/JsonValueTypeFormTests.cpp
  Serialize/Json/Tests/JsonWriteTransferTests.cpp
)
# RapidJSON 1.1.0 offsets its empty (null) stacks before their first allocation, which the undefined-behaviour
# sanitizer reports on every read and write; its stacks cannot be sized without that step. The check is turned
# off for these two files only, where RapidJSON is instantiated; everything else keeps it.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/JsonReadTransfer.cpp ${CMAKE_CURRENT_LIST_DIR}/JsonWriteTransfer.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
