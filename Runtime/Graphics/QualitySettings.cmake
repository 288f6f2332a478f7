# The quality settings manager, built into korva_objects with the other global managers. Its awake reads the
# player preferences (korva_iphoneplayer).
list(APPEND KORVA_OBJECTS_SOURCES
  Graphics/QualitySettings.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Graphics/Tests/QualitySettingsTests.cpp
)
