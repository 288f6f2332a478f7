// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The contrast effects: ContrastEnhance (an unsharp mask over a blurred quarter-size copy), ContrastStretch (the
// image stretched by luminance statistics that adapt over time in two persistent 1 x 1 textures) and CreaseShading
// (the image darkened where the sharp scene depth departs from a blurred copy of it). Every temporary is returned
// before OnRenderImage returns. Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"

struct VelmirArray;

namespace KorvaEngine
{
struct Texture;
}

namespace KorvaEngine::ImageEffects
{
struct ContrastEnhance : PostProcessEffectBase
{
    float intensity;
    float threshold;
    Material* blurMaterial;
    Material* compositeMaterial;
    float blurSpread;
    Shader* blurShader;
    Shader* compositeShader;

    void Construct();
    bool PrepareResources();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

// Not on an effect base: it checks support once when it starts and owns its two adaptation textures.
struct ContrastStretch : ScriptBehaviour
{
    float adaptationSpeed;
    float minimumLimit;
    float maximumLimit;
    VelmirArray* adaptationTextures; // RenderTexture[2]
    int32_t currentAdaptationIndex;
    Shader* luminanceShader;
    Material* luminanceMaterial;
    Shader* reduceShader;
    Material* reduceMaterial;
    Shader* adaptationShader;
    Material* adaptationMaterial;
    Shader* applyShader;
    Material* applyMaterial;

    void Construct();
    /// Disables the component without image effects or with an unsupported shader; an empty shader reference
    /// raises NullReferenceException into the message dispatch.
    void Start();
    void OnEnable();
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    /// Blends the 1 x 1 luminance `current` into the next adaptation texture.
    void AdaptStatistics(Texture* current);
    /// The share of the way to the new statistics one frame of `deltaTime` seconds moves at `speed`.
    static float AdaptationLerp(float speed, float deltaTime);

    Material* GetLuminanceMaterial() { return LazyMaterial(luminanceMaterial, luminanceShader); }
    Material* GetReduceMaterial() { return LazyMaterial(reduceMaterial, reduceShader); }
    Material* GetAdaptationMaterial() { return LazyMaterial(adaptationMaterial, adaptationShader); }
    Material* GetApplyMaterial() { return LazyMaterial(applyMaterial, applyShader); }

private:
    static Material* LazyMaterial(Material*& material, Shader* shader);
    RenderTexture* AdaptationTexture(int32_t index);
};

struct CreaseShading : PostProcessEffectBase
{
    float intensity;
    int32_t softness;
    float spread;
    Shader* blurShader;
    Material* blurMaterial;
    Shader* depthFetchShader;
    Material* depthFetchMaterial;
    Shader* creaseApplyShader;
    Material* creaseApplyMaterial;

    void Construct();
    bool PrepareResources();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

struct ContrastEffectClasses
{
    VelmirClass* contrastEnhance = nullptr;
    VelmirClass* contrastStretch = nullptr;
    VelmirClass* creaseShading = nullptr;
};

/// Registers the three effects in `image`; `base` is PostProcessEffectBase's class.
ContrastEffectClasses RegisterContrastEffects(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
