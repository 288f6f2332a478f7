list(APPEND KORVA_OBJECTS_SOURCES
  Misc/GameObjectUtility/CloneObject.cpp
  Misc/GameObjectUtility/DebuggerPrompt.cpp
  Misc/GameObjectUtility/GameObjectDestruction.cpp
  Misc/GameObjectUtility/GameObjectQueries.cpp
  Misc/GameObjectUtility/GameObjectUtility.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Misc/GameObjectUtility/Tests/CloneObjectTests.cpp
  Misc/GameObjectUtility/Tests/DebuggerPromptTests.cpp
  Misc/GameObjectUtility/Tests/GameObjectDestructionTests.cpp
  Misc/GameObjectUtility/Tests/GameObjectQueriesTests.cpp
  Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.cpp
  Misc/GameObjectUtility/Tests/GameObjectUtilityTests.cpp
  Misc/GameObjectUtility/Tests/HierarchyEditSafetyTests.cpp
  Misc/GameObjectUtility/Tests/LinkedObjectTestWorld.cpp
)
