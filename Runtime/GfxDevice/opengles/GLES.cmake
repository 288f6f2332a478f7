# Subsystem 12, the OpenGL ES device: korva_gles and korva_gles_tests. Real on Linux through Mesa: the device opens
# libGLESv2 by name for its entry points (glesv2 is here for its headers) and the EGL loader answers extension names. The
# shell's EGL half lives in Platform/iOS (korva_ios_gles), which the tests link for their live context.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KORVA_GLES_GL REQUIRED IMPORTED_TARGET egl glesv2)

set(KORVA_GLES_SOURCES
  GfxDevice/opengles/BlitProgramGLES.cpp
  GfxDevice/opengles/BufferGLES.cpp
  GfxDevice/opengles/ComputeGLES.cpp
  GfxDevice/opengles/FrameBufferGLES.cpp
  GfxDevice/opengles/GLESApi.cpp
  GfxDevice/opengles/GLESCaps.cpp
  GfxDevice/opengles/GfxDeviceGLES.cpp
  GfxDevice/opengles/GfxDeviceGLESBuffers.cpp
  GfxDevice/opengles/GfxDeviceGLESCompute.cpp
  GfxDevice/opengles/GfxDeviceGLESDraws.cpp
  GfxDevice/opengles/GfxDeviceGLESPrograms.cpp
  GfxDevice/opengles/GfxDeviceGLESReadback.cpp
  GfxDevice/opengles/GfxDeviceGLESRenderTargets.cpp
  GfxDevice/opengles/GfxDeviceGLESStates.cpp
  GfxDevice/opengles/GfxDeviceGLESTextures.cpp
  GfxDevice/opengles/GlslGpuProgramGLES.cpp
  GfxDevice/opengles/SinglePassStereoGLES.cpp
  GfxDevice/opengles/SparseTexturesGLES.cpp
  GfxDevice/opengles/TexturesGLES.cpp
  GfxDevice/opengles/TransformFeedbackSkinningGLES.cpp
)
add_library(korva_gles STATIC ${KORVA_GLES_SOURCES})
target_link_libraries(korva_gles PUBLIC korva_gfx PRIVATE PkgConfig::KORVA_GLES_GL)

if(KORVA_BUILD_TESTS)
  # The fake driver and the live context, shared with the live render tests.
  korva_add_test_support(NAME korva_gles_test_support SOURCES GfxDevice/opengles/Tests/GLESTestSupport.cpp
                         LIBS korva_gles korva_ios_gles PkgConfig::KORVA_GLES_GL)
  korva_add_tests(NAME korva_gles_tests
    SOURCES
      GfxDevice/opengles/Tests/ComputeGLESTests.cpp
      GfxDevice/opengles/Tests/GLESCapsTests.cpp
      GfxDevice/opengles/Tests/GfxDeviceGLESTests.cpp
      GfxDevice/opengles/Tests/GfxDeviceGLESComputeTests.cpp
      GfxDevice/opengles/Tests/GlslGpuProgramGLESTests.cpp
      GfxDevice/opengles/Tests/TransformFeedbackSkinningGLESTests.cpp
      GfxDevice/opengles/Tests/TexturesGLESTests.cpp
      GfxDevice/opengles/Tests/SparseTexturesGLESTests.cpp
      GfxDevice/opengles/Tests/SinglePassStereoGLESTests.cpp
      GfxDevice/opengles/Tests/RenderTextureGLESTests.cpp
      GfxDevice/opengles/Tests/Texture2DUploadGLESTests.cpp
    # korva_shaders: the compute tests dispatch through ComputeShader on the live device; it brings korva_textures,
    # whose texture classes the upload and render-texture tests drive on the live device.
    LIBS korva_gles korva_ios_gles korva_shaders PkgConfig::KORVA_GLES_GL korva_gles_test_support korva_gfx_test_support)
endif()
