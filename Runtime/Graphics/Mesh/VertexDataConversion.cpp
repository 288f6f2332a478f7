// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/HalfConversion.h"

namespace
{
// Relies on the enum order: UInt8 to SInt32 are the contiguous values 7 to 12. UNorm16 and SNorm16
// sit just below them and are excluded, so a new format must be inserted with this range in mind.
bool IsIntegerFormat(uint8_t format)
{
    return format >= kChannelFormatUInt8 && format <= kChannelFormatSInt32;
}

// Float-like formats whose components pass through a float value.
bool IsFloatSource(uint8_t format)
{
    // UNorm16 and SNorm16 belong neither here nor to the integer range, so they have no conversion
    // path and are only copied to the same format.
    return format == kChannelFormatFloat || format == kChannelFormatFloat16 || format == kChannelFormatColor ||
           format == kChannelFormatUNorm8 || format == kChannelFormatSNorm8;
}

float ReadFloat(uint8_t format, const uint8_t* component)
{
    // Components are read with memcpy because a channel offset and stride need not give an aligned
    // address.
    switch (format)
    {
    case kChannelFormatFloat:
    {
        float value;
        std::memcpy(&value, component, 4);
        return value;
    }
    case kChannelFormatFloat16:
    {
        uint16_t half;
        std::memcpy(&half, component, 2);
        return HalfToFloat(half);
    }
    case kChannelFormatColor:
    case kChannelFormatUNorm8:
        return static_cast<float>(*component) / 255.0f;
    case kChannelFormatSNorm8:
        return static_cast<float>(static_cast<int8_t>(*component)) * (1.0f / 127.0f);
    default:
        return 0.0f;
    }
}

void WriteFloat(uint8_t format, float value, uint8_t* component)
{
    switch (format)
    {
    case kChannelFormatFloat:
        std::memcpy(component, &value, 4);
        break;
    case kChannelFormatFloat16:
    {
        const uint16_t half = FloatToHalf(value);
        std::memcpy(component, &half, 2);
        break;
    }
    // The added 0.5 makes the truncating cast round to nearest: 0.5 becomes 127.5, then 128.
    case kChannelFormatColor:
    case kChannelFormatUNorm8:
    {
        // A NaN has no byte value; converting it unclamped would be undefined, so it becomes 0.
        const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
        *component = static_cast<uint8_t>(clamped * 255.0f + 0.5f);
        break;
    }
    case kChannelFormatSNorm8:
    {
        // The floor is needed because a plain cast truncates toward zero: -1.0 gives -126.5, which
        // floor takes to -127 and a cast would take to -126. After the clamp the result stays
        // within -127 to 127, so -128 is never written.
        const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
        *component = static_cast<uint8_t>(static_cast<int8_t>(std::floor(clamped * 127.0f + 0.5f)));
        break;
    }
    default:
        break;
    }
}

uint64_t ReadInteger(uint8_t format, const uint8_t* component)
{
    switch (format)
    {
    case kChannelFormatUInt8:
        return *component;
    case kChannelFormatSInt8:
        // Sign extension to 64 bits lets WriteInteger take the low bytes for any target width: -1
        // stays -1 in SInt16 or SInt32.
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(*component)));
    case kChannelFormatUInt16:
    {
        uint16_t v;
        std::memcpy(&v, component, 2);
        return v;
    }
    case kChannelFormatSInt16:
    {
        int16_t v;
        std::memcpy(&v, component, 2);
        return static_cast<uint64_t>(static_cast<int64_t>(v));
    }
    case kChannelFormatUInt32:
    {
        uint32_t v;
        std::memcpy(&v, component, 4);
        return v;
    }
    case kChannelFormatSInt32:
    {
        int32_t v;
        std::memcpy(&v, component, 4);
        return static_cast<uint64_t>(static_cast<int64_t>(v));
    }
    default:
        return 0;
    }
}

void WriteInteger(uint8_t format, uint64_t value, uint8_t* component)
{
    // Little-endian: the low bytes of the (sign- or zero-extended) value.
    const uint8_t size = GetVertexChannelFormatSize(format);
    // Values are not clamped to the target range. 300 written as UInt8 keeps its low byte, 44, and
    // -1 from SInt8 written as UInt16 becomes 65535.
    for (uint8_t i = 0; i < size; ++i)
        component[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Weights stored as bytes are nudged so that they add up to 255 when rounding left them one or a few off.
void NormalizeByteWeights(uint8_t* weights, uint8_t dimension)
{
    int sum = 0;
    for (uint8_t i = 0; i < dimension; ++i)
        sum += weights[i];
    // Only a sum less than `dimension` away from 255 counts as rounding error; for four weights
    // that is 252 to 254 here and 256 to 258 below. Other sums, including all zeros, are left as
    // they are.
    if (sum > 255 - dimension && sum < 255)
    {
        // One pass from the front adds at most 1 to each weight, so 85, 85, 84, 0 becomes 86, 85,
        // 84, 0. Zero weights stay zero so that an unused influence gains none, which also means
        // the sum can remain below 255 when few weights are nonzero.
        for (uint8_t i = 0; i < dimension && sum < 255; ++i)
        {
            if (weights[i] != 0)
            {
                ++weights[i];
                ++sum;
            }
        }
    }
    else if (sum > 255 && sum < 255 + dimension)
    {
        // Surplus is taken from the back: 128, 128, 0, 0 becomes 128, 127, 0, 0. The index is a
        // signed int because the loop ends by going below zero.
        for (int i = dimension - 1; i >= 0 && sum > 255; --i)
        {
            if (weights[i] != 0)
            {
                --weights[i];
                --sum;
            }
        }
    }
}
} // namespace

bool IsVertexFormatConversionSupported(uint8_t from, uint8_t to)
{
    if (from >= kChannelFormatCount || to >= kChannelFormatCount)
        return false;
    if (from == to)
        return true;
    // Integer formats convert among themselves in any width or sign, but never to or from the
    // float-like formats.
    if (IsIntegerFormat(from))
        return IsIntegerFormat(to);
    switch (from)
    {
    case kChannelFormatFloat:
        return to == kChannelFormatFloat16 || to == kChannelFormatColor || to == kChannelFormatUNorm8 ||
               to == kChannelFormatSNorm8;
    case kChannelFormatFloat16:
        return to == kChannelFormatFloat || to == kChannelFormatColor || to == kChannelFormatUNorm8 || to == kChannelFormatSNorm8;
    // The byte formats convert only to Float and Float16, not to one another, so even Color to
    // UNorm8 is refused.
    case kChannelFormatColor:
    case kChannelFormatUNorm8:
    case kChannelFormatSNorm8:
        return to == kChannelFormatFloat || to == kChannelFormatFloat16;
    default:
        return false;
    }
}

// Converts channel by channel, walking both buffers by their own stream strides. A channel missing
// on either side, or with an unsupported format pair, leaves the destination bytes untouched. The
// caller must provide room for `vertexCount` vertices in both buffers, and they must not overlap,
// since the copies use memcpy.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexStreamInfo* sourceStreams,
                        const ChannelInfo* sourceChannels, const uint8_t* sourceData, const VertexStreamInfo* destinationStreams,
                        const ChannelInfo* destinationChannels, uint8_t* destinationData)
{
    if (sourceData == nullptr || destinationData == nullptr)
        return;
    // The shifted mask ends the loop once no requested channel remains at or above `i`.
    for (int i = 0; i < kShaderChannelCount && (channelMask >> i) != 0; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        const ChannelInfo& from = sourceChannels[i];
        const ChannelInfo& to = destinationChannels[i];
        if (!from.IsValid() || !to.IsValid())
            continue;
        if (!IsVertexFormatConversionSupported(from.format, to.format))
        {
            KORVA_ERROR("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", from.format, to.format,
                        from.GetDimension(), to.GetDimension());
            continue;
        }
        // Masking with 3 keeps the index inside the four-entry stream tables whatever the stored
        // stream byte holds.
        const VertexStreamInfo& fromStream = sourceStreams[from.stream & 3];
        const VertexStreamInfo& toStream = destinationStreams[to.stream & 3];
        const uint8_t* src = sourceData + fromStream.offset + from.offset;
        uint8_t* dst = destinationData + toStream.offset + to.offset;
        const uint8_t fromSize = from.GetDataSize();
        const uint8_t toSize = to.GetDataSize();
        const uint8_t fromComponent = GetVertexChannelFormatSize(from.format);
        const uint8_t toComponent = GetVertexChannelFormatSize(to.format);
        const uint8_t n = std::min(from.GetDimension(), to.GetDimension());
        // Used only when float-like formats are converted: a position that gains a fourth
        // component gets w = 1, other channels get 0.
        const float wFill = i == kShaderChannelVertex ? 1.0f : 0.0f;
        for (uint32_t v = 0; v < vertexCount; ++v, src += fromStream.stride, dst += toStream.stride)
        {
            if (from.format == to.format)
            {
                // With equal formats the bytes are copied without decoding. Float x4 to Float x2
                // copies 8 bytes and drops the rest; Float x2 to Float x4 copies 8 and zeroes the
                // other 8.
                const uint8_t copied = std::min(fromSize, toSize);
                std::memcpy(dst, src, copied);
                std::memset(dst + copied, 0, toSize - copied);
            }
            else if (IsIntegerFormat(from.format))
            {
                for (uint8_t c = 0; c < n; ++c)
                    WriteInteger(to.format, ReadInteger(from.format, src + c * fromComponent), dst + c * toComponent);
                std::memset(dst + n * toComponent, 0, toSize - n * toComponent);
            }
            else if (IsFloatSource(from.format))
            {
                for (uint8_t c = 0; c < n; ++c)
                    WriteFloat(to.format, ReadFloat(from.format, src + c * fromComponent), dst + c * toComponent);
                // Components the source lacks are written through WriteFloat so they are encoded
                // in the target format. A Float x3 position going to Float16 x4 ends with a
                // half-float 1.0.
                for (uint8_t c = n; c < to.GetDimension(); ++c)
                    WriteFloat(to.format, c == 3 ? wFill : 0.0f, dst + c * toComponent);
            }
            // Runs after the whole destination channel is written, because the sum needs every
            // component. It applies to same-format copies too, so UNorm8 weights can change even
            // without a conversion.
            if (i == kShaderChannelBlendWeights && to.format == kChannelFormatUNorm8)
                NormalizeByteWeights(dst, to.GetDimension());
        }
    }
}

void ConvertVertexData(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination)
{
    destination.CopyChannelsFrom(source, vertexCount, channelMask);
}

const VertexFormatCaps& GetDefaultVertexFormatCaps()
{
    // Bit `dimension - 1` of a mask marks that component count as supported, so 0xf accepts 1 to 4
    // for each format. The assert breaks the build when a format is added, as this row must grow
    // with the enum.
    static const VertexFormatCaps kCaps = {{0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf, 0xf}, 0};
    static_assert(kChannelFormatCount == 13);
    return kCaps;
}

namespace
{
// Integers widen to integers of the same sign, for example UInt8 to UInt16 to UInt32, while UNorm8
// and SNorm8 go through Float16 to Float. Returning the input format tells the caller that
// widening is over.
uint8_t WidenChannelFormat(uint8_t format)
{
    switch (format)
    {
    case kChannelFormatUInt8:
        return kChannelFormatUInt16;
    case kChannelFormatSInt8:
        return kChannelFormatSInt16;
    case kChannelFormatUInt16:
        return kChannelFormatUInt32;
    case kChannelFormatSInt16:
        return kChannelFormatSInt32;
    case kChannelFormatUNorm8:
    case kChannelFormatSNorm8:
        return kChannelFormatFloat16;
    case kChannelFormatUInt32:
    case kChannelFormatSInt32:
        return format; // nothing wider: the last candidate stays
    default:
        return kChannelFormatFloat;
    }
}

// The range checks come first because they guard the table index and the shift; a dimension of 0
// would otherwise give a negative shift count.
bool SupportsDimension(const VertexFormatCaps& caps, uint8_t format, uint8_t dimension)
{
    return format < kChannelFormatCount && dimension >= 1 && dimension <= 4 &&
           (caps.dimensionMasks[format] & (1u << (dimension - 1))) != 0;
}
} // namespace

// Fills `outFormats` for every channel, starting from the current format, and sets a bit in
// `outChangedMask` only where the result differs from the data.
void ChooseDeviceChannelFormats(const VertexFormatCaps& caps, const VertexData& data, ChannelFormats& outFormats,
                                uint32_t& outChangedMask)
{
    outChangedMask = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& channel = data.GetChannel(i);
        outFormats[i] = {channel.format, channel.GetDimension()};
        // Float channels are accepted here without consulting the caps; only the blend-index step
        // below can still change them.
        if (!channel.IsValid() || channel.format == kChannelFormatFloat)
            continue;
        uint8_t format = channel.format;
        uint8_t dimension = channel.GetDimension();
        // Each step either grows the component count or widens the format; widening ends at Float or 32 bits.
        for (int step = 0; step < 16 && !SupportsDimension(caps, format, dimension); ++step)
        {
            // One extra component in the same format is preferred to widening. If SNorm8 is
            // supported only with four components, SNorm8 x3 becomes SNorm8 x4; if neither count
            // is supported, the next candidate is Float16 x3.
            if (dimension <= 3 && SupportsDimension(caps, format, static_cast<uint8_t>(dimension + 1)))
            {
                ++dimension;
                continue;
            }
            const uint8_t wider = WidenChannelFormat(format);
            if (wider == format)
                break;
            // A four-component normal that ends up as Float drops its fourth component, taking 12
            // bytes instead of 16.
            if (wider == kChannelFormatFloat && i == kShaderChannelNormal && dimension == 4)
                dimension = 3;
            format = wider;
        }
        if (format != channel.format || dimension != channel.GetDimension())
        {
            outFormats[i] = {format, dimension};
            outChangedMask |= 1u << i;
        }
    }
    // Without flag bit 4, data that has blend indices must have its positions, normals and
    // tangents as Float x3, x3 and x4, overriding the choice made above. The default caps have
    // flags 0, so they take this path. The array is indexed by channel, which works because these
    // three are channels 0 to 2.
    if (data.HasChannel(kShaderChannelBlendIndices) && (caps.flags & 4u) == 0)
    {
        const uint8_t floatDimensions[3] = {3, 3, 4};
        for (int i = kShaderChannelVertex; i <= kShaderChannelTangent; ++i)
        {
            if (!data.HasChannel(i))
                continue;
            if (outFormats[i].format != kChannelFormatFloat || outFormats[i].dimension != floatDimensions[i])
            {
                outFormats[i] = {kChannelFormatFloat, floatDimensions[i]};
                outChangedMask |= 1u << i;
            }
        }
    }
}
