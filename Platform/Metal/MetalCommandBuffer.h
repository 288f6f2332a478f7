// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Command queues, command buffers and encoders of our Metal-shaped layer.
//
// Execution order is enqueue order: `Enqueue` reserves a buffer's place in its queue, `Commit` enqueues it if
// needed and lets it run once every buffer before it was committed (an enqueued but uncommitted buffer holds back
// the ones behind it). A command buffer retains every object it encodes until its completion handlers ran, so the
// owner may release a resource the GPU still reads. Completion handlers run once each, in completion order, on the
// layer's completion thread "KorvaMetalCompletion".
#pragma once

#include "Platform/Metal/MetalComputePipeline.h"
#include "Platform/Metal/MetalObjects.h"
#include "Platform/Metal/MetalRenderPipeline.h"

#include <functional>

namespace metal
{
class CommandBuffer;

enum class CommandBufferStatus
{
    NotEnqueued,
    Enqueued,
    Committed,
    Scheduled,
    Completed,
    Error,
};

class CommandQueue : public Object
{
public:
    /// A new command buffer, not enqueued; owner thread of the queue.
    virtual Ref<CommandBuffer> MakeCommandBuffer() = 0;
};

class CommandEncoder : public Object
{
public:
    /// Closes the encoder; the command buffer may then open another one or be committed.
    virtual void EndEncoding() = 0;
};

class BlitCommandEncoder : public CommandEncoder
{
public:
    /// Copies `size` bytes; a range outside either buffer is refused with an error.
    virtual void CopyFromBuffer(Buffer* source, size_t sourceOffset, Buffer* destination, size_t destinationOffset,
                                size_t size) = 0;
    /// Sets every byte of [offset, offset + length) to `value`; any alignment.
    virtual void FillBuffer(Buffer* buffer, size_t offset, size_t length, uint8_t value) = 0;
    /// Copies the whole of one slice and level of `source` into `destination` at `destinationOffset`, rows
    /// `bytesPerRow` apart (at least width × bytes per pixel).
    virtual void CopyFromTexture(Texture* source, uint32_t slice, uint32_t level, Buffer* destination, size_t destinationOffset,
                                 size_t bytesPerRow) = 0;
    /// Copies `region` of one slice and level of `source` into `destination` at `destinationOffset`, rows
    /// `bytesPerRow` apart; a region outside the level is refused with an error.
    virtual void CopyFromTextureRegion(Texture* source, uint32_t slice, uint32_t level, const Region& region, Buffer* destination,
                                       size_t destinationOffset, size_t bytesPerRow) = 0;
    /// Fills every level below the first of each slice by filtering the level above it (linear).
    virtual void GenerateMipmaps(Texture* texture) = 0;
    /// Copies `region` of a slice and level of `source` to (x, y) of a slice and level of `destination`; both
    /// textures must have the same bytes per pixel, and the region must fit both (else an error). A compressed
    /// region running past a level's edge by less than a block (a level smaller than its block) is clamped to it.
    virtual void CopyTextureToTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, const Region& region,
                                      Texture* destination, uint32_t destinationSlice, uint32_t destinationLevel,
                                      uint32_t destinationX, uint32_t destinationY) = 0;
};

/// Compute work of a command buffer (MetalComputePipeline.h). Dispatches of one encoder run in order, each seeing
/// the writes of the ones before it; an encoder without any still takes its place in the command buffer's order.
class ComputeCommandEncoder : public CommandEncoder
{
public:
    virtual void SetComputePipelineState(ComputePipelineState* state) = 0;
    /// Storage buffer `index` (0..30) of the kernel (set 2, binding = index); null unbinds. `readLength` as for
    /// render encoders: bounds the binding and the range the hazard checker records; 0: to the end.
    virtual void SetBuffer(Buffer* buffer, size_t offset, int index, size_t readLength = 0) = 0;
    /// Texture `index` (0..30) of the kernel, read at set 5, binding = index, or written at binding 64 + index
    /// (formats the driver can store: RGBA8, RGBA16F, RGBA32F, R8, RG8 ...); null unbinds.
    virtual void SetTexture(Texture* texture, int index) = 0;
    /// Sampler `index` (0..15) at set 5, binding 32 + index; null unbinds.
    virtual void SetSamplerState(SamplerState* sampler, int index) = 0;
    /// The grid region whose threads read stage input (MetalComputePipeline.h): thread positions from `origin`,
    /// `size` of them on each axis; threads outside it read zeros, and so does every thread until it is set.
    virtual void SetStageInRegion(const Origin& origin, const Size& size) = 0;
    /// Refused with an error without a pipeline state or for more threads per group than the pipeline allows.
    virtual void DispatchThreadgroups(const Size& threadgroups, const Size& threadsPerThreadgroup) = 0;
    /// Group counts {x, y, z} (three 32-bit words) read by the GPU at `offset` (a multiple of 4).
    virtual void DispatchThreadgroupsWithIndirectBuffer(Buffer* indirectBuffer, size_t offset,
                                                        const Size& threadsPerThreadgroup) = 0;
    /// Dispatches encoded so far (tests).
    virtual int DispatchCount() const = 0;
};

class RenderCommandEncoder : public CommandEncoder
{
public:
    /// Decides a store action left Unknown in the pass descriptor; before EndEncoding.
    virtual void SetColorStoreAction(StoreAction action, int index) = 0;
    virtual void SetDepthStoreAction(StoreAction action) = 0;
    virtual void SetStencilStoreAction(StoreAction action) = 0;
    /// The pass as recorded so far (store actions decided by the Set...StoreAction calls included).
    virtual const RenderPassDescriptor& Descriptor() const = 0;

    // Draw state. Everything set here applies to the draws encoded after it; the encoder keeps what it uses alive.
    virtual void SetRenderPipelineState(RenderPipelineState* state) = 0;
    /// Buffer `index` (0..30) of the vertex stage: a vertex-fetch buffer when the pipeline's vertex descriptor has
    /// a layout at that index, else a storage buffer of the vertex function. `readLength` (not on the platform,
    /// which has no such argument) bounds what the shader may read, for the hazard checker; 0: to the end.
    virtual void SetVertexBuffer(Buffer* buffer, size_t offset, int index, size_t readLength = 0) = 0;
    /// Moves the offset of an already set vertex buffer.
    virtual void SetVertexBufferOffset(size_t offset, int index) = 0;
    virtual void SetFragmentBuffer(Buffer* buffer, size_t offset, int index, size_t readLength = 0) = 0;
    virtual void SetFragmentBufferOffset(size_t offset, int index) = 0;
    /// The range forms: slots first .. first + count - 1 from the arrays (`readLengths` as above, per slot).
    virtual void SetVertexBuffers(Buffer* const* buffers, const size_t* offsets, const size_t* readLengths, int first,
                                  int count) = 0;
    virtual void SetFragmentBuffers(Buffer* const* buffers, const size_t* offsets, const size_t* readLengths, int first,
                                    int count) = 0;
    /// Buffer binding calls made on the encoder so far, by form (tests count what a device sends).
    struct BufferCallCounts
    {
        int buffers = 0;
        int offsets = 0;
        int ranges = 0;
    };
    virtual BufferCallCounts BufferCalls() const = 0;
    /// Texture `index` (0..30) and sampler `index` (0..15) of a stage; null unbinds. Shaders read them from set
    /// 3 + stage, textures at binding = index, samplers at binding 32 + index.
    virtual void SetVertexTexture(Texture* texture, int index) = 0;
    virtual void SetFragmentTexture(Texture* texture, int index) = 0;
    virtual void SetVertexSamplerState(SamplerState* sampler, int index) = 0;
    virtual void SetFragmentSamplerState(SamplerState* sampler, int index) = 0;
    /// The range forms: slots first .. first + count - 1 from the array.
    virtual void SetVertexTextures(Texture* const* textures, int first, int count) = 0;
    virtual void SetFragmentTextures(Texture* const* textures, int first, int count) = 0;
    virtual void SetVertexSamplerStates(SamplerState* const* samplers, int first, int count) = 0;
    virtual void SetFragmentSamplerStates(SamplerState* const* samplers, int first, int count) = 0;
    /// Window coordinates with the origin top left, depth range znear..zfar.
    virtual void SetViewport(const Viewport& viewport) = 0;
    virtual void SetScissorRect(const ScissorRect& rect) = 0;
    virtual void SetCullMode(CullMode mode) = 0;
    virtual void SetFrontFacingWinding(Winding winding) = 0;
    /// The depth bias of the following draws: constant (in units of the depth format's resolution) and per slope;
    /// both 0: none. `clamp` bounds the bias where the driver can (0: unbounded).
    virtual void SetDepthBias(float depthBias, float slopeScale, float clamp) = 0;
    /// Triangles filled or drawn as their edges (where the driver draws edges; filled otherwise).
    virtual void SetTriangleFillMode(TriangleFillMode mode) = 0;
    /// Optional on the platform (`RespondsTo("setDepthClipMode:")`); clamping where the driver can, else clipping.
    virtual void SetDepthClipMode(DepthClipMode mode) = 0;
    /// The depth and stencil tests of the following draws; null: both pass and nothing is written. They act on the
    /// pass's depth and stencil attachments (none: no effect).
    virtual void SetDepthStencilState(DepthStencilState* state) = 0;
    /// The value both faces' stencil tests compare with and the Replace operation writes (0 when never set).
    virtual void SetStencilReferenceValue(uint32_t value) = 0;
    /// Refused with an error without a pipeline state or for a range outside a bound buffer.
    virtual void DrawPrimitives(PrimitiveType type, size_t vertexStart, size_t vertexCount, size_t instanceCount) = 0;
    virtual void DrawIndexedPrimitives(PrimitiveType type, size_t indexCount, IndexType indexType, Buffer* indexBuffer,
                                       size_t indexBufferOffset, size_t instanceCount, int32_t baseVertex) = 0;
    /// Arguments {vertex count, instance count, vertex start, base instance} (four 32-bit words) read by the GPU.
    virtual void DrawPrimitivesIndirect(PrimitiveType type, Buffer* indirectBuffer, size_t indirectBufferOffset) = 0;
    /// Arguments {index count, instance count, index start, base vertex, base instance} (five 32-bit words).
    virtual void DrawIndexedPrimitivesIndirect(PrimitiveType type, IndexType indexType, Buffer* indexBuffer,
                                               size_t indexBufferOffset, Buffer* indirectBuffer, size_t indirectBufferOffset) = 0;
    /// The factors of the following patch draws: per patch, half floats {3 edges, inside} for triangles (8 bytes),
    /// {4 edges, 2 inside} for quads (12 bytes), patch p of instance i at offset + i x instanceStride + p x size
    /// where the pipeline's factor step function steps per instance and per patch (each term only where it steps:
    /// with the constant step every patch reads the record at the offset); offset and stride are multiples of 4.
    virtual void SetTessellationFactorBuffer(Buffer* buffer, size_t offset, size_t instanceStride) = 0;
    /// Draws patches with a pipeline whose vertex function is a post-tessellation one: control point c of patch p
    /// is stage-input element p x numberOfPatchControlPoints + c. Refused with an error for another pipeline, a
    /// control-point count other than the function's, no factor buffer, factors the buffer does not hold for every
    /// drawn patch or a patch index buffer (not modelled).
    virtual void DrawPatches(size_t numberOfPatchControlPoints, size_t patchStart, size_t patchCount, Buffer* patchIndexBuffer,
                             size_t patchIndexBufferOffset, size_t instanceCount, size_t baseInstance) = 0;
    /// Draws encoded so far (tests).
    virtual int DrawCount() const = 0;
};

/// One render pass encoded by several render encoders, on any threads at once: the sub-encoders' commands run in
/// the order the sub-encoders were made, whatever order they are encoded and ended in. The pass's load actions
/// apply before the first sub-encoder's commands and its store actions after the last one's.
class ParallelRenderCommandEncoder : public CommandEncoder
{
public:
    /// A render encoder of the pass, placed after every one made before it. Null with an error once the parallel
    /// encoder was ended. Any thread.
    virtual Ref<RenderCommandEncoder> MakeRenderCommandEncoder() = 0;
    /// Decide store actions left Unknown in the pass descriptor; before EndEncoding.
    virtual void SetColorStoreAction(StoreAction action, int index) = 0;
    virtual void SetDepthStoreAction(StoreAction action) = 0;
    virtual void SetStencilStoreAction(StoreAction action) = 0;
    // EndEncoding records the pass. Every sub-encoder must have been ended: one that was not is reported as an error
    // and its commands are left out.
};

using CompletedHandler = std::function<void(CommandBuffer&)>;

class CommandBuffer : public Object
{
public:
    virtual CommandBufferStatus Status() const = 0;
    /// Reserves the buffer's place in its queue's execution order; once.
    virtual void Enqueue() = 0;
    /// Hands the buffer to the GPU in enqueue order; enqueues it first if needed. No encoder may be open.
    virtual void Commit() = 0;
    /// Runs `handler` once on the completion thread after the GPU work finished; before Commit.
    virtual void AddCompletedHandler(CompletedHandler handler) = 0;
    /// Returns once the buffer was submitted to the GPU. Waiting on a buffer that is uncommitted or held back
    /// by an uncommitted one would never return: that is reported as an error and the call returns at once.
    virtual void WaitUntilScheduled() = 0;
    /// Returns once the buffer completed and its handlers ran (same refusal as WaitUntilScheduled).
    virtual void WaitUntilCompleted() = 0;

    /// Encoders: one open at a time; opening a second is reported as an error and returns null.
    virtual Ref<BlitCommandEncoder> MakeBlitCommandEncoder() = 0;
    virtual Ref<ComputeCommandEncoder> MakeComputeCommandEncoder() = 0;
    /// Null with an error when an attachment's texture, slice or level is invalid.
    virtual Ref<RenderCommandEncoder> MakeRenderCommandEncoder(const RenderPassDescriptor& descriptor) = 0;
    /// A pass encoded by several render encoders (ParallelRenderCommandEncoder); the same refusals.
    virtual Ref<ParallelRenderCommandEncoder> MakeParallelRenderCommandEncoder(const RenderPassDescriptor& descriptor) = 0;
};
} // namespace metal
