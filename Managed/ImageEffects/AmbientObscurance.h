// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// ScreenSpaceAmbientObscurance: darkens creases and contact areas from the camera's depth texture. It estimates the
// obscurance per pixel (optionally at a reduced resolution), blurs the estimate along each axis and multiplies it
// into the image. Runs among the camera's opaque image effects, before transparent geometry. Script component
// (KorvaEngine.ImageEffects); main thread; the material is owned by the component and destroyed on disable.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

namespace KorvaEngine
{
struct Matrix4x4;
struct Texture2D;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
// The passes of the obscurance shader.
inline constexpr int32_t kObscuranceEstimatePass = 0;
inline constexpr int32_t kObscuranceBlurPass = 1;
inline constexpr int32_t kObscuranceCompositePass = 2;
inline constexpr int32_t kObscuranceUpsamplePass = 4;

struct ScreenSpaceAmbientObscurance : PostProcessEffectBase
{
    float obscuranceIntensity;
    float sampleRadius;
    int32_t blurRepeats;
    float blurStep;
    int32_t downsampleShift;
    Texture2D* noiseTexture;
    Shader* obscuranceShader;
    Material* obscuranceMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);

    /// What the shader needs to rebuild view-space positions from depth: (-2 / P00, -2 / P11, (1 - P02) / P00,
    /// (1 + P12) / P11) of the projection `projection`.
    static Vector4 ProjectionInfo(const Matrix4x4& projection);
};

/// Registers the effect in `image`; `base` is PostProcessEffectBase's class.
VelmirClass* RegisterAmbientObscurance(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
