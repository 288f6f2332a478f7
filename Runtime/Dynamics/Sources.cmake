list(APPEND KORVA_PHYSICS_SOURCES
  Dynamics/PhysicsKitGlue.cpp
  Dynamics/PhysicsKitSetup.cpp
)
list(APPEND KORVA_PHYSICS_TEST_SOURCES
  Dynamics/Tests/PhysicsKitGlueTests.cpp
  Dynamics/Tests/PhysicsKitSetupTests.cpp
)
