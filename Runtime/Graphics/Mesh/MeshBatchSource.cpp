// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/MeshBatchSource.h"

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"

BatchMeshData GetBatchMeshData(const SharedMeshData& mesh)
{
    BatchMeshData data;
    data.vertexCount = mesh.m_VertexData.GetVertexCount();
    data.hasIndexData = !mesh.m_IndexBuffer.empty();
    data.batchableFlag = 1;
    data.batchBlocker = static_cast<uint32_t>(mesh.m_BindPoses.size());
    return data;
}

BatchSubMesh GetBatchSubMesh(const SubMesh& subMesh)
{
    BatchSubMesh out;
    out.firstIndexByte = subMesh.firstByte;
    out.indexCount = subMesh.indexCount;
    out.topology = subMesh.topology;
    out.baseVertex = subMesh.baseVertex;
    out.firstVertex = subMesh.firstVertex;
    out.vertexCount = subMesh.vertexCount;
    out.triangleListFirstIndexByte = subMesh.convertedFirstByte;
    out.triangleListIndexCount = subMesh.convertedIndexCount;
    return out;
}

uint32_t TransformBatchVertices(void* destination, const Matrix4x4f& world, const void* source, uint32_t firstVertex,
                                uint32_t vertexCount, uint32_t layoutA, uint32_t layoutB)
{
    const uint32_t stride = layoutA & 0xff;
    const uint32_t extraBytes = (layoutA >> 8) & 0xff;
    const uint32_t extraOffset = (layoutA >> 16) & 0xff;
    const uint8_t* first = static_cast<const uint8_t*>(source) + static_cast<size_t>(firstVertex) * stride;
    TransformVertices(destination, world, vertexCount, first, stride, extraBytes != 0 ? first + extraOffset : nullptr, stride,
                      extraBytes, layoutB);
    return vertexCount;
}

void InstallMeshBatchVertexTransform()
{
    SetBatchVertexTransform(&TransformBatchVertices);
}
