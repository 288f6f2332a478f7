// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Vertex layouts that code declares before `main` and that are resolved once the graphics device exists.
#pragma once

#include <cstdint>

class VertexFormat;
class StaticVertexFormat;

/// Gives the vertex format of a declared layout (the mesh system's format manager); may return null.
using StaticVertexFormatResolver = VertexFormat* (*)(const StaticVertexFormat& declaration);

// Each instance appends itself to a fixed registry when constructed; the registry is constant-initialised,
// so instances may be statics of any unit. Declarations are made during single-threaded start-up.
class StaticVertexFormat
{
public:
    static constexpr int kMaxStaticVertexFormats = 64;
    static constexpr int kExplicitLayoutSize = 56; // 14 channels x {stream, offset, format, dimension}

    /// Records `channelMask` (bit n = shader channel n: 0 position, 1 normal, 2 tangent, 3 colour, 4 first
    /// texture coordinate) with no explicit layout and no format, and registers the record.
    explicit StaticVertexFormat(uint32_t channelMask);
    StaticVertexFormat(const StaticVertexFormat&) = delete;
    StaticVertexFormat& operator=(const StaticVertexFormat&) = delete;

    uint32_t GetChannelMask() const { return m_ChannelMask; }
    bool HasExplicitLayout() const { return m_HasExplicitLayout != 0; }
    const uint8_t* GetExplicitLayout() const { return m_ExplicitLayout; }
    /// Null until `ResolveStaticVertexFormats` ran and after `ClearStaticVertexFormats`.
    VertexFormat* GetVertexFormat() const { return m_Format; }

private:
    friend void ResolveStaticVertexFormats(StaticVertexFormatResolver resolver);
    friend void ClearStaticVertexFormats();

    uint8_t m_HasExplicitLayout;
    uint32_t m_ChannelMask;
    VertexFormat* m_Format;
    alignas(4) uint8_t m_ExplicitLayout[kExplicitLayoutSize];
};

/// Registered declarations, in construction order.
int GetStaticVertexFormatCount();
const StaticVertexFormat* GetStaticVertexFormat(int index);
/// Gives every registered declaration its format through `resolver`; graphics start-up, main thread.
void ResolveStaticVertexFormats(StaticVertexFormatResolver resolver);
/// Sets every registered declaration's format back to null; graphics shutdown, main thread.
void ClearStaticVertexFormats();
