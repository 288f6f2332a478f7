# The scene load operation, its load-operation base and the PreloadData class. Built into korva_serialize: the
# operation reads the level and shared-assets files through the persistent manager. Its tests run in
# korva_scene_load_tests (Runtime/Player.cmake), with the player's scene housekeeping.
list(APPEND KORVA_SERIALIZE_SOURCES
  SceneManager/Loading/GlobalManagerLoading.cpp
  SceneManager/Loading/LoadOperation.cpp
  SceneManager/Loading/LoadSceneOperation.cpp
  SceneManager/Loading/PreloadData.cpp
  SceneManager/Loading/SceneLoadRegistration.cpp
)
