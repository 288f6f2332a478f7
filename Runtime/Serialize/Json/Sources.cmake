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
# sanitizer reports on every write (its writer's stacks cannot be sized without that step): the check is off for the
# writer's file only. The reader's parse stacks are the transfer's own (JsonReadTransfer.cpp) and run under every
# check.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/JsonWriteTransfer.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
