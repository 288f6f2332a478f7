# Baked lighting and the GI data layer: lightmap settings, the GI scene mapping, the merging of lighting data
# across loaded scenes, the GI data files with their paged stream, the GI data store and its hash containers. Part of korva_render (Runtime/Render.cmake): the lightmap settings own renderer indices and
# light probes that live there.
list(APPEND KORVA_RENDER_SOURCES
  GI/EnlightenRuntimeManager.cpp
  GI/EnlightenSceneMapping.cpp
  GI/GIDataTextures.cpp
  GI/GIDebugRendererCycler.cpp
  GI/GIDebugViews.cpp
  GI/GIDataFiles.cpp
  GI/GIDataStore.cpp
  GI/GIGeoStream.cpp
  GI/GIImageDilation.cpp
  GI/GIInputHashes.cpp
  GI/GIKitDataWriter.cpp
  GI/GIMetaPass.cpp
  GI/GISystemTextures.cpp
  GI/GITemporaryTarget.cpp
  GI/HLRTManager.cpp
  GI/HLRTThreadGroup.cpp
  GI/KorvaGPUTexture.cpp
  GI/LightmapSettings.cpp
  GI/SceneLightingMerging.cpp
  GI/TriangleBarycentric.cpp
)
list(APPEND KORVA_RENDER_TEST_SOURCES
  GI/Tests/EnlightenRuntimeManagerTests.cpp
  GI/Tests/EnlightenSceneMappingTests.cpp
  GI/Tests/EnlightenSceneSystemsTests.cpp
  GI/Tests/GIDebugViewsTests.cpp
  GI/Tests/GIDataFilesTests.cpp
  GI/Tests/GIHashContainersTests.cpp
  GI/Tests/GIImageDilationTests.cpp
  GI/Tests/GIInputHashesTests.cpp
  GI/Tests/GIMetaPassTests.cpp
  GI/Tests/GISystemTexturesTests.cpp
  GI/Tests/HLRTThreadGroupTests.cpp
  GI/Tests/KorvaGPUTextureTests.cpp
  GI/Tests/LightmapSettingsTests.cpp
  GI/Tests/SceneLightingMergingTests.cpp
  GI/Tests/TriangleBarycentricTests.cpp
)
