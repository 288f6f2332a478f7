// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/BuiltinMeshDrawing.h"

#include <cstring>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Resources/BuiltinResourceManager.h"

namespace
{
// The meshes the deferred passes ask for: each row's reference is kept for the program's life (the object loads
// again from the resource file when it was unloaded); a mesh the resources do not hold is not asked for again,
// since every light of every frame would try to load it.
struct BuiltinDrawnMesh
{
    const char* name;
    PPtr<Mesh> mesh;
    bool missing;
};
BuiltinDrawnMesh s_BuiltinDrawnMeshes[] = {
    {"icosphere.fbx", PPtr<Mesh>(), false},
    {"icosahedron.fbx", PPtr<Mesh>(), false},
    {"pyramid.fbx", PPtr<Mesh>(), false},
    {"Cube.fbx", PPtr<Mesh>(), false},
};

// Looked up without the manager's load error: a missing volume draws as a quad, which lights the same pixels.
Mesh* FindBuiltinDrawnMesh(const char* name)
{
    for (BuiltinDrawnMesh& entry : s_BuiltinDrawnMeshes)
    {
        if (std::strcmp(entry.name, name) != 0)
            continue;
        if (entry.missing)
            return nullptr;
        if (entry.mesh.GetInstanceID() == kInstanceIDNone)
        {
            BuiltinResourceManager& builtins = GetBuiltinResourceManager();
            if (!builtins.IsAccessAllowed())
                return nullptr; // the resources are not set up yet: ask again later
            entry.mesh = PPtr<Mesh>(builtins.GetResourceInstanceID(TypeOf<Mesh>(), name));
        }
        Object* object = InstanceIDToObject(entry.mesh.GetInstanceID());
        if (object == nullptr || !object->Is<Mesh>())
        {
            entry.missing = true;
            return nullptr;
        }
        return static_cast<Mesh*>(object);
    }
    return nullptr;
}
} // namespace

void InstallBuiltinMeshDrawing()
{
    SetBuiltinMeshDrawFunction(&DrawBuiltinResourceMesh, &HasBuiltinResourceMesh);
}

bool HasBuiltinResourceMesh(const char* meshName)
{
    return meshName != nullptr && FindBuiltinDrawnMesh(meshName) != nullptr;
}

bool DrawBuiltinResourceMesh(const char* meshName, const Matrix4x4f& matrix, int channels)
{
    if (meshName == nullptr || !IsGfxDevice())
        return false;
    Mesh* mesh = FindBuiltinDrawnMesh(meshName);
    return mesh != nullptr && DrawMeshWithMatrix(GetGfxDevice(), *mesh, matrix, static_cast<uint32_t>(channels));
}

bool DrawMeshWithMatrix(GfxDevice& device, Mesh& mesh, const Matrix4x4f& matrix, uint32_t channels)
{
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    if (subMeshCount == 0)
        return false;
    MeshBuffers buffers;
    mesh.PrepareDrawStreams(buffers, channels, nullptr, 0);
    if (buffers.streamCount == 0)
        return false;
    device.SetWorldMatrix(matrix);
    const uint32_t indexStride = mesh.GetSharedMeshData().GetIndexSize();
    for (uint32_t submesh = 0; submesh < subMeshCount; ++submesh)
    {
        const DrawBuffersRange range = mesh.GetSubMeshDrawRange(submesh, false);
        DrawMeshBuffers(device, buffers, indexStride, &range, 1);
    }
    return true;
}
