// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/StaticVertexFormat.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Plain arrays with constant initialisation: filled by static constructors of any unit, in link order.
constinit StaticVertexFormat* s_StaticVertexFormats[StaticVertexFormat::kMaxStaticVertexFormats] = {};
// Number of filled slots: indices 0 to count - 1 are valid, and the count never goes down.
constinit int s_StaticVertexFormatCount = 0;
} // namespace

StaticVertexFormat::StaticVertexFormat(uint32_t channelMask)
    : m_HasExplicitLayout(0), m_ChannelMask(channelMask), m_Format(nullptr)
{
    std::memset(m_ExplicitLayout, 0, sizeof(m_ExplicitLayout));
    if (s_StaticVertexFormatCount >= kMaxStaticVertexFormats)
        KORVA_FATAL("More than %d static vertex formats declared", kMaxStaticVertexFormats);
    // The table stores the address, not a copy, so the object must stay in place while the table
    // is used. The first format constructed gets index 0, the next 1.
    s_StaticVertexFormats[s_StaticVertexFormatCount++] = this;
}

int GetStaticVertexFormatCount()
{
    return s_StaticVertexFormatCount;
}

const StaticVertexFormat* GetStaticVertexFormat(int index)
{
    KORVA_FAIL_COND_V(index < 0 || index >= s_StaticVertexFormatCount, nullptr, "Static vertex format %d out of range (%d)",
                      index, s_StaticVertexFormatCount);
    return s_StaticVertexFormats[index];
}

void ResolveStaticVertexFormats(StaticVertexFormatResolver resolver)
{
    KORVA_FAIL_COND(resolver == nullptr, "No vertex format resolver given");
    // Overwrites earlier results, so a repeated call resolves every format again; one constructed
    // afterwards keeps its null format until the next call.
    for (int i = 0; i < s_StaticVertexFormatCount; ++i)
        s_StaticVertexFormats[i]->m_Format = resolver(*s_StaticVertexFormats[i]);
}

void ClearStaticVertexFormats()
{
    // The formats stay registered and keep their indices, so a later resolve fills them again.
    for (int i = 0; i < s_StaticVertexFormatCount; ++i)
        s_StaticVertexFormats[i]->m_Format = nullptr;
}
