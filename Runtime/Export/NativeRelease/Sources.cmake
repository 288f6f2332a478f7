list(APPEND KORVA_OBJECTS_SOURCES
  Export/NativeRelease/NativeObjectRelease.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Export/NativeRelease/Tests/NativeObjectReleaseTests.cpp
)
