// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceGLES: the bound GPU programs, their properties and constant buffers, and the world matrix.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

// ---------------------------------------------------------------------------------------------------------------
// Programs and constants.

void GfxDeviceGLES::UseProgram(uint32_t program, bool usesPatches, int patchVertices, uint32_t clipMask)
{
    (void)patchVertices;
    // Only the program switch is skipped when the program is already current. The clip distances
    // are set each time, because the same program can be asked for with another mask.
    if (program != m_Api.GetCurrentProgram())
        m_Api.UseProgram(program, usesPatches);
    m_Api.SetClipDistances(clipMask);
    // Uniform values belong to the GL program object, so the world matrices have to be uploaded
    // again for the program now in use.
    m_WorldMatricesDirty = true;
}

// Makes the program in the vertex slot the active one, or clears the active program and parameters
// together when there is none of the expected kind. The kind check must come before the cast to
// GlslGpuProgramGLES.
void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const void* const* parameters,
                                         const uint8_t* const* preparedValues)
{
    GpuProgram* vertex = programs != nullptr ? programs[kShaderVertex] : nullptr;
    if (vertex != nullptr && vertex->m_ProgramKind == 6)
    {
        m_ActiveProgram = static_cast<GlslGpuProgramGLES*>(vertex);
        m_ActiveParameters =
            parameters != nullptr ? static_cast<const GpuProgramParameters*>(parameters[kShaderVertex]) : nullptr;
        // Without parameters from the caller, the program's own are used. They may be null as
        // well, and the draw code checks for that.
        if (m_ActiveParameters == nullptr)
            m_ActiveParameters = m_ActiveProgram->GetParameters();
        // The old bindings belonged to the previous program. At -1, MarkDrawBuffersUsed passes
        // over a buffer until it is bound again.
        for (ConstantBufferGLES& buffer : m_ConstantBuffers)
            buffer.binding = -1;
        if (m_ActiveParameters != nullptr)
            m_ActiveProgram->SetParameters(m_ProgramBindingCounter, *m_ActiveParameters,
                                           preparedValues != nullptr ? preparedValues[kShaderVertex] : nullptr, true);
        m_ActiveProgram->MarkForRebind();
        ++m_ProgramBindingCounter;
    }
    else
    {
        m_ActiveProgram = nullptr;
        m_ActiveParameters = nullptr;
    }
}

// Applies a property sheet to the program already bound, so it has an effect only after
// SetShadersThreadable has set both the program and its parameters. The prepared values live in a
// temporary array that is freed on return.
void GfxDeviceGLES::ApplyShaderProperties(const ShaderPropertySheet& properties)
{
    if (m_ActiveProgram == nullptr || m_ActiveParameters == nullptr)
        return;
    m_PreparedValues.clear();
    dynamic_array<uint8_t> values(kMemTempAlloc);
    m_ActiveParameters->PrepareValues(properties, values);
    m_ActiveProgram->SetParameters(m_ProgramBindingCounter, *m_ActiveParameters, values.data(), false);
    ++m_ProgramBindingCounter;
}

bool GfxDeviceGLES::IsShaderActive(ShaderType shaderType) const
{
    return m_ActiveProgram != nullptr && m_ActiveProgram->HasStage(shaderType);
}

void GfxDeviceGLES::DestroySubProgram(void* subProgram)
{
    // The shader system's variant goes with its GPU program (the destroy function the shader code installed).
    DestroySubProgramObject(subProgram);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    // The active pointers are cleared before the delete, so that later draws do not reach into a
    // freed program.
    if (program == m_ActiveProgram)
    {
        m_ActiveProgram = nullptr;
        m_ActiveParameters = nullptr;
    }
    delete program;
}

// Returns the index of the buffer with this id, creating it if needed. The upper half of the id is
// the size in bytes and the lower half the name: name 7 with 64 bytes is 0x4000000007. Null data
// leaves an existing buffer unchanged and a new one zeroed.
int GfxDeviceGLES::FindOrCreateConstantBuffer(uint64_t id, const void* data, size_t size)
{
    for (size_t i = 0; i < m_ConstantBuffers.size(); ++i)
        if (m_ConstantBuffers[i].id == id)
        {
            if (data != nullptr)
            {
                // The copy is limited to the buffer's own size, so a larger input is cut off.
                std::memcpy(m_ConstantBuffers[i].data.data(), data, std::min(size, m_ConstantBuffers[i].data.size()));
                m_ConstantBuffers[i].dirty = true;
            }
            return static_cast<int>(i);
        }
    ConstantBufferGLES buffer;
    buffer.id = id;
    buffer.data.assign(static_cast<size_t>(id >> 32), 0);
    if (data != nullptr)
        std::memcpy(buffer.data.data(), data, std::min(size, buffer.data.size()));
    buffer.buffer = BufferManagerGLES::Get().Acquire(buffer.data.size(), kDataBufferConstant, false);
    m_ConstantBuffers.push_back(std::move(buffer));
    return static_cast<int>(m_ConstantBuffers.size() - 1);
}

// Changes part of the CPU copy and marks it for upload. A bad index or a range beyond the end is
// ignored: 16 bytes at offset 56 do not fit into 64.
void GfxDeviceGLES::WriteConstantBuffer(int index, size_t offset, const void* data, size_t size)
{
    if (index < 0 || static_cast<size_t>(index) >= m_ConstantBuffers.size())
        return;
    ConstantBufferGLES& buffer = m_ConstantBuffers[static_cast<size_t>(index)];
    if (offset + size > buffer.data.size())
        return;
    // Writing identical bytes leaves the dirty flag as it was, which avoids a needless upload.
    if (std::memcmp(buffer.data.data() + offset, data, size) == 0)
        return;
    std::memcpy(buffer.data.data() + offset, data, size);
    buffer.dirty = true;
}

void GfxDeviceGLES::UpdateConstantBuffer(int name, int size, const void* data)
{
    // Builds the same id layout that FindOrCreateConstantBuffer takes apart: size above, name
    // below. Two sizes of one name are therefore two different buffers.
    const uint64_t id = static_cast<uint32_t>(name) | (static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32);
    if (data != nullptr && size > 0)
    {
        // Instanced draws upload only the instances they carry: without a buffer of exactly that size, the values
        // go into the front of the programs' buffers of that name (the instancing buffers the programs bind).
        bool exact = false;
        for (const ConstantBufferGLES& buffer : m_ConstantBuffers)
            exact |= buffer.id == id;
        bool written = false;
        // Every large enough buffer of the name is written, not just the first. Sending 256 bytes
        // to a 1024-byte buffer replaces its first 256 and keeps the other 768.
        for (ConstantBufferGLES& buffer : m_ConstantBuffers)
            if (!exact && static_cast<uint32_t>(buffer.id) == static_cast<uint32_t>(name) &&
                buffer.data.size() >= static_cast<size_t>(size))
            {
                std::memcpy(buffer.data.data(), data, static_cast<size_t>(size));
                buffer.dirty = true;
                written = true;
            }
        if (written)
            return;
    }
    // Reached for an exact match, when no buffer of that name was large enough, or without data,
    // where it only makes sure the buffer exists.
    FindOrCreateConstantBuffer(id, data, static_cast<size_t>(size));
}

void GfxDeviceGLES::BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount)
{
    (void)oldIDs;
    (void)newIDs;
    (void)count;
    // Only the instance count is kept. BeforeDrawCall passes it to the program's Apply.
    m_InstancingArraySize = instanceCount;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclarations.GetVertexDeclaration(channels);
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    // The upload waits until the next draw, so several changes between two draws cost one upload.
    m_WorldMatricesDirty = true;
}
