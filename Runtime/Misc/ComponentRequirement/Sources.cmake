list(APPEND KORVA_OBJECTS_SOURCES
  Misc/ComponentRequirement/ComponentRequirement.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Misc/ComponentRequirement/Tests/ComponentRequirementTests.cpp
)
