# Lights, the light manager, light culling and the render settings: part of korva_render (Runtime/Render.cmake).
list(APPEND KORVA_RENDER_SOURCES
  Camera/Lighting/CubeFaceSH.cpp
  Camera/Lighting/ForwardLighting.cpp
  Camera/Lighting/Light.cpp
  Camera/Lighting/LightAttenuation.cpp
  Camera/Lighting/LightCulling.cpp
  Camera/Lighting/LightManager.cpp
  Camera/Lighting/LightProbeInterpolation.cpp
  Camera/Lighting/LightProbes.cpp
  Camera/Lighting/ReflectionProbe.cpp
  Camera/Lighting/ReflectionProbeBlending.cpp
  Camera/Lighting/ReflectionProbes.cpp
  Camera/Lighting/RenderSettings.cpp
  Camera/Lighting/SceneLightingSnapshot.cpp
  Camera/Lighting/ShadowCasterCulling.cpp
  Camera/Lighting/ShadowCullingSetup.cpp
  Camera/Lighting/ShadowMapSetup.cpp
  Camera/Lighting/SharedLightData.cpp
  Camera/Lighting/Skybox.cpp
)
list(APPEND KORVA_RENDER_TEST_SOURCES
  Camera/Lighting/Tests/CubeFaceSHTests.cpp
  Camera/Lighting/Tests/ForwardLightingTests.cpp
  Camera/Lighting/Tests/LightAttenuationTests.cpp
  Camera/Lighting/Tests/LightCullingTests.cpp
  Camera/Lighting/Tests/LightManagerTests.cpp
  Camera/Lighting/Tests/LightProbesTests.cpp
  Camera/Lighting/Tests/ReflectionProbeBlendingTests.cpp
  Camera/Lighting/Tests/ReflectionProbeTests.cpp
  Camera/Lighting/Tests/LightTests.cpp
  Camera/Lighting/Tests/RenderSettingsTests.cpp
  Camera/Lighting/Tests/ShadowCasterCullingTests.cpp
  Camera/Lighting/Tests/ShadowCullingSetupTests.cpp
  Camera/Lighting/Tests/ShadowMapSetupTests.cpp
  Camera/Lighting/Tests/SkyboxTests.cpp
)
