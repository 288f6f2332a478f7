# The wind zones' registry and query (korva_objects): the tree and terrain code asks it for wind.
list(APPEND KORVA_OBJECTS_SOURCES
  Misc/WindZones/TreeWindManager.cpp
  Misc/WindZones/TreeWindSimulation.cpp
  Misc/WindZones/WindZoneRegistry.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Misc/WindZones/Tests/TreeWindManagerTests.cpp
  Misc/WindZones/Tests/TreeWindSimulationTests.cpp
  Misc/WindZones/Tests/WindZoneRegistryTests.cpp
)
