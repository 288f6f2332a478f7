// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "bench/LandingScene.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Takes a self-contained copy of the engine's current world view, so that later drawing needs no
// engine object. CopyLandingScene runs the steps: it picks the camera, then the light, and last
// walks the mesh renderers, whose layers are tested against that camera's culling mask. The
// helpers pass over unsuitable objects, and the copy fails only when no camera, no light or no
// mesh is left. TransformOf gives null for a component without a game object or transform, which
// its callers test for.
Transform* TransformOf(const Component& component)
{
    GameObject* object = component.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// Enabled, on an active game object (cameras, lights and renderers alike).
template <class EnabledComponent> bool IsLive(const EnabledComponent& component)
{
    const GameObject* object = component.GetGameObjectPtr();
    return component.GetEnabled() && object != nullptr && object->IsActiveInHierarchy();
}

// The camera that draws the world: enabled, drawing to the screen, the first by depth (the canvas draws after it).
Camera* FindWorldCamera()
{
    dynamic_array<Object*> cameras(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Camera>(), cameras, true);
    Camera* found = nullptr;
    for (Object* object : cameras)
    {
        Camera* camera = static_cast<Camera*>(object);
        if (!IsLive(*camera) || camera->GetTargetTexture() != nullptr)
            continue;
        // The strict comparison keeps the earlier camera on a tie: depths 0, -1, -1 in list order
        // pick the second.
        if (found == nullptr || camera->GetDepth() < found->GetDepth())
            found = camera;
    }
    return found;
}

// Where the first enabled directional light shines to: its transform's forward axis.
bool FindLightDirection(float* outDirection)
{
    dynamic_array<Object*> lights(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Light>(), lights, true);
    for (Object* object : lights)
    {
        Light* light = static_cast<Light*>(object);
        Transform* transform = TransformOf(*light);
        if (!IsLive(*light) || light->GetLightType() != kLightDirectional || transform == nullptr)
            continue;
        const Matrix4x4f matrix = transform->GetLocalToWorldMatrix();
        // Column 2 is the object's z axis in world space and carries its scale, so it is divided
        // by its length: (0, -2, 0) has length 2 and gives (0, -1, 0).
        float length = 0.0f;
        for (int i = 0; i < 3; ++i)
            length += matrix.Get(i, 2) * matrix.Get(i, 2);
        length = std::sqrt(length);
        // A zero scale leaves no direction and would divide by zero, so the next light is tried.
        if (length <= 0.0f)
            continue;
        for (int i = 0; i < 3; ++i)
            outDirection[i] = matrix.Get(i, 2) / length;
        return true;
    }
    return false;
}

// On false, outMesh may already hold vertices without indices, so the caller must drop it.
bool CopyMesh(const Mesh& mesh, const Matrix4x4f& localToWorld, LandingMesh* outMesh)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0 || !mesh.IsReadable())
        return false;
    outMesh->positions.resize(vertexCount * 3u);
    // The zeros stay for a mesh without a normal channel, which keeps both arrays at the same
    // length.
    outMesh->normals.assign(vertexCount * 3u, 0.0f);
    mesh.ExtractVertexArray(reinterpret_cast<Vector3f*>(outMesh->positions.data()));
    if (mesh.GetVertexData().HasChannel(kShaderChannelNormal))
        mesh.ExtractNormalArray(reinterpret_cast<Vector3f*>(outMesh->normals.data()));
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh.GetAllTriangles(triangles);
    if (triangles.empty())
        return false;
    outMesh->indices.assign(triangles.begin(), triangles.end());
    std::memcpy(outMesh->localToWorld, localToWorld.m_Data, sizeof(outMesh->localToWorld));
    return true;
}
} // namespace

// Without a camera or light outScene is left untouched; when no mesh is found, its matrix, light
// direction and size are already overwritten and its mesh list is empty.
bool CopyLandingScene(LandingScene* outScene, std::string* outError)
{
    Camera* camera = FindWorldCamera();
    if (camera == nullptr)
    {
        *outError = "no enabled camera draws to the screen";
        return false;
    }
    if (!FindLightDirection(outScene->lightDirection))
    {
        *outError = "no enabled directional light";
        return false;
    }
    std::memcpy(outScene->worldToClip, camera->GetWorldToClipMatrix().m_Data, sizeof(outScene->worldToClip));
    const RectT<int> viewport = camera->GetScreenViewportRectInt();
    outScene->width = viewport.width;
    outScene->height = viewport.height;

    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<MeshRenderer>(), renderers, true);
    // Drops the meshes of an earlier copy, since the loop below only appends.
    outScene->meshes.clear();
    for (Object* object : renderers)
    {
        MeshRenderer* renderer = static_cast<MeshRenderer*>(object);
        Transform* transform = TransformOf(*renderer);
        Mesh* mesh = renderer->GetCachedMesh();
        const GameObject* gameObject = renderer->GetGameObjectPtr();
        // IsLive comes first because it rules out a null game object before GetLayer is called.
        // Layer 5 tests mask bit 32; the choice goes by layer, with no bounds test here.
        if (!IsLive(*renderer) || transform == nullptr || mesh == nullptr ||
            (camera->GetCullingMask() & (1u << gameObject->GetLayer())) == 0)
            continue;
        // Renderers that share a mesh each get a full copy with their own world matrix.
        LandingMesh copy;
        if (CopyMesh(*mesh, transform->GetLocalToWorldMatrix(), &copy))
            outScene->meshes.push_back(std::move(copy));
    }
    if (outScene->meshes.empty())
    {
        *outError = "the world camera sees no mesh with readable data";
        return false;
    }
    return true;
}
