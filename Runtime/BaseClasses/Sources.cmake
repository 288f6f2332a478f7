list(APPEND KORVA_OBJECTS_SOURCES
  BaseClasses/GameManager.cpp
  BaseClasses/GameManagerTable.cpp
  BaseClasses/NamedObject.cpp
  BaseClasses/Object.cpp
  BaseClasses/ObjectModelRegistration.cpp
  BaseClasses/PersistentObjectStore.cpp
  BaseClasses/ScriptingObjectHandle.cpp
  BaseClasses/TypeRegistry.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  BaseClasses/Tests/GameManagerTests.cpp
  BaseClasses/Tests/NamedObjectTests.cpp
  BaseClasses/Tests/ObjectTestWorld.cpp
  BaseClasses/Tests/ObjectTests.cpp
  BaseClasses/Tests/PPtrTests.cpp
  BaseClasses/Tests/TypeRegistryTests.cpp
)
