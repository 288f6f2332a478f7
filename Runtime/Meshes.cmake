# Subsystem 15, meshes, renderers and sprites: korva_meshes and korva_meshes_tests. Vertex data and its
# conversions, meshes and the renderers that draw them. Sits above the shaders and materials (korva_shaders)
# and the graphics device layer (korva_gfx).
set(KORVA_MESHES_SOURCES "")
set(KORVA_MESHES_TEST_SOURCES "")
include(Graphics/Mesh/Sources.cmake)

add_library(korva_meshes STATIC ${KORVA_MESHES_SOURCES})
# korva_render: the mesh renderer derives from its renderer base.
# No korva_physics: the mesh implements the physics layer's collision-mesh source and holds cooked collision meshes
# through the header-only CollisionMeshData, which reaches physics through the IPhysics plug-in.
# korva_text: the mesh library installs the writer of cached text meshes (text layout links no meshes).
target_link_libraries(korva_meshes PUBLIC korva_text korva_render korva_gfx korva_objects korva_core)

if(KORVA_BUILD_TESTS)
  # The script-binding tests need the collector started on the main thread (korva_velmir_test_startup) and the
  # managed engine's core module for the element classes of the channel arrays; korva_physics for the tests that
  # cook a mesh's collision meshes with the physics module started.
  korva_add_tests(NAME korva_meshes_tests SOURCES ${KORVA_MESHES_TEST_SOURCES}
                  LIBS korva_meshes korva_physics korva_managed_engine korva_gfx_test_support korva_transfer_test_support
                       korva_objects_test_support korva_velmir_test_startup)
  # The skinning compute shader on a live OpenGL ES 3.1 context (Mesa's surfaceless EGL platform); korva_meshes
  # never links a device back end, so the live test has an executable of its own.
  korva_add_tests(NAME korva_meshes_gles_tests SOURCES Graphics/Mesh/Tests/ComputeSkinningGLESTests.cpp
                  LIBS korva_meshes korva_gles korva_ios_gles PkgConfig::KORVA_GLES_GL korva_gles_test_support
                       korva_gfx_test_support)
  # The same kernels on the Metal device over our layer on lavapipe, under Vulkan's validation layer.
  korva_add_tests(NAME korva_meshes_metal_tests SOURCES Graphics/Mesh/Tests/ComputeSkinningMetalTests.cpp
                  LIBS korva_meshes korva_metal korva_gfx_test_support)
  set_property(TEST korva_meshes_metal_tests APPEND PROPERTY ENVIRONMENT KORVA_METAL_VALIDATION=1)
endif()
