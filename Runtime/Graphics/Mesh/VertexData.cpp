// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/VertexData.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Bytes per component, indexed by format code. A list shorter than kChannelFormatCount would still
// compile and leave zero sizes at its end, so a new format needs its entry here.
constexpr uint8_t kFormatSizes[kChannelFormatCount] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
// Extra zeroed bytes behind the vertices. m_DataSize does not include them, so code that allocates
// or reallocates a block has to add them itself.
constexpr size_t kBlockPadding = 16;
constexpr size_t kBlockAlignment = 32;

constexpr const char* kChannelNames[kShaderChannelCount] = {"vertices", "normals", "tangents",      "colors",       "uv",
                                                            "uv2",      "uv3",     "uv4",           "uv5",          "uv6",
                                                            "uv7",      "uv8",     "blend weights", "blend indices"};

// Also used to rebuild layouts from data that stores only a channel mask (FinishRead,
// LegacyChannelsFromMask), so changing an entry changes how such data is interpreted.
constexpr ChannelFormats kDefaultFormats = {{kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}, {kChannelFormatFloat, 4},
                                            {kChannelFormatColor, 4}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2},
                                            {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2},
                                            {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2},
                                            {kChannelFormatFloat, 4}, {kChannelFormatUInt32, 4}};

// A size of 0 still allocates the padding, so a non-null block does not imply that there are
// vertices. Callers rely on the zero fill: channels and vertices they do not copy read as zero.
uint8_t* AllocateBlock(size_t dataSize)
{
    auto* block = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(kMemVertexData, dataSize + kBlockPadding, kBlockAlignment));
    std::memset(block, 0, dataSize + kBlockPadding);
    return block;
}

// Only the low three bits of the dimension are the component count; higher bits are masked off.
uint8_t ChannelSize(uint8_t format, uint8_t dimension)
{
    return static_cast<uint8_t>(GetVertexChannelFormatSize(format) * (dimension & 7));
}
} // namespace

// An unknown format has size 0 and so takes no room in a vertex, which is why ValidateAfterRead
// checks for it separately.
uint8_t GetVertexChannelFormatSize(uint8_t format)
{
    return format < kChannelFormatCount ? kFormatSizes[format] : 0;
}

const char* GetShaderChannelName(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kChannelNames[channel] : "";
}

const ChannelFormats& GetDefaultChannelFormats()
{
    return kDefaultFormats;
}

// Lays out the selected channels with the given streams and formats, then fills them from
// `source`, converting where the layouts differ.
VertexData::VertexData(MemLabelId owner, const VertexData& source, uint32_t channelMask, const VertexStreamsLayout& streams,
                       const ChannelFormats& formats)
    : m_OwnerLabel(owner)
{
    SetVertexLayout(source.m_VertexCount, channelMask, 0, streams, formats);
    m_Data = AllocateBlock(m_DataSize);
    // Equal sizes alone would not do: the same channels in another order take as many bytes but
    // sit at other offsets. MoveLegacyTangentsIntoPlace depends on that case reaching the
    // per-channel copy.
    const bool sameLayout = m_DataSize == source.m_DataSize && m_CurrentChannels == source.m_CurrentChannels &&
                            std::memcmp(m_Channels, source.m_Channels, sizeof(m_Channels)) == 0 &&
                            std::memcmp(m_Streams, source.m_Streams, sizeof(m_Streams)) == 0;
    // A source that has a layout but no block leaves this one zero-filled.
    if (source.m_Data == nullptr)
        return;
    if (sameLayout)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyChannelsFrom(source, m_VertexCount, m_CurrentChannels);
}

VertexData::VertexData(MemLabelId owner, const VertexData& source, uint32_t channelMask) : m_OwnerLabel(owner)
{
    // Formats and streams are read back from the source, so the mask only selects channels and the
    // kept ones do not change format.
    ChannelFormats formats;
    for (int i = 0; i < kShaderChannelCount; ++i)
        formats[i] = {source.m_Channels[i].format, source.m_Channels[i].GetDimension()};
    SetVertexLayout(source.m_VertexCount, channelMask, 0, source.GetStreamLayout(), formats);
    m_Data = AllocateBlock(m_DataSize);
    if (source.m_Data == nullptr)
        return;
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyChannelsFrom(source, m_VertexCount, m_CurrentChannels);
}

VertexData::~VertexData()
{
    Deallocate();
}

// Frees the block but leaves the vertex count, sizes and channels as they were; a caller that
// wants an empty object resets those itself. Nulling the pointer makes a second call harmless.
void VertexData::Deallocate()
{
    if (m_Data != nullptr)
        KORVA_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
}

// Does not set m_DataSize, which the caller keeps in step. Pointers into the previous block are
// invalid afterwards.
void VertexData::AllocateZeroed(size_t dataSize)
{
    Deallocate();
    m_Data = AllocateBlock(dataSize);
}

// Rebuilds what follows from m_Channels and m_VertexCount: the stream table, vertex size, channel
// mask, data size and the standard-layout flag. It has to run after either of them changes.
// Channel offsets are taken as they are, not recomputed.
void VertexData::UpdateStreams()
{
    for (VertexStreamInfo& stream : m_Streams)
        stream = VertexStreamInfo{};
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        ChannelInfo& channel = m_Channels[i];
        if (!channel.IsValid())
            continue;
        const uint8_t size = channel.GetDataSize();
        m_VertexSize += size;
        m_CurrentChannels |= 1u << i;
        VertexStreamInfo& stream = m_Streams[channel.stream & 3];
        stream.channelMask |= 1u << i;
        // The stride is kept in 8 bits, so the channels of one stream must total at most 255 bytes
        // per vertex.
        stream.stride = static_cast<uint8_t>(stream.stride + size);
    }
    size_t position = 0;
    for (VertexStreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        // Each used stream starts at a multiple of 16. With 3 vertices, a first stream of stride
        // 12 ends at 36, so the next starts at 48; with stride 8 that one ends at 72, which
        // becomes the data size, as the end is not rounded.
        position = (position + 15) & ~size_t{15};
        stream.offset = static_cast<uint32_t>(position);
        position += static_cast<size_t>(stream.stride) * m_VertexCount;
    }
    m_DataSize = position;

    // Positions, normals and tangents as float 3/3/4 back to back from offset 0 of stream 0, then colour and
    // texture coordinates contiguous in stream 0 with a total size that is a multiple of 4.
    bool standard = true;
    static constexpr uint8_t kLeadingDimensions[3] = {3, 3, 4};
    uint32_t expectedOffset = 0;
    for (int i = 0; i < 3 && standard; ++i)
    {
        const ChannelInfo& channel = m_Channels[i];
        if (!channel.IsValid())
            continue;
        if (channel.format != kChannelFormatFloat || channel.stream != 0 || channel.GetDimension() != kLeadingDimensions[i] ||
            channel.offset != expectedOffset)
            standard = false;
        // Absent channels do not advance the expected offset, so a tangent directly after the
        // position, at 12, still counts as standard.
        expectedOffset += 4u * kLeadingDimensions[i];
    }
    bool first = true;
    uint32_t next = 0;
    uint32_t total = 0;
    for (int i = kShaderChannelColor; i <= kShaderChannelTexCoord7 && standard; ++i)
    {
        const ChannelInfo& channel = m_Channels[i];
        if (!channel.IsValid())
            continue;
        // The first channel present in this group sets the starting point; the later ones must
        // begin exactly where the previous one ended.
        if (channel.stream != 0 || (!first && channel.offset != next))
            standard = false;
        first = false;
        next = channel.offset + channel.GetDataSize();
        total += channel.GetDataSize();
    }
    // Channels of 4 and 2 bytes total 6, which leaves a remainder of 2 and makes the layout
    // non-standard.
    if (total % 4 != 0)
        standard = false;
    m_StandardLayout = standard;
}

// Computes the layout only and never touches m_Data, so the caller has to allocate or convert the
// block to match. Offsets are packed per stream in channel order: three channels of 12, 12 and 4
// bytes in one stream get 0, 12 and 24.
void VertexData::SetVertexLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                                 const VertexStreamsLayout& streams, const ChannelFormats& formats)
{
    // Adding wins over removing: a channel named in both masks stays and takes the new format.
    const uint32_t mask = addChannels | (m_CurrentChannels & ~removeChannels);
    m_CurrentChannels = mask;
    m_VertexCount = vertexCount;
    uint8_t running[kMaxVertexStreams] = {};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        ChannelInfo& channel = m_Channels[i];
        const uint32_t bit = 1u << i;
        if ((mask & bit) == 0)
        {
            channel = ChannelInfo{};
            continue;
        }
        int stream = -1;
        // If several streams list the channel, the lowest one gets it.
        for (uint32_t j = 0; j < kMaxVertexStreams; ++j)
        {
            if ((streams.channelMasks[j] & bit) != 0)
            {
                stream = static_cast<int>(j);
                break;
            }
        }
        if (stream < 0)
        {
            // The channel is dropped and the rest of the layout still built; UpdateStreams then
            // leaves it out of m_CurrentChannels as well.
            KORVA_ERROR("Channel missing from vertex stream layout");
            channel = ChannelInfo{};
            continue;
        }
        // Channels that were merely kept retain their own format; `formats` is read for added ones
        // only.
        if ((addChannels & bit) != 0)
        {
            channel.format = formats[i].format;
            channel.dimension = formats[i].dimension;
        }
        channel.stream = static_cast<uint8_t>(stream);
        channel.offset = running[stream];
        // An unusable format or dimension clears the entry before it can take space in the stream.
        if (!channel.IsValid())
        {
            channel = ChannelInfo{};
            continue;
        }
        running[stream] = static_cast<uint8_t>(running[stream] + channel.GetDataSize());
    }
    UpdateStreams();
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                        const ChannelFormats& formats)
{
    // SetVertexLayout overwrites these tables in place, and the old bytes can only be located
    // through the old offsets and strides, so they are saved first.
    ChannelInfo oldChannels[kShaderChannelCount];
    VertexStreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const size_t oldSize = m_DataSize;
    uint8_t* oldData = m_Data;

    SetVertexLayout(vertexCount, addChannels, removeChannels, streams, formats);
    // With no vertices the block goes, but the new channel layout stays for a later resize.
    if (vertexCount == 0)
    {
        Deallocate();
        return;
    }
    // The stream offsets are part of the comparison. With two streams a new vertex count usually
    // shifts the second one, and its data then has to be moved by the copy below instead of a
    // plain reallocation.
    if (oldData != nullptr && std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
        std::memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0)
    {
        // Only the vertex count changed and there is a single stream layout that stays in place.
        m_Data =
            static_cast<uint8_t*>(KORVA_REALLOC_ALIGNED(kMemVertexData, oldData, m_DataSize + kBlockPadding, kBlockAlignment));
        // Clearing starts at the old data size, so the former padding is zeroed along with the new
        // bytes. Growing from 120 to 132 bytes clears 148 - 120 = 28; shrinking to 60 clears
        // nothing, as 76 is below 120.
        if (m_DataSize + kBlockPadding > oldSize)
            std::memset(m_Data + oldSize, 0, m_DataSize + kBlockPadding - oldSize);
        return;
    }
    uint8_t* newData = AllocateBlock(m_DataSize);
    if (oldData != nullptr)
    {
        // Only channels in both layouts and vertices in both counts are carried over; the rest
        // keeps the zeros of the new block. The old block can be freed only after this.
        CopyVertexChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData,
                           m_Streams, m_Channels, newData);
        KORVA_FREE(kMemVertexData, oldData);
    }
    m_Data = newData;
}

// Sets the layout without allocating. The closing UpdateStreams derives everything again from
// m_Channels, so the object must not hold other valid channels beforehand, or they would be
// counted too.
void VertexData::SetSingleChannel(uint32_t vertexCount, int channel, ChannelFormatDimension format)
{
    ChannelInfo& info = m_Channels[channel];
    info.stream = 0;
    info.offset = 0;
    info.format = format.format;
    info.dimension = format.dimension;
    const uint8_t size = info.GetDataSize();
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].offset = 0;
    m_Streams[0].stride = size;
    m_CurrentChannels = 1u << channel;
    m_VertexSize = size;
    m_VertexCount = vertexCount;
    m_DataSize = static_cast<size_t>(vertexCount) * size;
    UpdateStreams();
}

// Exchanges block, layout and owner label together without copying vertices. Pointers into a block
// stay valid, but the block then belongs to the other object.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_StandardLayout, other.m_StandardLayout);
    std::swap(m_OwnerLabel, other.m_OwnerLabel);
    std::swap(m_Data, other.m_Data);
}

// Returns the channel masks only; strides and offsets are worked out again by whoever applies the
// layout.
VertexStreamsLayout VertexData::GetStreamLayout() const
{
    VertexStreamsLayout layout;
    for (uint32_t i = 0; i < kMaxVertexStreams; ++i)
        layout.channelMasks[i] = m_Streams[i].channelMask;
    return layout;
}

// Packs the format into the low byte and the dimension into the high byte: format code 0 with
// dimension 3 gives 0x0300.
void VertexData::GetChannelFormats(uint16_t formats[kShaderChannelCount]) const
{
    for (int i = 0; i < kShaderChannelCount; ++i)
        formats[i] = static_cast<uint16_t>(m_Channels[i].format | (m_Channels[i].GetDimension() << 8));
}

VertexChannelsInfo VertexData::GetChannelsInfo() const
{
    VertexChannelsInfo info;
    // The tables are copied as raw bytes, so a change to the size of either one has to stop the
    // build here.
    static_assert(sizeof(info.channels) == sizeof(m_Channels));
    std::memcpy(info.channels, m_Channels, sizeof(m_Channels));
    return info;
}

// Packs the selected channels back to back as if in a single stream, using only its arguments.
// Positions and the first texture coordinates in the default formats get offsets 0 and 12 and a
// size of 20. Entries of `offsets` for unselected channels are left unwritten.
uint32_t VertexData::CalculateVertexSize(int channelMask, const ChannelFormats& formats, uint8_t* offsets)
{
    // The mask is signed: zero or a negative value gives 0 and writes no offsets.
    if (channelMask <= 0)
        return 0;
    uint32_t total = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & (1 << i)) == 0)
            continue;
        if (offsets != nullptr)
            offsets[i] = static_cast<uint8_t>(total);
        total += ChannelSize(formats[i].format, formats[i].dimension);
    }
    return total;
}

uint8_t* VertexData::GetChannelPointer(int channel, uint32_t vertexIndex, int& stride) const
{
    // On failure the result is null and the stride 1, so the stride alone does not tell whether
    // the channel exists.
    stride = 1;
    if (m_Data == nullptr || channel < 0 || channel >= kShaderChannelCount || !m_Channels[channel].IsValid())
        return nullptr;
    const ChannelInfo& info = m_Channels[channel];
    const VertexStreamInfo& stream = m_Streams[info.stream & 3];
    stride = stream.stride;
    // `vertexIndex` is not checked against the vertex count. With a stream at 48, a channel at 0
    // and stride 8, vertex 2 lies 64 bytes into the block.
    return m_Data + stream.offset + info.offset + static_cast<size_t>(vertexIndex) * stream.stride;
}

void VertexData::FillDefaultValues(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    if (m_Data == nullptr)
        return;
    // The range is cut at the vertex count, so a first vertex beyond it fills nothing.
    const uint32_t end = std::min(m_VertexCount, firstVertex + vertexCount);
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & (1u << i)) == 0 || !m_Channels[i].IsValid())
            continue;
        // The fill works on bytes, not components: colour gets 255 in each byte, other channels
        // get zero.
        const int value = i == kShaderChannelColor ? 0xFF : 0;
        const uint8_t size = m_Channels[i].GetDataSize();
        int stride = 0;
        uint8_t* base = GetChannelPointer(i, 0, stride);
        for (uint32_t v = firstVertex; v < end; ++v)
            std::memset(base + static_cast<size_t>(v) * stride, value, size);
    }
}

// Reverses the bytes of each component in Float and Float16 channels, in place; for a 4-byte
// component 00 00 80 3F becomes 3F 80 00 00. Running it twice restores the data, so it must run
// once per conversion.
void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& channel = m_Channels[i];
        if (!channel.IsValid() || (channel.format != kChannelFormatFloat && channel.format != kChannelFormatFloat16))
            continue;
        const size_t componentSize = GetVertexChannelFormatSize(channel.format);
        int stride = 0;
        uint8_t* base = GetChannelPointer(i, 0, stride);
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            uint8_t* element = base + static_cast<size_t>(v) * stride;
            for (uint32_t c = 0; c < channel.GetDimension(); ++c)
                std::reverse(element + c * componentSize, element + (c + 1) * componentSize);
        }
    }
}

void VertexData::CopyChannelsFrom(const VertexData& source, uint32_t vertexCount, uint32_t channelMask)
{
    if (source.m_Data == nullptr || m_Data == nullptr)
        return;
    // Limiting the count to both sides and the mask to shared channels keeps the copy inside both
    // blocks. Destination channels that the source lacks keep their contents.
    vertexCount = std::min({vertexCount, source.m_VertexCount, m_VertexCount});
    CopyVertexChannels(vertexCount, channelMask & source.m_CurrentChannels & m_CurrentChannels, source.m_Streams,
                       source.m_Channels, source.m_Data, m_Streams, m_Channels, m_Data);
}

// Turns the fields just read into a usable layout and allocates a zeroed block of the stored size.
// ValidateAfterRead later checks that size against the layout.
void VertexData::FinishRead(int32_t& storedSize)
{
    bool anyChannel = false;
    for (const ChannelInfo& channel : m_Channels)
        anyChannel = anyChannel || channel.IsValid();
    if (anyChannel)
    {
        UpdateStreams();
    }
    else
    {
        // The mask is moved out of m_CurrentChannels so that SetVertexLayout sees the channels as
        // added; as kept ones they would retain their empty formats.
        const uint32_t mask = m_CurrentChannels;
        m_CurrentChannels = 0;
        SetVertexLayout(m_VertexCount, mask, 0, VertexStreamsLayout{}, kDefaultFormats);
    }
    // The size is a reference, so the caller sees the corrected 0 as well.
    if (storedSize < 0)
        storedSize = 0;
    // Replaces the size that the layout step computed, so it has to come after that step.
    m_DataSize = static_cast<size_t>(storedSize);
    AllocateZeroed(m_DataSize);
}

void VertexData::ValidateAfterRead()
{
    // The stored size is taken as it is; a block shorter than the layout needs would let channel access read past
    // it, so such data is dropped. So is a channel of an unknown format: it takes no bytes, so it would let a
    // vertex count that no stored byte backs size every later change of the layout.
    size_t required = 0;
    // The block must reach the end of its furthest stream: one at offset 48 with stride 8 and 3
    // vertices needs 72 bytes. A longer block is accepted.
    for (const VertexStreamInfo& stream : m_Streams)
    {
        if (stream.stride != 0)
            required = std::max(required, stream.offset + static_cast<size_t>(stream.stride) * m_VertexCount);
    }
    // A 12-byte channel at offset 8 in a stream of stride 12 would end at 20 and counts as
    // outside.
    bool unknownFormat = false, outsideStream = false;
    for (const ChannelInfo& channel : m_Channels)
    {
        if (!channel.IsValid())
            continue;
        unknownFormat = unknownFormat || channel.format >= kChannelFormatCount;
        // Stored offsets are not recomputed: a channel reaching past its vertex would be read past the block.
        outsideStream = outsideStream || channel.offset + channel.GetDataSize() > m_Streams[channel.stream & 3].stride;
    }
    if (m_DataSize >= required && !unknownFormat && !outsideStream)
        return;
    if (unknownFormat)
        KORVA_ERROR("Vertex data is corrupted: a channel has an unknown format; the vertices are dropped");
    else if (outsideStream)
        KORVA_ERROR("Vertex data is corrupted: a channel lies outside its stream's vertex; the vertices are dropped");
    else
        KORVA_ERROR("Vertex data is corrupted: %zu bytes stored, %zu needed by its layout; the vertices are dropped", m_DataSize,
                    required);
    // Block, channels and count are cleared before UpdateStreams, which then brings sizes, masks
    // and streams to zero, leaving a consistent empty object.
    Deallocate();
    for (ChannelInfo& channel : m_Channels)
        channel = ChannelInfo{};
    m_VertexCount = 0;
    UpdateStreams();
}

// Builds six entries in the old order, tangents last, not indexed by shader channel. Absent ones
// stay empty and take no space: mask 35 (positions, normals, tangents) gives offsets 0, 12 and 24.
VertexData::ChannelInfoArray VertexData::LegacyChannelsFromMask(uint32_t oldMask)
{
    // Old entry i stood for this channel; each present one followed the previous one in stream 0.
    static constexpr int kOldOrder[6] = {kShaderChannelVertex,    kShaderChannelNormal,    kShaderChannelColor,
                                         kShaderChannelTexCoord0, kShaderChannelTexCoord1, kShaderChannelTangent};
    ChannelInfoArray entries(6);
    uint8_t offset = 0;
    for (int i = 0; i < 6; ++i)
    {
        if ((oldMask & (1u << i)) == 0)
            continue;
        const ChannelFormatDimension& format = kDefaultFormats[kOldOrder[i]];
        entries[i].stream = 0;
        entries[i].offset = offset;
        entries[i].format = format.format;
        entries[i].dimension = format.dimension;
        offset = static_cast<uint8_t>(offset + entries[i].GetDataSize());
    }
    return entries;
}

VertexData::ChannelInfoArray VertexData::ReorderLegacyChannels(const ChannelInfoArray& stored)
{
    const size_t count = stored.size();
    // With five entries or fewer the list is returned unchanged, neither reordered nor extended.
    if (count <= 5)
        return stored;
    // Positions and normals kept their places, the tangents were last and the rest sat in between.
    ChannelInfoArray channels(kShaderChannelCount);
    channels[kShaderChannelVertex] = stored[0];
    channels[kShaderChannelNormal] = stored[1];
    channels[kShaderChannelTangent] = stored[count - 1];
    // The tangents' new slot pushes the middle entries up by one. Of 8 stored entries, 2 to 6 move
    // to channels 3 to 7 and entry 7 becomes the tangents. The second bound keeps a longer list
    // inside the array.
    for (size_t i = 2; i + 1 < count && i + 1 < kShaderChannelCount; ++i)
        channels[i + 1] = stored[i];
    ChannelInfo& color = channels[kShaderChannelColor];
    // Sets the component count to 4 and keeps the higher bits of the field: 0x11 becomes 0x14.
    if (color.format == kChannelFormatColor && color.IsValid())
        color.dimension = static_cast<uint8_t>((color.dimension & ~7) | 4);
    return channels;
}

// Reordering the entries leaves the bytes where they were, with tangents still last in the vertex.
// The copy made here packs offsets in channel order: after positions, normals and a 4-byte colour,
// the tangents move from 28 to 24.
void VertexData::MoveLegacyTangentsIntoPlace()
{
    if (m_Data == nullptr || !HasChannel(kShaderChannelTangent))
        return;
    ChannelFormats formats;
    for (int i = 0; i < kShaderChannelCount; ++i)
        formats[i] = {m_Channels[i].format, m_Channels[i].GetDimension()};
    VertexData ordered(m_OwnerLabel, *this, m_CurrentChannels, GetStreamLayout(), formats);
    // The old block ends up in `ordered` and is freed when that goes out of scope, so earlier
    // channel pointers become invalid.
    Swap(ordered);
}
