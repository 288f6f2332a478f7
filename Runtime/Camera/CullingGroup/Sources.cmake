# Culling groups made by script code, built into korva_objects: the script bindings (korva_scripting) reach them
# without the render library, whose cameras' culling (Camera/CullingGroupCulling.cpp) computes their states.
list(APPEND KORVA_OBJECTS_SOURCES
  Camera/CullingGroup/CullingGroup.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Camera/CullingGroup/Tests/CullingGroupTests.cpp
)
