// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.ComputeBuffer: a reference class (not an engine object) holding one native GPU buffer through
// `m_BufferPtr`, filled from managed arrays and bound for random writes, material properties and indirect draws.
// Dispose and Release free the native buffer on the main thread; a buffer left to the collector is not freed by its
// finalizer, which only warns.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirImage;

namespace KorvaEngine
{
struct CoreModuleClasses;

struct ComputeBuffer : VelmirObject
{
    void* m_BufferPtr; // the native buffer; zero once released

    /// A new buffer of `count` elements of `stride` bytes of ComputeBufferType `type` (see Construct).
    static ComputeBuffer* New(int32_t count, int32_t stride, int32_t type);
    /// ArgumentException naming "count" for a count of 0 or less, then naming "stride" for a stride of 0 or less;
    /// otherwise the native buffer is made for this object. Main thread.
    void Construct(int32_t count, int32_t stride, int32_t type);
    /// Both free the native buffer and take the object off the finalizer's list; a second call does nothing.
    void Dispose();
    void Release();
    /// A buffer not released: a warning, nothing freed (the collector's thread may not touch the device).
    static void Finalize(VelmirObject* object);
    /// Uploads the whole array from the buffer's start: ArgumentNullException for null, ArgumentException for
    /// an element type that is not blittable (nothing written).
    void SetData(VelmirArray* data);
    /// Copies the counter of an append or counter buffer `source` into `destination` at `destinationOffsetBytes`.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, int32_t destinationOffsetBytes);

private:
    void ReleaseBuffer(bool disposing);
};
VELMIR_ASSERT_OFFSET(ComputeBuffer, m_BufferPtr, 16)

/// Registers KorvaEngine.ComputeBufferType and KorvaEngine.ComputeBuffer.
void RegisterComputeBufferClasses(VelmirImage* image, CoreModuleClasses& c);
} // namespace KorvaEngine
