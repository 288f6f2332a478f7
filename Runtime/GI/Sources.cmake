# Baked lighting and the GI data layer: lightmap settings, the GI scene mapping and the merging of lighting data
# across loaded scenes. Part of korva_render (Runtime/Render.cmake): the lightmap settings own renderer indices and
# light probes that live there.
list(APPEND KORVA_RENDER_SOURCES
  GI/EnlightenSceneMapping.cpp
  GI/LightmapSettings.cpp
  GI/SceneLightingMerging.cpp
  GI/TriangleBarycentric.cpp
)
list(APPEND KORVA_RENDER_TEST_SOURCES
  GI/Tests/EnlightenSceneMappingTests.cpp
  GI/Tests/LightmapSettingsTests.cpp
  GI/Tests/SceneLightingMergingTests.cpp
  GI/Tests/TriangleBarycentricTests.cpp
)
