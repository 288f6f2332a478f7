list(APPEND KORVA_CORE_SOURCES
  File/ApplicationShellFolders.cpp
  File/AsyncFileCache.cpp
  File/AsyncReadManager.cpp
  File/FileAccessor.cpp
  File/FileEntryInfo.cpp
  File/FilePathEntry.cpp
  File/FileSystem.cpp
  File/FileSystemHandler.cpp
  File/HandlerChain.cpp
  File/IFileAdapter.cpp
  File/LocalFileSystemiPhone.cpp
  File/LocalFileSystemPosix.cpp
  File/WellKnownFolders.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  File/Tests/AsyncReadManagerTests.cpp
  File/Tests/FileSystemTests.cpp
  File/Tests/FileTestFolder.cpp
  File/Tests/LocalFileSystemPosixTests.cpp
  File/Tests/WellKnownFoldersTests.cpp
)
