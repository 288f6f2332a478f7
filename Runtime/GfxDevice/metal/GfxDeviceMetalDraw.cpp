// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Draws of the Metal device: programs, per-draw state, buffer bindings, the draw forms and their statistics.
#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawBatch.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/RenderSurfaceUtility.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalStateObjects.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The values 0 to 5 are the topologies that DrawPrimitiveCount below also switches over, so a new
// one needs a case in both. Here an unknown value draws as triangles, while there it counts as
// zero primitives.
metal::PrimitiveType DrawPrimitiveType(int topology)
{
    switch (topology)
    {
    case 1:
        return metal::PrimitiveType::TriangleStrip;
    case 3:
        return metal::PrimitiveType::Line;
    case 4:
        return metal::PrimitiveType::LineStrip;
    case 5:
        return metal::PrimitiveType::Point;
    default:
        return metal::PrimitiveType::Triangle; // triangles, and quads as triangles
    }
}

// Feeds the triangle statistic only and has no influence on what is drawn. Lines and points are
// counted as primitives too, so they add to the same number as triangles.
int64_t DrawPrimitiveCount(int topology, int64_t elements)
{
    switch (topology)
    {
    case 0:
        return elements / 3;
    case 1:
        // A strip gets one triangle from each element after the second. The clamp keeps a strip of
        // one element at 0 instead of -1, which would lower the running total.
        return std::max<int64_t>(elements - 2, 0);
    case 2:
        // Four elements make one quad and one quad counts as two triangles. Clearing the lowest
        // bit drops an unfinished quad: 8 elements give 4, while 10 give 5 and then 4.
        return (elements / 2) & ~int64_t{1};
    case 3:
        return elements / 2;
    case 4:
        return std::max<int64_t>(elements - 1, 0);
    case 5:
        return elements;
    default:
        return 0;
    }
}
} // namespace

// Works in two passes over stages 1 to 5. The first stores the programs and registers their
// constant buffers, the second writes the prepared values. ApplyPreparedValues looks its buffers
// up by key, so they must be registered before any value is written. Index 0 of the arrays is not
// read.
void GfxDeviceMetalBase::SetShadersThreadable(GpuProgram* const* programs, const void* const* parameters,
                                              const uint8_t* const* preparedValues)
{
    EnsureRenderEncoder();
    MetalConstantBufferManager& constants = m_Context.constantBuffers;
    // Registrations of the previous programs go before the new ones are added, so this has to stay
    // ahead of the loop.
    constants.ResetForPrograms();
    for (int stage = 1; stage <= 5; ++stage)
    {
        GpuProgram* program = programs != nullptr ? programs[stage] : nullptr;
        // A failed or empty program binds nothing: draws with it are skipped.
        auto* metalProgram = dynamic_cast<GpuProgramMetal*>(program);
        // Storing null for a failed program lets later code test one pointer only: IsShaderActive
        // reports the stage as inactive, and ApplyDrawState returns false when the vertex program
        // is null.
        m_Programs[stage] = metalProgram != nullptr && !metalProgram->IsFailed() ? metalProgram : nullptr;
        // Parameters are kept only together with a usable program, so a non-null m_Parameters
        // entry set here implies a non-null m_Programs entry for the same stage.
        m_Parameters[stage] = m_Programs[stage] != nullptr && parameters != nullptr
                                  ? static_cast<const GpuProgramParameters*>(parameters[stage])
                                  : nullptr;
        if (m_Parameters[stage] == nullptr)
            continue;
        // The key is made from name and size together. ApplyPreparedValues builds it in the same
        // way to find the buffer again, so both places must change together.
        for (const ConstantBuffer& buffer : m_Parameters[stage]->GetConstantBuffers())
            constants.RegisterConstantBuffer(MakeConstantBufferKey(buffer.name, static_cast<int32_t>(buffer.size)),
                                             static_cast<int32_t>(buffer.size), buffer.kind, stage, buffer.bindIndex);
    }
    for (int stage = 1; stage <= 5; ++stage)
        if (m_Parameters[stage] != nullptr && preparedValues != nullptr && preparedValues[stage] != nullptr)
            ApplyPreparedValues(stage, *m_Parameters[stage], preparedValues[stage]);
}

namespace
{
// Takes the cursor by reference and moves it four bytes on. The copy through memcpy keeps the read
// valid when the packed bytes are not aligned for a 32-bit load.
uint32_t DrawReadWord(const uint8_t*& cursor)
{
    uint32_t word;
    std::memcpy(&word, cursor, sizeof(word));
    cursor += sizeof(word);
    return word;
}

/// Writes one value block of the packed values into descriptor `index` (-1: read past it only).
void DrawApplyValueBlock(MetalConstantBufferManager& constants, int index, const dynamic_array<ValueParameter>& values,
                         const uint8_t*& cursor)
{
    for (;;)
    {
        // A header packs the parameter's position in its low 16 bits and the element count in its
        // high 16 bits. 0x00030002 means three elements for the parameter at position 2. The end
        // mark 0x0000FFFF is position 65535 with count 0.
        const uint32_t header = DrawReadWord(cursor);
        if (header == 0x0000FFFFu)
            return;
        const uint32_t position = header & 0xFFFFu;
        const uint32_t count = header >> 16;
        if (position >= values.size())
            return; // a block that does not match the layout: stop rather than read garbage
        const ValueParameter& value = values[position];
        const bool matrix = (value.flags & kValueParamMatrix) != 0;
        const bool scalar = !matrix && value.columns == 1;
        // Size of one element in the packed values, which differs from its size in the constant
        // buffer. A vector takes four floats here whatever its column count, so a two-column
        // vector is read as 8 bytes out of a 16-byte element.
        const uint32_t sourceBytes = matrix ? 64 : scalar ? 4 : 16;
        // Members in the constant buffer: matrices 64 bytes, scalars 4, two-column vectors 8, wider vectors 16.
        const int floatsPerElement = matrix ? 16 : scalar ? 1 : value.columns <= 2 ? 2 : 4;
        // Bytes per component in the constant buffer. The source holds floats for all types, so
        // the conversion to the narrower ones is left to WriteTypedConstants.
        const int typeSize = value.type == 2 ? 1 : (value.type == 3 || value.type == 4) ? 2 : 4;
        // Distance between array elements in the constant buffer. A three-column vector is spaced
        // like a four-column one: with 2-byte components that is 4 * 2 = 8 bytes, with 4-byte
        // components 16. Matrices take 64 bytes whatever the type.
        const int32_t memberStride = matrix ? 64 : scalar ? typeSize : (value.columns <= 2 ? 2 : 4) * typeSize;
        for (uint32_t element = 0; element < count; ++element)
        {
            // Only the first floatsPerElement entries are filled. The rest stay uninitialized,
            // which is why the same count goes along to WriteTypedConstants.
            float floats[16];
            std::memcpy(floats, cursor + element * sourceBytes, static_cast<size_t>(floatsPerElement) * 4);
            WriteTypedConstants(constants, index, value.type, value.index + static_cast<int32_t>(element) * memberStride, floats,
                                floatsPerElement);
        }
        // Steps over the source elements, not over the bytes written. Three two-column vectors
        // move the cursor 48 bytes, although they fill only 24 in a buffer with 4-byte components.
        cursor += count * sourceBytes;
    }
}
} // namespace

// Reads the packed values front to back with a single cursor: the loose values, one block per
// constant buffer in the order of GetConstantBuffers, the textures, then the compute buffers.
// Nothing in the data names a section, so the reading order here must equal the order in which
// PrepareValues packs them.
void GfxDeviceMetalBase::ApplyPreparedValues(int stage, const GpuProgramParameters& parameters, const uint8_t* values)
{
    MetalConstantBufferManager& constants = m_Context.constantBuffers;
    const uint8_t* cursor = values;
    // Values outside any constant buffer have no descriptor to go to. The block is still walked,
    // because the cursor must stand at the first constant buffer's block afterwards.
    DrawApplyValueBlock(constants, -1, parameters.GetValueParams(), cursor);
    for (const ConstantBuffer& buffer : parameters.GetConstantBuffers())
    {
        // The lookup may give a negative index when no such buffer is registered. The block is
        // read all the same to keep the cursor in step for the buffers after it.
        const int index = constants.FindConstantBuffer(MakeConstantBufferKey(buffer.name, static_cast<int32_t>(buffer.size)));
        DrawApplyValueBlock(constants, index, buffer.values, cursor);
    }
    // The texture section follows the value blocks: a count, then the bindings of the program's texture parameters.
    const uint32_t textureCount = DrawReadWord(cursor);
    // More textures than the program has parameters means that the data does not belong to this
    // layout. The function ends here, so the compute buffers behind the textures are not read
    // either.
    if (textureCount > parameters.GetTextureParams().size())
        return;
    if (textureCount != 0)
    {
        // The bindings are copied into an array of their own because the packed bytes give no
        // guarantee of the alignment that GfxTextureBinding needs when read through a pointer.
        dynamic_array<GfxTextureBinding> bindings(kMemTempAlloc);
        bindings.resize_uninitialized(textureCount);
        std::memcpy(bindings.data(), cursor, textureCount * sizeof(GfxTextureBinding));
        SetTextures(static_cast<ShaderType>(stage), static_cast<int>(textureCount), bindings.data());
        cursor += textureCount * sizeof(GfxTextureBinding);
    }
    // Then the compute buffers the properties name: {parameter position, ComputeBufferID} pairs, ended by ~0.
    const dynamic_array<BufferParameter>& buffers = parameters.GetBufferParams();
    // The end mark is a single word in the place of a position, with no ID after it. Hence the
    // position is tested before the ID is read.
    for (uint32_t position = DrawReadWord(cursor); position != 0xFFFFFFFFu; position = DrawReadWord(cursor))
    {
        // The ID is read before the position is checked, so a pair that is ignored below is still
        // consumed and the next read starts at a position again.
        const uint32_t id = DrawReadWord(cursor);
        if (position < buffers.size() && buffers[position].index >= 0)
            BindDrawComputeBuffer(stage, id, buffers[position].index);
    }
}

// Packs the sheet once per stage into the form ApplyPreparedValues reads, then applies it at once.
// It relies on SetShadersThreadable having registered the constant buffers of the current
// programs, and overwrites values set earlier for the same parameters.
void GfxDeviceMetalBase::ApplyShaderProperties(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    EnsureRenderEncoder();
    for (int stage = 1; stage <= 5; ++stage)
    {
        if (m_Programs[stage] == nullptr || m_Parameters[stage] == nullptr)
            continue;
        dynamic_array<uint8_t> values(kMemTempAlloc);
        m_Parameters[stage]->PrepareValues(properties, values);
        ApplyPreparedValues(stage, *m_Parameters[stage], values.data());
    }
}

// Fills the built-in matrices that the current programs declare. BeforeDrawCall runs it ahead of
// BindAll, so that the values are in the constant buffers before their regions are bound.
void GfxDeviceMetalBase::WriteBuiltinMatrices()
{
    Matrix4x4f matrices[GpuProgramParameters::kBuiltinMatrixSlotCount];
    // The matrices, two inversions among them, are computed at the first slot that really needs
    // one. A draw whose programs use no built-in matrix skips that work, and a draw with several
    // stages does it once.
    bool computed = false;
    MetalConstantBufferManager& constants = m_Context.constantBuffers;
    for (int stage = 1; stage <= 5; ++stage)
    {
        const GpuProgramParameters* parameters = m_Parameters[stage];
        if (parameters == nullptr)
            continue;
        for (int slot = 0; slot < GpuProgramParameters::kBuiltinMatrixSlotCount; ++slot)
        {
            // The slot number is also the index into the local matrices array, so the order in
            // which that array is filled below is fixed by the slot order of GpuProgramParameters.
            // A negative index marks a slot the program does not use.
            const BuiltinMatrixBinding& binding = parameters->GetBuiltinMatrixSlot(slot);
            if (binding.index < 0)
                continue;
            const int index = constants.FindConstantBuffer(binding.constantBuffer);
            if (index < 0)
                continue;
            if (!computed)
            {
                // World, its inverse, view, its inverse, projection, view-projection.
                matrices[0] = m_WorldMatrix;
                // A world matrix without an inverse, such as one with a zero scale, gives the
                // identity here instead of whatever the failed inversion left behind.
                if (!Matrix4x4f::InvertAffine(m_WorldMatrix, matrices[1]))
                    matrices[1].SetIdentity();
                matrices[2] = m_BuiltinParamValues.matrices[kShaderMatView];
                if (!Matrix4x4f::InvertFull(matrices[2], matrices[3]))
                    matrices[3].SetIdentity();
                matrices[4] = m_BuiltinParamValues.matrices[kShaderMatProj];
                matrices[5] = matrices[4];
                // View-projection is built from the two matrices read just above, so within one
                // draw it agrees with the view and projection written beside it.
                matrices[5].MultiplyBy(matrices[2]);
                computed = true;
            }
            constants.Write(index, binding.index, matrices[slot].GetPtr(), 64); // unchanged matrices cost a comparison
        }
    }
}

// The range test comes first because the value is used as an array index. A stage whose program
// failed counts as inactive, as SetShadersThreadable stores null for it.
bool GfxDeviceMetalBase::IsShaderActive(ShaderType shaderType) const
{
    return shaderType >= 1 && shaderType <= 5 && m_Programs[shaderType] != nullptr;
}

// Removes all references to the program before the base class destroys it. The loop covers all six
// entries, since one program object may be set for more than one stage.
void GfxDeviceMetalBase::DestroyGpuProgram(GpuProgram* program)
{
    for (int stage = 0; stage < 6; ++stage)
        if (m_Programs[stage] != nullptr && m_Programs[stage] == program)
        {
            m_Programs[stage] = nullptr;
            m_Parameters[stage] = nullptr;
        }
    // The next ApplyDrawState compares its pipeline with this pointer. Without the reset, a new
    // pipeline that happened to be created at a freed one's address would look as if it were
    // already set.
    m_CurrentPipeline = nullptr;
    GfxThreadableDevice::DestroyGpuProgram(program);
}

void GfxDeviceMetalBase::DestroySubProgram(void* subProgram)
{
    DestroySubProgramObject(subProgram);
}

// Sends the buffer slots changed since the last call to the render encoder, for kind 1 (vertex)
// and kind 2 (fragment). With no encoder open it returns before MarkApplied, so the changes stay
// marked and go out at a later call.
void GfxDeviceMetalBase::FlushBuffers()
{
    if (!m_Context.encoderOpen)
        return;
    metal::RenderCommandEncoder& encoder = *m_Context.renderEncoder;
    const bool offsetUpdates = GetMetalCaps().hasBufferOffsetUpdate != 0;
    for (int kind = 1; kind <= 2; ++kind)
    {
        MetalBufferBindings& bindings = m_Context.bufferBindings[kind];
        const int first = bindings.dirtyMin;
        // The dirty range is inclusive at both ends: dirtyMin 2 and dirtyMax 5 give 4 slots. A
        // range with its end below its start gives zero or less, which means that nothing changed.
        const int count = bindings.dirtyMax - first + 1;
        if (count <= 0)
            continue;
        const bool vertex = kind == 1;
        // A single slot that keeps its buffer and changes only its offset takes the cheaper offset
        // call. bufferDirtyMax below zero tells that no buffer object changed in this range.
        if (count == 1 && bindings.bufferDirtyMax < 0 && offsetUpdates)
        {
            if (vertex)
                encoder.SetVertexBufferOffset(bindings.offsets[first], first);
            else
                encoder.SetFragmentBufferOffset(bindings.offsets[first], first);
        }
        else if (count == 1)
        {
            if (vertex)
                encoder.SetVertexBuffer(bindings.buffers[first].Get(), bindings.offsets[first], first, bindings.lengths[first]);
            else
                encoder.SetFragmentBuffer(bindings.buffers[first].Get(), bindings.offsets[first], first, bindings.lengths[first]);
        }
        else
        {
            // The changed slots go in one call, the unchanged ones between them with what they hold.
            metal::Buffer* buffers[MetalBufferBindings::kCount];
            size_t offsets[MetalBufferBindings::kCount];
            size_t lengths[MetalBufferBindings::kCount];
            for (int i = 0; i < count; ++i)
            {
                buffers[i] = bindings.buffers[first + i].Get();
                offsets[i] = bindings.offsets[first + i];
                lengths[i] = bindings.lengths[first + i];
            }
            if (vertex)
                encoder.SetVertexBuffers(buffers, offsets, lengths, first, count);
            else
                encoder.SetFragmentBuffers(buffers, offsets, lengths, first, count);
        }
        // Clears the dirty range once the encoder holds the same bindings. Skipping it would send
        // the slots again at the following draw.
        bindings.MarkApplied();
    }
}

// Applies textures and samplers for stages 1 and 2, vertex and fragment. The patch kernel takes
// the vertex stage's textures separately, in DrawTessellated.
void GfxDeviceMetalBase::ApplyTextureBindings()
{
    const bool singleSamplerCalls = GetMetalCaps().isNVIDIA != 0;
    m_TextureBindings->ApplyStage(1, 1, m_Context.renderEncoder.Get(), false, singleSamplerCalls);
    m_TextureBindings->ApplyStage(2, 2, m_Context.renderEncoder.Get(), false, singleSamplerCalls);
}

// The order matters: the matrices are written into the constant buffers, BindAll turns those
// buffers into slot bindings, and FlushBuffers hands the slots to the encoder. A constant written
// after BindAll would not be covered by this call.
void GfxDeviceMetalBase::BeforeDrawCall()
{
    ApplyTextureBindings();
    WriteBuiltinMatrices();
    // Side by side, the first eye's viewport and scissor.
    m_Stereo.BeforeDrawCall();
    m_Context.constantBuffers.BindAll(m_Context.bufferBindings);
    FlushBuffers();
}

// Brings the encoder to the state a draw needs and fills outKey. False means that the caller must
// not draw. With callBeforeDraw the per-draw constants and bindings are prepared too; callers that
// have already done this pass false.
bool GfxDeviceMetalBase::ApplyDrawState(VertexDeclaration* declaration, const uint32_t* strides, int streamCount,
                                        bool callBeforeDraw, metal::PipeKey* outKey)
{
    EnsureRenderEncoder();
    if (!m_Context.encoderOpen)
        return false;
    // Cleared as soon as the stencil state may write, before it is known whether the draw takes
    // place. A wrong "not zero" is harmless here, while a wrong "zero" would claim contents that
    // are no longer there.
    if (m_Context.stencil != nullptr && MetalStencilMayWrite(*m_Context.stencil))
        m_Context.stencilKnownZero = false;
    metal::PipeKey& key = *outKey;
    // Zeroes the padding bytes as well as the fields. DrawBatch compares keys with memcmp, where
    // leftover padding would make equal keys differ.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.vertexProgram = m_Programs[1];
    key.fragmentProgram = m_Programs[2];
    key.vertexDeclaration = declaration;
    key.blendState = m_Context.blend;
    key.outputRemap = m_RemapKey;
    key.formatSetIndex = m_Context.formatKeyIndex;
    // Vertex streams follow the vertex program's buffers and constant buffers in the buffer argument table.
    if (const GpuProgramParameters* vertexParameters = m_Parameters[1])
        key.firstVertexBufferIndex =
            static_cast<uint16_t>(vertexParameters->GetBufferParams().size() + vertexParameters->GetConstantBuffers().size());
    // A stream the draw does not supply gets 255. The stride is held in one byte, so 255 cannot
    // serve as a real stride.
    for (int stream = 0; stream < 4; ++stream)
        key.streamStrides[stream] = stream < streamCount && strides != nullptr ? static_cast<uint8_t>(strides[stream]) : 255;
    // Tested only after the key is filled, so that DrawBatch can still use the key to report which
    // programs it skipped.
    if (m_Programs[1] == nullptr)
        return false;
    // Set before the pipeline is requested because it is part of the key. DrawWithInstanceFactor,
    // DrawRanges and the indirect draws read it again to choose or refuse the patch path.
    key.tessellated = m_Programs[1]->DrawsPatches() ? 1 : 0;
    metal::RenderPipelineState* pipeline = m_Programs[1]->GetPipelineState(key);
    if (pipeline == nullptr)
        return false;
    // Runs only once a pipeline is known to exist, so a draw that is going to be skipped does not
    // write constants or bind textures.
    if (callBeforeDraw)
        BeforeDrawCall();
    if (pipeline != m_CurrentPipeline)
    {
        m_Context.renderEncoder->SetRenderPipelineState(pipeline);
        m_CurrentPipeline = pipeline;
    }
    // The two switches cancel each other: with both on, or both off, faces keep their normal
    // order. Only one of them being on swaps front and back.
    const bool flipped = m_GlobalInvertCulling != m_ObjectInvertCulling;
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        MetalDepthStencilKey dsKey;
        // Zeroed as a whole for the same reason as the pipeline key: it is looked up in a cache,
        // and padding must not tell equal keys apart.
        std::memset(static_cast<void*>(&dsKey), 0, sizeof(dsKey));
        dsKey.depth = m_Context.depth;
        dsKey.stencil = m_Context.stencil;
        dsKey.faceOrderFlag = IsInvertProjectionMatrix() ? 1 : 0;
        dsKey.swapStencilFaces = flipped ? 1 : 0;
        // Depth is written only into a pass with a depth attachment, stencil tested only in one with a stencil one.
        const bool hasDepth = m_Context.hasDescriptor && static_cast<bool>(m_Context.descriptor.depthAttachment.texture);
        const bool hasStencil = m_Context.hasDescriptor && static_cast<bool>(m_Context.descriptor.stencilAttachment.texture);
        dsKey.depthWriteAllowed = hasDepth ? 1 : 0;
        dsKey.stencilAllowed = hasStencil ? 1 : 0;
        // The cache gives the state for an equal key and is handed a function to create a new one.
        // The lambda takes the device and the capability as captures because the key does not
        // carry them.
        if (GfxDeviceMetal* device = GetMetalDevice())
        {
            const bool swapWhenFlipped = GetMetalCaps().swapStencilFacesWhenFlipped != 0;
            metal::Device& mtlDevice = m_Device;
            m_LastDepthStencil =
                device->GetDepthStencilCache().Get(dsKey, [&mtlDevice, swapWhenFlipped](const MetalDepthStencilKey& k)
                                                   { return CreateMetalDepthStencilState(mtlDevice, k, swapWhenFlipped); });
            // The cache keeps its states immutable; the encoder only retains the one it is given.
            m_Context.renderEncoder->SetDepthStencilState(const_cast<metal::DepthStencilState*>(m_LastDepthStencil));
        }
        // The reference value is not part of the cached state and is sent on its own. It goes out
        // only inside this block, so a change of the reference has to set m_DepthStencilDirty.
        // Negative values become 0 before the cast to unsigned.
        m_Context.renderEncoder->SetStencilReferenceValue(static_cast<uint32_t>(std::max(m_Context.stencilReference, 0)));
    }
    // Without a raster state the flag stays set, so the work is done at the first draw that has
    // one.
    if (m_RasterDirty && m_Context.raster != nullptr)
    {
        m_RasterDirty = false;
        // A forced mode of zero or more replaces the raster state's own; a negative one leaves
        // that in charge. Mode 1 culls front faces, 2 culls back faces, and other values cull
        // nothing.
        const int cull = m_ForceCullMode >= 0 ? m_ForceCullMode : m_Context.raster->cullMode;
        metal::CullMode mode = metal::CullMode::None;
        // Flipping swaps the culled side instead of the winding: mode 2 normally culls back faces
        // and culls front faces when flipped. The winding below depends on the projection flip
        // alone, so the two corrections can apply together.
        if (cull == 1)
            mode = flipped ? metal::CullMode::Back : metal::CullMode::Front;
        else if (cull == 2)
            mode = flipped ? metal::CullMode::Front : metal::CullMode::Back;
        m_Context.renderEncoder->SetCullMode(mode);
        m_Context.renderEncoder->SetFrontFacingWinding(IsInvertProjectionMatrix() ? metal::Winding::CounterClockwise
                                                                                  : metal::Winding::Clockwise);
        float globalBias = 0.0f;
        float globalSlope = 0.0f;
        GetGlobalDepthBias(&globalBias, &globalSlope);
        // The depth buffer is reversed: a bias towards the viewer raises the stored depth.
        m_Context.renderEncoder->SetDepthBias(-(static_cast<float>(m_Context.raster->depthBias) + globalBias),
                                              -(m_Context.raster->slopeScaledDepthBias + globalSlope), 0.0f);
        // Depth clamping is an optional method of the platform's encoders.
        if (m_Device.RespondsTo("setDepthClipMode:"))
            m_Context.renderEncoder->SetDepthClipMode(m_Context.raster->depthClip == 0 ? metal::DepthClipMode::Clamp
                                                                                       : metal::DepthClipMode::Clip);
        m_Context.renderEncoder->SetTriangleFillMode(m_Wireframe ? metal::TriangleFillMode::Lines
                                                                 : metal::TriangleFillMode::Fill);
    }
    return true;
}

// Draws a list of ranges that share buffers and state. ApplyDrawState prepares the first eye here,
// then the stereo object runs the draw through m_PendingDraw, from which DrawWithInstanceFactor
// takes its arguments.
void GfxDeviceMetalBase::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                     const uint32_t* strides, int vertexBufferCount, const DrawBuffersRange* ranges,
                                     int rangeCount, VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    metal::PipeKey key;
    if (!ApplyDrawState(declaration, strides, vertexBufferCount, true, &key))
        return;
    // The record holds the caller's raw pointers and is valid only during the dispatch. It is
    // cleared right after, so that no later draw can pick up arrays that have gone.
    m_PendingDraw = PendingDraw{};
    m_PendingDraw.indexBuffer = indexBuffer;
    m_PendingDraw.indexStride = indexStride;
    m_PendingDraw.vertexBuffers = vertexBuffers;
    m_PendingDraw.strides = strides;
    m_PendingDraw.vertexBufferCount = vertexBufferCount;
    m_PendingDraw.ranges = ranges;
    m_PendingDraw.rangeCount = rangeCount;
    m_PendingDraw.declaration = declaration;
    m_Stereo.DispatchDraw();
    m_PendingDraw = PendingDraw{};
    AfterDrawCall();
}

// Issues the pending draw. Any factor above 1 becomes a shift of one, which doubles the instances:
// 3 instances turn into 3 << 1 = 6. The factor is not used as a multiplier beyond two.
void GfxDeviceMetalBase::DrawWithInstanceFactor(int instanceFactor)
{
    const PendingDraw& draw = m_PendingDraw;
    const int shift = instanceFactor > 1 ? 1 : 0;
    metal::PipeKey key;
    // A missing declaration is accepted only for null geometry. State is applied again because it
    // may have changed since the first preparation, but without BeforeDrawCall, which the caller
    // has already run.
    if ((draw.declaration == nullptr && !draw.nullGeometry) ||
        !ApplyDrawState(draw.declaration, draw.strides, draw.vertexBufferCount, false, &key))
        return;
    if (!draw.nullGeometry)
    {
        DrawRanges(key, draw.indexBuffer, draw.indexStride, draw.vertexBuffers, draw.strides, draw.vertexBufferCount, draw.ranges,
                   draw.rangeCount, shift);
        return;
    }
    // Returns without setting drawnInstances. It stays 0, and DrawNullGeometryCore takes this as
    // the sign not to count the draw a second time.
    if (key.tessellated != 0)
    {
        // A program drawing patches runs its patch kernel over the null geometry's vertices (or indices) as one range;
        // the tessellated draw counts its own statistics.
        auto* indices = static_cast<BufferMetal*>(draw.indexBuffer);
        const uint32_t indexStride = indices != nullptr && indices->GetDesc().stride == 4 ? 4 : 2;
        DrawBuffersRange range{};
        range.topology = draw.topology;
        // The same number goes into both counts, as DrawTessellated picks the one that fits:
        // indexCount with an index buffer, vertexCount without.
        range.vertexCount = range.indexCount = static_cast<uint32_t>(std::max(draw.vertexCount, 0));
        range.instanceCount = static_cast<uint32_t>(std::max(draw.instanceCount, 1));
        // Ranges give the start in bytes, the pending draw gives it in indices. First index 6 in a
        // 16-bit buffer becomes byte 12.
        range.firstIndexByte = indices != nullptr ? static_cast<uint32_t>(draw.firstIndex) * indexStride : 0;
        DrawTessellatedWithOverlay(key, indices, indexStride, nullptr, nullptr, 0, &range, 1, shift);
        return;
    }
    // The other eye's buffers (its eye index) before its draw.
    FlushBuffers();
    const int instances = std::max(draw.instanceCount, 1) << shift;
    if (auto* indices = static_cast<BufferMetal*>(draw.indexBuffer))
    {
        const bool wide = indices->GetDesc().stride == 4;
        m_Context.renderEncoder->DrawIndexedPrimitives(
            DrawPrimitiveType(draw.topology), static_cast<size_t>(draw.vertexCount),
            wide ? metal::IndexType::UInt32 : metal::IndexType::UInt16, indices->GetNativeBuffer(),
            indices->GetDataOffset() + static_cast<size_t>(draw.firstIndex) * (wide ? 4 : 2), static_cast<size_t>(instances), 0);
    }
    else
        m_Context.renderEncoder->DrawPrimitives(DrawPrimitiveType(draw.topology), 0, static_cast<size_t>(draw.vertexCount),
                                                static_cast<size_t>(instances));
    // Reports the instances back to DrawNullGeometryCore, which reads the value after the dispatch
    // and does the counting.
    m_PendingDraw.drawnInstances = instances;
}

// Records the rectangle as both the requested and the effective viewport. Without an open encoder
// only the record changes.
void GfxDeviceMetalBase::SetViewportForStereo(const RectInt& rect)
{
    m_Context.viewport = m_Context.requestedViewport = rect;
    if (m_Context.encoderOpen)
        m_Context.renderEncoder->SetViewport({static_cast<double>(rect.x), static_cast<double>(rect.y),
                                              static_cast<double>(rect.width), static_cast<double>(rect.height), 0.0, 1.0});
}

// Can only switch the scissor on. Passing false leaves the current setting as it is.
void GfxDeviceMetalBase::EnableScissorForStereo(bool enable)
{
    if (enable)
        m_Context.scissorEnabled = true;
}

// Keeps the rectangle in two forms: as requested, and converted for the first color target's
// orientation. The encoder gets the converted one, and only when an encoder is open and the
// scissor is enabled.
void GfxDeviceMetalBase::SetScissorRectForStereo(const RectInt& rect)
{
    m_Context.requestedScissor = rect;
    const RectInt converted = FlipRectForSurface(m_Context.targets.color[0], rect);
    m_Context.scissor = converted;
    if (m_Context.encoderOpen && m_Context.scissorEnabled)
        m_Context.renderEncoder->SetScissorRect(
            {static_cast<uint32_t>(std::max(converted.x, 0)), static_cast<uint32_t>(std::max(converted.y, 0)),
             static_cast<uint32_t>(std::max(converted.width, 0)), static_cast<uint32_t>(std::max(converted.height, 0))});
}

// Writes the eye index and, unless onlyEyeIndex is set, the per-eye matrices, then updates the
// slot bindings. It does not send them: a FlushBuffers must follow before the draw, as in
// DrawWithInstanceFactor and DrawStereoPasses.
void GfxDeviceMetalBase::UpdateStereoConstants(int eye, bool onlyEyeIndex)
{
    MetalConstantBufferManager& constants = m_Context.constantBuffers;
    // Drawing both eyes at once has no single index, so the shader gets 0.
    const int32_t eyeIndex = eye == kStereoscopicEyeBoth ? 0 : eye;
    constants.Write(constants.GetStereoEyeIndexIndex(), 0, &eyeIndex, sizeof(eyeIndex));
    if (onlyEyeIndex)
    {
        // The short way for a change of the eye index alone: only the per-draw slot is bound
        // again, and the stereo globals keep their contents.
        constants.BindPerDrawSlot(m_Context.bufferBindings);
        return;
    }
    const int globals = constants.GetStereoGlobalsIndex();
    if (globals >= 0)
    {
        // Matrices and vectors one by one: a piece equal to what the bound region holds is compared, not copied.
        const uint8_t* block = m_Stereo.GetBlock(eye != kStereoscopicEyeBoth ? 1 : 0);
        const auto write = [&constants, globals, block](int32_t offset, int32_t length)
        { constants.Write(globals, offset, block + offset, length); };
        // Both eyes' entries lie side by side, so k selects the eye: its matrices start 64 * k
        // bytes after the first eye's, its vectors 16 * k. Source and destination use the same
        // offsets, so the block must have the constant buffer's layout.
        for (int32_t k = 0; k < 2; ++k)
        {
            for (const int32_t matrices :
                 {kStereoBlockProjection, kStereoBlockView, kStereoBlockInverseView, kStereoBlockViewProjection,
                  kStereoBlockExtraB, kStereoBlockExtraC, kStereoBlockExtraA, kStereoBlockCameraToWorld})
                write(matrices + 64 * k, 64);
            for (const int32_t vectors : {kStereoBlockCameraPosition, kStereoBlockScaleOffset})
                write(vectors + 16 * k, 16);
        }
    }
    constants.BindAll(m_Context.bufferBindings);
}

// The base class runs first because the matrices passed on are read from m_BuiltinParamValues
// after it has handled the change. SetProjectionMatrix and UpdateViewProjectionMatrix below keep
// the same order.
void GfxDeviceMetalBase::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::SetViewMatrix(matrix);
    const Matrix4x4f* matrices = m_BuiltinParamValues.matrices;
    m_Stereo.UploadMonoViewMatrices(matrices[kShaderMatView], matrices[kShaderMatInvView], matrices[kShaderMatViewProj]);
}

void GfxDeviceMetalBase::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::SetProjectionMatrix(matrix);
    m_Stereo.UploadMonoProjection(m_BuiltinParamValues.matrices[kShaderMatProj]);
}

void GfxDeviceMetalBase::UpdateViewProjectionMatrix()
{
    GfxThreadableDevice::UpdateViewProjectionMatrix();
    m_Stereo.UploadMonoViewProjection(m_BuiltinParamValues.matrices[kShaderMatViewProj]);
}

// Runs `draw` once, or once per eye with a flip between. Mode 1 always takes the per-eye way; mode
// 2 takes it only when the caller passes instancedPerEye. The indirect draws use this, since their
// instance count lies in a buffer and cannot be doubled by a shift.
template <class Draw> void GfxDeviceMetalBase::DrawStereoPasses(bool instancedPerEye, const Draw& draw)
{
    // Counts as mode 0, a single plain draw, when stereo is off or the mono eye is active.
    const int mode = m_Stereo.IsStereoEnabled() && m_Stereo.m_ActiveEye != kStereoscopicEyeMono ? m_Stereo.GetMode() : 0;
    if (mode != 1 && !(mode == 2 && instancedPerEye))
    {
        draw();
        return;
    }
    const int activeEye = m_Stereo.m_ActiveEye;
    // Bit 0 stands for the left eye and bit 1 for the right, so both eyes give 3.
    const int eyeMask = activeEye == kStereoscopicEyeBoth ? 3 : (activeEye == kStereoscopicEyeRight ? 2 : 1);
    // Starts with the eye whose state is already applied, which saves a flip. If the right eye was
    // drawn last, the order is right, then left.
    const int first = m_Stereo.GetAppliedEye() == kStereoscopicEyeRight ? kStereoscopicEyeRight : kStereoscopicEyeLeft;
    if (m_Stereo.ShouldDrawEye(first, eyeMask, false))
        draw();
    if (!m_Stereo.ShouldDrawEye(first == kStereoscopicEyeLeft ? kStereoscopicEyeRight : kStereoscopicEyeLeft, eyeMask, false))
        return;
    m_Stereo.FlipStereoEye();
    // The flip changes slot bindings, and these must reach the encoder before the second draw.
    // Otherwise that draw would still read the first eye's constants.
    FlushBuffers();
    draw();
}

// Draws the ranges one after the other with one pipeline and counts them. Expects ApplyDrawState
// to have returned true with this key. Slot changes are flushed per range, so the caller need not
// flush its own updates first.
void GfxDeviceMetalBase::DrawRanges(const metal::PipeKey& key, GfxBuffer* indexBuffer, uint32_t indexStride,
                                    GfxBuffer* const* vertexBuffers, const uint32_t* strides, int vertexBufferCount,
                                    const DrawBuffersRange* ranges, int rangeCount, int instanceShift)
{
    if (key.tessellated != 0)
    {
        DrawTessellatedWithOverlay(key, indexBuffer, indexStride, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount,
                                   instanceShift);
        return;
    }
    const int32_t drawCallInfo = m_Context.constantBuffers.GetDrawCallInfoIndex();
    uint32_t previousBaseVertex = 0;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        if (drawCallInfo >= 0)
        {
            // The shader is told the instance count as requested, before the stereo doubling. For
            // 3 instances and a shift of 1 it reads 3 while 6 are drawn.
            const int32_t info[4] = {0, static_cast<int32_t>(std::max<uint32_t>(range.instanceCount, 1)), 0, 0};
            m_Context.constantBuffers.Write(drawCallInfo, 0, info, sizeof(info));
            m_Context.constantBuffers.BindPerDrawSlot(m_Context.bufferBindings);
        }
        // The base vertex goes into the stream offsets, not into the draw call, so the streams are
        // bound again only when it changes. Base vertex 100 with a stride of 32 moves a stream
        // 3200 bytes on. The first range has to bind them in any case.
        if (r == 0 || range.baseVertex != previousBaseVertex)
        {
            for (int stream = 0; stream < vertexBufferCount; ++stream)
            {
                auto* buffer = static_cast<BufferMetal*>(vertexBuffers[stream]);
                if (buffer == nullptr)
                    continue;
                // A stream that is also a compute buffer (skinned vertices) starts after its hidden counter.
                m_Context.bufferBindings[1].Update(key.firstVertexBufferIndex + stream, buffer->GetNativeBuffer(),
                                                   buffer->GetRegionOffset() + buffer->GetCounterOffset() +
                                                       range.baseVertex * strides[stream]);
            }
            previousBaseVertex = range.baseVertex;
        }
        // Comes after both the draw-call info and the streams are updated, so that one flush
        // carries them together.
        FlushBuffers();
        const uint32_t instances = std::max<uint32_t>(range.instanceCount, 1) << instanceShift;
        const metal::PrimitiveType type = DrawPrimitiveType(range.topology);
        int64_t elements = range.vertexCount;
        if (indexBuffer != nullptr)
        {
            auto* indices = static_cast<BufferMetal*>(indexBuffer);
            m_Context.renderEncoder->DrawIndexedPrimitives(
                type, range.indexCount, indexStride == 4 ? metal::IndexType::UInt32 : metal::IndexType::UInt16,
                indices->GetNativeBuffer(), indices->GetDataOffset() + range.firstIndexByte, instances, 0);
            elements = range.indexCount;
        }
        else
            m_Context.renderEncoder->DrawPrimitives(type, range.firstVertex, range.vertexCount, instances);
        // A draw call is counted for each range, a batch only for the first, so a call with five
        // ranges adds 5 and 1.
        ++m_Stats.m_Draw.drawCalls;
        m_Stats.m_Draw.triangles += instances * DrawPrimitiveCount(range.topology, elements);
        // The cast comes before the product, which keeps large instance and vertex counts from
        // wrapping in 32 bits.
        m_Stats.m_Draw.vertices += static_cast<int64_t>(instances) * range.vertexCount;
        if (r == 0)
            ++m_Stats.m_Draw.batches;
    }
}

void GfxDeviceMetalBase::DrawTessellatedWithOverlay(const metal::PipeKey& key, GfxBuffer* indexBuffer, uint32_t indexStride,
                                                    GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                                    int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                                                    int instanceShift)
{
    DrawTessellated(key, indexBuffer, indexStride, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, instanceShift);
}

// The patch kernel's buffer table, F being the first buffer index: the vertex stage's buffers and constant buffers at
// their own indices below F, then one after the other the control points it writes (only when the post-tessellation
// function reads control points), the patch data it writes (only for a function with per-patch stage input: one
// element of the program's patch stride per patch and instance), the factors (half floats per patch and instance in
// the tessellation scratch buffer where the program's factors step per patch, else one zeroed 64-byte record of the
// general scratch buffer that every patch reads, so that a kernel writing nothing culls them), the parameter
// record {patch count (32-bit), control points (16-bit)}, the index buffer from the range's first index and, from the
// stage-input base (F + 4, one lower without control points, one higher with patch data), the streams from the
// range's base vertex (and first vertex without indices).
// Thread x of a group is control point x % control points of patch group x x patches per group + x / control points;
// group y is the instance. With a vertex declaration and streams the kernel reads its vertices as stage input (the
// vertex program's channels, stepping through the indices by thread position, over a region of the patches' control
// points by the instances), which the layer fetches from any offset; without (null geometry) it reads the index
// buffer itself, which must then start at a multiple of 16 bytes. The render encoder's vertex stage reads the control
// points at the pipeline's first vertex buffer index and the patch data at the next.
// Where a patch kernel without stage input may find its index range in its buffer, in bytes.
constexpr uint32_t kMetalPatchIndexAlignment = 16;
// The factor record of a program whose factors do not step per patch.
constexpr uint32_t kMetalConstantFactorBytes = 64;

// Per range, runs the patch kernel in a compute pass to write control points, patch data and
// factors into scratch memory, then draws the patches from there. Buffers are allocated anew for
// each range, as the sizes depend on its patch and instance counts.
void GfxDeviceMetalBase::DrawTessellated(const metal::PipeKey& key, GfxBuffer* indexBuffer, uint32_t indexStride,
                                         GfxBuffer* const* vertexBuffers, const uint32_t* strides, int vertexBufferCount,
                                         const DrawBuffersRange* ranges, int rangeCount, int instanceShift)
{
    auto* program = const_cast<GpuProgramMetal*>(key.vertexProgram);
    GfxDeviceMetal* device = GetMetalDevice();
    metal::Function* function = program->GetFunction(kMetalNoRemap);
    metal::Function* kernel = program->GetPatchKernel();
    if (device == nullptr || function == nullptr || kernel == nullptr)
        return;
    const uint32_t controlPoints = function->PatchControlPointCount();
    const MetalProgramTessellation& tessellation = program->GetTessellation();
    // Programs from version 2 on carry the kernel's base index themselves. For older ones it
    // equals the first stream slot of the pipeline key.
    const uint32_t first =
        program->GetVersion() >= 2 ? static_cast<uint32_t>(tessellation.vertexBufferBaseIndex) : key.firstVertexBufferIndex;
    const bool writesPoints = !function->InputLocations().empty();
    const uint32_t patchStride = program->GetPatchStride();
    // Slots are handed out in the order in which the kernel expects them, and an output that is
    // not written takes none. With first = 3, control points and no patch data, the points get 3,
    // factors 4, parameters 5, indices 6 and streams 7. Reordering these lines would bind buffers
    // to the wrong arguments.
    uint32_t nextIndex = first;
    const uint32_t pointsIndex = writesPoints ? nextIndex++ : 0;
    const uint32_t patchDataIndex = patchStride != 0 ? nextIndex++ : 0;
    const uint32_t factorsIndex = nextIndex++;
    const uint32_t parametersIndex = nextIndex++;
    const uint32_t indicesIndex = nextIndex++;
    const uint32_t streamsIndex = nextIndex;
    const bool stageInput = key.vertexDeclaration != nullptr && vertexBufferCount > 0;
    MetalComputePipelineKey pipelineKey;
    pipelineKey.function = reinterpret_cast<uintptr_t>(kernel);
    // Without stage input the layout fields keep their defaults, so such a kernel does not get a
    // separate pipeline for different strides.
    if (stageInput)
    {
        pipelineKey.stageInputLayout = program;
        pipelineKey.vertexFormats = &static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration)->GetChannels();
        // 0 means not indexed, otherwise the index size in bytes. It is part of the key because
        // the stage input steps through the indices, so the pipeline differs by index size.
        pipelineKey.indexType = indexBuffer == nullptr ? 0 : indexStride == 4 ? 4 : 2;
        pipelineKey.firstBufferIndex = static_cast<uint16_t>(streamsIndex);
        std::memcpy(pipelineKey.streamStrides, key.streamStrides, sizeof(pipelineKey.streamStrides));
    }
    metal::ComputePipelineState* pipeline = device->GetComputePipeline(pipelineKey, kernel);
    const uint32_t patchesPerGroup = std::max<uint32_t>(tessellation.patchesPerThreadgroup, 1);
    // The zero test guards the division by controlPoints in the loop. The sum makes sure that the
    // last stream still fits into the buffer argument table.
    if (pipeline == nullptr || controlPoints == 0 || streamsIndex + vertexBufferCount > metal::kMaxBufferBindings)
        return;
    // Factors are half floats of 2 bytes: a quad has four edge and two inside factors, 6 * 2 = 12
    // bytes, and a triangle has three and one, 4 * 2 = 8.
    const uint32_t factorSize = function->PatchType() == metal::PatchType::Quad ? 12 : 8;
    // All patches of a range are drawn as one instance, so only the per-patch step tells the patches' factors apart.
    const bool factorsPerPatch = metal::TessellationFactorsStepPerPatch(tessellation.factorStepFunction);
    const uint32_t controlPointStride = program->GetControlPointStride();
    const int32_t drawCallInfo = m_Context.constantBuffers.GetDrawCallInfoIndex();
    const uint32_t drawCallFirstValue = 0; // the first value of the draw-call info, which also starts the region's y
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        const uint32_t elements = indexBuffer != nullptr ? range.indexCount : range.vertexCount;
        // Elements left over after the last full patch are dropped: 10 elements with 3 control
        // points give 3 patches.
        const uint32_t patches = elements / controlPoints;
        const uint32_t instances = std::max<uint32_t>(range.instanceCount, 1) << instanceShift;
        if (patches == 0)
            continue;
        // A kernel reading the indices itself takes them as a storage buffer, whose binding offset the Vulkan driver
        // under the layer takes in steps of 16 bytes: an index range starting between two steps cannot be bound.
        if (!stageInput && indexBuffer != nullptr &&
            (static_cast<BufferMetal*>(indexBuffer)->GetDataOffset() + range.firstIndexByte) % kMetalPatchIndexAlignment != 0)
        {
            KORVA_ERROR("Metal: a tessellated draw cannot read its indices from byte %u of the index buffer (the patch "
                        "kernel needs them at a multiple of %u bytes); nothing is drawn",
                        range.firstIndexByte, kMetalPatchIndexAlignment);
            continue;
        }
        if (drawCallInfo >= 0)
        {
            const int32_t info[4] = {static_cast<int32_t>(drawCallFirstValue),
                                     static_cast<int32_t>(std::max<uint32_t>(range.instanceCount, 1)), 0, 0};
            m_Context.constantBuffers.Write(drawCallInfo, 0, info, sizeof(info));
            m_Context.constantBuffers.BindPerDrawSlot(m_Context.bufferBindings);
        }
        // Instances are unrolled into patches: 10 patches in 2 instances become 20 patches, each
        // with its own control points and, when factors step per patch, its own factors (20 * 8 =
        // 160 bytes for triangles).
        const uint32_t patchCount = patches * instances;
        // At least 4 bytes, so the request is never empty, even when the control point stride is
        // zero.
        const uint32_t pointBytes = std::max<uint32_t>(patchCount * controlPoints * controlPointStride, 4);
        const uint32_t patchBytes = patchCount * patchStride;
        const uint32_t factorBytes = factorsPerPatch ? patchCount * factorSize : kMetalConstantFactorBytes;
        MetalScratchAllocation points, patchData, factors, parameters;
        // Tessellation scratch memory is GPU-only: no CPU address, only the buffer tells a success.
        device->GetTessellationScratchBuffer().Allocate(pointBytes, &points, 64);
        if (patchBytes != 0)
            device->GetTessellationScratchBuffer().Allocate(patchBytes, &patchData, 64);
        if (factorsPerPatch)
            device->GetTessellationScratchBuffer().Allocate(factorBytes, &factors, 64);
        else if (auto* constantFactors = device->GetScratchBuffer().Allocate(factorBytes, &factors, 64))
            std::memset(constantFactors, 0, factorBytes);
        // Ends the whole call, not just this range. Ranges already encoded stay drawn and counted.
        if (!points.buffer || !factors.buffer || (patchBytes != 0 && !patchData.buffer))
            return;
        auto* record = device->GetScratchBuffer().Allocate(64, &parameters, 64);
        if (record == nullptr)
            return;
        // The record is cleared as a whole since only its first six bytes are filled: the patch
        // count at 0 and the control points per patch at 4. The count is that of one instance, not
        // the product with the instances.
        std::memset(record, 0, 64);
        const uint16_t pointsPerPatch = static_cast<uint16_t>(controlPoints);
        std::memcpy(record, &patches, 4);
        std::memcpy(record + 4, &pointsPerPatch, 2);

        metal::ComputeCommandEncoder* compute = GetComputeEncoder();
        if (compute == nullptr)
            return;
        compute->SetComputePipelineState(pipeline);
        const MetalBufferBindings& vertexBindings = m_Context.bufferBindings[1];
        // The kernel runs the vertex program's work, so it gets the vertex stage's buffers and
        // constants at the same slots. They are read from m_Context and not from the encoder,
        // which makes the updates above, such as the draw-call info, visible to it.
        for (uint32_t index = 0; index < first; ++index)
            if (vertexBindings.buffers[index])
                compute->SetBuffer(vertexBindings.buffers[index].Get(), vertexBindings.offsets[index], static_cast<int>(index),
                                   vertexBindings.lengths[index]);
        if (writesPoints)
            compute->SetBuffer(points.buffer.Get(), points.offset, static_cast<int>(pointsIndex), pointBytes);
        if (patchBytes != 0)
            compute->SetBuffer(patchData.buffer.Get(), patchData.offset, static_cast<int>(patchDataIndex), patchBytes);
        compute->SetBuffer(factors.buffer.Get(), factors.offset, static_cast<int>(factorsIndex), factorBytes);
        compute->SetBuffer(parameters.buffer.Get(), parameters.offset, static_cast<int>(parametersIndex), 64);
        if (indexBuffer != nullptr)
        {
            auto* indices = static_cast<BufferMetal*>(indexBuffer);
            compute->SetBuffer(indices->GetNativeBuffer(), indices->GetDataOffset() + range.firstIndexByte,
                               static_cast<int>(indicesIndex),
                               static_cast<size_t>(range.indexCount) * (indexStride == 4 ? 4 : 2));
        }
        // Indices are relative to the base vertex alone. Without them the first vertex has to be
        // added here, because the dispatch starts at zero: base 100 and first vertex 20 start the
        // streams at element 120.
        const uint32_t firstElement = range.baseVertex + (indexBuffer != nullptr ? 0 : range.firstVertex);
        for (int stream = 0; stream < vertexBufferCount; ++stream)
            if (auto* buffer = static_cast<BufferMetal*>(vertexBuffers[stream]))
                compute->SetBuffer(buffer->GetNativeBuffer(),
                                   buffer->GetRegionOffset() + buffer->GetCounterOffset() + firstElement * strides[stream],
                                   static_cast<int>(streamsIndex + stream));
        // The kernel samples what the vertex stage has bound (the vertex program's textures).
        m_TextureBindings->ApplyStageToCompute(*compute, kShaderVertex);
        // The region spans the control points of one instance in x and the instances in y, which
        // matches the thread layout of the dispatch below.
        compute->SetStageInRegion({0, drawCallFirstValue, 0}, {patches * controlPoints, instances, 1});
        // The group count is rounded up: 10 patches at 4 per group need (10 + 3) / 4 = 3 groups.
        // With 3 control points these have 36 threads for 30 points, and the true patch count is
        // in the parameter record.
        compute->DispatchThreadgroups({(patches + patchesPerGroup - 1) / patchesPerGroup, instances, 1},
                                      {patchesPerGroup * controlPoints, 1, 1});
        // The compute pass must end before the render encoder draws from the buffers it wrote.
        EndComputeEncoder();

        // Takes the slots that ordinary draws use for vertex streams. The post-tessellation
        // function finds the kernel's output there, with the patch data one slot after the points.
        m_Context.bufferBindings[1].Update(key.firstVertexBufferIndex, points.buffer.Get(), points.offset, pointBytes);
        if (patchBytes != 0)
            m_Context.bufferBindings[1].Update(key.firstVertexBufferIndex + 1, patchData.buffer.Get(), patchData.offset,
                                               patchBytes);
        FlushBuffers();
        m_Context.renderEncoder->SetTessellationFactorBuffer(factors.buffer.Get(), factors.offset, 0);
        // One instance of patchCount patches, as the instances are already unrolled. Control
        // points lie in patch order, so no patch index buffer is passed.
        m_Context.renderEncoder->DrawPatches(controlPoints, 0, patchCount, nullptr, 0, 1, 0);
        ++m_Stats.m_Draw.drawCalls;
        m_Stats.m_Draw.triangles += instances * DrawPrimitiveCount(range.topology, elements);
        m_Stats.m_Draw.vertices += static_cast<int64_t>(instances) * range.vertexCount;
        if (r == 0)
            ++m_Stats.m_Draw.batches;
    }
}

void GfxDeviceMetalBase::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    DrawNullGeometryCore(topology, vertexCount, instanceCount, nullptr, 0);
}

// A null index buffer draws nothing. Passing it on would select the non-indexed way and draw
// indexCount plain vertices.
void GfxDeviceMetalBase::DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                                 int firstIndex)
{
    if (indexBuffer != nullptr)
        DrawNullGeometryCore(topology, indexCount, instanceCount, indexBuffer, firstIndex);
}

// Draws without vertex streams: the vertex program makes its positions from the vertex and
// instance numbers or from its own buffers. vertexCount is the index count when an index buffer is
// given.
void GfxDeviceMetalBase::DrawNullGeometryCore(int topology, int vertexCount, int instanceCount, GfxBuffer* indexBuffer,
                                              int firstIndex)
{
    metal::PipeKey key;
    if (!ApplyDrawState(nullptr, nullptr, 0, true, &key))
        return;
    m_PendingDraw = PendingDraw{};
    // Lets DrawWithInstanceFactor accept the missing declaration and take the path without
    // streams.
    m_PendingDraw.nullGeometry = true;
    m_PendingDraw.topology = topology;
    m_PendingDraw.vertexCount = vertexCount;
    m_PendingDraw.instanceCount = instanceCount;
    m_PendingDraw.indexBuffer = indexBuffer;
    m_PendingDraw.firstIndex = std::max(firstIndex, 0);
    m_Stereo.DispatchDraw();
    // Copied out first because the next line clears the record.
    const int instances = m_PendingDraw.drawnInstances;
    m_PendingDraw = PendingDraw{};
    AfterDrawCall();
    // Zero means that nothing was drawn or that the tessellated path has done its own counting.
    if (instances == 0)
        return;
    ++m_Stats.m_Draw.drawCalls;
    m_Stats.m_Draw.triangles += instances * DrawPrimitiveCount(topology, vertexCount);
    m_Stats.m_Draw.vertices += static_cast<int64_t>(instances) * vertexCount;
    ++m_Stats.m_Draw.batches;
}

// Only sets flags; ApplyDrawState sends the changed state at the next draw. The early return keeps
// an unchanged value from causing the depth-stencil and raster states to be set again.
void GfxDeviceMetalBase::SetGlobalInvertCulling(bool enable)
{
    if (enable == m_GlobalInvertCulling)
        return;
    m_GlobalInvertCulling = enable;
    m_Flags.stateDirty = 1;
    m_RasterDirty = m_DepthStencilDirty = true; // the front-face flip is part of both
}

// DrawBatch calls this between its items, so it can change many times within one batch.
// ApplyDrawState combines it with the global switch.
void GfxDeviceMetalBase::SetObjectInvertCulling(bool enable)
{
    if (enable == m_ObjectInvertCulling)
        return;
    m_ObjectInvertCulling = enable;
    m_RasterDirty = m_DepthStencilDirty = true;
}

// A negative mode returns control to the raster state. Only culling depends on it, so the
// depth-stencil state is left alone.
void GfxDeviceMetalBase::SetForceCullMode(int mode)
{
    if (mode == m_ForceCullMode)
        return;
    m_ForceCullMode = mode;
    m_Flags.stateDirty = 1;
    m_RasterDirty = true;
}

void GfxDeviceMetalBase::SetWireframe(bool enable)
{
    if (enable == m_Wireframe)
        return;
    m_Wireframe = enable;
    m_RasterDirty = true;
}

// Has no test for an unchanged value, so each call makes the next draw set the raster state again.
// The new bias is read back there through GetGlobalDepthBias.
void GfxDeviceMetalBase::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxThreadableDevice::SetGlobalDepthBias(bias, slopeBias);
    m_Flags.stateDirty = 1;
    m_RasterDirty = true;
}

// Besides the matrices, the flip decides the front-face winding in the raster state and a flag in
// the depth-stencil key, so both are marked.
void GfxDeviceMetalBase::SetInvertProjectionMatrix(bool enable)
{
    if (enable == IsInvertProjectionMatrix())
        return;
    GfxThreadableDevice::SetInvertProjectionMatrix(enable);
    // The flip changed the device projection and the view-projection: the constants shaders read them from follow.
    const Matrix4x4f* matrices = m_BuiltinParamValues.matrices;
    m_Stereo.UploadMonoProjectionAndViewProjection(matrices[kShaderMatProj], matrices[kShaderMatViewProj]);
    m_RasterDirty = m_DepthStencilDirty = true;
}

// The patch kernel's scratch blocks are sized by the patch count on the CPU, which GPU arguments do not give.
bool GfxDeviceMetalBase::RefuseIndirectPatches(const metal::PipeKey& key, const char* draw)
{
    if (key.tessellated == 0)
        return false;
    KORVA_ERROR("%s: a program drawing patches cannot draw from GPU arguments; nothing is drawn", draw);
    AfterDrawCall();
    return true;
}

// Draws triangles with counts taken from a compute buffer. Where the device lacks indirect draws,
// the arguments are read on the CPU and an ordinary draw is issued. No statistics are counted in
// either case.
void GfxDeviceMetalBase::DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                             const uint32_t* strides, int vertexBufferCount, VertexDeclaration* declaration,
                                             ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    GfxDeviceMetal* device = GetMetalDevice();
    BufferMetal* arguments = device != nullptr ? device->FindComputeBuffer(argsBuffer) : nullptr;
    if (declaration == nullptr || arguments == nullptr)
        return;
    const bool indexed = indexBuffer != nullptr;
    // Metal's indirect arguments are 32-bit words: five for an indexed draw (20 bytes), four for
    // one without indices (16 bytes).
    const size_t argumentBytes = indexed ? 20 : 16;
    const size_t argumentsAt = arguments->GetCounterOffset() + argsOffset;
    // The sum is made in 64 bits. In 32 bits an offset near the upper limit would wrap to a small
    // number and pass the test.
    KORVA_FAIL_COND(static_cast<uint64_t>(argsOffset) + argumentBytes > arguments->GetDesc().size,
                    "DrawBuffersIndirect: %zu bytes of arguments at offset %u outside compute buffer '%s' of %llu bytes",
                    argumentBytes, argsOffset, arguments->GetName().c_str(),
                    static_cast<unsigned long long>(arguments->GetDesc().size));
    const bool gpuArguments = GetMetalCaps().hasIndirectDraw != 0;
    // Starts as zeros, so if the contents cannot be read the draw has zero elements and zero
    // instances.
    uint32_t words[5] = {};
    if (!gpuArguments)
    {
        // A dispatch may still be writing the arguments: that work finishes before they are read here.
        arguments->WaitForGpuWrite(*device, arguments->m_PendingRandomWrite);
        if (const uint8_t* contents = arguments->GetRegionContents())
            std::memcpy(words, contents + argumentsAt, argumentBytes);
    }
    metal::PipeKey key;
    if (!ApplyDrawState(declaration, strides, vertexBufferCount, true, &key))
        return;
    if (RefuseIndirectPatches(key, "DrawBuffersIndirect"))
        return;
    // Unlike DrawRanges, the streams are bound at their start with no base vertex added, as no
    // range is given.
    for (int stream = 0; stream < vertexBufferCount; ++stream)
        if (auto* buffer = static_cast<BufferMetal*>(vertexBuffers[stream]))
            m_Context.bufferBindings[1].Update(key.firstVertexBufferIndex + stream, buffer->GetNativeBuffer(),
                                               buffer->GetRegionOffset() + buffer->GetCounterOffset());
    const int32_t drawCallInfo = m_Context.constantBuffers.GetDrawCallInfoIndex();
    if (drawCallInfo >= 0)
    {
        // The draw-call info always gives one instance here, whatever count the arguments hold.
        const int32_t info[4] = {0, 1, 0, 0};
        m_Context.constantBuffers.Write(drawCallInfo, 0, info, sizeof(info));
        m_Context.constantBuffers.BindPerDrawSlot(m_Context.bufferBindings);
    }
    FlushBuffers();
    metal::RenderCommandEncoder& encoder = *m_Context.renderEncoder;
    auto* indices = static_cast<BufferMetal*>(indexBuffer);
    const metal::IndexType indexType = indexStride == 4 ? metal::IndexType::UInt32 : metal::IndexType::UInt16;
    // Passes true, so stereo mode 2 also draws once per eye. The lambda runs up to twice and reads
    // the same arguments both times.
    DrawStereoPasses(true,
                     [&]
                     {
                         if (gpuArguments && indexed)
                             encoder.DrawIndexedPrimitivesIndirect(
                                 metal::PrimitiveType::Triangle, indexType, indices->GetNativeBuffer(), indices->GetDataOffset(),
                                 arguments->GetNativeBuffer(), arguments->GetRegionOffset() + argumentsAt);
                         else if (gpuArguments)
                             encoder.DrawPrimitivesIndirect(metal::PrimitiveType::Triangle, arguments->GetNativeBuffer(),
                                                            arguments->GetRegionOffset() + argumentsAt);
                         else if (indexed)
                             encoder.DrawIndexedPrimitives(metal::PrimitiveType::Triangle, words[0], indexType,
                                                           indices->GetNativeBuffer(), indices->GetDataOffset(), words[1], 0);
                         else
                             encoder.DrawPrimitives(metal::PrimitiveType::Triangle, words[2], words[0], words[1]);
                     });
    AfterDrawCall();
}

// Without vertex streams there is nothing to bind after ApplyDrawState, which has already flushed
// the buffers. The argument offset counts from behind the buffer's hidden counter, here and in the
// indexed form below.
void GfxDeviceMetalBase::DrawNullGeometryIndirect(int topology, ComputeBufferID args, uint32_t offset)
{
    GfxDeviceMetal* device = GetMetalDevice();
    BufferMetal* arguments = device != nullptr ? device->FindComputeBuffer(args) : nullptr;
    if (arguments == nullptr)
        return;
    KORVA_FAIL_COND(static_cast<uint64_t>(offset) + 16 > arguments->GetDesc().size,
                    "DrawNullGeometryIndirect: 16 bytes of arguments at offset %u outside compute buffer '%s' of %llu bytes",
                    offset, arguments->GetName().c_str(), static_cast<unsigned long long>(arguments->GetDesc().size));
    metal::PipeKey key;
    if (!ApplyDrawState(nullptr, nullptr, 0, true, &key))
        return;
    if (RefuseIndirectPatches(key, "DrawNullGeometryIndirect"))
        return;
    // Passes false, so only mode 1 draws once per eye; in mode 2 a single draw is issued.
    DrawStereoPasses(false,
                     [&]
                     {
                         m_Context.renderEncoder->DrawPrimitivesIndirect(
                             DrawPrimitiveType(topology), arguments->GetNativeBuffer(),
                             arguments->GetRegionOffset() + arguments->GetCounterOffset() + offset);
                     });
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID args,
                                                         uint32_t offset)
{
    GfxDeviceMetal* device = GetMetalDevice();
    BufferMetal* arguments = device != nullptr ? device->FindComputeBuffer(args) : nullptr;
    auto* indices = static_cast<BufferMetal*>(indexBuffer);
    if (arguments == nullptr || indices == nullptr)
        return;
    KORVA_FAIL_COND(
        static_cast<uint64_t>(offset) + 20 > arguments->GetDesc().size,
        "DrawIndexedNullGeometryIndirect: 20 bytes of arguments at offset %u outside compute buffer '%s' of %llu bytes", offset,
        arguments->GetName().c_str(), static_cast<unsigned long long>(arguments->GetDesc().size));
    metal::PipeKey key;
    if (!ApplyDrawState(nullptr, nullptr, 0, true, &key))
        return;
    if (RefuseIndirectPatches(key, "DrawIndexedNullGeometryIndirect"))
        return;
    // The index size comes from the buffer's own description, as this call gets no stride. A
    // stride of 4 means 32-bit indices, anything else 16-bit.
    const metal::IndexType indexType = indices->GetDesc().stride == 4 ? metal::IndexType::UInt32 : metal::IndexType::UInt16;
    DrawStereoPasses(false,
                     [&]
                     {
                         m_Context.renderEncoder->DrawIndexedPrimitivesIndirect(
                             DrawPrimitiveType(topology), indexType, indices->GetNativeBuffer(), indices->GetDataOffset(),
                             arguments->GetNativeBuffer(), arguments->GetRegionOffset() + arguments->GetCounterOffset() + offset);
                     });
    AfterDrawCall();
}

namespace
{
/// Registers `buffer` at `offset` as ring slot `slot`'s constant buffer for each stage the bind mask enables.
bool DrawBatchRegister(MetalConstantBufferManager& constants, uint32_t mask, int slot, int32_t size, metal::Buffer* buffer,
                       uint32_t offset)
{
    // Bits 25 to 27 of the mask enable stages 1 to 3, and four bits from 4 * stage on give the
    // bind index. Mask 0x02000050 enables stage 1 only, at index 5. The result tells the caller
    // whether BindAll is needed.
    bool any = false;
    for (int stage = 1; stage <= 3; ++stage)
        if ((mask & (1u << (24 + stage))) != 0)
            any |= constants.RegisterExternalBuffer(stage, static_cast<int32_t>((mask >> (4 * stage)) & 15u), slot, size, buffer,
                                                    offset) >= 0;
    return any;
}
} // namespace

// Draws many items with one preparation: BeforeDrawCall and AfterDrawCall run once around the
// loop, and an item changes only what differs. It takes over batch.items and frees it on both ways
// out, so a new early return must free it too.
void GfxDeviceMetal::DrawBatch(const ::DrawBatch& batch)
{
    EnsureRenderEncoder();
    if (!m_Context.encoderOpen)
    {
        KORVA_FREE(kMemTempJobAlloc, batch.items);
        return;
    }
    BeforeDrawCall();
    // Each item's data in a 64-byte-aligned block of its own; the last block reaches the tail size at least.
    MetalScratchAllocation itemData;
    bool hasItemData = false;
    // Rounds up to the next multiple of 64: 80 bytes of item data take a block of 128. The source
    // is packed without this padding, which is why the copy below uses itemDataSize on one side
    // and itemStride on the other.
    const uint32_t itemStride = batch.itemDataSize > 0 ? (static_cast<uint32_t>(batch.itemDataSize) + 63u) & ~63u : 0;
    if (itemStride != 0 && batch.itemCount > 0 && batch.itemData != nullptr)
    {
        // With 3 items, blocks of 128 bytes and a tail size of 256, this is 2 * 128 + 256 = 512
        // bytes. Item 2 starts at 256 and still has 256 bytes behind it.
        const uint32_t size = (static_cast<uint32_t>(batch.itemCount) - 1) * itemStride +
                              std::max(itemStride, static_cast<uint32_t>(std::max(batch.minBufferTailSize, 0)));
        uint8_t* contents = m_ScratchBuffer->Allocate(size, &itemData, 64);
        // If the scratch memory cannot be had, the items are still drawn, only without their data
        // registered.
        hasItemData = contents != nullptr;
        if (hasItemData)
            for (int item = 0; item < batch.itemCount; ++item)
                std::memcpy(contents + static_cast<size_t>(item) * itemStride,
                            batch.itemData + static_cast<size_t>(item) * static_cast<size_t>(batch.itemDataSize),
                            static_cast<size_t>(batch.itemDataSize));
    }
    MetalConstantBufferManager& constants = m_Context.constantBuffers;
    const DrawBuffersRange* ranges = batch.ranges;
    const GfxTextureBinding* textures = batch.textures;
    const DrawBatchMesh* mesh = nullptr;
    const DrawBatchMesh* nextMesh = batch.meshes;
    for (int item = 0; item < batch.itemCount; ++item)
    {
        const DrawBatchEntry& entry = batch.items[item];
        // Every cursor moves past the item first, so that a skipped item leaves the next one its own records.
        const DrawBuffersRange* itemRanges = ranges;
        ranges += entry.rangeCount;
        const GfxTextureBinding* fragmentTextures = textures;
        // An item's textures lie in one run: the fragment ones first, then those of stages 1 to 3.
        textures += entry.fragmentTextureCount;
        const GfxTextureBinding* stageTextures[3];
        for (int stage = 0; stage < 3; ++stage)
        {
            stageTextures[stage] = textures;
            textures += entry.stageTextureCounts[stage];
        }
        // Items without the flag go on using the mesh of the item before. The mesh is advanced
        // ahead of any skip, so a skipped item cannot shift the meshes of later ones.
        if ((entry.flags & kDrawBatchNextMesh) != 0)
            mesh = nextMesh++;

        const bool invert = (entry.flags & kDrawBatchInvertCulling) != 0;
        // Has to come before ApplyDrawState, which turns the change into encoder state. The last
        // item's value stays set after the batch.
        if (invert != m_ObjectInvertCulling)
            SetObjectInvertCulling(invert);
        if (entry.fragmentTextureCount != 0)
            SetTextures(kShaderFragment, entry.fragmentTextureCount, fragmentTextures);
        if (mesh == nullptr)
        {
            KORVA_ERROR("Metal: DrawBatch item %d comes before any mesh record", item);
            continue;
        }
        GfxBuffer* streams[4] = {};
        uint32_t strides[4] = {};
        // The local arrays have room for four streams, the same number as in the pipeline key.
        const int streamCount = std::clamp(mesh->streamCount, 0, 4);
        for (int stream = 0; stream < streamCount; ++stream)
        {
            streams[stream] = mesh->streams[stream].buffer;
            strides[stream] = mesh->streams[stream].stride;
        }
        metal::PipeKey key;
        // Passes false because BeforeDrawCall has run for the whole batch. The built-in matrices
        // are therefore not written again per item; what differs between items comes through the
        // buffers registered below.
        if (!ApplyDrawState(mesh->declaration, strides, streamCount, false, &key))
        {
            // A failing combination is reported once and then remembered, so that it does not fill
            // the log at each batch. The byte comparison works because ApplyDrawState zeroes the
            // key first.
            const bool reported =
                std::any_of(m_ReportedBatchFailures.begin(), m_ReportedBatchFailures.end(),
                            [&key](const metal::PipeKey& k) { return std::memcmp(&k, &key, sizeof(key)) == 0; });
            if (!reported)
            {
                m_ReportedBatchFailures.push_back(key);
                KORVA_ERROR("Metal: DrawBatch skips item %d: no pipeline state for vertex program '%s' with fragment program "
                            "'%s'",
                            item, key.vertexProgram != nullptr ? key.vertexProgram->GetLabel().c_str() : "",
                            key.fragmentProgram != nullptr ? key.fragmentProgram->GetLabel().c_str() : "");
            }
            continue;
        }
        bool registered = false;
        if (hasItemData)
        {
            // The buffer registered for an item starts at its own block and extends to the end of
            // the allocation. In the example of 512 bytes, item 1 gets 384 bytes and item 2 gets
            // 256.
            const uint32_t at = static_cast<uint32_t>(item) * itemStride;
            registered |= DrawBatchRegister(constants, batch.itemDataBindMask, 2, static_cast<int32_t>(itemData.size - at),
                                            itemData.buffer.Get(), itemData.offset + at);
        }
        if ((entry.flags & kDrawBatchUseUserBuffer) != 0 && entry.userBuffer != nullptr)
        {
            registered |=
                DrawBatchRegister(constants, batch.userBufferBindMask, 3, static_cast<int32_t>(entry.userBuffer->GetDesc().size),
                                  entry.userBuffer->GetNativeBuffer(), entry.userBuffer->GetRegionOffset());
            // These textures belong to the user buffer and are set only along with it. The counts
            // start at 0 for stage 1, hence the + 1.
            for (int stage = 0; stage < 3; ++stage)
                if (entry.stageTextureCounts[stage] != 0)
                    SetTextures(static_cast<ShaderType>(stage + 1), entry.stageTextureCounts[stage], stageTextures[stage]);
        }
        // BindAll is skipped when no stage took a buffer, since then no constant binding has
        // changed for this item.
        if (registered)
            constants.BindAll(m_Context.bufferBindings);
        // Needed per item because BeforeDrawCall applied the textures only once, before the items
        // set theirs. The buffer slots are flushed by DrawRanges.
        ApplyTextureBindings();
        DrawRanges(key, mesh->indexBuffer, mesh->indexBuffer != nullptr ? mesh->indexBuffer->GetDesc().stride : 0, streams,
                   strides, streamCount, itemRanges, entry.rangeCount);
    }
    KORVA_FREE(kMemTempJobAlloc, batch.items);
    AfterDrawCall();
}
