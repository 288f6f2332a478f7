# korva_gfx: the device-independent graphics device layer (paths relative to Runtime/).
list(APPEND KORVA_GFX_SOURCES
  GfxDevice/BuiltinShaderParamNames.cpp
  GfxDevice/BuiltinShaderParams.cpp
  GfxDevice/GPUFence.cpp
  GfxDevice/GfxDevice.cpp
  GfxDevice/GfxDoubleCache.cpp
  GfxDevice/GfxDeviceNull.cpp
  GfxDevice/GfxDevicePlugins.cpp
  GfxDevice/GfxDeviceRenderSurface.cpp
  GfxDevice/GfxDeviceSetup.cpp
  GfxDevice/GfxDeviceStats.cpp
  GfxDevice/GfxResourceIDs.cpp
  GfxDevice/GpuProgram.cpp
  GfxDevice/GpuProgramParameters.cpp
  GfxDevice/GraphicsFormat.cpp
  GfxDevice/RenderSurfaceUtility.cpp
  GfxDevice/ScalableBufferManager.cpp
  GfxDevice/SinglePassStereoSupport.cpp
  GfxDevice/VertexDeclaration.cpp
  GfxDevice/VertexDeclarationCache.cpp
)
list(APPEND KORVA_GFX_TEST_SOURCES
  GfxDevice/Tests/BuiltinShaderParamNamesTests.cpp
  GfxDevice/Tests/GPUFenceTests.cpp
  GfxDevice/Tests/GfxDeviceTests.cpp
  GfxDevice/Tests/GfxDoubleCacheTests.cpp
  GfxDevice/Tests/GfxDeviceSetupTests.cpp
  GfxDevice/Tests/GfxResourceIDsTests.cpp
  GfxDevice/Tests/GfxTestSupport.cpp
  GfxDevice/Tests/GpuProgramParametersTests.cpp
  GfxDevice/Tests/GpuProgramTests.cpp
  GfxDevice/Tests/GraphicsFormatTests.cpp
  GfxDevice/Tests/RenderSurfaceTests.cpp
)
