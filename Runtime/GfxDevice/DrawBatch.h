// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The batched draw record (GfxDevice::DrawBatch): items that share the bound programs, each with its draw ranges,
// texture records, optional mesh change, per-item constant data and user buffer. Arrays are consumed item by item in
// order; an item that cannot be drawn still consumes its share of each. Only the Metal device draws it (its buffers
// are the Metal device's); other devices draw nothing and free the items as a draw would.
//
// Ownership: the items array is the caller's allocation under kMemTempJobAlloc, freed by the device once the batch is
// drawn. Behind a threaded client the draw runs later on the render worker, so the other arrays must stay valid
// until then as well: keep them inside the items allocation, after the items.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class BufferMetal;
class VertexDeclaration;

/// One vertex stream of a mesh: its buffer and stride.
struct DrawBatchStream
{
    BufferMetal* buffer;
    uint32_t stride;
};

/// A mesh the following items draw from. Indices (null: none) are 32-bit when the index buffer's stride is 4.
struct DrawBatchMesh
{
    BufferMetal* indexBuffer;
    int32_t streamCount; // up to 4
    DrawBatchStream streams[4];
    VertexDeclaration* declaration;
};

enum DrawBatchEntryFlags : uint8_t
{
    kDrawBatchUseUserBuffer = 1, // bind `userBuffer` and the stage 1-3 texture records
    kDrawBatchNextMesh = 2,      // draw from the next mesh record (the first item sets it)
    kDrawBatchInvertCulling = 4, // per-object invert culling for this item
};

/// One item: the counts of its records in the batch's arrays. Texture records come fragment first, then stages 1,
/// 2 and 3.
struct DrawBatchEntry
{
    BufferMetal* userBuffer;
    uint8_t flags;
    uint8_t rangeCount;
    uint8_t fragmentTextureCount;
    uint8_t stageTextureCounts[3];
};
static_assert(sizeof(DrawBatchEntry) == 16);

/// A bind mask: bits 25, 26 and 27 enable stages 1, 2 and 3; stage s takes buffer index (mask >> 4s) & 15.
struct DrawBatch
{
    int32_t itemCount;
    DrawBatchEntry* items; // allocated with kMemTempJobAlloc; the device frees it after the draw
    const DrawBuffersRange* ranges;
    const GfxTextureBinding* textures;
    const DrawBatchMesh* meshes;
    const uint8_t* itemData; // itemCount blocks of itemDataSize bytes
    uint32_t userBufferBindMask;
    uint32_t itemDataBindMask;
    int32_t itemDataSize;      // 0: no per-item data
    int32_t minBufferTailSize; // bytes a bound per-item block reaches at least
};
static_assert(sizeof(DrawBatch) == 64);
