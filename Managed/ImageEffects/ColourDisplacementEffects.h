// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The one-shader colour and displacement effects over SingleShaderEffectBase: Grayscale, SepiaTone and
// ColorCorrectionRamp recolour the image, Twirl and Vortex rotate it around a centre
// (EffectBlitUtility::RenderRotationDistortion). Each draws source into destination with its material in OnRenderImage; start and
// disable behaviour come from the base. Main thread, inside the camera's rendering.
#pragma once

#include "Managed/ImageEffects/SingleShaderEffectBase.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"

namespace KorvaEngine
{
struct RenderTexture;
struct Texture;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
struct Grayscale : SingleShaderEffectBase
{
    Texture* rampTexture;
    float rampShift; // -1 .. 1 in the editor; not clamped

    void Construct();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

// The ramp colour correction: recolours through `rampTexture`, which the shader indexes by colour.
struct ColorCorrectionRamp : SingleShaderEffectBase
{
    Texture* rampTexture;

    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

struct SepiaTone : SingleShaderEffectBase
{
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

// Twirl and Vortex share their fields and drawing; they differ in shader, default radius and editor range.
struct RotationDistortionEffect : SingleShaderEffectBase
{
    Vector2 distortionRadius;
    float distortionAngle;    // degrees
    Vector2 distortionCentre; // normalised screen coordinates

    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

struct Twirl : RotationDistortionEffect
{
    void Construct();
};

struct Vortex : RotationDistortionEffect
{
    void Construct();
};

// The classes registered by RegisterColourDisplacementEffects.
struct ColourDisplacementClasses
{
    VelmirClass* grayscale = nullptr;
    VelmirClass* sepiaTone = nullptr;
    VelmirClass* twirl = nullptr;
    VelmirClass* vortex = nullptr;
    VelmirClass* colorCorrectionRamp = nullptr;
};

/// Registers the five effects in `image` under `base` (SingleShaderEffectBase's class).
ColourDisplacementClasses RegisterColourDisplacementEffects(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
