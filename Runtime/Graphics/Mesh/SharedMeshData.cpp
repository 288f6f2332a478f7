// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"

// Copies mesh geometry, reads its indices and manages the device buffers that go with it. Geometry
// copies own separate arrays, while copies of the rendering data repeat raw buffer pointers, so
// the two kinds of copy have opposite ownership. Buffers are freed through the release methods,
// which take the device and null the pointer, so a repeated release does nothing.
SharedMeshData::SharedMeshData(MemLabelId label)
    : ThreadSharedObject<SharedMeshData>(label), m_IndexBuffer(label), m_SubMeshes(label), m_BindPoses(label),
      m_BoneWeights1(label), m_BoneWeights2(label), m_BoneWeights4(label)
{
    m_VertexData.SetOwnerLabel(label);
}

// The index format must travel with the index bytes, since GetIndex and GetIndexCount interpret
// them by it.
SharedMeshData::SharedMeshData(MemLabelId label, const SharedMeshData& other)
    : ThreadSharedObject<SharedMeshData>(label), m_VertexData(label, other.m_VertexData, other.m_VertexData.GetChannelMask()),
      m_IndexBuffer(other.m_IndexBuffer, label), m_SubMeshes(other.m_SubMeshes, label), m_BindPoses(other.m_BindPoses, label),
      m_BoneWeights1(other.m_BoneWeights1, label), m_BoneWeights2(other.m_BoneWeights2, label),
      m_BoneWeights4(other.m_BoneWeights4, label), m_IndexFormat(other.m_IndexFormat)
{
}

uint32_t SharedMeshData::GetIndex(size_t byteOffset, size_t i) const
{
    // The offset is in bytes but `i` counts indices: with 16-bit indices, offset 12 and i = 3 read
    // bytes 18 and 19.
    const uint8_t* base = m_IndexBuffer.data() + byteOffset;
    if (m_IndexFormat == kMeshIndexFormat32)
    {
        uint32_t value;
        std::memcpy(&value, base + i * 4, 4);
        return value;
    }
    uint16_t value;
    std::memcpy(&value, base + i * 2, 2);
    return value;
}

SharedMeshRenderingData::SharedMeshRenderingData(MemLabelId label, const SharedMeshRenderingData& other)
    : ThreadSharedObject<SharedMeshRenderingData>(label), m_IndexBuffer(other.m_IndexBuffer), m_VertexFormat(other.m_VertexFormat)
{
    // After this both objects name the same buffers. Releasing through one nulls only its own
    // pointers and leaves the other's dangling.
    for (uint32_t i = 0; i < kMaxVertexStreams; ++i)
        m_Streams[i] = other.m_Streams[i];
}

namespace
{
// Deletes the buffer and gives its compute-buffer ID back to the device.
void ReleaseMeshBuffer(GfxDevice& device, GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    // The ID is read first because the descriptor belongs to the buffer deleted on the next line.
    const uint32_t id = buffer->GetDesc().computeBufferID;
    device.DeleteBuffer(buffer);
    buffer = nullptr;
    if (id != 0)
    {
        ComputeBufferID computeID;
        computeID.m_ID = id;
        device.FreeComputeBufferID(computeID);
    }
}
} // namespace

void SharedMeshRenderingData::ReleaseAll(GfxDevice& device)
{
    ReleaseIndexBuffer(device);
    for (uint32_t i = 0; i < kMaxVertexStreams; ++i)
        ReleaseVertexBuffer(device, static_cast<int>(i));
    m_VertexFormat = nullptr;
}

void SharedMeshRenderingData::ReleaseIndexBuffer(GfxDevice& device)
{
    ReleaseMeshBuffer(device, m_IndexBuffer);
}

void SharedMeshRenderingData::ReleaseVertexBuffer(GfxDevice& device, int stream)
{
    // `stream` is not range checked and must be below kMaxVertexStreams.
    ReleaseMeshBuffer(device, m_Streams[stream].buffer);
    m_Streams[stream].stride = 0;
}

void SharedMeshRenderingData::UpdateIndexBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data)
{
    if (m_IndexBuffer != nullptr)
        device.DeleteBuffer(m_IndexBuffer);
    m_IndexBuffer = device.CreateBuffer(desc);
    // If creation fails the pointer stays null and the upload is skipped.
    if (m_IndexBuffer != nullptr)
        device.InitializeBuffer(m_IndexBuffer, data, 0);
}

bool CompressedMesh::IsEmpty() const
{
    // m_UVInfo is not consulted, so a record with only that field set still counts as empty.
    return m_Vertices.m_NumItems == 0 && m_UV.m_NumItems == 0 && m_Normals.m_NumItems == 0 && m_Tangents.m_NumItems == 0 &&
           m_Weights.m_NumItems == 0 && m_NormalSigns.m_NumItems == 0 && m_TangentSigns.m_NumItems == 0 &&
           m_FloatColors.m_NumItems == 0 && m_BoneIndices.m_NumItems == 0 && m_Triangles.m_NumItems == 0;
}
