// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Stereo on the device client: each setter updates the client's own stereo block first (its getters answer on the
// main thread), then records the call for the worker or forwards it to the real device, whose block feeds the
// shaders.
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

namespace
{
// The eyes and kinds the stereo block stores; anything else it only reports as an error.
bool GfxClientStereoBlockTakes(int eye, int kind)
{
    if (eye < kStereoscopicEyeLeft || eye > kStereoscopicEyeBoth)
        return false;
    switch (kind)
    {
    case kStereoMatrixProjection:
    case kStereoMatrixView:
    case kStereoMatrixExtraA:
    case kStereoMatrixCameraToWorld:
    case kStereoMatrixExtraB:
    case kStereoMatrixExtraC:
        return true;
    default:
        return false;
    }
}
} // namespace

void GfxDeviceClient::SetStereoMatrix(StereoscopicEye eye, StereoMatrixType type, const Matrix4x4f& matrix)
{
    AssertMainThread();
    // A bad eye or kind is reported by the device that draws, not a second time by the mirror.
    if (GfxClientStereoBlockTakes(eye, type))
        GfxDevice::SetStereoMatrix(eye, type, matrix);
    // The base view and projection setters pass their matrix on to both eyes; their own command does the same on
    // the real device.
    if (m_MirroringMatrix)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetStereoMatrix(eye, type, matrix);
    m_Writer.WriteCommand(kGfxCmd_SetStereoMatrix);
    m_Writer.WriteI32(eye);
    m_Writer.WriteI32(type);
    m_Writer.WriteRecord(matrix);
}

void GfxDeviceClient::GetStereoViewProjectionMatrix(StereoscopicEye eye, Matrix4x4f& out) const
{
    AssertMainThread();
    GfxDevice::GetStereoViewProjectionMatrix(eye, out);
    // Computing the view-projection also stores it into the eye's constant block, on the real device too.
    if (!m_Serialize)
    {
        Matrix4x4f real;
        return m_RealDevice->GetStereoViewProjectionMatrix(eye, real);
    }
    auto& self = const_cast<GfxDeviceClient&>(*this);
    self.m_Writer.WriteCommand(kGfxCmd_RecomputeStereoViewProjection);
    self.m_Writer.WriteI32(eye);
}

void GfxDeviceClient::SetStereoViewport(StereoscopicEye eye, const RectInt& rect)
{
    AssertMainThread();
    GfxDevice::SetStereoViewport(eye, rect);
    if (!m_Serialize)
        return m_RealDevice->SetStereoViewport(eye, rect);
    m_Writer.WriteCommand(kGfxCmd_SetStereoViewport);
    m_Writer.WriteI32(eye);
    m_Writer.WriteRecord(rect);
}

void GfxDeviceClient::SetStereoScissorRects(const RectInt rects[2])
{
    AssertMainThread();
    GfxDevice::SetStereoScissorRects(rects);
    if (!m_Serialize)
        return m_RealDevice->SetStereoScissorRects(rects);
    m_Writer.WriteCommand(kGfxCmd_SetStereoScissorRects);
    m_Writer.WriteRecord(rects[0]);
    m_Writer.WriteRecord(rects[1]);
}

void GfxDeviceClient::SaveStereoConstants()
{
    GfxDevice::SaveStereoConstants();
    RecordOrForward(kGfxCmd_SaveStereoConstants, &GfxDevice::SaveStereoConstants);
}

void GfxDeviceClient::RestoreStereoConstants()
{
    GfxDevice::RestoreStereoConstants();
    RecordOrForward(kGfxCmd_RestoreStereoConstants, &GfxDevice::RestoreStereoConstants);
}
