# Resources: the resource manager, the built-in resources, the runtime-initialize-on-load manager and the asset
# reference storage. Built into korva_serialize (the resource manager asks the persistent manager for stored
# classes; the asset reference storage marks roots of its unused-asset collection).
list(APPEND KORVA_SERIALIZE_SOURCES
  Resources/AssetReferenceStorage.cpp
  Resources/BuiltinResourceManager.cpp
  Resources/ResourceManager.cpp
  Resources/ResourcesRegistration.cpp
  Resources/RuntimeInitializeOnLoadManager.cpp
)
list(APPEND KORVA_RESOURCES_TEST_SOURCES
  Resources/Tests/AssetReferenceStorageTests.cpp
  Resources/Tests/BuiltinResourceManagerTests.cpp
  Resources/Tests/ResourceManagerTests.cpp
  Resources/Tests/ResourcesTestWorld.cpp
  Resources/Tests/RuntimeInitializeOnLoadManagerTests.cpp
)
