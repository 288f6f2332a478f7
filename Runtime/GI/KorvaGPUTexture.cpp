// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/KorvaGPUTexture.h"

#include <new>

// Allocates the texture adapter and its updater from the kit allocator and ties their lifetimes
// together. The updater holds a description of the destination image; a texture made from it takes
// it over and releases it along with itself, so an updater is released directly only while no
// texture owns it.
KorvaGPUTextureUpdater* KorvaGPUTextureUpdater::Create(int32_t formatCode, int32_t rowPitch, void* destination, int32_t width,
                                                       int32_t height, int32_t colorSpace, int32_t outputType)
{
    void* block = gikit::GetAllocator().Allocate(sizeof(KorvaGPUTextureUpdater), 8, "KorvaGPUTextureUpdater");
    if (block == nullptr)
        return nullptr;
    KorvaGPUTextureUpdater* updater = new (block) KorvaGPUTextureUpdater();
    updater->m_FormatCode = formatCode;
    updater->m_RowPitch = rowPitch;
    // Stored as given: nothing is read from or written to the destination here.
    updater->m_Destination = destination;
    updater->m_Width = width;
    updater->m_Height = height;
    updater->m_ColorSpace = colorSpace;
    updater->m_OutputType = outputType;
    return updater;
}

void KorvaGPUTextureUpdater::Release()
{
    this->~KorvaGPUTextureUpdater();
    gikit::GetAllocator().Free(this, "KorvaGPUTextureUpdater");
}

KorvaGPUTexture* KorvaGPUTexture::Create(KorvaGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    void* block = gikit::GetAllocator().Allocate(sizeof(KorvaGPUTexture), 8, "KorvaGPUTexture");
    // The updater is not released on this path, so it still belongs to the caller.
    if (block == nullptr)
        return nullptr;
    KorvaGPUTexture* texture = new (block) KorvaGPUTexture();
    texture->m_Updater = updater;
    return texture;
}

void KorvaGPUTexture::Release()
{
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    this->~KorvaGPUTexture();
    gikit::GetAllocator().Free(this, "KorvaGPUTexture");
}
