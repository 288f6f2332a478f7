# The quality settings manager, built into korva_objects with the other global managers. Its awake reads the
# player preferences through the reader the player installs (Runtime/Modules/PlayerPreferences.h).
list(APPEND KORVA_OBJECTS_SOURCES
  Graphics/QualitySettings.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Graphics/Tests/QualitySettingsTests.cpp
)
