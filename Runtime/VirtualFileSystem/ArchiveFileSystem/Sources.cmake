# Archive decoders, the archive storage reader with its block cache, and the archive file system.
# LZ4 and liblzma (raw LZMA1) do the decoding.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KORVA_LZ4 REQUIRED IMPORTED_TARGET GLOBAL liblz4)
pkg_check_modules(KORVA_LZMA REQUIRED IMPORTED_TARGET GLOBAL liblzma)
list(APPEND KORVA_CORE_LIBRARIES PkgConfig::KORVA_LZ4 PkgConfig::KORVA_LZMA)

list(APPEND KORVA_CORE_SOURCES
  VirtualFileSystem/ArchiveFileSystem/ArchiveBlockCache.cpp
  VirtualFileSystem/ArchiveFileSystem/ArchiveFieldReader.cpp
  VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.cpp
  VirtualFileSystem/ArchiveFileSystem/ArchiveReadFile.cpp
  VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.cpp
  VirtualFileSystem/ArchiveFileSystem/IDecompressor.cpp
  VirtualFileSystem/ArchiveFileSystem/Lz4Decompressor.cpp
  VirtualFileSystem/ArchiveFileSystem/LzmaDecompressor.cpp
  VirtualFileSystem/ArchiveFileSystem/PlayerDataArchive.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveBlockCacheTests.cpp
  VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveFieldReaderTests.cpp
  VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveFileSystemTests.cpp
  VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveStorageReaderTests.cpp
  VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.cpp
  VirtualFileSystem/ArchiveFileSystem/Tests/IDecompressorTests.cpp
  VirtualFileSystem/ArchiveFileSystem/Tests/Lz4DecompressorTests.cpp
  VirtualFileSystem/ArchiveFileSystem/Tests/LzmaDecompressorTests.cpp
)
