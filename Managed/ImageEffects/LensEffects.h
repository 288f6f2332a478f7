// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The lens effects on the common base: TiltShift (the image blurred outside a sharp band or ellipse, optionally at
// reduced resolution and composited) and VignetteAndChromaticAberration (edges darkened and optionally blurred,
// then the colour channels separated towards the edges). Every temporary is returned before OnRenderImage returns.
// Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"

namespace KorvaEngine::ImageEffects
{
struct TiltShift : PostProcessEffectBase
{
    int32_t shapeMode;    // 0: the even passes, else the odd ones
    int32_t qualityLevel; // twice this is added to the pass
    float blurArea;       // sent as it is
    float maxBlurRadius;  // sent as the larger of it and 0
    int32_t downsampleShift;
    Shader* tiltShiftShader;
    Material* tiltShiftMaterial;

    void Construct();
    bool PrepareResources();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

struct VignetteAndChromaticAberration : PostProcessEffectBase
{
    int32_t aberrationMode; // 1: the advanced aberration pass 2, else pass 1
    float vignetteIntensity;
    float chromaticAberration;
    float axialAberrationAmount;
    float vignetteBlur;
    float vignetteBlurSpread;
    float luminanceWeight;
    float aberrationBlurDistance;
    Shader* vignetteShader;
    Shader* separableBlurShader;
    Shader* aberrationShader;
    Material* vignetteMaterial;
    Material* separableBlurMaterial;
    Material* aberrationMaterial;

    void Construct();
    bool PrepareResources();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    /// 1 / (1 - value) - 1, the strength the vignette shader takes, kept finite: a value of 1 (or one just below
    /// it) would send infinity and turn the image into NaN.
    static float VignetteStrength(float value);
};

struct LensEffectClasses
{
    VelmirClass* tiltShift = nullptr;
    VelmirClass* vignette = nullptr;
};

/// Registers both effects in `image`; `base` is PostProcessEffectBase's class.
LensEffectClasses RegisterLensEffects(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
