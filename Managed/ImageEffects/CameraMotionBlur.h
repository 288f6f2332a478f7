// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// CameraMotionBlur: blurs the camera image along each pixel's screen motion since the last frame. Filter type 0
// takes one blur vector from the change of the camera's transform; the others rebuild a velocity image from the
// depth texture and the previous and current view-projections, reduced to tiles (the largest velocity of each tile,
// then of its neighbours) for the reconstruction passes. Excluded layers are drawn into the velocity image again by
// a hidden auxiliary camera with the clear shader. Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/KorvaEngine/CoreModule/LayerMask.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirArray;

namespace KorvaEngine
{
struct Camera;
struct GameObject;
struct Texture;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
// The main shader's passes: 0 velocity, 1 velocity display, 2 tile maximum, 3 neighbour maximum, 4 and 7
// reconstruction, 5 single-pass velocity blur, 6 camera-vector blur. The compute-level shader's: 0 tile maximum,
// 1 neighbour maximum, 2 reconstruction.
inline constexpr int32_t kMotionVelocityPass = 0;
inline constexpr int32_t kMotionShowVelocityPass = 1;
inline constexpr int32_t kMotionTileMaxPass = 2;
inline constexpr int32_t kMotionNeighbourMaxPass = 3;
inline constexpr int32_t kMotionReconstructionPass = 4;
inline constexpr int32_t kMotionVelocityBlurPass = 5;
inline constexpr int32_t kMotionCameraBlurPass = 6;
inline constexpr int32_t kMotionReconstructionOtherPass = 7;
inline constexpr int32_t kMotionPassCount = 8;
inline constexpr int32_t kMotionComputeLevelPassCount = 3;
// The largest tile size in velocity texels.
inline constexpr float kMotionMaximumRadius = 10.0f;

struct CameraMotionBlur : PostProcessEffectBase
{
    int32_t filterType;
    bool preview;
    Vector3 previewScale;
    float movementScale;
    float rotationScale;
    float maxVelocity;
    float minVelocity;
    float velocityScale;
    float softDepthDistance;
    int32_t velocityDownsample;
    LayerMask excludedLayers;
    GameObject* auxiliaryCameraObject;
    Shader* shader;
    Shader* computeLevelShader;
    Shader* clearShader;
    Material* material;
    Material* computeLevelMaterial;
    Texture* noiseTexture;
    float jitter;
    bool showVelocity;
    float showVelocityScale;
    Matrix4x4 currentViewProjection;
    VelmirArray* currentStereoViewProjections;
    Matrix4x4 previousViewProjection;
    VelmirArray* previousStereoViewProjections;
    int32_t previousFrameCount;
    bool wasActive;
    Vector3 previousForward;
    Vector3 previousUp;
    Vector3 previousPosition;
    Camera* motionCamera;

    void Construct();
    bool PrepareResources();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    /// This frame's view-projection (and each eye's when the camera renders in stereo).
    void CalculateViewProjection();
    /// Keeps this frame's view-projections and the transform's axes and position for the next frame.
    void Remember();
    /// The hidden camera that draws the excluded layers, made (or found by name) on first use.
    Camera* GetAuxiliaryCamera();
    /// (x + d - 1) / d in integers.
    static int32_t DivRoundUp(int32_t x, int32_t d);

private:
    Camera* FindCamera();
    /// Filter type 0's blur vector from the change of the camera's transform.
    Vector4 CameraBlurVector(float sourceWidth);
};

/// Registers the effect in `image`; `base` is PostProcessEffectBase's class.
VelmirClass* RegisterCameraMotionBlur(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
