list(APPEND KORVA_OBJECTS_SOURCES
  Transform/RectTransform.cpp
  Transform/Transform.cpp
  Transform/TransformAccessArrayRegistry.cpp
  Transform/TransformChangeDispatch.cpp
  Transform/TransformHierarchy.cpp
  Transform/TransformHierarchyChangeDispatch.cpp
  Transform/TransformHierarchyPose.cpp
  Transform/TransformParenting.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Transform/Tests/RectTransformTestWorld.cpp
  Transform/Tests/RectTransformTests.cpp
  Transform/Tests/TransformAccessArrayRegistryTests.cpp
  Transform/Tests/TransformChangeDispatchTests.cpp
  Transform/Tests/TransformHierarchyChangeDispatchTests.cpp
  Transform/Tests/TransformHierarchyTests.cpp
  Transform/Tests/TransformTestUtilities.cpp
  Transform/Tests/TransformTestWorld.cpp
  Transform/Tests/TransformTests.cpp
  Transform/Tests/TransformTransferTests.cpp
)
