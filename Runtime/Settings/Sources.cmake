# Build and player settings: the global managers that carry what the build and the project author fixed.
list(APPEND KORVA_OBJECTS_SOURCES
  Settings/BuildSettings.cpp
  Settings/PlayerSettings.cpp
  Settings/SplashScreenSettings.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Settings/Tests/BuildSettingsTests.cpp
  Settings/Tests/PlayerSettingsTests.cpp
  Settings/Tests/SplashScreenSettingsTests.cpp
)
