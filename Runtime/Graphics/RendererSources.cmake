# The renderer component base and its update manager: korva_render (Runtime/Render.cmake).
list(APPEND KORVA_RENDER_SOURCES
  Graphics/LOD/LODManager.cpp
  Graphics/Renderer.cpp
  Graphics/RendererAnimationBindings.cpp
  Graphics/RendererUpdateManager.cpp
)
list(APPEND KORVA_RENDER_TEST_SOURCES
  Graphics/Tests/GraphicsStartupTests.cpp
  Graphics/Tests/LODManagerTests.cpp
  Graphics/Tests/RendererTests.cpp
)
