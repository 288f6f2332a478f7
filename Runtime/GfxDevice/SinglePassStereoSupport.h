// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The stereo block of every device. Only mode 0 (no stereo) runs in this system so far: a draw goes once
// through the back end's ISinglePassStereoImpl and the per-draw step passes eye 2 (neither eye).
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

enum StereoscopicEye : int32_t
{
    kStereoscopicEyeLeft = 0,
    kStereoscopicEyeRight = 1,
    kStereoscopicEyeNone = 2,
};

enum StereoMatrixType : int32_t
{
    kStereoMatrixView = 0,
    kStereoMatrixProjection = 1,
    kStereoMatrixTypeCount = 2,
};

// Second base of each back-end device: what the stereo block asks of it.
class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() = default;
    virtual void SetViewportForStereo(const RectInt& rect) { (void)rect; }
    virtual void EnableScissorForStereo(bool enable) { (void)enable; }
    virtual void SetScissorRectForStereo(const RectInt& rect) { (void)rect; }
    virtual void UpdateStereoConstants(int eye) { (void)eye; }
    virtual void CreateStereoConstantBuffers() {}
    virtual void DestroyStereoConstantBuffers() {}
    virtual void BindStereoConstantBuffers() {}
    virtual void UnbindStereoConstantBuffers() {}
    virtual void DrawWithInstanceFactor(int instanceFactor) { (void)instanceFactor; }
};

class SinglePassStereoSupport
{
public:
    SinglePassStereoSupport();

    void Initialize(GfxDevice* device, ISinglePassStereoImpl* impl);
    /// Per-draw step: uploads the stereo constants with the active eye, 2 without stereo.
    void BeforeDrawCall();
    /// Runs one draw through the implementation (once in mode 0).
    void DispatchDraw();
    void AfterDrawCall() {}

    Matrix4x4f m_EyeMatrices[2][kStereoMatrixTypeCount];
    RectInt m_EyeViewports[2];
    RectInt m_EyeScissors[2];
    int32_t m_ActiveEye;
    uint8_t m_Enabled; // single-pass stereo active
    ISinglePassStereoImpl* m_Impl;
    GfxDevice* m_Device;
};
