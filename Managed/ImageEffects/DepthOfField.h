// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// DepthOfField: blurs the camera image by each pixel's distance from a focal plane. A circle-of-confusion pass
// writes the blur amount into the alpha channel (optionally widened towards the camera for foreground blur); the
// blur is a gather disc blur at full or half resolution, or, on compute-capable devices, a scatter of bokeh sprites
// appended to a point buffer by one pass and drawn by an indirect draw over a gathered background. The passes that
// would read and write one texture go through a temporary copy instead. Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"

namespace KorvaEngine
{
struct Camera;
struct ComputeBuffer;
struct Texture;
struct Transform;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
// The passes of the main shader the effect draws (0 circle of confusion, 2 one-axis blur, 3 foreground apply,
// 4 foreground circles, 5 box blur, 6 down-sample, 9 scatter composite, 11 and 17 disc blurs, 12 and 18 disc
// composites, 13 widened circle of confusion, 15 bright-part copy, 16 focus display, 19 colour blur, 20 copy,
// 21 vertical box blur) and of the bokeh shader (0 point append, 1 half-size sprites, 2 full-size sprites).
inline constexpr int32_t kFocusPassCount = 22;
inline constexpr int32_t kBokehPassCount = 3;
// The scatter's point buffer capacity and record size.
inline constexpr int32_t kBokehPointCapacity = 90000;
inline constexpr int32_t kBokehPointBytes = 28;

struct DepthOfField : PostProcessEffectBase
{
    bool visualizeFocus;
    float focalLength;
    float focalSize;
    float aperture;
    Transform* focalTransform;
    float maxBlurSize;
    bool highResolution;
    int32_t blurType;
    int32_t blurSampleCount;
    bool nearBlur;
    float foregroundOverlap;
    Shader* focusShader;
    Material* focusMaterial;
    Shader* bokehShader;
    Material* bokehMaterial;
    float bokehThreshold;
    float spawnHeuristic;
    Texture* bokehTexture;
    float bokehScale;
    float bokehIntensity;
    float focalDistance;
    ComputeBuffer* drawArguments;
    ComputeBuffer* bokehPoints;
    float internalBlurWidth;
    Camera* focusCamera;

    void Construct();
    bool PrepareResources();
    void OnEnable();
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    /// The focal plane at world distance `distance` as a fraction of the camera's depth range.
    float FocalDistanceOf(float distance);
    /// Writes the circle of confusion into `target`'s alpha, widened towards the camera with `widen` and near blur.
    void WriteCoc(RenderTexture* target, bool widen);

private:
    /// The camera on the game object, looked up again once it is gone; raises NullReferenceException without one.
    Camera* FindCamera();
    /// Blits `target` into itself with `pass` through a temporary of its size and format (a draw may not read
    /// the texture it writes).
    void BlitInPlace(RenderTexture* target, int32_t pass);
    void DiscBlur(RenderTexture* source, RenderTexture* destination);
    /// The bright parts of `from` into `blurred`, blurred along both axes through `scratch`.
    void BlurBrightParts(RenderTexture* from, RenderTexture* blurred, RenderTexture* scratch);
    /// The foreground circles in `circles` widened along both axes through `scratch`, then applied to `target`.
    void ApplyForegroundBlur(RenderTexture* circles, RenderTexture* scratch, RenderTexture* target);
    void SetBokehParameters(RenderTexture* blurredColour, RenderTexture* foregroundCoc);
    void DrawBokehPoints(RenderTexture* target, int32_t pass);
    void ScatterFullSize(RenderTexture* source, RenderTexture* destination);
    void ScatterHalfSize(RenderTexture* source, RenderTexture* destination);
};

/// Registers the effect in `image`; `base` is PostProcessEffectBase's class.
VelmirClass* RegisterDepthOfField(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
