# Subsystem 16 with the renderer base of subsystem 15: korva_render and korva_render_tests. Renderers and their
# scene membership, the renderer scene, render nodes, cameras and the render manager. Sits above the shaders and
# materials, the textures and the graphics device; the mesh library sits above it (its renderers derive from
# Renderer), so korva_render never links korva_meshes.
set(KORVA_RENDER_SOURCES "")
set(KORVA_RENDER_TEST_SOURCES "")
include(Graphics/RendererSources.cmake)
include(Camera/RenderSources.cmake)
include(Camera/Lighting/LightingSources.cmake)
include(GI/Sources.cmake)

add_library(korva_render STATIC ${KORVA_RENDER_SOURCES})
target_link_libraries(korva_render PUBLIC korva_shaders korva_textures korva_gfx korva_scripting korva_objects korva_core korva_gikit)

if(KORVA_BUILD_TESTS)
  # OBJECT: the render test world is a global test environment, which must be linked into every user.
  korva_add_test_support(NAME korva_render_test_support OBJECT SOURCES ${KORVA_RENDER_TEST_SUPPORT_SOURCES}
                         LIBS korva_render korva_objects_test_support)
  # The camera binding tests run the managed camera class: the managed engine and the scripting runtime's start-up.
  korva_add_tests(NAME korva_render_tests SOURCES ${KORVA_RENDER_TEST_SOURCES}
                  LIBS korva_render korva_render_test_support korva_objects_test_support korva_gfx_test_support
                       korva_textures_test_support korva_managed_engine korva_velmir_test_startup)
endif()

if(KORVA_BUILD_TESTS)
  # Frames that cameras draw through the OpenGL ES device on Mesa's surfaceless EGL platform. korva_render never
  # links a device back end, so the live tests have an executable of their own over both libraries.
  korva_add_tests(NAME korva_render_gles_tests
    SOURCES
      Camera/Tests/CameraRenderingGLESTests.cpp
      Camera/Tests/DeferredShadingGLESTests.cpp
      Camera/Lighting/Tests/ForwardLightingGLESTests.cpp
      GI/Tests/GIMetaPassGLESTests.cpp
      GI/Tests/GIEnvironmentGLESTests.cpp
      Camera/Tests/ScriptRenderPipelineGLESTests.cpp
      Camera/Tests/ScriptPipelineTestWorld.cpp
    LIBS korva_render korva_gles korva_ios_gles PkgConfig::KORVA_GLES_GL korva_render_test_support
         korva_objects_test_support korva_gles_test_support korva_managed_engine korva_velmir_test_startup)
endif()
