// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// BloomOptimized and BlurOptimized: down-sample the camera image once, blur it with two-pass iterations whose spread
// grows by one texel per iteration, then composite it over the source (bloom) or copy it out (blur). Both follow the
// common base's frame protocol and return every temporary before OnRenderImage returns. Main thread, inside the
// camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"

namespace KorvaEngine::ImageEffects
{
struct BloomOptimized : PostProcessEffectBase
{
    float threshold;
    float intensity;
    float blurSize;
    int32_t resolution; // 0: a quarter of the source size, else half
    int32_t blurIterations;
    int32_t blurType; // 0: blur passes 2 and 3, else 4 and 5
    Shader* shader;
    Material* material;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

struct BlurOptimized : PostProcessEffectBase
{
    int32_t downsample; // the working size is the source size shifted right by this
    float blurSize;
    int32_t blurIterations;
    int32_t blurType; // 0: blur passes 1 and 2, else 3 and 4
    Shader* shader;
    Material* material;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

struct OptimizedBlurClasses
{
    VelmirClass* bloomOptimized = nullptr;
    VelmirClass* blurOptimized = nullptr;
};

/// Registers both effects in `image` under `base` (PostProcessEffectBase's class).
OptimizedBlurClasses RegisterOptimizedBlurEffects(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
