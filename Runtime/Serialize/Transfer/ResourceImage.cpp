// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/ResourceImage.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FileUtilities.h"

// Loads a file whole into one buffer that the object owns until its destruction.
ResourceImage::ResourceImage(const core::string& path)
{
    const uint64_t length = GetFileLength(path);
    // Sizes are 32-bit: a longer file is refused rather than silently cut.
    const bool fits = length <= UINT32_MAX;
    // With length 0 or above UINT32_MAX nothing is allocated: m_Data stays null and m_Size 0.
    // Without the check, 4294967296 would be cut to 0.
    if (fits && length != 0)
    {
        m_Size = static_cast<uint32_t>(length);
        m_Data = static_cast<uint8_t*>(KORVA_MALLOC(kMemFile, m_Size));
    }
    if (!fits || !ReadFromFile(path, m_Data, 0, m_Size))
    {
        KORVA_ERROR("Resource image couldn't be loaded completely");
        // A failed read may have filled part of the buffer, so all of it is cleared; m_Size keeps
        // the file's length.
        if (m_Data != nullptr)
            std::memset(m_Data, 0, m_Size);
    }
}

ResourceImage::~ResourceImage()
{
    KORVA_FREE(kMemFile, m_Data);
}
