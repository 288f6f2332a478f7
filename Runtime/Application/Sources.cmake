list(APPEND KORVA_CORE_SOURCES
  Application/AdsIdHandler.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Application/Tests/AdsIdHandlerTests.cpp
)
