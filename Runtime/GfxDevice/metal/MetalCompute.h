// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal device's compute records: compute programs (a pipeline state and the thread-group size), the key of the
// compute pipeline cache and the random-write targets draws and dispatches bind. The operations are members of
// GfxDeviceMetal (MetalCompute.cpp). Owner thread of the device; the cache has no lock.
#pragma once

#include <cstdint>

#include "Platform/Metal/MetalComputePipeline.h"

/// What the device hands out as a ComputeProgram.
struct MetalComputeProgram
{
    metal::Ref<metal::ComputePipelineState> pipeline;
    uint32_t threadGroupSize[3] = {1, 1, 1};
};

/// The compute pipeline cache key: five 64-bit words compared first to last. A plain compute program uses only the
/// function; the stage-input words (layout, per-channel formats, index type with the first stage-input buffer index
/// and four stream strides) belong to the stage-input compute path; the fifth word is always 0.
struct MetalComputePipelineKey
{
    uint64_t function = 0;
    uint64_t stageInputLayout = 0;
    uint64_t vertexFormats = 0;
    uint64_t indexAndStrides = 0;
    uint64_t reserved = 0;

    bool operator<(const MetalComputePipelineKey& other) const
    {
        const uint64_t a[5] = {function, stageInputLayout, vertexFormats, indexAndStrides, reserved};
        const uint64_t b[5] = {other.function, other.stageInputLayout, other.vertexFormats, other.indexAndStrides,
                               other.reserved};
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
