// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"

// Sets up device capabilities under which the render texture tests can create textures, makes
// registered textures for them and deletes whatever is left at the end. The capabilities are
// shared state that a test may change after this constructor has run.
RenderTextureTestBase::RenderTextureTestBase()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 4096;
    caps.npotRenderTextureSupport = 2;
    // Every RenderTextureFormat's linear and sRGB formats render; the depth formats too.
    for (RenderTextureFormat format = 0; format < 28; ++format)
    {
        for (int srgb = 0; srgb < 2; ++srgb)
        {
            const GraphicsFormat graphicsFormat = GetGraphicsFormatForRenderTexture(format, srgb);
            // Some formats have no graphics format for a colour space and are skipped. The bit is
            // added with an OR, so usages already present stay.
            if (graphicsFormat != kFormatNone)
                caps.formatUsage[graphicsFormat] |= 1u << 3;
        }
    }
    for (GraphicsFormat depth : {90u, 92u, 94u})
        caps.formatUsage[depth] |= 1u << 3;
}

RenderTextureTestBase::~RenderTextureTestBase()
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    // Gathers the textures first and deletes them afterwards, so the search is over before objects
    // vanish. m_Device still exists here, because members are destroyed after this body.
    FindAllObjectsOfType(TypeOf<RenderTexture>(), textures, false);
    for (Object* texture : textures)
        DeleteObjectInstance(texture);
}

RenderTexture* RenderTextureTestBase::MakeTexture(int width, int height, int depthFormat)
{
    RenderTexture* texture = KORVA_NEW(RenderTexture, kMemTexture)(kMemTexture);
    Object::AllocateAndRegisterInstanceID(texture);
    texture->Reset();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetDepthFormat(depthFormat);
    // Comes after the setters because waking the texture corrects the sizes it finds. No surfaces
    // are made yet.
    texture->AwakeAfterLoad(4);
    return texture;
}

void RenderTextureTestBase::DestroyTexture(RenderTexture* texture)
{
    DeleteObjectInstance(texture);
}
