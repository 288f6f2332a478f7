list(APPEND KORVA_CORE_SOURCES
  Utilities/Argv.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Utilities/Tests/ArgvTests.cpp
)
