# Subsystem 3, second half: the parts of serialization that follow objects: serialized files, the persistent
# manager and the reference collectors. korva_serialize sits above the object model (korva_objects) and the
# transfer kinds (korva_transfer).
set(KORVA_SERIALIZE_SOURCES "")
set(KORVA_SERIALIZE_TEST_SOURCES "")
set(KORVA_RESOURCES_TEST_SOURCES "")
set(KORVA_SERIALIZE_FOLDERS
  Serialize/Persistent
  Serialize/SerializedFile
  Resources
  SceneManager/Loading
)
foreach(folder IN LISTS KORVA_SERIALIZE_FOLDERS)
  include(${folder}/Sources.cmake)
endforeach()

add_library(korva_serialize STATIC ${KORVA_SERIALIZE_SOURCES})
target_link_libraries(korva_serialize PUBLIC korva_objects korva_transfer korva_core)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_serialize_tests SOURCES ${KORVA_SERIALIZE_TEST_SOURCES} LIBS korva_serialize)
  # The content managers of Runtime/Resources have a test world of their own (stand-ins of the asset classes).
  korva_add_tests(NAME korva_resources_tests SOURCES ${KORVA_RESOURCES_TEST_SOURCES}
                  LIBS korva_serialize korva_objects_test_support)
endif()
