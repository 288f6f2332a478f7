list(APPEND KORVA_OBJECTS_SOURCES
  BaseClasses/AnimationBinding.cpp
  BaseClasses/GenericPropertyBinding.cpp
  BaseClasses/UserList.cpp
  BaseClasses/AwakeAfterLoadQueue.cpp
  BaseClasses/Behaviour.cpp
  BaseClasses/BehaviourManager.cpp
  BaseClasses/Component.cpp
  BaseClasses/DelayedCallManager.cpp
  BaseClasses/GameObject.cpp
  BaseClasses/MessageDescriptor.cpp
  BaseClasses/MessageDispatchTable.cpp
  BaseClasses/GameManager.cpp
  BaseClasses/GameManagerTable.cpp
  BaseClasses/NamedObject.cpp
  BaseClasses/Object.cpp
  BaseClasses/ObjectModelRegistration.cpp
  BaseClasses/PersistentObjectStore.cpp
  BaseClasses/PPtr.cpp
  BaseClasses/ScriptingObjectHandle.cpp
  BaseClasses/TagManager.cpp
  BaseClasses/TypeRegistry.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  BaseClasses/Tests/AwakeAfterLoadQueueTests.cpp
  BaseClasses/Tests/BehaviourManagerTests.cpp
  BaseClasses/Tests/BehaviourTests.cpp
  BaseClasses/Tests/DelayedCallManagerTests.cpp
  BaseClasses/Tests/GameObjectTests.cpp
  BaseClasses/Tests/GameObjectTestWorld.cpp
  BaseClasses/Tests/MessageDescriptorTests.cpp
  BaseClasses/Tests/MessageDispatchTableTests.cpp
  BaseClasses/Tests/GameManagerTests.cpp
  BaseClasses/Tests/NamedObjectTests.cpp
  BaseClasses/Tests/ObjectTestWorld.cpp
  BaseClasses/Tests/ObjectTests.cpp
  BaseClasses/Tests/ObjectTransferTests.cpp
  BaseClasses/Tests/ObjectBinaryTransferTests.cpp
  BaseClasses/Tests/PPtrTests.cpp
  BaseClasses/Tests/TagManagerTests.cpp
  BaseClasses/Tests/TypeRegistryTests.cpp
  BaseClasses/Tests/GenericPropertyBindingTests.cpp
  BaseClasses/Tests/UserListTests.cpp
)
# Test helpers that other test executables use too, compiled once into korva_objects_test_support.
list(APPEND KORVA_OBJECTS_TEST_SUPPORT_SOURCES
  BaseClasses/Tests/BinaryTransferTestSupport.cpp
)
