list(APPEND KORVA_OBJECTS_SOURCES
  Misc/BatchDelete/BatchDeleteObjects.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Misc/BatchDelete/Tests/BatchDeleteObjectsTests.cpp
)
