// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Heaps of our Metal-shaped layer: one block of device memory that buffers and textures are placed in, with its
// size, the bytes its resources take and resources made aliasable (their bytes free for later placements).
#pragma once

#include "Platform/Metal/MetalObjects.h"

#include <cstddef>

namespace metal
{
/// Whether the system may discard a heap's contents. The layer never discards them; the state is kept and reported.
enum class PurgeableState
{
    KeepCurrent, // only reports the state
    NonVolatile,
    Volatile,
    Empty,
};

struct HeapDescriptor
{
    size_t size = 0;
    /// Shared or private; the storage of every resource placed in the heap.
    StorageMode storage = StorageMode::Private;
};

/// The bytes and alignment a resource takes in a heap.
struct SizeAndAlign
{
    size_t size = 0;
    size_t align = 1;
};

class Heap : public Object
{
public:
    const HeapDescriptor& Descriptor() const { return m_Descriptor; }
    size_t Size() const { return m_Descriptor.size; }
    StorageMode Storage() const { return m_Descriptor.storage; }
    /// Bytes its live resources take (with their alignment), not counting those made aliasable. Any thread.
    virtual size_t UsedSize() const = 0;
    /// The largest resource of `alignment` (a power of two; 0 or 1: none) a placement could take now. Any thread.
    virtual size_t MaxAvailableSize(size_t alignment) const = 0;
    /// A buffer of `length` bytes in the heap, of its storage (shared: zero-filled, `Contents` valid until release).
    /// Null with an error for length 0; null without one when the heap has no room left. Any thread.
    virtual Ref<Buffer> NewBuffer(size_t length) = 0;
    /// A texture in the heap; the descriptor's storage must be the heap's. Null with an error as the device's
    /// NewTexture; null without one when the heap has no room left. Any thread.
    virtual Ref<Texture> NewTexture(const TextureDescriptor& descriptor) = 0;
    /// Sets the purgeable state (KeepCurrent sets nothing) and returns the one before. Any thread.
    virtual PurgeableState SetPurgeableState(PurgeableState state) = 0;

protected:
    explicit Heap(const HeapDescriptor& descriptor) : m_Descriptor(descriptor) {}

private:
    HeapDescriptor m_Descriptor;
};
} // namespace metal
