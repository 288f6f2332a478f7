list(APPEND KORVA_CORE_SOURCES
  Misc/PlayerRuntime.cpp
  Misc/PlatformClock.cpp
  Misc/DisplayState.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Misc/Tests/PlatformClockTests.cpp
  Misc/Tests/DisplayStateTests.cpp
)
