# Serialized files, the persistent manager and the reference collectors that follow objects.
list(APPEND KORVA_SERIALIZE_SOURCES
  Serialize/Persistent/GenericSlowGarbageCollector.cpp
  Serialize/Persistent/IDCollectorFunctor.cpp
  Serialize/Persistent/UnusedAssetCollector.cpp
)
list(APPEND KORVA_SERIALIZE_TEST_SOURCES
  Serialize/Persistent/Tests/GenericSlowGarbageCollectorTests.cpp
  Serialize/Persistent/Tests/IDCollectorFunctorTests.cpp
  Serialize/Persistent/Tests/ObjectReferenceRemapTests.cpp
  Serialize/Persistent/Tests/SerializeTestWorld.cpp
  Serialize/Persistent/Tests/UnusedAssetCollectorTests.cpp
)
# The persistent manager: file table, instance-ID remapper, loading, integration and unloading.
list(APPEND KORVA_SERIALIZE_SOURCES
  Serialize/Persistent/InstanceIDRemapper.cpp
  Serialize/Persistent/PathNamePersistentManager.cpp
  Serialize/Persistent/PersistentManager.cpp
  Serialize/Persistent/PersistentManagerLoading.cpp
)
list(APPEND KORVA_SERIALIZE_TEST_SOURCES
  Serialize/Persistent/Tests/InstanceIDRemapperTests.cpp
  Serialize/Persistent/Tests/PathNamePersistentManagerTests.cpp
  Serialize/Persistent/Tests/PersistentManagerLoadingTests.cpp
  Serialize/Persistent/Tests/PersistentManagerTestSupport.cpp
  Serialize/Persistent/Tests/PersistentManagerTests.cpp
)
