// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceMetal: compute programs and their pipeline cache, per-dispatch constants and resources, direct and
// indirect dispatch, and the random-write targets draws bind.
#include "Runtime/GfxDevice/metal/MetalCompute.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Builds compute pipelines from program blobs, binds constants, textures and buffers for them, and
// dispatches them. SetComputeProgram ends the render pass, opens a fresh encoder and makes a
// program active; UpdateComputeConstantBuffers and UpdateComputeResources then bind for that
// active program, and a dispatch runs the program it is handed and ends the encoder, so bindings
// have to be made between the two. Pipelines are shared through m_ComputePipelines, while
// m_LastComputePipeline tells which one the open encoder already has. The random-write targets of
// draws are collected in MetalRandomWriteTargets and put in the binding tables before a draw.
constexpr size_t kComputeThreadGroupBytes = 12;
constexpr int kComputeStage = 0;
constexpr int kComputeFragmentStage = 2;
// Set in a random-write entry's flags when the entry is a texture; clear when it is a buffer.
// UpdateComputeResources sorts its targets by this bit.
constexpr uint32_t kComputeTextureBoundFlag = 1u << 31;

// The engine's ComputeProgram pointer is this record under another type; CreateComputeProgram
// makes the opposite cast. Null stays null, so callers can test the result.
MetalComputeProgram* AsMetalComputeProgram(ComputeProgram* program)
{
    return reinterpret_cast<MetalComputeProgram*>(program);
}

bool ComputeTargetIndexValid(int index)
{
    // The unsigned comparison covers both ends: -1 becomes 4294967295 and fails like any index
    // past the last slot.
    if (static_cast<unsigned>(index) < static_cast<unsigned>(MetalRandomWriteTargets::kSlots))
        return true;
    KORVA_WARNING("Random write target index out of bounds");
    return false;
}
} // namespace

void MetalRandomWriteTargets::SetTexture(int index, uint32_t id)
{
    if (!ComputeTargetIndexValid(index))
        return;
    // Only grows until Clear, so BeforeDrawCall can stop at the highest slot ever set. Setting id
    // 0 empties a slot without lowering it.
    highest = std::max(highest, index);
    textures[index] = id;
    buffers[index] = 0;
}

void MetalRandomWriteTargets::SetBuffer(int index, uint32_t id)
{
    if (!ComputeTargetIndexValid(index))
        return;
    highest = std::max(highest, index);
    buffers[index] = id;
    // A slot holds a texture or a buffer, not both. BeforeDrawCall looks at the texture first, so
    // an id left here would hide the new buffer.
    textures[index] = 0;
}

void MetalRandomWriteTargets::Clear()
{
    *this = MetalRandomWriteTargets();
}

// ---------------------------------------------------------------------------------------------------------------
// Programs and the pipeline cache.

namespace
{
/// The stage input of `key`: the vertex program's channels as attributes (at the program's attribute index, in the
/// declaration channel's format, at its offset, from the buffer of its stream), a layout per used stream stepping
/// by thread position (through the index buffer with an index type), a stride-0 stream as one value for all.
metal::StageInputOutputDescriptor ComputeStageInputDescription(const MetalComputePipelineKey& key)
{
    metal::StageInputOutputDescriptor description;
    const GpuProgram& program = *key.stageInputLayout;
    const uint32_t mask = static_cast<uint32_t>(program.m_InputChannelMask);
    bool streamUsed[4] = {};
    // Stops once no higher channel bit can be set: mask 5 visits channels 0, 1 and 2 and ends at
    // 3, since 8 > 5. An empty mask visits none.
    for (int c = 0; c < kVertexInputChannelCount && (1u << c) <= mask; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const VertexChannelsInfo::Channel& channel = key.vertexFormats->channels[c];
        const int attribute = program.m_ChannelValues[c];
        // Attribute and stream index fixed arrays below (streams have four entries), so a channel
        // outside either range is left out of the description.
        if (attribute < 0 || attribute >= metal::kMaxBufferBindings || channel.stream >= 4)
            continue;
        // Streams occupy consecutive buffer slots from firstBufferIndex: with a first index of 5,
        // stream 2 is fetched from buffer 7.
        description.attributes[attribute] = {MetalChannelVertexFormat(channel.format, channel.dimension), channel.offset,
                                             static_cast<uint32_t>(key.firstBufferIndex + channel.stream)};
        streamUsed[channel.stream] = true;
    }
    using Step = metal::StageInputStepFunction;
    for (int stream = 0; stream < 4; ++stream)
    {
        const uint32_t index = key.firstBufferIndex + stream;
        // A stream gets a layout only when it is bound (stride not 255) and some attribute above
        // reads from it.
        if (key.streamStrides[stream] == 255 || !streamUsed[stream] || index >= metal::kMaxBufferBindings)
            continue;
        if (key.streamStrides[stream] == 0)
            description.layouts[index] = {16, Step::Constant, 0};
        else
            description.layouts[index] = {key.streamStrides[stream],
                                          key.indexType != 0 ? Step::ThreadPositionInGridXIndexed : Step::ThreadPositionInGridX,
                                          1};
    }
    // The index buffer takes the slot just before the vertex streams, slot 4 when they start at 5,
    // so a key with an index type needs a firstBufferIndex of at least 1. Index type 4 means
    // 32-bit indices and any other non-zero value 16-bit ones.
    if (key.indexType != 0)
    {
        description.indexType = key.indexType == 4 ? metal::IndexType::UInt32 : metal::IndexType::UInt16;
        description.indexBufferIndex = key.firstBufferIndex - 1u;
    }
    return description;
}
} // namespace

// Looks the key up and builds the pipeline on a miss. A failure is stored as a null state, so a
// key that failed returns null from then on without another build or message. The cache entry
// keeps a reference; the caller gets a plain pointer.
metal::ComputePipelineState* GfxDeviceMetal::GetComputePipeline(const MetalComputePipelineKey& key, metal::Function* function)
{
    const auto found = m_ComputePipelines.find(key);
    if (found != m_ComputePipelines.end())
        return found->second.state.Get();
    const MetalCaps& caps = GetMetalCaps();
    std::string error;
    metal::Ref<metal::ComputePipelineState> state;
    // Only the descriptor can carry a label and a stage input; the other branch builds from the
    // function alone.
    if (caps.isOS9OrLater)
    {
        metal::ComputePipelineDescriptor descriptor;
        descriptor.computeFunction = metal::Ref<metal::Function>::Share(function);
        if (caps.hasFunctionLabels)
            descriptor.label = function->Label();
        if (key.stageInputLayout != nullptr)
        {
            descriptor.hasStageInput = true;
            descriptor.stageInputDescriptor = ComputeStageInputDescription(key);
        }
        state = metal::NewComputePipelineState(GetMTLDevice(), descriptor, &error);
    }
    else
        state = metal::NewComputePipelineStateWithFunction(GetMTLDevice(), function, &error);
    if (!state)
        PrintConsole("%s", ("Metal: Error creating compute pipeline state: " + error + "\n\n").c_str());
    ComputePipelineEntry& entry = m_ComputePipelines[key];
    // The key made in CreateComputeProgramNamed holds the function's address as a number. Keeping
    // the function with the entry stops a later function from being allocated at that address and
    // finding this pipeline.
    entry.function = metal::Ref<metal::Function>::Share(function);
    entry.state = state;
    return entry.state.Get();
}

ComputeProgram* GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, size_t size)
{
    return reinterpret_cast<ComputeProgram*>(CreateComputeProgramNamed(code, size, nullptr));
}

// The program record is allocated only once the pipeline exists, so the early null returns have no
// record to free.
MetalComputeProgram* GfxDeviceMetal::CreateComputeProgramNamed(const uint8_t* code, size_t size, const char* name)
{
    // Bit 14 of the shader capabilities is compute support; without it the call returns null and
    // prints nothing.
    if ((GetMetalCaps().shaderCapsFlags & (1u << 14)) == 0)
        return nullptr;
    if (code == nullptr || size < kComputeThreadGroupBytes)
    {
        PrintConsole("Metal: Failed to create compute library\n");
        return nullptr;
    }
    // The blob is source text followed by three 32-bit thread-group dimensions: 1012 bytes hold
    // 1000 bytes of source and 12 of sizes. A blob of exactly 12 bytes passes the check above with
    // an empty source.
    const size_t sourceSize = size - kComputeThreadGroupBytes;
    const std::string source(reinterpret_cast<const char*>(code), sourceSize);
    uint32_t threads[3];
    // Copied rather than read through a pointer, as the text can have any length and leave the
    // sizes unaligned.
    std::memcpy(threads, code + sourceSize, sizeof(threads));
    // Built as render programs are, without a render-pass remap: the source goes in unchanged.
    metal::Ref<metal::Library> library = CompileMetalLibrary(GetMTLDevice(), source, kMetalNoRemap);
    if (!library)
    {
        PrintConsole("Metal: Failed to create compute library\n");
        return nullptr;
    }
    metal::Ref<metal::Function> function = library->NewFunctionWithName("computeMain");
    if (!function)
    {
        PrintConsole("Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    // Has to precede GetComputePipeline, which copies the function's label into the pipeline
    // descriptor.
    if (name != nullptr && GetMetalCaps().hasFunctionLabels)
        function->SetLabel(name);
    // Only the function is filled in, so the key asks for a pipeline without stage input.
    MetalComputePipelineKey key;
    key.function = reinterpret_cast<uint64_t>(function.Get());
    metal::ComputePipelineState* pipeline = GetComputePipeline(key, function.Get());
    if (pipeline == nullptr)
        return nullptr;
    auto* program = KORVA_NEW(MetalComputeProgram, kMemGfxDevice)();
    program->pipeline = metal::Ref<metal::ComputePipelineState>::Share(pipeline);
    std::copy(threads, threads + 3, program->threadGroupSize);
    // Widening the first factor makes the product 64-bit: 65536 x 65536 x 1 gives 4294967296 where
    // 32 bits would give 0. A total above the pipeline's limit is reported, but the program is
    // still returned.
    const uint64_t total = static_cast<uint64_t>(threads[0]) * threads[1] * threads[2];
    if (total > pipeline->MaxTotalThreadsPerThreadgroup())
        PrintConsole("Metal: Compute shader (%s) has %d threads in a threadgroup which is more than the supported max of %d in "
                     "this device\n",
                     name != nullptr ? name : "", static_cast<int>(total),
                     static_cast<int>(pipeline->MaxTotalThreadsPerThreadgroup()));
    return program;
}

// Drops each trace of the program before freeing it and nulls the caller's pointer, so a second
// call with the same variable does nothing.
void GfxDeviceMetal::DestroyComputeProgram(ComputeProgram*& program)
{
    MetalComputeProgram* record = AsMetalComputeProgram(program);
    if (record == nullptr)
        return;
    // The record does not keep its key, so entries are found by their pipeline. This and the two
    // checks below read the record and must come before its deletion.
    std::erase_if(m_ComputePipelines, [record](const auto& entry) { return entry.second.state.Get() == record->pipeline.Get(); });
    // BindActiveComputePipeline would otherwise go on using the freed record.
    if (m_ActiveComputeProgram == record)
        m_ActiveComputeProgram = nullptr;
    // The pipeline is remembered by address alone; a later one at the same address would look
    // already set and never reach the encoder.
    if (m_LastComputePipeline == record->pipeline.Get())
        m_LastComputePipeline = nullptr;
    KORVA_DELETE(record, kMemGfxDevice);
    program = nullptr;
}

void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program)
{
    // Its stage-input pipelines name it in their keys; a later program at its address must not find them.
    std::erase_if(m_ComputePipelines, [program](const auto& entry) { return entry.first.stageInputLayout == program; });
    // The erased entries may include the remembered pipeline. Forgetting it regardless costs at
    // most one repeated SetComputePipelineState.
    m_LastComputePipeline = nullptr;
    GfxDeviceMetalBase::DestroyGpuProgram(program);
}

// ---------------------------------------------------------------------------------------------------------------
// The active program, its constants and resources.

void GfxDeviceMetal::InvalidateState()
{
    GfxDeviceMetalBase::InvalidateState();
    // Compute state is forgotten along with the base state, so whoever needs an active program has
    // to set it after this call.
    m_ActiveComputeProgram = nullptr;
    m_LastComputePipeline = nullptr;
}

void GfxDeviceMetal::SetComputeProgram(ComputeProgram* program)
{
    // Null is ignored, not taken as a request to unbind: the encoder and the active program stay
    // as they are.
    if (program == nullptr)
        return;
    // A Metal command buffer has one open encoder at a time, so the render pass must end before a
    // compute encoder starts. An open compute encoder is ended too, which gives the program a new
    // one.
    EndCurrentRenderPass(true);
    EndComputeEncoder();
    EnsureComputeEncoder();
    // Must run before the assignment below, because it clears m_ActiveComputeProgram.
    InvalidateState();
    m_ActiveComputeProgram = AsMetalComputeProgram(program);
}

metal::ComputeCommandEncoder* GfxDeviceMetal::BindActiveComputePipeline()
{
    return ComputeEncoderWithPipeline(m_ActiveComputeProgram);
}

// Returns the compute encoder with the program's pipeline set, or null without a program or an
// encoder. The pipeline is sent only when it differs from the last one, so repeated calls for one
// program are cheap.
metal::ComputeCommandEncoder* GfxDeviceMetal::ComputeEncoderWithPipeline(MetalComputeProgram* program)
{
    if (program == nullptr)
        return nullptr;
    EnsureCommandBuffer();
    // Tested before GetComputeEncoder, after which a newly opened encoder could not be told from
    // an old one.
    if (!GetRenderContext().computeEncoder)
        m_LastComputePipeline = nullptr; // a new encoder has no pipeline yet
    metal::ComputeCommandEncoder* encoder = GetComputeEncoder();
    if (encoder == nullptr)
        return nullptr;
    metal::ComputePipelineState* pipeline = program->pipeline.Get();
    if (pipeline != m_LastComputePipeline)
    {
        m_LastComputePipeline = pipeline;
        encoder->SetComputePipelineState(pipeline);
    }
    return encoder;
}

// Registers the bound buffers with the constant-buffer manager, writes their data, lets BindAll
// enter them in the context's binding tables and flushes the compute table to the encoder.
void GfxDeviceMetal::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data,
                                                  size_t dataSize, const uint32_t* offsets, const uint32_t* sizes,
                                                  const void* bindings)
{
    (void)ids;
    (void)dirtyMask; // constant data is uploaded for every dispatch
    // One bind index per buffer; a negative one means the buffer is not bound and is passed over.
    const auto* bindIndices = static_cast<const int32_t*>(bindings);
    if (bindIndices == nullptr || data == nullptr)
        return;
    MetalConstantBufferManager& constants = GetConstantBuffers();
    bool declared = false;
    int descriptors[32];
    // Keeps the index within the 32 descriptors; a negative count becomes 0.
    const int entries = std::clamp(count, 0, 32);
    for (int i = 0; i < entries; ++i)
    {
        descriptors[i] = -1;
        if (bindIndices[i] < 0)
            continue;
        // Added in 64 bits so the sum cannot wrap: offset 4294967295 with size 2 would come out as
        // 1 in 32 bits and pass.
        KORVA_FAIL_COND(static_cast<uint64_t>(offsets[i]) + sizes[i] > dataSize,
                        "UpdateComputeConstantBuffers: constant buffer %d (%u bytes at %u) outside the %zu data bytes", i,
                        sizes[i], offsets[i], dataSize);
        // Done once, just before the first registration, so a call that binds nothing leaves the
        // manager's earlier registrations alone.
        if (!declared)
            constants.ResetForPrograms();
        declared = true;
        descriptors[i] = constants.RegisterConstantBuffer(MakeConstantBufferKey(i, static_cast<int32_t>(sizes[i])),
                                                          static_cast<int32_t>(sizes[i]), 0, kComputeStage, bindIndices[i]);
    }
    if (!declared)
        return;
    for (int i = 0; i < entries; ++i)
        if (descriptors[i] >= 0)
            constants.Write(descriptors[i], 0, data + offsets[i], static_cast<int32_t>(sizes[i]));
    constants.BindAll(m_Context.bufferBindings);
    // Without an active program nothing is sent, and the slots stay marked dirty for a later
    // flush.
    if (metal::ComputeCommandEncoder* encoder = BindActiveComputePipeline())
        FlushComputeBuffers(*encoder);
}

// Enters a buffer in the table of the given stage and notes possible GPU writes; sending it to an
// encoder is a separate step. It serves dispatches as well as the draw targets of BeforeDrawCall.
// An id without a buffer is skipped.
void GfxDeviceMetal::BindComputeBuffer(uint32_t id, int stage, int index, bool randomWrite)
{
    BufferMetal* buffer = FindComputeBuffer(ComputeBufferID{id});
    if (buffer == nullptr)
        return;
    buffer->StampFrame(GetFrameCounters().frameIndex.load(std::memory_order_acquire));
    m_Context.bufferBindings[stage].Set(index, buffer->GetNativeBuffer(), buffer->GetRegionOffset());
    const metal::Ref<metal::CommandBuffer>& frame = GetRenderContext().commandBuffer;
    if (randomWrite)
    {
        // Remembers the command buffer that will do the write, so that a CPU read can wait for it,
        // as DispatchComputeProgramIndirect does.
        buffer->m_PendingRandomWrite = frame;
        buffer->m_GpuWritePending = true;
    }
    // Applies to read-only bindings as well: a buffer with a counter is marked as pending a GPU
    // write either way.
    if (buffer->HasCounter())
    {
        buffer->m_PendingCounterWrite = frame;
        buffer->m_GpuWritePending = true;
    }
}

void GfxDeviceMetal::FlushComputeBuffers(metal::ComputeCommandEncoder& encoder)
{
    // Sends the whole inclusive range, with any unchanged slots inside it: a range of 2 to 5 sends
    // four slots.
    MetalBufferBindings& bindings = m_Context.bufferBindings[kComputeStage];
    for (int index = bindings.dirtyMin; index <= bindings.dirtyMax; ++index)
        encoder.SetBuffer(bindings.buffers[index].Get(), bindings.offsets[index], index, bindings.lengths[index]);
    // Minimum above maximum is the empty range, so a flush with nothing new sends nothing.
    bindings.dirtyMin = MetalBufferBindings::kCount;
    bindings.dirtyMax = -1;
}

void GfxDeviceMetal::UpdateComputeResources(const void* resources)
{
    metal::ComputeCommandEncoder* encoder = BindActiveComputePipeline();
    if (encoder == nullptr || resources == nullptr)
        return;
    const auto& state = *static_cast<const ComputeShaderKernelState*>(resources);
    MetalTextureBindings& textures = GetTextureBindings();
    // Starts the compute stage's texture table afresh, so that it is filled from this kernel's
    // state alone.
    textures.ResetBindings(kComputeStage, kComputeStage);
    const int textureCount = std::clamp(state.textureCount, 0, kMaxComputeTextures);
    for (int i = 0; i < textureCount; ++i)
        if (state.textureIDs[i] != 0)
            textures.SetTexture(GetTextures(), kComputeStage, state.textureBindings[i].bindPoint,
                                state.textureBindings[i].samplerBindPoint, TextureID{state.textureIDs[i]});
    // The random-write entries are walked twice with the same count: here for those flagged as
    // textures, further down for the buffers.
    const int targetCount = std::clamp(state.randomWriteCount, 0, kMaxComputeRandomWriteTargets);
    // The top bit of the bind point is masked off to get the slot: 0x80000003 becomes 3. The -1
    // stands where a sampler bind point would go.
    for (int j = 0; j < targetCount; ++j)
        if ((state.randomWriteFlags[j] & kComputeTextureBoundFlag) != 0)
            textures.SetTexture(GetTextures(), kComputeStage,
                                static_cast<int>(static_cast<uint32_t>(state.randomWriteBindings[j].bindPoint) & 0x7FFFFFFFu), -1,
                                TextureID{state.randomWriteTextureIDs[j]});
    // Comes after both texture loops, since sampled and random-write textures go through the same
    // table.
    textures.ApplyStageToCompute(*encoder, kComputeStage);

    const int bufferCount = std::clamp(state.bufferCount, 0, kMaxComputeBuffers);
    for (int i = 0; i < bufferCount; ++i)
        BindComputeBuffer(state.bufferIDs[i], kComputeStage, state.bufferBindings[i].bindPoint, false);
    for (int j = 0; j < targetCount; ++j)
        if ((state.randomWriteFlags[j] & kComputeTextureBoundFlag) == 0)
            BindComputeBuffer(state.randomWriteBufferIDs[j], kComputeStage, state.randomWriteBindings[j].bindPoint, true);
    // Sends the read-only and random-write buffers recorded by the two loops above in one go.
    FlushComputeBuffers(*encoder);
}

// ---------------------------------------------------------------------------------------------------------------
// Dispatch.

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgram* program, int x, int y, int z)
{
    MetalComputeProgram* record = AsMetalComputeProgram(program);
    if (record != nullptr)
    {
        // Runs the program passed in, whether or not it is the active one; the helper switches the
        // pipeline if they differ.
        if (metal::ComputeCommandEncoder* encoder = ComputeEncoderWithPipeline(record))
        {
            const uint32_t* threads = record->threadGroupSize;
            // Negative counts become 0; cast directly, -1 would ask for 4294967295 groups.
            encoder->DispatchThreadgroups({static_cast<uint32_t>(std::max(x, 0)), static_cast<uint32_t>(std::max(y, 0)),
                                           static_cast<uint32_t>(std::max(z, 0))},
                                          {threads[0], threads[1], threads[2]});
        }
    }
    // Reached for a null program too, so the encoder is closed on return either way.
    EndComputeEncoder();
}

// Takes the group counts from a buffer: the GPU reads them where indirect dispatch is supported,
// otherwise the CPU reads them and issues a direct dispatch. Each way out ends the encoder,
// including the failures.
void GfxDeviceMetal::DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID args, uint32_t offset)
{
    MetalComputeProgram* record = AsMetalComputeProgram(program);
    // A null program leaves this null as well, so the one test below covers both a missing program
    // and an unknown buffer.
    BufferMetal* arguments = record != nullptr ? FindComputeBuffer(args) : nullptr;
    if (arguments == nullptr)
    {
        EndComputeEncoder();
        return;
    }
    arguments->StampFrame(GetFrameCounters().frameIndex.load(std::memory_order_acquire));
    // Three counts past the end of the buffer would be read outside it (on the CPU) or left to the GPU's bounds.
    if (static_cast<uint64_t>(offset) + kComputeThreadGroupBytes > arguments->GetDesc().size)
    {
        // In a 16-byte buffer, offset 4 still fits (4 + 12 = 16), while offset 8 would end at 20
        // and is refused here.
        KORVA_ERROR(
            "DispatchComputeProgramIndirect: 12 bytes of arguments at offset %u outside compute buffer '%s' of %llu bytes",
            offset, arguments->GetName().c_str(), static_cast<unsigned long long>(arguments->GetDesc().size));
        EndComputeEncoder();
        return;
    }
    // Relative to the buffer's region. The GPU path adds the region offset because it addresses
    // the native buffer; the CPU path adds this to the region's contents. With region offset 256,
    // counter offset 16 and offset 12, the GPU reads at 284 and the CPU at contents + 28.
    const size_t argumentsAt = arguments->GetCounterOffset() + offset;
    const metal::Size threads{record->threadGroupSize[0], record->threadGroupSize[1], record->threadGroupSize[2]};
    // The GPU fetches the counts when the dispatch executes, so earlier writes to the buffer need
    // no wait on the CPU here.
    if (GetMetalCaps().hasIndirectDraw)
    {
        if (metal::ComputeCommandEncoder* encoder = ComputeEncoderWithPipeline(record))
            encoder->DispatchThreadgroupsWithIndirectBuffer(arguments->GetNativeBuffer(),
                                                            arguments->GetRegionOffset() + argumentsAt, threads);
        EndComputeEncoder();
        return;
    }
    // The counts may come from a dispatch that has not run yet: its command buffer is committed and waited for
    // before they are read. That ends the encoder with this dispatch's bindings, so they are sent again.
    uint32_t counts[3] = {};
    if (arguments->m_PendingRandomWrite)
    {
        arguments->WaitForGpuWrite(*this, arguments->m_PendingRandomWrite);
        // The new encoder has no buffers, though the table still holds them. Marking all slots
        // dirty makes the flush below send the full table again.
        m_Context.bufferBindings[kComputeStage].dirtyMin = 0;
        m_Context.bufferBindings[kComputeStage].dirtyMax = MetalBufferBindings::kCount - 1;
        m_LastComputePipeline = nullptr;
        if (metal::ComputeCommandEncoder* encoder = ComputeEncoderWithPipeline(record))
        {
            GetTextureBindings().ApplyStageToCompute(*encoder, kComputeStage);
            FlushComputeBuffers(*encoder);
        }
    }
    // If the buffer has no CPU-visible contents, the counts stay 0 and the dispatch covers no
    // groups.
    if (const uint8_t* contents = arguments->GetRegionContents())
        std::memcpy(counts, contents + argumentsAt, sizeof(counts));
    // After the wait above this finds the encoder with its pipeline already set; without a pending
    // write it is the first request for one.
    if (metal::ComputeCommandEncoder* encoder = ComputeEncoderWithPipeline(record))
        encoder->DispatchThreadgroups({counts[0], counts[1], counts[2]}, threads);
    EndComputeEncoder();
}

// ---------------------------------------------------------------------------------------------------------------
// Random-write targets of draws.

void GfxDeviceMetal::BeforeDrawCall()
{
    // Enters the targets again for each draw, in the slots of their own index; empty slots are
    // passed over. Buffers go in as random-write, so they are marked with the frame's command
    // buffer.
    for (int index = 0; index <= m_RandomWriteTargets.highest; ++index)
    {
        if (m_RandomWriteTargets.textures[index] != 0)
            GetTextureBindings().SetTexture(GetTextures(), kComputeFragmentStage, index, -1,
                                            TextureID{m_RandomWriteTargets.textures[index]});
        else if (m_RandomWriteTargets.buffers[index] != 0)
            BindComputeBuffer(m_RandomWriteTargets.buffers[index], kComputeFragmentStage, index, true);
    }
    // Called last, so the targets are already in the binding tables when the base class prepares
    // the draw.
    GfxDeviceMetalBase::BeforeDrawCall();
}
