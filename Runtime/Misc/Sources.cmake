# The player-loop slots every module fills: in korva_core so that any library can reach them. The player's
# start-up, shutdown and loop build into korva_player (Runtime/Player.cmake).
list(APPEND KORVA_CORE_SOURCES
  Misc/PlatformClock.cpp
  Misc/DisplayState.cpp
  Misc/ScreenManager.cpp
  Misc/PlayerLoopCallbacks.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Misc/Tests/PlatformClockTests.cpp
  Misc/Tests/DisplayStateTests.cpp
  Misc/Tests/ScreenManagerTests.cpp
)
