list(APPEND KORVA_OBJECTS_SOURCES
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.cpp
)
