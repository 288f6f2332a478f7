# Subsystem 8, physics: korva_physics and korva_physics_tests, over our physics kit (korva_physicskit in
# Platform/PhysicsKit). Runtime/Dynamics/Sources.cmake lists the sources.
set(KORVA_PHYSICS_SOURCES "")
set(KORVA_PHYSICS_TEST_SOURCES "")
set(KORVA_PHYSICS_SCRIPTING_TEST_SOURCES "")
include(Dynamics/Sources.cmake)

add_library(korva_physics STATIC ${KORVA_PHYSICS_SOURCES})
target_link_libraries(korva_physics PUBLIC korva_physicskit korva_scripting korva_objects korva_transfer korva_core)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_physics_tests SOURCES ${KORVA_PHYSICS_TEST_SOURCES} LIBS korva_physics korva_objects_test_support)
  korva_add_tests(NAME korva_physics_scripting_tests
                  SOURCES Dynamics/Tests/PhysicsScriptingTestWorld.cpp ${KORVA_PHYSICS_SCRIPTING_TEST_SOURCES}
                          Dynamics/Tests/PhysicsScriptingClasses.cpp
                  LIBS korva_physics korva_managed_engine korva_velmir_test_startup)
endif()
