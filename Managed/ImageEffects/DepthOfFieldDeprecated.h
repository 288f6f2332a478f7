// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// DepthOfFieldDeprecated: the older depth of field. It works at a medium and a low resolution, blurs them with
// separable or hexagonal patterns, optionally blurs the foreground on its own and can splat bokeh sprites for bright
// spots through the cached grid meshes. The source's own preparation and any blur whose tap texture is its target go
// through a temporary copy (a draw may not read the texture it writes). Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"

namespace KorvaEngine
{
struct Camera;
struct Texture2D;
struct Transform;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
struct DepthOfFieldDeprecated : PostProcessEffectBase
{
    // Class statics: the main shader's down-sample pass and the blur boost of the bokeh stages.
    static int32_t DownsamplePass;
    static float BokehBlurBoost;

    int32_t qualityMode;
    int32_t resolutionLevel;
    bool simpleMode;
    float focusDistance;
    float smoothness;
    float focusDistanceAdvanced;
    float nearCurve;
    float farCurve;
    float appliedNearCurve;
    float appliedFarCurve;
    float focusDepth01;
    Transform* focusTarget;
    float focusRange;
    int32_t blurIterations;
    float blurSpread;
    float foregroundExtrude;
    Shader* blurShader;
    Material* blurMaterial;
    Shader* depthOfFieldShader;
    Material* depthOfFieldMaterial;
    bool showFocus;
    int32_t bokehTargets;
    float aspect;
    float texelScale;
    bool bokehEnabled;
    bool bokehSupported;
    Shader* bokehShader;
    Texture2D* bokehShapeTexture;
    float bokehSize;
    float bokehStrength;
    float bokehContrastThreshold;
    float bokehLuminanceThreshold;
    int32_t bokehDownscale;
    Material* bokehMaterial;
    Camera* cameraRef;
    RenderTexture* foregroundBuffer;
    RenderTexture* mediumBuffer;
    RenderTexture* defocusBuffer;
    RenderTexture* lowBuffer;
    RenderTexture* bokehBuffer;
    RenderTexture* bokehMarkBuffer;

    void Construct();
    bool PrepareResources();
    /// The material steps of the resource check without its warning.
    void CreateEffectMaterials();
    void OnEnable();
    void OnDisable();
    /// The medium and low dividers of `resolutionLevel`.
    int32_t MediumDivider();
    int32_t LowDivider(int32_t medium);
    float WorldDistanceToDepth01(float distance);
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);

private:
    Camera* FindCamera();
    void AllocateWorkTextures(bool blurForeground, RenderTexture* source, int32_t medium, int32_t low);
    void ReleaseWorkTextures();
    void DownsampleTo(RenderTexture* from, RenderTexture* to);
    void BlurBuffer(RenderTexture* from, RenderTexture* to, int32_t iterations, int32_t pass, float spread);
    void BlurForegroundBuffer(RenderTexture* from, RenderTexture* to, int32_t iterations, int32_t pass, float spread);
    void HexBlur(RenderTexture* from, RenderTexture* to, int32_t pass, float spread, RenderTexture* tmp);
    void AddBokeh(RenderTexture* marks, RenderTexture* work, RenderTexture* target);
    bool BokehStagesRun() const;
};

/// Registers the effect in `image`; `base` is PostProcessEffectBase's class.
VelmirClass* RegisterDepthOfFieldDeprecated(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
