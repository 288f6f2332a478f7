list(APPEND KORVA_OBJECTS_SOURCES
  SceneManager/KorvaScene.cpp
  SceneManager/RuntimeSceneManager.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  SceneManager/Tests/RuntimeSceneManagerTests.cpp
)
