// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// ColorCorrectionCurves: the red, green and blue channels remapped through three curves baked into 256-entry lookup
// textures, optionally blended by scene depth towards three more curves (a seventh curve maps depth to the blend),
// the saturation adjusted and, when selective, one colour replaced by another. The bake runs before the first frame
// and whenever the update flag is set again. Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"

namespace KorvaEngine
{
struct AnimationCurve;
struct Texture2D;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
struct ColorCorrectionCurves : PostProcessEffectBase
{
    AnimationCurve* redChannel;
    AnimationCurve* greenChannel;
    AnimationCurve* blueChannel;
    bool useDepthCorrection;
    AnimationCurve* depthCurve;
    AnimationCurve* depthRedChannel;
    AnimationCurve* depthGreenChannel;
    AnimationCurve* depthBlueChannel;
    Material* simpleMaterial;
    Material* depthMaterial;
    Material* selectiveMaterial;
    Texture2D* channelTexture;      // 256 x 4: rows 0, 1, 2 the red, green and blue curves
    Texture2D* depthChannelTexture; // 256 x 4: the depth colour curves
    Texture2D* depthCurveTexture;   // 256 x 1: the depth curve
    float saturation;
    bool selective;
    Color selectiveSourceColour;
    Color selectiveTargetColour;
    int32_t mode; // 1 asks for the camera's depth texture
    bool bakeOnStart;
    Shader* depthShader;
    Shader* simpleShader;
    Shader* selectiveShader;
    bool texturesNeedUpdate;

    /// Identity curves (two keys, (0, 0) and (1, 1)), saturation 1, white selective colours.
    void Construct();
    bool PrepareResources();
    void Start();
    /// Writes the curves into the three textures and applies them. Nothing without a red, green or blue curve; a
    /// missing depth curve raises NullReferenceException before any texel is written.
    void UpdateTextures();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);

private:
    Texture2D* LookupTexture(Texture2D* texture, int32_t height);
};

/// Registers the effect in `image`; `base` is PostProcessEffectBase's class.
VelmirClass* RegisterColourCurves(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
