# Cameras, the render manager, the renderer scene and render nodes: korva_render (Runtime/Render.cmake).
list(APPEND KORVA_RENDER_SOURCES
  Camera/BaseRenderer.cpp
  Camera/Blit.cpp
  Camera/CameraBindings.cpp
  Camera/Camera.cpp
  Camera/CameraConversions.cpp
  Camera/CameraCulling.cpp
  Camera/CameraCullingParameters.cpp
  Camera/CameraDepthTextures.cpp
  Camera/CameraHooks.cpp
  Camera/CameraRenderOldState.cpp
  Camera/CameraRenderToCubemap.cpp
  Camera/CameraRendering.cpp
  Camera/CameraStacks.cpp
  Camera/CameraUtil.cpp
  Camera/CullResults.cpp
  Camera/DrawRoutines.cpp
  Camera/ImageFilters.cpp
  Camera/IntermediateRenderer.cpp
  Camera/RenderClassRegistration.cpp
  Camera/RenderManager.cpp
  Camera/RenderNodeQueue.cpp
  Camera/RenderTargetClear.cpp
  Camera/RendererScene.cpp
  Camera/SharedRendererScene.cpp
  Camera/RenderLoops/BuiltinShaderStateTrackers.cpp
  Camera/RenderLoops/DepthPass.cpp
  Camera/RenderLoops/DrawBatcher.cpp
  Camera/RenderLoops/ForwardShaderRenderLoop.cpp
  Camera/RenderLoops/RenderLoop.cpp
)
list(APPEND KORVA_RENDER_TEST_SOURCES
  Camera/Tests/CameraTests.cpp
  Camera/Tests/CameraCullingTests.cpp
  Camera/Tests/CameraRenderingTests.cpp
  Camera/Tests/CameraHooksTests.cpp
  Camera/Tests/DrawBatcherTests.cpp
  Shaders/Tests/ShaderTestDevice.cpp
  Camera/Tests/RenderManagerTests.cpp
  Camera/Tests/RenderNodeQueueTests.cpp
  Camera/Tests/RendererSceneTests.cpp
  Camera/Tests/CameraConversionsTests.cpp
  Camera/Tests/CameraBindingsTests.cpp
  Camera/Tests/RenderTargetClearTests.cpp
  Camera/Tests/CameraCullingParametersTests.cpp
  Camera/Tests/CameraDepthTexturesTests.cpp
  Camera/Tests/CameraStacksTests.cpp
  Camera/Tests/ImageFiltersTests.cpp
  Camera/Tests/IntermediateRendererTests.cpp
  Camera/Tests/DrawRoutinesTests.cpp
  Camera/Tests/CameraRenderToCubemapTests.cpp
)
# The render test world, shared with the live-device render tests: korva_render_test_support.
list(APPEND KORVA_RENDER_TEST_SUPPORT_SOURCES
  Camera/Tests/RenderTestEnvironment.cpp
)
