list(APPEND KORVA_CORE_SOURCES
  Modules/DefaultPlayerLoopStepTypes.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Modules/Tests/DefaultPlayerLoopStepTypesTests.cpp
)
