// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A whole companion resource file of a serialized file, read into memory once (label File). Transfer
// functions that keep bulk data in resource images copy out of it through the reader's image slots.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

class ResourceImage
{
public:
    /// Reads the whole file; when that fails, logs "Resource image couldn't be loaded completely" and keeps
    /// the buffer, zero-filled. Main or loading thread.
    explicit ResourceImage(const core::string& path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    /// Null for an empty file.
    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
};
