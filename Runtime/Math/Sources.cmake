list(APPEND KORVA_CORE_SOURCES
  Math/EulerAngles.cpp
  Math/HalfConversion.cpp
  Math/Matrix3x3.cpp
  Math/Matrix4x4.cpp
  Math/MatrixBatch.cpp
  Math/Quaternion.cpp
  Math/Random/Rand.cpp
  Math/Simd/VectorisedRoutines.cpp
  Math/Vector3.cpp
  Math/VertexTransforms.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Math/Tests/EulerAnglesTests.cpp
  Math/Tests/HalfConversionTests.cpp
  Math/Tests/Matrix4x4Tests.cpp
  Math/Tests/MatrixBatchTests.cpp
  Math/Tests/QuaternionTests.cpp
  Math/Tests/RandTests.cpp
  Math/Tests/Vector3Tests.cpp
  Math/Tests/VectorisedRoutinesTests.cpp
  Math/Tests/VertexTransformsTests.cpp
)
