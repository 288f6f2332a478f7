// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Copies channels of vertices from one vertex layout into another, converting element formats and counts.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/Mesh/VertexData.h"

/// Converts the channels of `channelMask` for vertices 0 .. vertexCount-1 from the source layout and block into
/// the destination's. Unsupported format pairs log an error and leave that destination channel as it was.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexStreamInfo* sourceStreams,
                        const ChannelInfo* sourceChannels, const uint8_t* sourceData, const VertexStreamInfo* destinationStreams,
                        const ChannelInfo* destinationChannels, uint8_t* destinationData);

/// CopyVertexChannels on the two objects' own tables and blocks.
void ConvertVertexData(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination);

/// Whether `from` converts into `to`.
bool IsVertexFormatConversionSupported(uint8_t from, uint8_t to);

// What the graphics device reads as vertex input: per VertexChannelFormat a mask of supported component counts
// (bit k-1 for k components), and a flags word (bit 2: skinned meshes may keep non-float positions, normals and
// tangents).
struct VertexFormatCaps
{
    uint8_t dimensionMasks[kChannelFormatCount];
    uint32_t flags;
};
/// Every format with every component count, flags 0: the OpenGL ES and Metal back ends take them all.
const VertexFormatCaps& GetDefaultVertexFormatCaps();

/// The (format, dimension) of each channel the device reads: `outFormats` gets the data's own pairs, adjusted
/// where the device lacks them (more components first, then a wider format); `outChangedMask` the channels whose
/// pair changed. The caller converts those channels.
void ChooseDeviceChannelFormats(const VertexFormatCaps& caps, const VertexData& data, ChannelFormats& outFormats,
                                uint32_t& outChangedMask);
