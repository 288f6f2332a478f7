list(APPEND KORVA_PHYSICS_SOURCES
  Dynamics/PhysicsKitGlue.cpp
  Dynamics/PhysicsKitSetup.cpp
  Dynamics/PhysicsManager.cpp
  Dynamics/CharacterJoint.cpp
  Dynamics/Collider.cpp
  Dynamics/ContactDispatch.cpp
  Dynamics/Rigidbody.cpp
  Dynamics/PhysicMaterial.cpp
  Dynamics/PhysicsTransformSync.cpp
  Dynamics/CharacterControllerCallbacks.cpp
)
list(APPEND KORVA_PHYSICS_TEST_SOURCES
  BaseClasses/Tests/BinaryTransferTestSupport.cpp
  Dynamics/Tests/PhysicsTestEnvironment.cpp
  Dynamics/Tests/PhysicsKitGlueTests.cpp
  Dynamics/Tests/PhysicsKitSetupTests.cpp
  Dynamics/Tests/PhysicsManagerTests.cpp
  Dynamics/Tests/BodyAndColliderTests.cpp
  Dynamics/Tests/ContactDispatchTests.cpp
  Dynamics/Tests/CharacterJointTests.cpp
  Dynamics/Tests/PhysicsSyncTests.cpp
)
