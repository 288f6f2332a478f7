# korva_player: the boundary to the application shell: its entry points, the input it delivers and the settings it
# asks for (paths relative to Runtime/; Runtime/Player.cmake).
list(APPEND KORVA_PLAYER_SOURCES
  Misc/Shell/ShellEntryPoints.cpp
  Misc/Shell/ShellInputSources.cpp
  Misc/Shell/ShellSettingsQueries.cpp
  Misc/Shell/ShellTouchInputPlatform.cpp
)
list(APPEND KORVA_PLAYER_TEST_SOURCES
  Misc/Shell/Tests/ShellEntryPointsTests.cpp
  Misc/Shell/Tests/ShellInputSourcesTests.cpp
  Misc/Shell/Tests/ShellTouchInputPlatformTests.cpp
  Misc/Shell/Tests/ShellSettingsQueriesTests.cpp
)
