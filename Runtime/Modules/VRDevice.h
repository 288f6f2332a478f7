// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The VR device a stereo camera renders through: eye matrices, eye viewports, the combined culling frustum and the
// begin/end calls around cameras and eyes. No platform of this system has one (the module slot stays null in the
// player); test executables install stand-ins through SetVRDevice. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;

// The textures the device's eyes render into.
struct VREyeTextureDesc
{
    int width = 0;
    int height = 0;
    int dimension = 2; // 5: one two-slice array holds both eyes
};

// What a device tells about itself for the analytics device reports; each default stands for "not reported".
struct VRDeviceDescription
{
    core::string name;
    core::string model;
    float refreshRate = 0.0f;
    Vector3f playAreaSize = Vector3f::zero;
    Vector3f trackedAreaSize = Vector3f::zero;
    dynamic_array<Vector3f> playAreaGeometry;
    dynamic_array<Vector3f> trackedAreaGeometry;
    float fieldOfView = 0.0f;
    float userIPD = 0.0f;
    int32_t mirrorMode = -1;
};

class IVRDevice
{
public:
    virtual ~IVRDevice() = default;
    /// The device is present and shows frames: only then do cameras render in stereo.
    virtual bool IsActive() const = 0;
    /// The aspect a camera with normalised viewport `viewport` renders eye `eye` with in single-pass mode `mode`.
    virtual float GetAspect(const Rectf& viewport, int eye, int mode) const = 0;
    /// View matrix of eye 0 (left), 1 (right) or 2 (the centre between them).
    virtual Matrix4x4f GetEyeViewMatrix(int eye) const = 0;
    virtual Matrix4x4f GetEyeProjectionMatrix(int eye) const = 0;
    /// One view and projection whose frustum holds both eyes' frusta.
    virtual void GetCullingMatrices(Matrix4x4f& view, Matrix4x4f& projection) const = 0;
    /// Told that `camera` is about to fill its culling parameters for both eyes at once: hands back the combined
    /// view and projection to cull with (GetCullingMatrices' frustum unless the device adjusts it per camera).
    virtual void CameraWillCull(const Camera& camera, Matrix4x4f& view, Matrix4x4f& projection) = 0;
    /// The normalised rectangle of the eye in the eye texture; false when the device supplies none.
    virtual bool GetEyeViewport(int eye, const Rectf& cameraViewport, Rectf& out) const = 0;
    virtual float GetRenderScale() const = 0;
    /// Whether the device renders this camera's eyes in one pass.
    virtual bool SupportsSinglePass(const Camera& camera) const = 0;
    /// The eye separation when the device reports one.
    virtual bool GetSeparation(float& out) const = 0;
    virtual void BeginCamera(Camera& camera, bool singlePass) = 0;
    /// Prepares the eye's target; `mode` is the single-pass mode (0 for multi-pass).
    virtual void BeginEye(Camera& camera, int eye, int mode) = 0;
    virtual void EndEye(Camera& camera, int eye) = 0;
    /// The eye textures' description; false when the eyes render into the camera's own target.
    virtual bool GetEyeTextureDesc(VREyeTextureDesc& out) const
    {
        (void)out;
        return false;
    }
    /// Whether the device shows the start-up splash screen itself (the engine then draws none).
    virtual bool ShowsSplashScreen() const { return false; }
    /// Whether the device presents the screen's frames on a command queue of its own (Metal: passes to the screen
    /// then go to the display's second queue).
    virtual bool PresentsOnOwnCommandQueue() const { return false; }
    /// Fills what the device knows of itself; a device that reports nothing leaves the defaults.
    virtual void Describe(VRDeviceDescription& out) const { (void)out; }
};

/// Installs the device (null removes it). Test executables only: the player has no VR device.
void SetVRDevice(IVRDevice* device);
