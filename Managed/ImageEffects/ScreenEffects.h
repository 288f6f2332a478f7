// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Three one-draw effects on the common base: Fisheye (the image bent outward from the centre), ScreenOverlay (a
// texture blended over the image with the blend mode as the pass) and EdgeDetection (outlines from the depth and
// normals, the depth or the luminance; the mode is the pass, and its OnRenderImage runs among the camera's opaque
// image effects). Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"

namespace KorvaEngine
{
struct Texture2D;
}

namespace KorvaEngine::ImageEffects
{
struct Fisheye : PostProcessEffectBase
{
    float horizontalStrength;
    float verticalStrength;
    Shader* fisheyeShader;
    Material* fisheyeMaterial;

    void Construct();
    bool PrepareResources();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

struct ScreenOverlay : PostProcessEffectBase
{
    int32_t blendPass; // the shader pass, used as it is
    float overlayIntensity;
    Texture2D* overlayTexture;
    Shader* overlayShader;
    Material* overlayMaterial;

    void Construct();
    bool PrepareResources();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

struct EdgeDetection : PostProcessEffectBase
{
    int32_t edgeMode; // 0, 1: depth and normals; 2, 3: depth; 4: luminance; also the shader pass
    float depthSensitivity;
    float normalSensitivity;
    float luminanceThreshold;
    float edgeExponent;
    float sampleDistance;
    float edgesOnlyBlend;
    Color backgroundColour;
    Shader* edgeShader;
    Material* edgeMaterial;
    int32_t appliedEdgeMode;

    void Construct();
    bool PrepareResources();
    /// ORs the depth textures the mode needs into the camera's depth-texture mode (bits are only added).
    void RequestDepthTextures();
    /// Replaces the base's start: remembers the mode without a resource check.
    void Start();
    /// Replaces the base's enable: asks for the depth textures (`supported` is re-armed by the next check).
    void OnEnable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

struct ScreenEffectClasses
{
    VelmirClass* fisheye = nullptr;
    VelmirClass* screenOverlay = nullptr;
    VelmirClass* edgeDetection = nullptr;
};

/// Registers the three effects in `image`; `base` is PostProcessEffectBase's class.
ScreenEffectClasses RegisterScreenEffects(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
