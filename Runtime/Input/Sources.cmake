# Game time: the time manager.
list(APPEND KORVA_OBJECTS_SOURCES
  Input/TimeManager.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Input/Tests/TimeManagerTests.cpp
)
