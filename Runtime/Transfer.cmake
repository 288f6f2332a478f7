# Subsystem 3, first half: the transfer protocol, the transfer kinds, cached streams and type trees.
# korva_transfer links only korva_core, so that the object model (korva_objects) can instantiate its
# Transfer functions for every kind; the serialized files and the persistent manager (korva_serialize)
# sit above the object model.
set(KORVA_TRANSFER_SOURCES "")
set(KORVA_TRANSFER_TEST_SOURCES "")
set(KORVA_TRANSFER_FOLDERS
  Serialize/Transfer
  Serialize/Json
)
foreach(folder IN LISTS KORVA_TRANSFER_FOLDERS)
  include(${folder}/Sources.cmake)
endforeach()

# RapidJSON is header-only (Debian rapidjson-dev); only the JSON transfer's .cpp files include it.
find_path(KORVA_RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)

add_library(korva_transfer STATIC ${KORVA_TRANSFER_SOURCES})
target_link_libraries(korva_transfer PUBLIC korva_core)
target_include_directories(korva_transfer SYSTEM PRIVATE ${KORVA_RAPIDJSON_INCLUDE_DIR})

if(KORVA_BUILD_TESTS)
  korva_add_test_support(NAME korva_transfer_test_support SOURCES ${KORVA_TRANSFER_TEST_SUPPORT_SOURCES} LIBS korva_transfer)
  korva_add_tests(NAME korva_transfer_tests SOURCES ${KORVA_TRANSFER_TEST_SOURCES}
                  LIBS korva_transfer korva_transfer_test_support)
endif()
