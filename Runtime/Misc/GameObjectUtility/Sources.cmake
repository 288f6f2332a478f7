list(APPEND KORVA_OBJECTS_SOURCES
  Misc/GameObjectUtility/DebuggerPrompt.cpp
  Misc/GameObjectUtility/GameObjectDestruction.cpp
  Misc/GameObjectUtility/GameObjectQueries.cpp
  Misc/GameObjectUtility/GameObjectUtility.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.cpp
  Misc/GameObjectUtility/Tests/GameObjectUtilityTests.cpp
)
