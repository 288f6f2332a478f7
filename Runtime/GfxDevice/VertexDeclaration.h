// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Vertex declarations: the back-end objects that describe a vertex layout, found by their channel description
// through a cache (a lock-free double cache when rendering is threaded, an ordered map otherwise), with a small
// most-recently-used list per device and use in front of it.
#pragma once

#include <cstdint>
#include <cstring>

class GfxDevice;

inline constexpr int kVertexChannelCount = 14;

// 56 bytes: 14 channel records of {stream, offset, format, dimension in the low 3 bits of byte 3}.
struct VertexChannelsInfo
{
    struct Channel
    {
        uint8_t stream;
        uint8_t offset;
        uint8_t format;
        uint8_t dimension; // low 3 bits: component count, 0 = channel unused
    };
    Channel channels[kVertexChannelCount];

    bool operator==(const VertexChannelsInfo& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
    bool operator<(const VertexChannelsInfo& other) const { return std::memcmp(this, &other, sizeof(*this)) < 0; }
};
static_assert(sizeof(VertexChannelsInfo) == 56);

class VertexDeclaration
{
public:
    /// Marks every stream that at least one used channel reads from.
    explicit VertexDeclaration(const VertexChannelsInfo& channels);
    virtual ~VertexDeclaration() = default;

    uint8_t m_StreamUsed[4];
};

// Four-entry most-recently-used list of one device and use.
struct GfxDeviceVertexDeclarationMRU
{
    VertexDeclaration* declarations[4];
    VertexChannelsInfo keys[4];
    uint8_t order[4]; // slots, most recently used first; 0xFF marks an unused position

    GfxDeviceVertexDeclarationMRU() { Reset(); }
    void Reset();
    /// The declaration for `channels`: a hit moves its slot to the front; a miss asks the device
    /// (GetVertexDeclaration) and takes the first unused slot, else the least recently used one.
    VertexDeclaration* Lookup(GfxDevice& device, const VertexChannelsInfo& channels);
};
