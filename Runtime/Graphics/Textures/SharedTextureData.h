// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The CPU pixels of a 2D texture (or a cube map's six faces), shared between the main thread and the device
// thread: reference counted, deleted by the last Release, never changed while another holder exists (writers
// copy first, Texture2D::UnshareTextureData). Layout: `imageCount` images back to back, each `imageSize` bytes
// holding mips 0..mipCount-1 in order; the buffer has GetTextureSizeAllowance(format) bytes more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/DynamicArray.h"

class SharedTextureData : public GfxRefCountedData
{
public:
    enum CreateFlags : uint32_t
    {
        kCreateAllocate = 1 << 0, // size the byte array for all images
        kCreateFill = 1 << 1,     // fill new bytes with 0xCD
    };

    /// Holds one reference; deleted by the last ReleaseReference (or by the device's ReleaseSharedTextureData,
    /// which drops a reference the same way). Allocated with plain new for that reason.
    static SharedTextureData* Create(MemLabelId label, int width, int height, TextureFormat format, size_t imageSize,
                                     int imageCount, int mipCount, uint32_t flags);
    /// A private copy of `source` (reference count 1) under the Texture label.
    static SharedTextureData* Clone(const SharedTextureData& source);

    /// Any thread.
    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_SEQ_CST); }
    /// Drops one reference; deletes the record when it was the last. Any thread.
    void ReleaseReference();
    int GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_SEQ_CST); }

    /// Same width, height, format, image size, image count and mip count.
    bool IsLayoutEqual(const SharedTextureData& other) const;
    /// Byte offset of mip `mip` of image `image`.
    size_t GetMipOffset(int image, int mip) const;
    uint8_t* GetImagePixels(int image, int mip) { return m_Data.data() + GetMipOffset(image, mip); }
    const uint8_t* GetImagePixels(int image, int mip) const { return m_Data.data() + GetMipOffset(image, mip); }
    /// The pixels, null when the record holds no bytes (skipped image data).
    uint8_t* GetData() { return m_Data.empty() ? nullptr : m_Data.data(); }
    const uint8_t* GetData() const { return m_Data.empty() ? nullptr : m_Data.data(); }
    size_t GetDataSize() const { return m_Data.size(); }
    /// Bytes of all images with their mips (without the allowance).
    size_t GetTotalImageSize() const { return m_ImageSize * static_cast<size_t>(m_ImageCount); }
    void ResizeData(size_t size) { m_Data.resize_uninitialized(size); }

    MemLabelId m_Label;
    dynamic_array<uint8_t> m_Data;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = 0;
    size_t m_ImageSize = 0;
    int m_ImageCount = 0;
    int m_MipCount = 0;

    ~SharedTextureData() override;

private:
    explicit SharedTextureData(MemLabelId label);
};
