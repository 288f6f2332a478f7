list(APPEND KORVA_PHYSICS_SOURCES
  Dynamics/PhysicsKitGlue.cpp
  Dynamics/PhysicsKitSetup.cpp
  Dynamics/PhysicsManager.cpp
  Dynamics/CharacterJoint.cpp
  Dynamics/Collider.cpp
  Dynamics/MeshCollider.cpp
  Dynamics/ContactDispatch.cpp
  Dynamics/Rigidbody.cpp
  Dynamics/Raycast.cpp
  Dynamics/RaycastParticles.cpp
  Dynamics/CollisionMesh.cpp
  Dynamics/PhysicsModule.cpp
  Dynamics/PhysicsBindings.cpp
  Dynamics/PhysicMaterial.cpp
  Dynamics/PhysicsTransformSync.cpp
  Dynamics/CharacterControllerCallbacks.cpp
  Dynamics/UnusedAssetFastPaths.cpp
)
list(APPEND KORVA_PHYSICS_TEST_SOURCES
  Dynamics/Tests/PhysicsTestEnvironment.cpp
  Dynamics/Tests/PhysicsKitGlueTests.cpp
  Dynamics/Tests/PhysicsKitSetupTests.cpp
  Dynamics/Tests/PhysicsManagerTests.cpp
  Dynamics/Tests/BodyAndColliderTests.cpp
  Dynamics/Tests/ContactDispatchTests.cpp
  Dynamics/Tests/CharacterJointTests.cpp
  Dynamics/Tests/RaycastTests.cpp
  Dynamics/Tests/PhysicsSyncTests.cpp
  Dynamics/Tests/UnusedAssetFastPathsTests.cpp
)
# The script side of physics (module interface conversions, bindings, collision messages to managed scripts) in
# a world of its own: the scripting runtime with the managed engine assemblies over the physics classes.
list(APPEND KORVA_PHYSICS_SCRIPTING_TEST_SOURCES
  Dynamics/Tests/PhysicsModuleTests.cpp
  Dynamics/Tests/CollisionMeshTests.cpp
  Dynamics/Tests/PhysicsBindingsTests.cpp
  Dynamics/Tests/CollisionMessageTests.cpp
)
