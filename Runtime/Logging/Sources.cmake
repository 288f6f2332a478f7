list(APPEND KORVA_CORE_SOURCES
  Logging/LogAssert.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Logging/Tests/LogAssertTests.cpp
)
