# The player-loop slots every module fills are here, in korva_core, so that any library can reach them; the
# player's start-up, shutdown and loop build into korva_player (Runtime/Player.cmake).
list(APPEND KORVA_CORE_SOURCES
  Modules/DefaultPlayerLoopStepTypes.cpp
  Modules/EndOfFrameCallback.cpp
  Modules/ModuleInterfaces.cpp
  Modules/PlayerLoopCallbacks.cpp
  Modules/PlayerPreferences.cpp
  Modules/RuntimeModuleRegistry.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Modules/Tests/DefaultPlayerLoopStepTypesTests.cpp
  Modules/Tests/EndOfFrameCallbackTests.cpp
  Modules/Tests/PlayerPreferencesTests.cpp
  Modules/Tests/RuntimeModuleRegistryTests.cpp
)
