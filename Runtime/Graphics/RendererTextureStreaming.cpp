// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/RendererTextureStreaming.h"

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Textures/TextureStreaming.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Answers the texture streaming manager's questions about renderers and cameras through a table of
// function pointers. A renderer's texture list pairs each texture with a density worked out from
// mesh metrics, world scale and texture tiling, while cameras are reduced to position, field of
// view and pixel height. The metrics come from the query held here, which must be set before a
// texture list can be built. The table is static, so its address stays valid however long the
// hooks are installed.
RendererStreamingMeshQuery s_RendererStreamingMeshQuery = nullptr;

// The cast is unchecked, so the hooks may only be given renderers; StreamingGatherRenderers
// collects nothing else.
Renderer& StreamingRendererOf(Object& object)
{
    return static_cast<Renderer&>(object);
}

bool StreamingRendererIsActive(Object& object)
{
    Renderer& renderer = StreamingRendererOf(object);
    GameObject* gameObject = renderer.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && renderer.GetEnabled();
}

AABB StreamingRendererBounds(Object& object)
{
    return StreamingRendererOf(object).GetWorldAABB();
}

// Points into the renderer itself, so the manager can change the index in place. The pointer must
// not outlive the renderer.
int32_t* StreamingRendererIndex(Object& object)
{
    return &StreamingRendererOf(object).TextureStreamingIndex();
}

// The length of a column is the scale along that local axis, whatever the rotation: a column of
// (0, 2, 0) gives 2.
float StreamingColumnLength(const Matrix4x4f& matrix, int column)
{
    const float x = matrix.Get(0, column), y = matrix.Get(1, column), z = matrix.Get(2, column);
    return std::sqrt(x * x + y * y + z * z);
}

// Every texture property of every material, measured on UV set 0. Lightmaps are not registered with streaming.
bool StreamingRendererTextures(Object& object, TextureStreamingListBuilder& builder)
{
    Renderer& renderer = StreamingRendererOf(object);
    float metrics[2] = {1.0f, 1.0f};
    bool hasUV[2] = {false, false};
    if (s_RendererStreamingMeshQuery == nullptr || !s_RendererStreamingMeshQuery(renderer, metrics, hasUV))
        return false;
    // No UV set 0 means nothing can be measured, which still counts as a built list, only an empty
    // one. The false above means that no list could be made.
    if (!hasUV[0])
        return true;
    const Matrix4x4f matrix = renderer.GetRenderingLocalToWorldMatrix();
    const float scale = StreamingColumnLength(matrix, 0) * StreamingColumnLength(matrix, 1) * StreamingColumnLength(matrix, 2);
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
    {
        Material* material = renderer.GetMaterial(slot);
        if (material == nullptr)
            continue;
        for (const auto& [name, texEnv] : material->GetSavedProperties().m_TexEnvs)
        {
            (void)name;
            const float uvArea = texEnv.m_Scale.x * texEnv.m_Scale.y;
            float density = 1.0f;
            // Guards the division: tiling with a zero, tiny or negative area keeps the density of
            // 1.
            if (uvArea > 1e-6f)
            {
                // With a metric of 0.5, a scale product of 8 and 2 by 2 tiling this gives 0.5 * 8
                // / 4 = 1. A result near zero, as from an axis scaled to 0, falls back to 1.
                density = metrics[0] * scale / uvArea;
                if (density < 1e-6f)
                    density = 1.0f;
            }
            // Nothing is filtered here: entries without a texture and textures used more than once
            // are passed on too.
            builder.AddTexture(texEnv.m_Texture.GetInstanceID(), density);
        }
    }
    return true;
}

void StreamingGatherCameraList(const dynamic_array<int32_t>& list, dynamic_array<StreamingCamera>& cameras)
{
    for (int32_t id : list)
    {
        Object* object = InstanceIDToObject(id);
        // The lists hold ids, so each one is looked up and checked before the cast.
        if (object == nullptr || !object->Is<Camera>())
            continue;
        Camera& camera = static_cast<Camera&>(*object);
        GameObject* gameObject = camera.GetGameObjectPtr();
        Transform* transform =
            gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
        if (transform == nullptr)
            continue;
        StreamingCamera record;
        const Vector3f position = transform->GetPosition();
        record.position[0] = position.x;
        record.position[1] = position.y;
        record.position[2] = position.z;
        record.fieldOfView = camera.GetFieldOfView();
        // The height of the camera's own viewport, so a camera that fills half the screen reports
        // half the pixels.
        record.pixelHeight = camera.GetScreenViewportRectInt().height;
        cameras.push_back(record);
    }
}

void StreamingGatherCameras(dynamic_array<StreamingCamera>& cameras)
{
    RenderManager& manager = GetRenderManager();
    // Both calls append, so on-screen cameras come first and whatever the array already held
    // stays.
    StreamingGatherCameraList(manager.GetOnScreenCameras(), cameras);
    StreamingGatherCameraList(manager.GetOffScreenCameras(), cameras);
}

void StreamingGatherRenderers(dynamic_array<Object*>& renderers)
{
    dynamic_array<Object*> all(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Renderer>(), all, false);
    // The search also finds renderers outside the scene; only those in it are passed on.
    for (Object* object : all)
        if (StreamingRendererOf(*object).IsInScene())
            renderers.push_back(object);
}

// Initialised by position, so the order must follow the fields of TextureStreamingRendererHooks.
const TextureStreamingRendererHooks s_RendererStreamingHooks = {&StreamingRendererIsActive, &StreamingRendererBounds,
                                                                &StreamingRendererIndex,    &StreamingRendererTextures,
                                                                &StreamingGatherCameras,    &StreamingGatherRenderers};
} // namespace

// Passing null makes StreamingRendererTextures return false again.
void SetRendererStreamingMeshQuery(RendererStreamingMeshQuery query)
{
    s_RendererStreamingMeshQuery = query;
}

void InstallRendererTextureStreamingHooks()
{
    SetTextureStreamingRendererHooks(&s_RendererStreamingHooks);
}

void RemoveRendererTextureStreamingHooks()
{
    SetTextureStreamingRendererHooks(nullptr);
}
