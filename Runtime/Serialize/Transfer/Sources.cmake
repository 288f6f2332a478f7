# Transfer protocol, transfer kinds, cached streams and type trees.
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Transfer/SerializeTraits.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Transfer/Tests/SerializeEngineTypesTests.cpp
  Serialize/Transfer/Tests/SerializeTraitsTests.cpp
)
# Cached byte streams and the binary transfers.
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Transfer/BinaryReadTransfer.cpp
  Serialize/Transfer/BinaryWriteTransfer.cpp
  Serialize/Transfer/BlockMemoryCacheWriter.cpp
  Serialize/Transfer/CacheReaderBase.cpp
  Serialize/Transfer/CacheStreamReader.cpp
  Serialize/Transfer/CacheStreamWriter.cpp
  Serialize/Transfer/CacheWriterBase.cpp
  Serialize/Transfer/FileCacherRead.cpp
  Serialize/Transfer/MemoryCacherReadBlocks.cpp
  Serialize/Transfer/ResourceImage.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Transfer/Tests/BinaryReadTransferTests.cpp
  Serialize/Transfer/Tests/BinaryWriteTransferTests.cpp
  Serialize/Transfer/Tests/BlockMemoryCacheWriterTests.cpp
  Serialize/Transfer/Tests/CacheStreamReaderTests.cpp
  Serialize/Transfer/Tests/CacheStreamWriterTests.cpp
  Serialize/Transfer/Tests/FileCacherReadTests.cpp
  Serialize/Transfer/Tests/MemoryCacherReadBlocksTests.cpp
  Serialize/Transfer/Tests/ResourceImageTests.cpp
)
# Type trees and the type-tree build transfer.
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Transfer/TypeTree.cpp
  Serialize/Transfer/TypeTreeIterator.cpp
  Serialize/Transfer/TypeTreeBuildTransfer.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Transfer/Tests/TypeTreeTests.cpp
  Serialize/Transfer/Tests/TypeTreeBuildTransferTests.cpp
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
# The type-tree read transfer, its conversion and field-name conversion registries and the basic conversions.
list(APPEND KORVA_TRANSFER_SOURCES
  Serialize/Transfer/BasicTypeConversions.cpp
  Serialize/Transfer/ConversionRegistry.cpp
  Serialize/Transfer/FieldNameConversionRegistry.cpp
  Serialize/Transfer/TypeTreeReadTransfer.cpp
)
list(APPEND KORVA_TRANSFER_TEST_SOURCES
  Serialize/Transfer/Tests/BasicTypeConversionsTests.cpp
  Serialize/Transfer/Tests/ConversionRegistryTests.cpp
  Serialize/Transfer/Tests/FieldNameConversionRegistryTests.cpp
  Serialize/Transfer/Tests/TypeTreeReadTransferTests.cpp
)
# Test helpers that other test executables use too, compiled once into korva_transfer_test_support.
list(APPEND KORVA_TRANSFER_TEST_SUPPORT_SOURCES
  Serialize/Transfer/Tests/TransferTestSupport.cpp
  Serialize/Transfer/Tests/TypeTreeReadTestSupport.cpp
)
