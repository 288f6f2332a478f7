# Cameras and rendering configuration; for now the graphics settings manager, built into korva_objects with
# the other global managers.
list(APPEND KORVA_OBJECTS_SOURCES
  Camera/CullingGroup.cpp
  Camera/GraphicsSettings.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Camera/Tests/CullingGroupTests.cpp
  Camera/Tests/GraphicsSettingsTests.cpp
)
