# Subsystem 21, the canvas: korva_ui and korva_ui_tests. Canvases, canvas groups, canvas renderers and the canvas
# manager. Sits above the cameras (korva_render), the meshes (korva_meshes) and the shaders (korva_shaders);
# korva_meshes links korva_render and nothing of the UI, so there is no cycle. The player links korva_ui.
set(KORVA_UI_SOURCES "")
set(KORVA_UI_TEST_SOURCES "")
include(UI/Sources.cmake)

add_library(korva_ui STATIC ${KORVA_UI_SOURCES})
target_link_libraries(korva_ui PUBLIC korva_meshes korva_render korva_shaders korva_scripting korva_gfx korva_objects korva_core)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_ui_tests SOURCES ${KORVA_UI_TEST_SOURCES}
                  LIBS korva_ui korva_physics korva_managed_engine korva_objects_test_support)
endif()
