# korva_player: the runtime and engine start-up and shutdown, the frame, pause and the player loop (paths relative
# to Runtime/; Runtime/Player.cmake).
list(APPEND KORVA_PLAYER_SOURCES
  Misc/PlayerLifecycle/EngineClassRegistration.cpp
  Misc/PlayerLifecycle/PlayerFrame.cpp
  Misc/PlayerLifecycle/PlayerGraphics.cpp
  Misc/PlayerLifecycle/PlayerLoop.cpp
  Misc/PlayerLifecycle/PlayerLoopSteps.cpp
  Misc/PlayerLifecycle/PlayerPause.cpp
  Misc/PlayerLifecycle/PlayerPlugIns.cpp
  Misc/PlayerLifecycle/PlayerRuntime.cpp
  Misc/PlayerLifecycle/PlayerStartup.cpp
  Misc/PlayerLifecycle/SceneHousekeeping.cpp
  Misc/PlayerLifecycle/ScreenOrientationSetup.cpp
)
list(APPEND KORVA_PLAYER_TEST_SOURCES
  Misc/PlayerLifecycle/Tests/PlayerFrameTests.cpp
  Misc/PlayerLifecycle/Tests/PlayerGraphicsTests.cpp
  Misc/PlayerLifecycle/Tests/PlayerLoopTests.cpp
  Misc/PlayerLifecycle/Tests/PlayerMouseEventsTests.cpp
  Misc/PlayerLifecycle/Tests/PlayerPauseTests.cpp
  Misc/PlayerLifecycle/Tests/PlayerQuitTests.cpp
  Misc/PlayerLifecycle/Tests/PlayerStartupTests.cpp
  Misc/PlayerLifecycle/Tests/SceneHousekeepingTests.cpp
  Misc/PlayerLifecycle/Tests/ScreenOrientationSetupTests.cpp
)
