# Subsystem 2, object model and transforms: korva_objects and korva_objects_tests.
# Each folder lists its sources and tests in a Sources.cmake fragment that appends to
# KORVA_OBJECTS_SOURCES and KORVA_OBJECTS_TEST_SOURCES (paths relative to Runtime/).
set(KORVA_OBJECTS_SOURCES "")
set(KORVA_OBJECTS_TEST_SOURCES "")
set(KORVA_OBJECTS_FOLDERS
  BaseClasses
  Camera/CullingGroup
  Input
  PreloadManager
  SceneManager
  Settings
  Transform
  Export/NativeRelease
  Misc/ComponentRequirement
  Misc/BatchDelete
  Misc/GameObjectUtility
  Misc/WindZones
)
foreach(folder IN LISTS KORVA_OBJECTS_FOLDERS)
  include(${folder}/Sources.cmake)
endforeach()

add_library(korva_objects STATIC ${KORVA_OBJECTS_SOURCES})
target_link_libraries(korva_objects PUBLIC korva_transfer korva_core)

if(KORVA_BUILD_TESTS)
  korva_add_test_support(NAME korva_objects_test_support SOURCES ${KORVA_OBJECTS_TEST_SUPPORT_SOURCES} LIBS korva_objects)
  # korva_iphoneplayer: the quality settings tests read through the player's preference store.
  korva_add_tests(NAME korva_objects_tests SOURCES ${KORVA_OBJECTS_TEST_SOURCES} LIBS korva_objects korva_objects_test_support
                  korva_iphoneplayer)
endif()

if(KORVA_BUILD_BENCHMARKS)
  korva_add_benchmark(NAME korva_objects_benchmarks SOURCES Misc/GameObjectUtility/Benchmarks/WideParentBenchmark.cpp
    LIBS korva_objects)
endif()
