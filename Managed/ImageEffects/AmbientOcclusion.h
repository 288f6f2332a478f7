// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// ScreenSpaceAmbientOcclusion: darkens occluded areas from the camera's depth-and-normals texture. The occlusion is
// estimated at a reduced resolution, optionally blurred along each axis at full size and composited over the image;
// it runs among the camera's opaque image effects. A script behaviour without an effect base: it decides its support
// once at start (a five-pass shader) and keeps its own material (hide flags 61), destroyed on disable. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"

struct VelmirClass;
struct VelmirImage;

namespace KorvaEngine
{
struct Material;
struct RenderTexture;
struct Shader;
struct Texture2D;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
// The passes of the occlusion shader after the estimate passes 0..2 (the sample set).
inline constexpr int32_t kOcclusionBlurPass = 3;
inline constexpr int32_t kOcclusionCompositePass = 4;
inline constexpr int32_t kOcclusionShaderPassCount = 5;

struct ScreenSpaceAmbientOcclusion : ScriptBehaviour
{
    float occlusionRadius;
    int32_t sampleSet;
    float occlusionStrength;
    int32_t blurWidth;
    int32_t downsampleFactor;
    float attenuation;
    float minDepthDelta;
    Shader* occlusionShader;
    Material* occlusionMaterial;
    Texture2D* randomNormals;
    bool occlusionSupported;

    void Construct();
    /// A material of `shader` with hide flags 61; null when the shader is missing.
    static Material* CreateOcclusionMaterial(Shader* shader);
    static void DestroyOcclusionMaterial(Material* material);
    /// Makes the material when it is missing and the shader is supported; an empty shader reference raises
    /// NullReferenceException into the message dispatch.
    void CreateOcclusionMaterials();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

/// Registers the effect in `image`.
VelmirClass* RegisterAmbientOcclusion(VelmirImage* image);
} // namespace KorvaEngine::ImageEffects
