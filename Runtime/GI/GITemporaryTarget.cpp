// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GITemporaryTarget.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"

// Borrows a pooled render target for the lifetime of the object and puts the device state back
// afterwards. The constructor opens a frame if needed, takes the target, saves the matrices and
// only then activates the target; the destructor undoes these steps and ends the frame last. A
// null target marks a failed construction, which has already closed its own frame, so the
// destructor has nothing to undo.
GITemporaryTarget::GITemporaryTarget(int width, int height, int depthBits, int colorFormat, int readWrite)
    : m_Device(GetGfxDevice())
{
    m_BeganFrame = m_Device.GetDeviceFlags().insideFrame == 0;
    if (m_BeganFrame)
    {
        m_Device.BeginFrame();
        if (!m_Device.IsValidState())
        {
            m_Device.EndFrame();
            m_BeganFrame = false;
            return;
        }
    }
    m_Target = GetRenderBufferManager().GetTempBuffer(width, height, depthBits, colorFormat, readWrite, 0, 1);
    if (m_Target == nullptr)
    {
        if (m_BeganFrame)
            m_Device.EndFrame();
        m_BeganFrame = false;
        return;
    }
    m_SavedWorld = m_Device.GetWorldMatrix();
    m_SavedView = m_Device.GetViewMatrix();
    m_SavedProjection = m_Device.GetProjectionMatrix();
    RenderTexture::SetActive(m_Target, 0, -1, 0, 0);
}

GITemporaryTarget::~GITemporaryTarget()
{
    if (m_Target == nullptr)
        return;
    m_Device.SetProjectionMatrix(m_SavedProjection);
    m_Device.SetViewMatrix(m_SavedView);
    m_Device.SetWorldMatrix(m_SavedWorld);
    // Deactivated before its release, so the pool does not get back a target that is still active.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    GetRenderBufferManager().ReleaseTempBuffer(m_Target);
    if (m_BeganFrame)
        m_Device.EndFrame();
}
