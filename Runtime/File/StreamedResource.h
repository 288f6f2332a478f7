// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A byte range inside a data file, embedded in assets that stream their payload (audio clips).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"

struct StreamedResource
{
    core::string m_Source; // path of the data file
    uint64_t m_Offset = 0; // byte offset of the payload
    uint64_t m_Size = 0;   // byte size of the payload

    /// Equal when path (as text), offset and size are equal: the same payload.
    bool operator==(const StreamedResource& other) const
    {
        return m_Offset == other.m_Offset && m_Size == other.m_Size && m_Source == other.m_Source;
    }
};
