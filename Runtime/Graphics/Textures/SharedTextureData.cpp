// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/SharedTextureData.h"

#include <cstring>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"

// Builds, copies and destroys reference-counted blocks of texture pixels and locates a mip inside
// them. Create and Clone return a record whose single reference belongs to the caller, and
// ReleaseReference destroys it at zero. The size fields describe the layout even when no bytes
// were allocated, and GetMipOffset relies on them alone.
SharedTextureData::SharedTextureData(MemLabelId label) : m_Label(label), m_Data(label) {}

SharedTextureData::~SharedTextureData() = default;

SharedTextureData* SharedTextureData::Create(MemLabelId label, int width, int height, TextureFormat format, size_t imageSize,
                                             int imageCount, int mipCount, uint32_t flags)
{
    SharedTextureData* data = new SharedTextureData(label);
    data->m_Width = width;
    data->m_Height = height;
    data->m_Format = format;
    data->m_ImageSize = imageSize;
    data->m_ImageCount = imageCount;
    data->m_MipCount = mipCount;
    if ((flags & kCreateAllocate) != 0)
    {
        const size_t size = imageSize * static_cast<size_t>(imageCount) + static_cast<size_t>(GetTextureSizeAllowance(format));
        data->m_Data.resize_uninitialized(size);
        // A requested fill also covers the allowance; otherwise just the allowance is zeroed and
        // the image bytes are left for the caller to write. GetTotalImageSize reads the fields set
        // above, so they must be assigned first.
        if ((flags & kCreateFill) != 0 && size != 0)
            std::memset(data->m_Data.data(), 0xCD, size);
        else if (size > data->GetTotalImageSize())
            std::memset(data->m_Data.data() + data->GetTotalImageSize(), 0, size - data->GetTotalImageSize());
    }
    return data;
}

SharedTextureData* SharedTextureData::Clone(const SharedTextureData& source)
{
    SharedTextureData* copy = new SharedTextureData(kMemTexture);
    copy->m_Width = source.m_Width;
    copy->m_Height = source.m_Height;
    copy->m_Format = source.m_Format;
    copy->m_ImageSize = source.m_ImageSize;
    copy->m_ImageCount = source.m_ImageCount;
    copy->m_MipCount = source.m_MipCount;
    copy->m_Data.resize_uninitialized(source.m_Data.size());
    if (!source.m_Data.empty())
        std::memcpy(copy->m_Data.data(), source.m_Data.data(), source.m_Data.size());
    return copy;
}

void SharedTextureData::ReleaseReference()
{
    // The decremented value comes from the same atomic step, so exactly one thread sees zero and
    // deletes.
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_SEQ_CST) == 0)
        delete this;
}

bool SharedTextureData::IsLayoutEqual(const SharedTextureData& other) const
{
    return m_Width == other.m_Width && m_Height == other.m_Height && m_Format == other.m_Format &&
           m_ImageSize == other.m_ImageSize && m_ImageCount == other.m_ImageCount && m_MipCount == other.m_MipCount;
}

size_t SharedTextureData::GetMipOffset(int image, int mip) const
{
    // For a 2 x 2 Alpha8 image with two mips, an image takes 4 + 1 = 5 bytes, so mip 1 of image 2
    // starts at 2 * 5 + 4 = 14.
    return static_cast<size_t>(image) * m_ImageSize + CalculateMipChainSize(m_Width, m_Height, m_Format, mip);
}
