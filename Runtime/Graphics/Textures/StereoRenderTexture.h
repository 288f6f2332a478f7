// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A scope record through which camera rendering takes one or two temporary render textures for an intermediate
// target: one for ordinary and single-texture stereo rendering, a second when the descriptor asks for one texture
// per eye. The textures come from the engine's temporary pool and go back to it on Release or destruction; the
// record never owns them beyond that. Main thread.
#pragma once

#include "Runtime/Graphics/Textures/RenderTexture.h"

class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    /// Returns the textures to the pool when they are still held.
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    /// Takes a temporary texture for `desc`, and a second one when its VR usage is 1 (one texture per eye).
    /// Refused with "StereoRenderTexture already allocated." while textures are held; the held ones stay.
    void Allocate(const RenderTextureDesc& desc);
    /// Returns the textures to the pool; refused with an error when nothing is held.
    void Release();
    bool IsEmpty() const { return m_First == nullptr; }
    /// The eye's texture when there is one per eye, else the single texture for either eye.
    RenderTexture* GetEye(int eye) const { return m_Second != nullptr && eye == 1 ? m_Second : m_First; }

private:
    RenderTexture* m_First = nullptr;
    RenderTexture* m_Second = nullptr;
    bool m_Allocated = false;
};
