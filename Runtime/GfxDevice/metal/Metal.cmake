# Subsystem 11, the Metal device: korva_metal and korva_metal_tests. Runs over our Metal-shaped layer
# (Platform/Metal, Vulkan on lavapipe); the tests create the real device headless.
set(KORVA_METAL_SOURCES
  GfxDevice/metal/BufferMetal.cpp
  GfxDevice/metal/GfxDeviceMetal.cpp
  GfxDevice/metal/GfxDeviceMetalDraw.cpp
  GfxDevice/metal/GpuProgramMetal.cpp
  GfxDevice/metal/MetalCaps.cpp
  GfxDevice/metal/MetalCompute.cpp
  GfxDevice/metal/MetalConstantBuffers.cpp
  GfxDevice/metal/MetalDynamicVBO.cpp
  GfxDevice/metal/MetalFinalBlit.cpp
  GfxDevice/metal/MetalInternalClear.cpp
  GfxDevice/metal/MetalPluginInterface.cpp
  GfxDevice/metal/MetalReadback.cpp
  GfxDevice/metal/MetalScratchBuffer.cpp
  GfxDevice/metal/MetalShell.cpp
  GfxDevice/metal/MetalStateCaches.cpp
  GfxDevice/metal/MetalStateObjects.cpp
  GfxDevice/metal/MetalTextureCopy.cpp
  GfxDevice/metal/MetalTextures.cpp
)
add_library(korva_metal STATIC ${KORVA_METAL_SOURCES})
target_link_libraries(korva_metal PUBLIC korva_gfx korva_metal_platform)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_metal_tests
    SOURCES
      GfxDevice/metal/Tests/MetalTestSupport.cpp
      GfxDevice/metal/Tests/GfxDeviceMetalTests.cpp
      GfxDevice/metal/Tests/GfxDeviceMetalCpuIndirectTests.cpp
      GfxDevice/metal/Tests/GfxDeviceMetalDrawTests.cpp
      GfxDevice/metal/Tests/GfxDeviceMetalNvidiaDrawTests.cpp
      GfxDevice/metal/Tests/GfxDeviceMetalSurfaceTests.cpp
      GfxDevice/metal/Tests/GfxDeviceMetalTessellationTests.cpp
      GfxDevice/metal/Tests/MetalCapsTests.cpp
      GfxDevice/metal/Tests/MetalComputeTests.cpp
      GfxDevice/metal/Tests/MetalConstantBuffersTests.cpp
      GfxDevice/metal/Tests/MetalScratchBufferTests.cpp
      GfxDevice/metal/Tests/BufferMetalTests.cpp
      GfxDevice/metal/Tests/MetalStateCachesTests.cpp
      GfxDevice/metal/Tests/MetalTexturesTests.cpp
      GfxDevice/metal/Tests/MetalReadbackTests.cpp
      GfxDevice/metal/Tests/MetalTextureCopyTests.cpp
      GfxDevice/metal/Tests/MetalFinalBlitTests.cpp
      GfxDevice/metal/Tests/MetalPluginInterfaceTests.cpp
    # The texture code's block decoders give the reference colours (and the decoder the device installs); the
    # ASTC codec encodes a test block. The OpenGL ES device on its live context: a frame drawn on both devices must
    # land on the same pixels.
    LIBS korva_metal korva_textures astcenc::astcenc korva_gles_test_support)
  # Under Vulkan's validation layer: any message it reports fails the test that caused it.
  set_property(TEST korva_metal_tests APPEND PROPERTY ENVIRONMENT KORVA_METAL_VALIDATION=1)
endif()
