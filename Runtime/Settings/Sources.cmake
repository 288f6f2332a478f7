# Build, player, graphics and quality settings: the global managers that carry what the build and the project
# author fixed. The quality settings' awake reads the player preferences through the reader the player installs
# (Runtime/Modules/PlayerPreferences.h).
list(APPEND KORVA_OBJECTS_SOURCES
  Settings/BuildSettings.cpp
  Settings/GraphicsSettings.cpp
  Settings/PlayerSettings.cpp
  Settings/QualitySettings.cpp
  Settings/SplashScreenSettings.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Settings/Tests/BuildSettingsTests.cpp
  Settings/Tests/GraphicsSettingsTests.cpp
  Settings/Tests/PlayerSettingsTests.cpp
  Settings/Tests/QualitySettingsTests.cpp
  Settings/Tests/SplashScreenSettingsTests.cpp
)
