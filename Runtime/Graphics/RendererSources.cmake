# The renderer component base and its update manager: korva_render (Runtime/Render.cmake).
list(APPEND KORVA_RENDER_SOURCES
  Graphics/Billboard/BillboardParameters.cpp
  Graphics/CustomRenderTexture.cpp
  Graphics/LOD/LODManager.cpp
  Graphics/Renderer.cpp
  Graphics/RendererAnimationBindings.cpp
  Graphics/RendererTextureStreaming.cpp
  Graphics/RendererUpdateManager.cpp
  Graphics/SceneRenderingBindings.cpp
  Graphics/TextureConversion.cpp
)
list(APPEND KORVA_RENDER_TEST_SOURCES
  Graphics/Billboard/Tests/BillboardParametersTests.cpp
  Graphics/Tests/CustomRenderTextureTests.cpp
  Graphics/Tests/GraphicsStartupTests.cpp
  Graphics/Tests/LODCullingTests.cpp
  Graphics/Tests/LODManagerTests.cpp
  Graphics/Tests/RendererTests.cpp
  Graphics/Tests/SceneRenderingBindingsTests.cpp
  Graphics/Tests/TextureConversionTests.cpp
)
