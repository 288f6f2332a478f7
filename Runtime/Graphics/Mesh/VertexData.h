// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The CPU-side vertex buffer of meshes, sprites and skinned meshes: one zero-filled block holding up to four
// interleaved vertex streams, and the table that says where each of the fourteen shader channels is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"

enum ShaderChannel : int
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal,
    kShaderChannelTangent,
    kShaderChannelColor,
    kShaderChannelTexCoord0,
    kShaderChannelTexCoord1,
    kShaderChannelTexCoord2,
    kShaderChannelTexCoord3,
    kShaderChannelTexCoord4,
    kShaderChannelTexCoord5,
    kShaderChannelTexCoord6,
    kShaderChannelTexCoord7,
    kShaderChannelBlendWeights,
    kShaderChannelBlendIndices,
    kShaderChannelCount
};
static_assert(kShaderChannelCount == kVertexChannelCount);

enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16,
    kChannelFormatColor,
    kChannelFormatUNorm8,
    kChannelFormatSNorm8,
    kChannelFormatUNorm16,
    kChannelFormatSNorm16,
    kChannelFormatUInt8,
    kChannelFormatSInt8,
    kChannelFormatUInt16,
    kChannelFormatSInt16,
    kChannelFormatUInt32,
    kChannelFormatSInt32,
    kChannelFormatCount
};

inline constexpr uint32_t kMaxVertexStreams = 4;
inline constexpr uint32_t kChannelMaskAll = 0x3fff;
inline constexpr uint32_t kChannelMaskNormalTangentColor = 0xe;
inline constexpr uint32_t kChannelMaskTexCoords = 0xff0;
inline constexpr uint32_t kChannelMaskBlend = 0x3000;

/// Bytes per component of `format` (0 for a value outside the table).
uint8_t GetVertexChannelFormatSize(uint8_t format);
/// The channel's name in script-facing messages ("vertices", "uv2", ...); "" outside 0..13.
const char* GetShaderChannelName(int channel);

/// Format and dimension of one channel as a layout request.
struct ChannelFormatDimension
{
    uint8_t format = 0;
    uint8_t dimension = 0;
};
using ChannelFormats = ChannelFormatDimension[kShaderChannelCount];
/// Float x3, Float x3, Float x4, Color x4, Float x2 (eight times), Float x4, UInt32 x4.
const ChannelFormats& GetDefaultChannelFormats();

struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0; // component count in the low bits; the upper bits are kept, not interpreted

    uint8_t GetDimension() const { return dimension & 7; }
    bool IsValid() const { return GetDimension() != 0; }
    /// size(format) x dimension in 8-bit arithmetic.
    uint8_t GetDataSize() const { return static_cast<uint8_t>(GetVertexChannelFormatSize(format) * GetDimension()); }

    static const char* GetTypeString() { return "ChannelInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream", kHiddenMetaFlag);
        transfer.Transfer(offset, "offset", kHiddenMetaFlag);
        transfer.Transfer(format, "format", kHiddenMetaFlag);
        uint8_t stored = dimension & 0x0f;
        transfer.Transfer(stored, "dimension", kHiddenMetaFlag);
        if constexpr (TransferFunction::IsReading())
            dimension = static_cast<uint8_t>((dimension & 0xf0) | (stored & 0x0f));
    }
};
static_assert(sizeof(ChannelInfo) == 4);

struct VertexStreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;
};

/// The four stream channel masks as one value.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams] = {kChannelMaskAll, 0, 0, 0};
};

/// (pointer, stride) over one channel of consecutive vertices.
template <class T> struct StrideIterator
{
    T* pointer = nullptr;
    int stride = 0;
    T& operator[](size_t index) const
    {
        return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(pointer) + index * static_cast<size_t>(stride));
    }
};

class VertexData
{
public:
    static constexpr int kSerializeVersion = 2;
    static const char* GetTypeString() { return "VertexData"; }
    using ChannelInfoArray = std::vector<ChannelInfo>;

    VertexData() = default;
    /// A copy of `source`'s vertices of the channels in `channelMask`, laid out by `streams` and `formats`.
    VertexData(MemLabelId owner, const VertexData& source, uint32_t channelMask, const VertexStreamsLayout& streams,
               const ChannelFormats& formats);
    /// A copy of `source`'s vertices of the channels in `channelMask`, in the source's streams and formats.
    VertexData(MemLabelId owner, const VertexData& source, uint32_t channelMask);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    /// Rebuilds the channel table and streams; the block is not touched.
    void SetVertexLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                         const ChannelFormats& formats);
    /// Recomputes streams, vertex size, mask, data size and the standard-layout flag from the channel table.
    void UpdateStreams();
    /// Changes layout and/or vertex count keeping the existing vertices of the channels kept.
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                const ChannelFormats& formats);
    /// On an empty VertexData: `channel` alone in stream 0 at offset 0; no block is allocated.
    void SetSingleChannel(uint32_t vertexCount, int channel, ChannelFormatDimension format);
    void Deallocate();
    void Swap(VertexData& other);

    VertexStreamsLayout GetStreamLayout() const;
    /// Per channel: format in the low byte, dimension in the high byte.
    void GetChannelFormats(uint16_t formats[kShaderChannelCount]) const;
    VertexChannelsInfo GetChannelsInfo() const;

    static uint32_t CalculateVertexSize(int channelMask, const ChannelFormats& formats, uint8_t* offsets = nullptr);

    template <class T> StrideIterator<T> GetChannelStrideIterator(int channel, uint32_t vertexIndex = 0) const
    {
        StrideIterator<T> result;
        uint8_t* base = GetChannelPointer(channel, vertexIndex, result.stride);
        result.pointer = reinterpret_cast<T*>(base);
        return result;
    }
    /// The channel at vertex 0 when its format is `format` and its dimension at least `minDimension`; else
    /// a null pointer with stride 0.
    template <class T> StrideIterator<T> GetCheckedChannel(int channel, uint8_t format, uint8_t minDimension) const
    {
        if (channel >= 0 && channel < kShaderChannelCount && m_Channels[channel].format == format &&
            m_Channels[channel].GetDimension() >= minDimension)
        {
            StrideIterator<T> result = GetChannelStrideIterator<T>(channel);
            if (result.pointer != nullptr)
                return result;
        }
        return {};
    }

    void FillDefaultValues(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);
    void SwapEndianness();

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    ChannelInfo* GetChannelsMutable() { return m_Channels; }
    const VertexStreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    size_t GetDataSize() const { return m_DataSize; }
    bool HasStandardLayout() const { return m_StandardLayout; }
    bool HasChannel(int channel) const { return m_Channels[channel].IsValid(); }
    uint8_t* GetData() const { return m_Data; }
    /// For SetSingleChannel: memory owned elsewhere; the caller clears it again before destruction.
    void SetExternalData(uint8_t* data) { m_Data = data; }
    MemLabelId GetOwnerLabel() const { return m_OwnerLabel; }
    void SetOwnerLabel(MemLabelId label) { m_OwnerLabel = label; }

    /// Copies `vertexCount` vertices of the channels in `channelMask` from `source` (any layout) into this
    /// layout, converting formats where they differ.
    void CopyChannelsFrom(const VertexData& source, uint32_t vertexCount, uint32_t channelMask);

private:
    uint8_t* GetChannelPointer(int channel, uint32_t vertexIndex, int& stride) const;
    void AllocateZeroed(size_t dataSize);
    void FinishRead(int32_t& storedSize);
    void ValidateAfterRead();
    // Data of serialized version 1 or older: channels stored in the order Vertex, Normal, Color, TexCoord0,
    // TexCoord1, ..., Tangent (last), or only a mask of the first six in that order.
    static ChannelInfoArray LegacyChannelsFromMask(uint32_t oldMask);
    static ChannelInfoArray ReorderLegacyChannels(const ChannelInfoArray& stored);
    /// The tangents were stored after the other channels; re-lays the vertices out in channel order.
    void MoveLegacyTangentsIntoPlace();

    ChannelInfo m_Channels[kShaderChannelCount] = {};
    VertexStreamInfo m_Streams[kMaxVertexStreams] = {};
    uint32_t m_VertexSize = 0;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    size_t m_DataSize = 0;
    bool m_StandardLayout = true;
    MemLabelId m_OwnerLabel = kMemVertexData;
    uint8_t* m_Data = nullptr;
};

template <class TransferFunction> void VertexData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_VertexCount, "m_VertexCount", kHiddenMetaFlag);
    ChannelInfoArray channels;
    if constexpr (!TransferFunction::IsReading())
        channels.assign(m_Channels, m_Channels + kShaderChannelCount);
    transfer.Transfer(channels, "m_Channels", kHiddenMetaFlag);
    bool legacy = false;
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        legacy = transfer.IsVersionAtMost(1);
        if (legacy && !transfer.DidReadLastField())
        {
            // Before the channel table existed only the mask was stored, in the old channel order.
            uint32_t oldMask = 0;
            transfer.Transfer(oldMask, "m_CurrentChannels", kHiddenMetaFlag);
            channels = LegacyChannelsFromMask(oldMask);
        }
    }
    if constexpr (TransferFunction::IsReading())
    {
        if (legacy)
            channels = ReorderLegacyChannels(channels);
        for (int i = 0; i < kShaderChannelCount; ++i)
            m_Channels[i] = i < static_cast<int>(channels.size()) ? channels[i] : ChannelInfo{};
    }
    transfer.Align();
    int32_t size = static_cast<int32_t>(m_DataSize);
    transfer.TransferTypelessDataHeader(size, "m_DataSize", kHiddenMetaFlag);
    if constexpr (TransferFunction::IsReading())
        FinishRead(size);
    transfer.TransferTypelessData(size, m_Data);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        ValidateAfterRead();
        if (legacy)
            MoveLegacyTangentsIntoPlace();
    }
}
