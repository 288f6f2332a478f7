list(APPEND KORVA_CORE_SOURCES
  Application/AdsIdHandler.cpp
  Application/DisplayState.cpp
  Application/ScreenManager.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Application/Tests/AdsIdHandlerTests.cpp
  Application/Tests/DisplayStateTests.cpp
  Application/Tests/ScreenManagerTests.cpp
)
