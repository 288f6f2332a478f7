list(APPEND KORVA_CORE_SOURCES
  Modules/DefaultPlayerLoopStepTypes.cpp
  Modules/EndOfFrameCallback.cpp
  Modules/ModuleInterfaces.cpp
  Modules/PlayerPreferences.cpp
  Modules/RuntimeModuleRegistry.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Modules/Tests/DefaultPlayerLoopStepTypesTests.cpp
  Modules/Tests/EndOfFrameCallbackTests.cpp
  Modules/Tests/PlayerPreferencesTests.cpp
  Modules/Tests/RuntimeModuleRegistryTests.cpp
)
