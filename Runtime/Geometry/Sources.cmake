list(APPEND KORVA_CORE_SOURCES
  Geometry/AABB.cpp
  Geometry/FrustumGeometry.cpp
  Geometry/Intersection.cpp
  Geometry/VertexWelding.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Geometry/Tests/AABBTests.cpp
  Geometry/Tests/FrustumGeometryTests.cpp
  Geometry/Tests/IntersectionTests.cpp
  Geometry/Tests/VertexWeldingTests.cpp
)
