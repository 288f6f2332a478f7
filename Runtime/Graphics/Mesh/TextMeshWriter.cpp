// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The meshes of laid-out texts: text layout cannot link meshes, so the mesh library hands it a writer at class
// registration. A text mesh holds positions, colours and uv0, one triangle list per material and the text
// rectangle's bounds; it is hidden and never saved (hide flags 61). Main thread.
#include "Runtime/Graphics/Mesh/TextMeshWriter.h"

#include "Modules/TextRendering/TextGenerator/TextMeshGenerator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace
{
constexpr uint32_t kTextMeshHideFlags = 61;

Mesh* WriteTextMesh(Mesh* mesh, const TextRendering::TextMeshContent& content)
{
    if (mesh != nullptr)
        mesh->Clear(false);
    else
    {
        mesh = KORVA_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
        Object::AllocateAndRegisterInstanceID(mesh);
        mesh->Reset();
        mesh->AwakeAfterLoad(4);
        mesh->SetHideFlags(kTextMeshHideFlags);
        mesh->SetSecondBufferHint(true);
    }
    const uint32_t count = content.vertexCount;
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    mesh->ResizeVertices(count, channels);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    positions.resize_uninitialized(count);
    colors.resize_uninitialized(count);
    uvs.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        positions[i] = content.vertices[i].position;
        colors[i] = content.vertices[i].color;
        uvs[i] = content.vertices[i].uv0;
    }
    mesh->SetVertices(positions.data(), count);
    mesh->SetColors32(colors.data(), count);
    mesh->SetUV(0, &uvs.data()->x, 2, count);
    mesh->SetSubMeshCount(content.subMeshCount, false);
    for (uint32_t k = 0; k < content.subMeshCount; ++k)
    {
        const dynamic_array<uint16_t>& indices = content.indexLists[k];
        if (!indices.empty())
            mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), k, kPrimitiveTriangles,
                             kMeshIndices16Bit | kMeshIndicesDontRecalculateBounds, 0);
    }
    mesh->SetLocalAABB(AABB(content.boundsCenter, content.boundsExtent));
    mesh->SetChannelsDirty(channels, true);
    return mesh;
}

void DestroyTextMesh(Mesh* mesh)
{
    DeleteObjectInstance(mesh);
}
} // namespace

void InstallTextMeshWriter()
{
    TextRendering::TextMeshWriter writer;
    writer.write = &WriteTextMesh;
    writer.destroy = &DestroyTextMesh;
    TextRendering::SetTextMeshWriter(writer);
}
