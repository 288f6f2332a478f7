// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal device's compute records: compute programs (a pipeline state and the thread-group size), the key of the
// compute pipeline cache (shared with the stage-input pipelines of tessellated draws) and the random-write targets
// draws and dispatches bind. The operations are members of GfxDeviceMetal (MetalCompute.cpp). Owner thread of the
// device; the cache has no lock.
#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/Metal/MetalComputePipeline.h"

class GpuProgram;
struct VertexChannelsInfo;

/// What the device hands out as a ComputeProgram.
struct MetalComputeProgram
{
    metal::Ref<metal::ComputePipelineState> pipeline;
    uint32_t threadGroupSize[3] = {1, 1, 1};
};

/// The compute pipeline cache key: five 64-bit words compared first to last. A plain compute program uses only the
/// function (the rest zero); a stage-input pipeline (a patch kernel fed from a draw's streams) also names the vertex
/// program whose channel mask and per-channel attribute indices lay its stage input out, the vertex declaration
/// whose per-channel records give each attribute's stream, offset and format, and, in the fourth word, the index
/// type (0 none, 2 16-bit, 4 32-bit), the first stage-input buffer index (stream s at that index + s, the index
/// buffer one below it) and the stride of each of four streams (255: unused, 0: one value for every thread). The
/// fifth word is always 0.
struct MetalComputePipelineKey
{
    uint64_t function = 0;
    const GpuProgram* stageInputLayout = nullptr;
    const VertexChannelsInfo* vertexFormats = nullptr;
    uint8_t indexType = 0;
    uint8_t unused = 0;
    uint16_t firstBufferIndex = 0;
    uint8_t streamStrides[4] = {};
    uint64_t reserved = 0;

    bool operator<(const MetalComputePipelineKey& other) const
    {
        uint64_t a[5], b[5];
        std::memcpy(a, this, sizeof(a));
        std::memcpy(b, &other, sizeof(b));
        for (int i = 0; i < 5; ++i)
            if (a[i] != b[i])
                return a[i] < b[i];
        return false;
    }
};
static_assert(sizeof(MetalComputePipelineKey) == 40);

/// Eight slots, each a TextureID or a ComputeBufferID (at most one of them non-zero), and the highest slot set.
struct MetalRandomWriteTargets
{
    static constexpr int kSlots = 8;
    uint32_t textures[kSlots] = {};
    uint32_t buffers[kSlots] = {};
    int highest = -1;

    /// Index above 7 (unsigned): the warning "Random write target index out of bounds" and no change.
    void SetTexture(int index, uint32_t id);
    void SetBuffer(int index, uint32_t id);
    void Clear();
};
