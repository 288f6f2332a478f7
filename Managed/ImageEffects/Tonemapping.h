// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Tonemapping: maps the camera's high-dynamic-range image into displayable range with one of seven operators: five
// fixed ones driven by an exposure or a user curve (baked every frame into a 256 x 1 texture), and two adaptive ones
// that measure the average luminance of a square copy through a chain of halving reductions and adapt to it over
// frames in a persistent 1 x 1 texture. Its OnRenderImage carries the marker of filters that turn HDR into LDR.
// Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"

namespace KorvaEngine
{
struct AnimationCurve;
struct Texture2D;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
// The operators and their final passes; the adaptive ones also use the passes below.
inline constexpr int32_t kTonemapAdaptivePass = 0;
inline constexpr int32_t kTonemapLuminancePass = 1;
inline constexpr int32_t kTonemapAdaptPass = 2;
inline constexpr int32_t kTonemapFirstAdaptPass = 3;
inline constexpr int32_t kTonemapReducePass = 9;
inline constexpr int32_t kTonemapAdaptiveReducedPass = 10;
inline constexpr int32_t kTonemapPassCount = 11;

struct Tonemapping : PostProcessEffectBase
{
    int32_t operatorKind;
    int32_t adaptiveSize;
    AnimationCurve* responseCurve;
    Texture2D* curveTexture;
    float exposure;
    float keyValue;
    float whitePoint;
    float adaptationRate;
    Shader* tonemapShader;
    Material* tonemapMaterial;
    RenderTexture* adaptedLuminance;
    int32_t luminanceFormat;

    void Construct();
    bool PrepareResources();
    /// Bakes `responseCurve` (the two-key default when it has no keys) into `curveTexture`; the scale from the
    /// curve's last key time to 0..1.
    float UpdateCurveTexture();
    /// Makes the persistent adapted-luminance texture when it is missing; true when it was just made.
    bool EnsureAdaptationTexture();
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);

private:
    /// The measured luminance through the chain; the adaptive operators' work before their final pass.
    void AdaptToLuminance(RenderTexture* source);
};

/// Registers the effect in `image`; `base` is PostProcessEffectBase's class.
VelmirClass* RegisterTonemapping(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
