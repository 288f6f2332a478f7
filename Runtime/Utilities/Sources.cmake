list(APPEND KORVA_CORE_SOURCES
  Utilities/BootConfigData.cpp
  Utilities/CityHash.cpp
  Utilities/CRC32.cpp
  Utilities/SpookyHash.cpp
  Utilities/StringComparison.cpp
  Utilities/UTF16String.cpp
  Utilities/Version.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Utilities/Tests/BootConfigDataTests.cpp
  Utilities/Tests/CityHashTests.cpp
  Utilities/Tests/CRC32Tests.cpp
  Utilities/Tests/SpookyHashTests.cpp
  Utilities/Tests/StringComparisonTests.cpp
  Utilities/Tests/UTF16StringTests.cpp
  Utilities/Tests/VersionTests.cpp
)
