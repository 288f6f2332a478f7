// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceGLES: vertex attributes, built-in matrices, the per-draw preparation, stereo draws and the draw calls.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <climits>

#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
// The vertex count the default vertex buffer must cover for a draw of these ranges.
int LargestVertexCount(const DrawBuffersRange* ranges, int rangeCount)
{
    // With no ranges the result is 0, and SetupVertexAttributes then leaves out the channels that
    // would read default values.
    uint32_t largest = 0;
    for (int i = 0; i < rangeCount; ++i)
        largest = std::max(largest, ranges[i].vertexCount);
    // The result is handed on as an int, so counts above INT_MAX are clamped instead of turning
    // negative.
    return static_cast<int>(std::min<uint32_t>(largest, INT_MAX));
}

// CountDraw feeds this into the triangle statistic. Incomplete primitives are dropped: 7 indices
// as a triangle list give 2. Lines and points count as primitives too, and an unknown topology
// counts as 0.
int PrimitiveCount(int topology, uint32_t count)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return static_cast<int>(count / 3);
    case kPrimitiveTriangleStrip:
        // The count is unsigned, so the guard keeps a strip of 0 or 1 vertices from wrapping
        // around to a huge number.
        return count >= 2 ? static_cast<int>(count - 2) : 0;
    case kPrimitiveQuads:
        // A quad counts as two triangles. Clearing the lowest bit drops an incomplete quad: 8
        // vertices give 4, while 6 give 3 and then 2.
        return static_cast<int>((count / 2) & ~1u);
    case kPrimitiveLines:
        return static_cast<int>(count / 2);
    case kPrimitiveLineStrip:
        return count >= 1 ? static_cast<int>(count - 1) : 0;
    case kPrimitivePoints:
        return static_cast<int>(count);
    default:
        return 0;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Draws.

void GfxDeviceGLES::SetupVertexAttributes(uint32_t channelMask, VertexDeclaration* declaration, GfxBuffer* const* vertexBuffers,
                                          const uint32_t* strides, int vertexBufferCount, int baseVertex, int defaultVertexCount)
{
    const VertexChannelsInfo& channels = static_cast<VertexDeclarationGLES*>(declaration)->m_Channels;
    const int maximum = std::min(GetGLESCaps().maxVertexAttribs, static_cast<int>(GLESApi::kMaxVertexAttributes));
    // One bit per location that received an array in this call. The last loop switches off enabled
    // arrays whose bit is missing here.
    uint32_t enabled = 0;
    int location = 0;
    // Each channel the program uses takes the next location, also when nothing feeds it.
    for (int channel = 0; channel < kVertexChannelCount && (1u << channel) <= channelMask; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        // The location advances before any of the checks below can skip the channel, so it depends
        // on the mask alone. With mask 0b1011, channels 0, 1 and 3 get locations 0, 1 and 2, even
        // if channel 1 has no data.
        const int at = location++;
        const VertexChannelsInfo::Channel& info = channels.channels[channel];
        const int dimension = info.dimension & 7;
        const int stream = info.stream;
        // Dimension 0 means the declaration lacks this channel. A stream equal to
        // vertexBufferCount selects the default values, which need a vertex count above 0; higher
        // stream numbers have no buffer at all.
        if (dimension == 0 || stream > vertexBufferCount || (stream == vertexBufferCount && defaultVertexCount == 0))
            continue;
        // The stream after the given ones is the device's buffer of default values.
        uint32_t stride = 0;
        GfxBuffer* buffer = nullptr;
        if (stream == vertexBufferCount)
            buffer = GetDefaultVertexBuffer(0, defaultVertexCount, &stride);
        else
        {
            buffer = vertexBuffers[stream];
            stride = strides[stream];
        }
        if (buffer == nullptr)
            continue;
        if (at >= maximum)
        {
            PrintConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", at, maximum);
            continue;
        }
        // A stream a shader wrote (compute skinning) is read as vertices only after the vertex-attribute barrier.
        if (const uint32_t computeID = buffer->GetDesc().computeBufferID; computeID != 0)
            if (const ComputeBufferEntry* entry = FindComputeBuffer(computeID))
                m_Barriers.MarkPendingIfWritten(kBarrierVertexAttribArray, entry->record.writeStamp);
        // The base vertex is folded into the byte offset: offset 12, base vertex 100 and stride 32
        // start reading at byte 3212. Callers that pass the base vertex to the draw call itself
        // must pass 0 here, or it would be applied twice.
        m_Api.SetVertexAttrib(at, static_cast<BufferGLES*>(buffer)->GetGLName(), info.format, dimension, stride,
                              static_cast<uintptr_t>(info.offset) + static_cast<uintptr_t>(baseVertex) * stride);
        enabled |= 1u << at;
    }
    // Location 0 stays enabled: some drivers draw nothing without an enabled array there.
    for (int at = 1; at < maximum; ++at)
        if ((enabled & (1u << at)) == 0 && (m_Api.GetEnabledVertexArrays() & (1u << at)) != 0)
            m_Api.DisableVertexAttrib(at);
}

// Sends the matrices that changed to the active variant's uniforms. The slots are world, inverse
// world, view, inverse view, projection and projection times view. It writes with glUniform, which
// targets the current GL program, so the program must be in use before this runs.
void GfxDeviceGLES::UploadBuiltinMatrices()
{
    const GlslProgramVariant* variant = m_ActiveProgram != nullptr ? m_ActiveProgram->GetCurrentVariant() : nullptr;
    if (variant == nullptr || m_ActiveParameters == nullptr)
    {
        m_WorldMatricesDirty = false;
        return;
    }
    const uint32_t dirty = m_MatrixChangedFlags;
    // Bit 0 of the flags stands for the view matrix and bit 1 for the projection. The combined
    // matrix in slot 5 depends on both, so any set bit uploads it: flags of 2 upload slots 4 and 5
    // but not 2 and 3.
    bool upload[6] = {m_WorldMatricesDirty, m_WorldMatricesDirty, (dirty & 1) != 0,
                      (dirty & 1) != 0,     (dirty & 2) != 0,     dirty != 0};
    Matrix4x4f values[6];
    if (upload[0] || upload[1])
    {
        values[0] = m_WorldMatrix;
        Matrix4x4f inverse;
        // A matrix that cannot be inverted yields identity, so the shader never receives an unset
        // inverse.
        if (!Matrix4x4f::InvertAffine(m_WorldMatrix, inverse))
            inverse.SetIdentity();
        values[1] = inverse;
    }
    if (upload[2] || upload[3])
    {
        values[2] = m_BuiltinParamValues.matrices[kShaderMatView];
        Matrix4x4f inverse;
        if (!Matrix4x4f::InvertFull(values[2], inverse))
            inverse.SetIdentity();
        values[3] = inverse;
    }
    values[4] = m_BuiltinParamValues.matrices[kShaderMatProj];
    values[5] = values[4];
    values[5].MultiplyBy(m_BuiltinParamValues.matrices[kShaderMatView]);
    for (int slot = 0; slot < 6; ++slot)
    {
        // A negative location means the variant has no uniform for this slot. glUniform would
        // ignore -1, but skipping also saves the parameter lookup.
        const int32_t location = variant->builtinLocations[slot];
        if (!upload[slot] || location < 0)
            continue;
        // A vectorized matrix is declared in the shader as an array of four vec4, which
        // glUniformMatrix4fv cannot write. Both calls send the same 16 floats.
        if (m_ActiveParameters->GetBuiltinMatrixSlot(slot).vectorized != 0)
            m_Api.gl.glUniform4fv(location, 4, values[slot].GetPtr());
        else
            m_Api.gl.glUniformMatrix4fv(location, 1, GL_FALSE, values[slot].GetPtr());
    }
    m_MatrixChangedFlags = 0;
    m_WorldMatricesDirty = false;
}

// Shared preparation of the draw calls. The order matters: the framebuffer is prepared first, and
// the program is applied before its matrices are uploaded.
void GfxDeviceGLES::BeforeDrawCall()
{
    GetFrameBuffer().Prepare(false);
    // A draw with the stencil test on may change stencil values, so what is remembered about a
    // cleared stencil buffer no longer holds.
    if (m_Api.IsEnabled(kGLCapStencilTest))
        GetFrameBuffer().ForgetClearedStencil();
    if (m_ActiveProgram != nullptr && m_ActiveParameters != nullptr)
        m_ActiveProgram->Apply(m_ProgramBindingCounter, *m_ActiveParameters, m_InstancingArraySize);
    UploadBuiltinMatrices();
    m_Stereo.BeforeDrawCall(); // the constant buffers, for neither eye without stereo
    BindDrawRandomWriteTargetsAndBarriers();
}

void GfxDeviceGLES::SetViewportForStereo(const RectInt& rect)
{
    GetFrameBuffer().SetViewport(rect);
}

// Only ever switches the scissor test on; passing false changes nothing. m_ScissorEnabled is
// updated together with the GL state so that the two agree.
void GfxDeviceGLES::EnableScissorForStereo(bool enable)
{
    if (enable && !m_ScissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_ScissorEnabled = true;
    }
}

void GfxDeviceGLES::SetScissorRectForStereo(const RectInt& rect)
{
    GetFrameBuffer().SetScissor(rect);
}

void GfxDeviceGLES::UpdateStereoConstants(int eye, bool onlyEyeIndex)
{
    UpdateConstantBuffersForDraw(eye, onlyEyeIndex);
}

// Replays the draw that DrawBuffers stored in m_PendingDraw. A null declaration means no draw is
// pending, because DrawBuffers rejects null declarations and resets the struct after dispatch.
void GfxDeviceGLES::DrawWithInstanceFactor(int instanceFactor)
{
    const PendingDraw& draw = m_PendingDraw;
    if (draw.declaration == nullptr)
        return;
    DrawRanges(draw.indexBuffer, draw.indexStride, draw.vertexBuffers, draw.strides, draw.vertexBufferCount, draw.ranges,
               draw.rangeCount, draw.declaration, instanceFactor);
}

void GfxDeviceGLES::CheckGeometryTopology(int topology) const
{
    if (m_ActiveProgram == nullptr || !m_ActiveProgram->HasStage(kShaderGeometry) ||
        topology == m_ActiveProgram->GetGeometryInputPrimitive())
        return;
    // Logged once as an error; the draw still goes ahead.
    LogMessageOnce(core::string("The given primitive topology does not match with the topology expected by the geometry shader"),
                   kLogModeFileLine, 0);
}

// Adds one range to the frame statistics. An instance count of 0 means a plain draw and counts
// once: 36 triangle-list indices add 12 triangles, and with 3 instances they add 36. The 64-bit
// factor keeps the products from overflowing 32 bits. Only the first range of a DrawRanges call
// adds a batch.
void GfxDeviceGLES::CountDraw(int topology, uint32_t count, uint32_t vertexCount, uint32_t instances, bool firstRange)
{
    const int64_t factor = std::max<uint32_t>(instances, 1);
    ++m_Stats.m_Draw.drawCalls;
    m_Stats.m_Draw.triangles += factor * PrimitiveCount(topology, count);
    m_Stats.m_Draw.vertices += factor * vertexCount;
    if (firstRange)
        ++m_Stats.m_Draw.batches;
}

void GfxDeviceGLES::DrawRanges(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                               const uint32_t* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                               VertexDeclaration* declaration, int instanceFactor)
{
    // Without an active program the mask is 0, so no channel is bound.
    const uint32_t channelMask = m_ActiveProgram != nullptr ? static_cast<uint32_t>(m_ActiveProgram->m_InputChannelMask) : 0u;
    int lastBaseVertex = -1;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        int instances = static_cast<int>(range.instanceCount);
        // Doubles the instances for a factor above 1. A plain draw has instance count 0 and
        // becomes 2 instances, and 5 become 10. CountDraw still receives the range's own count.
        if (instanceFactor > 1)
            instances = instances == 0 ? 2 : instances * 2;
        // Without base-vertex draws the base vertex has to go into the attribute offsets, so the
        // arrays are set up again whenever it changes. Neighbouring ranges with the same base
        // vertex share one setup.
        if (!GetGLESCaps().hasBaseVertex && static_cast<int>(range.baseVertex) != lastBaseVertex)
        {
            SetupVertexAttributes(channelMask, declaration, vertexBuffers, strides, vertexBufferCount,
                                  static_cast<int>(range.baseVertex), LargestVertexCount(ranges, rangeCount));
            lastBaseVertex = static_cast<int>(range.baseVertex);
        }
        CheckGeometryTopology(range.topology);
        if (indexBuffer != nullptr)
        {
            m_Api.BindElementArrayBuffer(static_cast<BufferGLES*>(indexBuffer)->GetGLName());
            // Passes base vertex 0 when the attribute offsets already contain it. Any index stride
            // other than 4 is treated as 16-bit indices.
            m_Api.DrawElements(range.topology, range.firstIndexByte, static_cast<int>(range.indexCount),
                               GetGLESCaps().hasBaseVertex ? static_cast<int>(range.baseVertex) : 0, instances,
                               indexStride == 4 ? 4 : 2);
            CountDraw(range.topology, range.indexCount, range.vertexCount, range.instanceCount, i == 0);
        }
        else
        {
            m_Api.DrawArrays(range.topology, static_cast<int>(range.firstVertex), static_cast<int>(range.vertexCount), instances);
            CountDraw(range.topology, range.vertexCount, range.vertexCount, range.instanceCount, i == 0);
        }
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                const uint32_t* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                                VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    // With base-vertex support one setup serves all ranges. It runs before BeforeDrawCall so that
    // a vertex-attribute barrier it marks is already pending when the barriers are handled there.
    if (GetGLESCaps().hasBaseVertex)
    {
        const uint32_t channelMask = m_ActiveProgram != nullptr ? static_cast<uint32_t>(m_ActiveProgram->m_InputChannelMask) : 0u;
        SetupVertexAttributes(channelMask, declaration, vertexBuffers, strides, vertexBufferCount, 0,
                              LargestVertexCount(ranges, rangeCount));
    }
    BeforeDrawCall();
    // The struct keeps the caller's pointers without copying the arrays behind them, so it is
    // valid only during DispatchDraw and is reset right after.
    m_PendingDraw =
        PendingDraw{indexBuffer, indexStride, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration};
    m_Stereo.DispatchDraw();
    m_PendingDraw = PendingDraw{};
    MarkDrawBuffersUsed(indexBuffer, vertexBuffers, vertexBufferCount);
    AfterDrawCall();
}

// Marks the data buffers behind this draw as used: index, vertex and constant buffers. It runs
// after the draw has been issued. Constant buffers with a negative binding are skipped, as the
// current program does not use them.
void GfxDeviceGLES::MarkDrawBuffersUsed(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, int vertexBufferCount)
{
    if (indexBuffer != nullptr && static_cast<BufferGLES*>(indexBuffer)->GetDataBuffer() != nullptr)
        static_cast<BufferGLES*>(indexBuffer)->GetDataBuffer()->MarkUsed();
    for (ConstantBufferGLES& buffer : m_ConstantBuffers)
        if (buffer.binding >= 0)
            buffer.buffer->MarkUsed();
    for (int i = 0; i < vertexBufferCount; ++i)
        if (vertexBuffers[i] != nullptr && static_cast<BufferGLES*>(vertexBuffers[i])->GetDataBuffer() != nullptr)
            static_cast<BufferGLES*>(vertexBuffers[i])->GetDataBuffer()->MarkUsed();
}

// Draws without vertex buffers or a declaration. It calls GL directly instead of going through
// m_PendingDraw and DispatchDraw, and does not pass through CountDraw.
void GfxDeviceGLES::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
    MarkDrawBuffersUsed(nullptr, nullptr, 0);
}

void GfxDeviceGLES::DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                            int baseVertex)
{
    // Returns before BeforeDrawCall, so a missing index buffer leaves the device state untouched.
    if (indexBuffer == nullptr)
        return;
    BeforeDrawCall();
    const int indexSize = indexBuffer->GetDesc().stride == 4 ? 4 : 2;
    m_Api.BindElementArrayBuffer(static_cast<BufferGLES*>(indexBuffer)->GetGLName());
    m_Api.DrawElements(topology, static_cast<uintptr_t>(baseVertex) * static_cast<uintptr_t>(indexSize), indexCount, 0,
                       instanceCount, indexSize);
    MarkDrawBuffersUsed(indexBuffer, nullptr, 0);
}
