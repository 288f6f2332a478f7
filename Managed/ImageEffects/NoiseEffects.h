// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The film noise effects. NoiseAndGrain (on the common base) scatters tiles of a noise texture over the image with
// immediate-mode quads, one 64 x 64-pixel tile each showing a random part of the noise, with the strength depending
// on brightness; above zero softness the grain is drawn at reduced resolution and composited. NoiseAndScratches (its
// own start check and two owned materials) shifts a tiled grain texture and a scratch texture by random offsets
// every frame. Random values come from the engine's shared generator. Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

namespace KorvaEngine
{
struct Texture;
struct Texture2D;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
struct NoiseAndGrain : PostProcessEffectBase
{
    // The tile edge in source pixels.
    static float TileCount;

    float overallScale;
    float baseIntensity;
    float shadowIntensity;
    float highlightIntensity;
    float midTone;
    bool advancedGrain;
    float grainSoftness; // clamped to 0 .. 0.99 every frame and stored back
    bool monochrome;
    Vector3 channelIntensities;
    Vector3 channelTiling;
    float monoTiling;
    int32_t noiseFilterMode;
    Texture2D* noiseTexture;
    Shader* noiseShader;
    Material* noiseMaterial;
    Shader* advancedNoiseShader;
    Material* advancedNoiseMaterial;

    void Construct();
    bool PrepareResources();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    /// Draws the tile grid over `target` with pass `pass`: a quad per TileCount source pixels, each showing one noise
    /// texel's worth of `noise` from a random place.
    static void DrawNoiseQuadGrid(RenderTexture* source, RenderTexture* target, Material* material, Texture2D* noise,
                                  int32_t pass);

private:
    // Draws the grain into `destination`, or into a softened temporary composited with `compositePass`.
    void DrawGrain(RenderTexture* source, RenderTexture* destination, Material* material, int32_t directPass, int32_t softPass,
                   int32_t compositePass);
};

struct NoiseAndScratches : ScriptBehaviour
{
    bool monochrome;
    bool colourGrainUnsupported;
    float grainMin;
    float grainMax;
    float grainScale;
    float scratchMin;
    float scratchMax;
    float scratchRate;
    float scratchWobble;
    Texture* grainPattern;
    Texture* scratchPattern;
    Shader* baseGrainShader;
    Shader* colourGrainShader;
    Material* baseGrainMaterial;
    Material* colourGrainMaterial;
    float scratchTimer;
    float scratchOffsetX;
    float scratchOffsetY;

    void Construct();
    /// Disables the component without image effects, with a missing shader (logged) or an unsupported base
    /// shader; an unsupported colour shader only falls back to the base material.
    void CheckOnStartNoise();
    /// The material of this frame, made on first use (hide flags 61).
    Material* GetActiveMaterial();
    void OnDisable();
    /// Clamps the settings to their ranges, storing them back.
    void ClampSettings();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

struct NoiseEffectClasses
{
    VelmirClass* noiseAndGrain = nullptr;
    VelmirClass* noiseAndScratches = nullptr;
};

/// Registers both effects in `image`; `base` is PostProcessEffectBase's class.
NoiseEffectClasses RegisterNoiseEffects(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
