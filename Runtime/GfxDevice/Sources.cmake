# korva_gfx: the device-independent graphics device layer (paths relative to Runtime/).
list(APPEND KORVA_GFX_SOURCES
  GfxDevice/AsyncReadbackManager.cpp
  GfxDevice/AsyncUploadManager.cpp
  GfxDevice/BuiltinShaderParamNames.cpp
  GfxDevice/BufferDynamicVBO.cpp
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
  GfxDevice/ImmediateModeState.cpp
  GfxDevice/InstancedDrawing.cpp
  GfxDevice/Instancing.cpp
  GfxDevice/MeshBatching.cpp
  GfxDevice/PluginInterfaceRegistry.cpp
  GfxDevice/RenderSurfaceUtility.cpp
  GfxDevice/ScalableBufferManager.cpp
  GfxDevice/SinglePassStereoSupport.cpp
  GfxDevice/TextureMipFitting.cpp
  GfxDevice/VertexDeclaration.cpp
  GfxDevice/VertexDeclarationCache.cpp
)
list(APPEND KORVA_GFX_TEST_SOURCES
  GfxDevice/Tests/AsyncReadbackManagerTests.cpp
  GfxDevice/Tests/AsyncUploadManagerTests.cpp
  GfxDevice/Tests/BufferDynamicVBOTests.cpp
  GfxDevice/Tests/BuiltinShaderParamNamesTests.cpp
  GfxDevice/Tests/GPUFenceTests.cpp
  GfxDevice/Tests/GfxDeviceTests.cpp
  GfxDevice/Tests/GfxDoubleCacheTests.cpp
  GfxDevice/Tests/GfxDeviceServicesTests.cpp
  GfxDevice/Tests/GfxDeviceSetupTests.cpp
  GfxDevice/Tests/GfxResourceIDsTests.cpp
  GfxDevice/Tests/GpuProgramParametersTests.cpp
  GfxDevice/Tests/GpuProgramTests.cpp
  GfxDevice/Tests/GraphicsFormatTests.cpp
  GfxDevice/Tests/ImmediateModeStateTests.cpp
  GfxDevice/Tests/InstancingTests.cpp
  GfxDevice/Tests/MeshBatchingTests.cpp
  GfxDevice/Tests/PluginInterfaceRegistryTests.cpp
  GfxDevice/Tests/RenderSurfaceTests.cpp
  GfxDevice/Tests/SinglePassStereoSupportTests.cpp
  GfxDevice/Tests/TextureMipFittingTests.cpp
)
# Test helpers that other test executables use too, compiled once into korva_gfx_test_support.
list(APPEND KORVA_GFX_TEST_SUPPORT_SOURCES
  GfxDevice/Tests/GfxTestSupport.cpp
)
