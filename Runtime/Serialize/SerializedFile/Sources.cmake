# Serialized asset files: format, reading of objects, writing.
list(APPEND KORVA_SERIALIZE_SOURCES
  Serialize/SerializedFile/ClassIDRedirects.cpp
  Serialize/SerializedFile/SerializedAssetFile.cpp
  Serialize/SerializedFile/SerializedAssetFileObjects.cpp
  Serialize/SerializedFile/SerializedAssetFileWriter.cpp
)
list(APPEND KORVA_SERIALIZE_TEST_SOURCES
  Serialize/SerializedFile/Tests/ClassIDRedirectsTests.cpp
  Serialize/SerializedFile/Tests/SerializedAssetFileTests.cpp
  Serialize/SerializedFile/Tests/SerializedAssetFileObjectsTests.cpp
  Serialize/SerializedFile/Tests/SerializedAssetFileWriterTests.cpp
  Serialize/SerializedFile/Tests/SerializedFileTestSupport.cpp
)
