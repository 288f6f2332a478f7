list(APPEND KORVA_OBJECTS_SOURCES
  PreloadManager/AsyncOperation.cpp
  PreloadManager/PreloadManagerOperation.cpp
  PreloadManager/PreloadManager.cpp
  PreloadManager/UnloadUnusedAssetsOperation.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  PreloadManager/Tests/AsyncOperationTests.cpp
  PreloadManager/Tests/PreloadManagerTests.cpp
  PreloadManager/Tests/PreloadTestOperation.cpp
  PreloadManager/Tests/ThreadedIntegrationQueueTests.cpp
)
