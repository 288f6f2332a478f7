// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/VertexFormat.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/ShaderVariantWarmUp.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/StaticVertexFormat.h"

namespace
{
// Turns channel layouts into shared format objects and works out the vertex declarations that bind
// them to what a shader requests. GetVertexFormat looks a layout up in the manager's map and
// creates the format on a miss. GetVertexDeclaration then reduces a request to a 4-bit key,
// expands the key into a canonical request and has the device supply one declaration for that
// slot. BuildDeclarationChannels fills the gaps, and NeedsDefaultVertexStream and
// GetMissingDefaultChannels tell callers what those gaps will read. Declarations belong to the
// device, so the cached pointers must be dropped before it goes.
constexpr uint32_t kTexCoord01Mask = 0x30;
constexpr uint32_t kTexCoord2To7Mask = 0xfc0;
constexpr uint32_t kTexCoord4To7Mask = 0xf00;
// Offsets of the default-values element (16 bytes): normal, tangent, colour, then everything else.
constexpr uint8_t kDefaultStreamOffsets[kShaderChannelCount] = {12, 0, 4, 8, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12};

RuntimeStatic<MeshVertexFormatManager> s_MeshVertexFormatManager(kMemGeometry, "Managers", "MeshVertexFormatManager");

int LowestBit(uint32_t mask)
{
    // __builtin_ctz is undefined for 0, so an empty mask gets -1.
    return mask == 0 ? -1 : __builtin_ctz(mask);
}
} // namespace

VertexFormat::VertexFormat(const VertexChannelsInfo& channels) : m_Channels(channels)
{
    int highestStream = -1;
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        const VertexChannelsInfo::Channel& channel = channels.channels[i];
        // The low three bits hold the component count and 0 marks an absent channel; the higher
        // bits are ignored here.
        if ((channel.dimension & 7) == 0)
            continue;
        m_AvailableChannels |= 1u << i;
        if (channel.stream > highestStream)
            highestStream = channel.stream;
    }
    // Highest index plus one, so gaps count: channels in streams 0 and 2 give 3, and a layout
    // without channels gives 0.
    m_StreamCount = static_cast<uint8_t>(highestStream + 1);
}

// Bits 1-2 of the key say how far the missing texture coordinates reach (none, 0-1, 2-3, 4-7), bit
// 0 that normal, tangent or colour is missing, bit 3 that blend channels are requested. With 0x13
// available and 0x3b requested, 0x28 is missing: colour and TexCoord1, so the key is 3.
int VertexFormat::GetDeclarationKey(uint32_t requestedMask, uint32_t availableMask)
{
    const uint32_t missing = requestedMask & ~availableMask;
    int key;
    if ((missing & kChannelMaskTexCoords) == 0)
        key = 1;
    else if ((missing & kTexCoord2To7Mask) == 0)
        key = 3;
    else if ((missing & kTexCoord4To7Mask) != 0)
        key = 7;
    else
        key = 5;
    if ((missing & kChannelMaskNormalTangentColor) == 0)
        key -= 1;
    if ((requestedMask & kChannelMaskBlend) != 0)
        key += 8;
    return key;
}

// Widens a request to the whole range its key stands for, because different requests with one key
// share a declaration. For key 3 and 0x13 available this gives 0x13 | 0x0e | 0x30 = 0x3f.
uint32_t VertexFormat::GetCanonicalRequest(int key, uint32_t availableMask)
{
    uint32_t request = availableMask;
    if ((key & 1) != 0)
        request |= kChannelMaskNormalTangentColor;
    switch (key & 6)
    {
    case 2:
        request |= kTexCoord01Mask;
        break;
    case 4:
        request |= 0xf0;
        break;
    case 6:
        request |= kChannelMaskTexCoords;
        break;
    default:
        break;
    }
    if ((key & 8) == 0)
        request &= ~kChannelMaskBlend;
    return request;
}

uint32_t VertexFormat::GetStreamIndexForAdditional(uint32_t requestedMask) const
{
    // Streams used just by unrequested channels can be taken over: with position in stream 0 and
    // TexCoord0 in stream 1, a request for position alone returns 1.
    int highest = -1;
    const uint32_t present = requestedMask & m_AvailableChannels;
    for (int i = 0; i < kVertexChannelCount; ++i)
        if ((present & (1u << i)) != 0 && m_Channels.channels[i].stream > highest)
            highest = m_Channels.channels[i].stream;
    return static_cast<uint32_t>(highest + 1);
}

VertexChannelsInfo VertexFormat::BuildDeclarationChannels(uint32_t requestedMask, const VertexFormat* additional) const
{
    VertexChannelsInfo result;
    std::memset(&result, 0, sizeof(result));

    VertexChannelsInfo shifted;
    std::memset(&shifted, 0, sizeof(shifted));
    uint32_t shiftedMask = 0;
    uint32_t nextFreeStream = m_StreamCount;
    if (additional != nullptr)
    {
        const uint32_t start = GetStreamIndexForAdditional(requestedMask);
        for (int i = 0; i < kVertexChannelCount; ++i)
        {
            VertexChannelsInfo::Channel channel = additional->m_Channels.channels[i];
            if ((channel.dimension & 7) == 0)
                continue;
            const uint32_t stream = channel.stream + start;
            if (stream > 3)
                continue; // no room for this stream: the channel is left out
            channel.stream = static_cast<uint8_t>(stream);
            shifted.channels[i] = channel;
            shiftedMask |= 1u << i;
        }
        nextFreeStream = start + additional->m_StreamCount;
    }

    int defaultStream = -1;
    bool hasTexCoordBefore = false;
    VertexChannelsInfo::Channel lastTexCoord = {};
    // Stops after the highest requested channel. Unrequested channels below it are still visited,
    // because a present texture coordinate there can stand in for a missing later one.
    for (int i = 0; i < kVertexChannelCount && (1u << i) <= requestedMask; ++i)
    {
        const uint32_t bit = 1u << i;
        const bool isTexCoord = (bit & kChannelMaskTexCoords) != 0;
        const bool inAdditional = (shiftedMask & bit) != 0;
        const bool present = inAdditional || (m_AvailableChannels & bit) != 0;
        const VertexChannelsInfo::Channel record = inAdditional ? shifted.channels[i] : m_Channels.channels[i];
        if ((requestedMask & bit) != 0)
        {
            if (present)
                result.channels[i] = record;
            else if (isTexCoord && hasTexCoordBefore)
                result.channels[i] = lastTexCoord;
            else
            {
                // Picked at the first channel that needs it, after the streams already counted,
                // then shared by later defaulted channels through their own offsets.
                if (defaultStream < 0)
                    defaultStream = static_cast<int>(nextFreeStream);
                result.channels[i] = {static_cast<uint8_t>(defaultStream), kDefaultStreamOffsets[i], kChannelFormatColor, 4};
            }
        }
        if (isTexCoord && present)
        {
            // With TexCoord0 present and TexCoord1 and 2 missing, both read TexCoord0's bytes.
            lastTexCoord = record;
            hasTexCoordBefore = true;
        }
    }
    return result;
}

VertexDeclaration* VertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requestedMask, const VertexFormat* additional)
{
    // The key says nothing about the additional format, so these declarations can't use the slots.
    if (additional != nullptr)
        return device.GetVertexDeclarationFromCache(BuildDeclarationChannels(requestedMask, additional), 0);
    const int key = GetDeclarationKey(requestedMask, m_AvailableChannels);
    VertexDeclaration*& slot = m_Declarations[key];
    // A null result leaves the slot null, so the next call asks the device again.
    if (slot == nullptr)
        slot = device.GetVertexDeclarationFromCache(
            BuildDeclarationChannels(GetCanonicalRequest(key, m_AvailableChannels), nullptr), 0);
    return slot;
}

void VertexFormat::ClearDeclarationCache()
{
    for (VertexDeclaration*& declaration : m_Declarations)
        declaration = nullptr;
}

void MeshVertexFormatManager::ClearDeclarationCaches()
{
    for (auto& entry : m_Formats)
        entry.second->ClearDeclarationCache();
}

// Formats handed out by GetVertexFormat are owned here and die with the manager.
MeshVertexFormatManager::~MeshVertexFormatManager()
{
    for (auto& entry : m_Formats)
        KORVA_DELETE(entry.second, kMemGeometry);
}

VertexFormat* MeshVertexFormatManager::GetVertexFormat(const VertexChannelsInfo& channels)
{
    auto found = m_Formats.find(channels);
    if (found != m_Formats.end())
        return found->second;
    VertexFormat* format = KORVA_NEW(VertexFormat, kMemGeometry)(channels);
    m_Formats.emplace(channels, format);
    return format;
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    return *s_MeshVertexFormatManager.EnsureCreated();
}

VertexChannelsInfo BuildSingleStreamLayout(uint32_t mask)
{
    VertexChannelsInfo info;
    // Channels left zeroed have dimension 0, which VertexFormat reads as absent.
    std::memset(&info, 0, sizeof(info));
    const ChannelFormats& formats = GetDefaultChannelFormats();
    uint32_t offset = 0;
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        if ((mask & (1u << i)) == 0)
            continue;
        info.channels[i] = {0, static_cast<uint8_t>(offset), formats[i].format, formats[i].dimension};
        offset += GetVertexChannelFormatSize(formats[i].format) * formats[i].dimension;
    }
    return info;
}

uint32_t BuildSingleStreamLayoutWithDefaults(VertexChannelsInfo& out, const ChannelFormats& formats, uint32_t mask,
                                             uint32_t defaultsMask, uint32_t aliasMask)
{
    std::memset(&out, 0, sizeof(out));
    const ChannelFormats& defaults = GetDefaultChannelFormats();
    const uint32_t filled = mask | defaultsMask;
    uint32_t offset = 0;
    // -1 means nothing is filled yet, so an alias-only channel before the first filled one stays
    // absent. With mask 0x10 and alias mask 0x28, channel 5 copies channel 4 and channel 3 stays
    // zero.
    int last = -1;
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        const uint32_t bit = 1u << i;
        if ((filled & bit) != 0)
        {
            // A channel in both masks takes the default format, not the caller's.
            const ChannelFormatDimension& format = (defaultsMask & bit) != 0 ? defaults[i] : formats[i];
            const uint8_t dimension = static_cast<uint8_t>(format.dimension & 7);
            out.channels[i] = {0, static_cast<uint8_t>(offset), format.format, dimension};
            offset += GetVertexChannelFormatSize(format.format) * dimension;
            last = i;
        }
        else if ((aliasMask & bit) != 0 && last != -1)
            out.channels[i] = out.channels[last];
    }
    return offset;
}

VertexFormat* ResolveStaticVertexFormatWithManager(const StaticVertexFormat& declaration)
{
    VertexChannelsInfo info;
    if (declaration.HasExplicitLayout())
    {
        // The explicit table is copied as raw bytes, so its declared size has to match the
        // structure exactly.
        static_assert(sizeof(info) == StaticVertexFormat::kExplicitLayoutSize);
        std::memcpy(&info, declaration.GetExplicitLayout(), sizeof(info));
    }
    else
        info = BuildSingleStreamLayout(declaration.GetChannelMask());
    return GetMeshVertexFormatManager().GetVertexFormat(info);
}

namespace
{
VertexDeclaration* DeclarationOfFormat(GfxDevice& device, VertexFormat* format, uint32_t channels)
{
    return format != nullptr ? format->GetVertexDeclaration(device, channels) : nullptr;
}
} // namespace

void InstallWarmUpVertexDeclarations()
{
    SetWarmUpVertexDeclarationFunction(&DeclarationOfFormat);
}

VertexFormat* GetExtraPositionStreamFormat()
{
    VertexChannelsInfo info;
    std::memset(&info, 0, sizeof(info));
    info.channels[kShaderChannelTexCoord4] = {0, 0, kChannelFormatFloat, 3};
    return GetMeshVertexFormatManager().GetVertexFormat(info);
}

// Follows the fallback order of BuildDeclarationChannels. With TexCoord1 as the one coordinate
// present, a missing TexCoord0 needs the default stream, while a missing TexCoord2 reads
// TexCoord1.
bool NeedsDefaultVertexStream(uint32_t requestedMask, uint32_t availableMask)
{
    const uint32_t missing = requestedMask & ~availableMask;
    if ((missing & kChannelMaskNormalTangentColor) != 0)
        return true;
    const uint32_t missingTexCoords = missing & kChannelMaskTexCoords;
    if (missingTexCoords == 0 || (availableMask & (1u << kShaderChannelTexCoord0)) != 0)
        return false;
    const uint32_t availableTexCoords = availableMask & kChannelMaskTexCoords;
    if (availableTexCoords == 0)
        return true;
    // A missing coordinate below every present one has no earlier coordinate to read.
    return LowestBit(missingTexCoords) < LowestBit(availableTexCoords);
}

// One bit is enough for the texture coordinates: once the caller supplies TexCoord0, later missing
// ones can repeat it or another earlier coordinate.
uint32_t GetMissingDefaultChannels(uint32_t requestedMask, uint32_t availableMask)
{
    const uint32_t missing = requestedMask & ~availableMask;
    uint32_t result = missing & kChannelMaskNormalTangentColor;
    if ((missing & kChannelMaskTexCoords) != 0 && (availableMask & (1u << kShaderChannelTexCoord0)) == 0)
        result |= 1u << kShaderChannelTexCoord0;
    return result;
}
