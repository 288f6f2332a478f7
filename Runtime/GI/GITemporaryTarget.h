// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A temporary render target that the GI's offscreen renders (the meta pass, the environment capture) draw into
// outside any camera. Main thread.
#pragma once

#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;
class RenderTexture;

/// Takes a target from the render buffer pool, begins a device frame when none is open (a device that then cannot
/// render gives no target), keeps the device's world, view and projection matrices and makes the target active. Its
/// end restores the matrices, deactivates and returns the target and ends the frame it began. `Get` is null when no
/// target could be had; nothing is changed then.
class GITemporaryTarget
{
public:
    /// `readWrite` 1 is linear, anything else sRGB (the pool's rule).
    GITemporaryTarget(int width, int height, int depthBits, int colorFormat, int readWrite);
    ~GITemporaryTarget();
    GITemporaryTarget(const GITemporaryTarget&) = delete;
    GITemporaryTarget& operator=(const GITemporaryTarget&) = delete;

    RenderTexture* Get() const { return m_Target; }

private:
    GfxDevice& m_Device;
    RenderTexture* m_Target = nullptr;
    bool m_BeganFrame = false;
    Matrix4x4f m_SavedWorld, m_SavedView, m_SavedProjection;
};
