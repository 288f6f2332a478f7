// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/StereoRenderTexture.h"

#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"

// Takes one or two pooled textures in Allocate and hands them back in Release, which the
// destructor calls if the caller did not. m_Allocated, not the pointers, decides whether either
// call is accepted.
StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        Release();
}

void StereoRenderTexture::Allocate(const RenderTextureDesc& desc)
{
    if (m_Allocated)
    {
        KORVA_ERROR("StereoRenderTexture already allocated.");
        return;
    }
    m_Allocated = true;
    RenderBufferManager& pool = GetRenderBufferManager();
    m_First = pool.GetTempBufferFromDesc(desc);
    // Both eyes use the same descriptor, so the two requests are identical.
    m_Second = desc.vrUsage == 1 ? pool.GetTempBufferFromDesc(desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
    {
        KORVA_ERROR("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    RenderBufferManager& pool = GetRenderBufferManager();
    pool.ReleaseTempBuffer(m_First);
    if (m_Second != nullptr)
        pool.ReleaseTempBuffer(m_Second);
    // Cleared so that IsEmpty is true again once the pool has the textures back.
    m_First = nullptr;
    m_Second = nullptr;
    m_Allocated = false;
}
