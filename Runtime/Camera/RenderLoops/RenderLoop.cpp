// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Halos.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/Lighting/ShadowMapRendering.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredLighting.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Turns the visible nodes of one camera into draw records and sends them through the drawing
// stages. A context is created per render and holds borrowed node data plus a reference on the
// scene; DoRenderLoop fills in the camera data first, because the sort distances written into the
// records depend on its matrix, position and sort mode. The records then go to a deferred or
// forward path as the opaque list, and later to the forward path as the transparent list. Helpers
// that switch render targets, matrices or fog on the way put them back, since the next stage draws
// with whatever state it finds.
constexpr uint8_t kShadowsOnlyBits = 0xC0; // renderer flag bits 6 and 7: shadow-casting mode 3

Transform* CameraTransform(const Camera& camera)
{
    GameObject* object = camera.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// The tag value of the material (its own override when set, else the active subshader's).
int32_t MaterialTagValue(Shader* materialShader, int32_t tag, const SharedMaterialData* material)
{
    if (material != nullptr)
    {
        // An override counts when its value is positive; a zero or negative one is passed over and
        // the active subshader's tag decides.
        for (const TagOverrideMap::Pair& pair : material->m_TagOverrides.GetPairs())
            if (pair.first == tag && pair.second > 0)
                return pair.second;
    }
    const Glimstack::RuntimeShader* runtime = materialShader != nullptr ? materialShader->GetGlimstackShader() : nullptr;
    // Zero stands for "no value", and FindReplacementSubShader turns it into no match.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return 0;
    return runtime->GetActiveSubShader().GetTag(ShaderTagID{tag}).id;
}

int ShaderQueue(Shader* shader, int subShader)
{
    const Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    if (runtime == nullptr)
        return kDefaultRenderQueue;
    // BuildRenderObjectLists passes -1 when there is no replacement shader, which fails this range
    // test and falls through to the shader-wide queue.
    if (subShader >= 0 && subShader < runtime->GetSubShaderCount())
        return runtime->GetQueueForSubShader(subShader);
    return runtime->m_Queue;
}
} // namespace

RenderLoopContext::RenderLoopContext(Camera* renderCamera)
    : camera(renderCamera), opaqueObjects(kMemTempJobAlloc), transparentObjects(kMemTempJobAlloc)
{
}

RenderLoopContext::~RenderLoopContext()
{
    // Balances the AddRef made in CreateRenderLoopContext; a context that never received a scene
    // has nothing to drop.
    if (scene != nullptr)
        scene->Release();
}

void RenderLoopContext::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes writes done by other holders visible to the thread that destroys
    // the context.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        RenderLoopContext* self = this;
        // The label must match the one used by KORVA_NEW in CreateRenderLoopContext.
        KORVA_DELETE(self, kMemTempJobAlloc);
    }
}

RenderLoopContext* CreateRenderLoopContext(Camera& camera, SharedRendererScene& scene, RenderLoop& loop)
{
    // Drops a context left from an earlier render first; overwriting the pointer would lose the
    // loop's reference to it.
    ReleaseRenderLoopContext(loop);
    RenderLoopContext* context = KORVA_NEW(RenderLoopContext, kMemTempJobAlloc)(&camera);
    scene.AddRef();
    context->scene = &scene;
    // A borrowed pointer into the scene's node list, not a copy. The reference taken above keeps
    // the scene alive for it, and the record's nodeIndex is an index into this array.
    context->visibleNodes = scene.visibleNodes.GetNodes().data();
    context->visibleNodeCount = scene.visibleNodes.GetNodeCount();
    context->stackTargetKind = 2;
    // The initial count of 1 now belongs to the loop. The returned pointer carries no reference of
    // its own, so a caller that keeps it beyond the loop's release must call AddRef.
    loop.context = context;
    return context;
}

void ReleaseRenderLoopContext(RenderLoop& loop)
{
    // This frees the context only when no one else holds a reference; otherwise it lives on until
    // the last holder releases it.
    if (loop.context != nullptr)
        loop.context->Release();
    loop.context = nullptr;
}

void SetupRenderLoopCameraData(RenderLoopContext& context)
{
    Camera& camera = *context.camera;
    context.worldToCameraMatrix = camera.GetWorldToCameraMatrix();
    // Without a transform the position keeps its previous value, the origin in a new context, and
    // perspective sorting measures from there.
    if (const Transform* transform = CameraTransform(camera))
        context.cameraPosition = transform->GetPosition();
    context.screenRect = camera.GetRenderRectangle();
    context.cameraTypeCode = camera.GetCameraType();
    int mode = camera.GetTransparencySortMode();
    Vector3f axis = camera.GetTransparencySortAxis();
    // The project-wide settings replace mode and axis together. If they are unavailable, the
    // camera's own values stay in use.
    if (camera.GetUseDefaultTransparencySort())
        if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
        {
            mode = settings->GetTransparencySortMode();
            axis = settings->GetTransparencySortAxis();
        }
    // Mode 0 leaves the choice to the projection type. Resolving it here means the sort code deals
    // with the concrete modes 1 to 3 and never has to ask the camera.
    if (mode == 0)
        mode = camera.GetOrthographic() ? kTransparencySortOrthographic : kTransparencySortPerspective;
    context.transparencySortMode = mode;
    context.customSortAxis = axis;
}

void CalculateSortDistances(const RenderLoopContext& context, const Vector3f& p, float bias, float* outSortDistance,
                            float* outViewZ)
{
    const float* m = context.worldToCameraMatrix.m_Data;
    // The matrix is stored by columns, so elements 2, 6, 10 and 14 form its third row, the one
    // that yields z. Camera space looks down negative z: with an identity matrix, a point at z =
    // -10 has viewZ -10 and lies in front.
    const float viewZ = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    float sortDistance;
    switch (context.transparencySortMode)
    {
    case kTransparencySortOrthographic:
        // viewZ already falls with distance, so subtracting a positive bias pushes the object
        // farther: -10 with bias 2 becomes -12.
        sortDistance = viewZ - bias;
        break;
    case kTransparencySortCustomAxis:
        // Points further along the axis count as farther: with axis (0, 1, 0) and no bias, a point
        // at y = 5 gets -5.
        sortDistance = -(Dot(p, context.customSortAxis) + bias);
        break;
    default:
    {
        const Vector3f d = p - context.cameraPosition;
        const float squared = Dot(d, d);
        // Squared distance gives the same order as distance, so the square root is needed only
        // when a bias has to be added to the real distance.
        if (bias == 0.0f)
            sortDistance = -squared;
        else
        {
            const float h = std::sqrt(squared) + bias;
            // Squaring again keeps biased values comparable with unbiased ones: distance 3 with
            // bias 1 gives h = 4 and -16, against -9 without bias. The sign is kept apart because
            // squaring would lose it: bias -5 gives h = -2 and +4, which sorts nearer than
            // distance zero.
            sortDistance = -(h < 0.0f ? -1.0f : 1.0f) * h * h;
        }
        break;
    }
    }
    *outSortDistance = sortDistance;
    *outViewZ = viewZ;
}

int FindReplacementSubShader(Shader* materialShader, Shader* replacementShader, int32_t replacementTag,
                             const SharedMaterialData* material)
{
    if (replacementShader == nullptr)
    {
        const Glimstack::RuntimeShader* runtime = materialShader != nullptr ? materialShader->GetGlimstackShader() : nullptr;
        return runtime != nullptr ? runtime->GetActiveSubShaderIndex() : -1;
    }
    // With no tag to compare, the material plays no part and the first subshader is taken.
    if (replacementTag <= 0)
        return 0;
    const int32_t value = MaterialTagValue(materialShader, replacementTag, material);
    if (value <= 0)
        return -1;
    const Glimstack::RuntimeShader* runtime = replacementShader->GetGlimstackShader();
    if (runtime == nullptr)
        return -1;
    for (int i = 0; i < runtime->GetSubShaderCount(); ++i)
    {
        const ShaderTagMap& tags = runtime->GetSubShader(i).m_Tags;
        const auto found = tags.find(ShaderTagID{replacementTag});
        // Having the tag is not enough, its value must equal the material's. The search runs in
        // subshader order, so the first of several matches wins.
        if (found != tags.end() && found->second.id == value)
            return i;
    }
    return -1;
}

void BuildRenderObjectLists(RenderLoopContext& context, Shader* replacementShader, int32_t replacementTag)
{
    // Records are appended without clearing the lists, so this must run once per context; a second
    // run would draw the objects twice.
    for (int n = 0; n < context.visibleNodeCount; ++n)
    {
        const RenderNode& node = context.visibleNodes[n];
        // Both bits have to be set. A node with 0x40 or 0x80 alone still gets records.
        if ((node.renderData.rendererFlags & kShadowsOnlyBits) == kShadowsOnlyBits)
            continue;
        // Sorting groups join with their manager: the node's own bounds and key are used.
        float sortDistance = 0.0f;
        float viewZ = 0.0f;
        // One distance, taken from the bounds centre without bias, serves all material slots of
        // the node.
        CalculateSortDistances(context, node.worldBounds.GetCenter(), 0.0f, &sortDistance, &viewZ);
        for (int j = 0; j < node.materialCount; ++j)
        {
            const RenderNodeMaterial& slot = node.materials[j];
            const SharedMaterialData* material = slot.sharedMaterialData;
            Shader* materialShader = material != nullptr ? material->m_Shader : nullptr;
            int subShader = -1;
            if (replacementShader != nullptr)
            {
                subShader = FindReplacementSubShader(materialShader, replacementShader, replacementTag, material);
                // A material without a matching subshader produces no record, which is how a
                // replacement shader leaves objects out.
                if (subShader < 0)
                    continue;
            }
            Shader* shader = replacementShader != nullptr ? replacementShader : materialShader;
            if (shader == nullptr)
                continue;
            // A slot's own queue wins when it is zero or more. The result also picks the list
            // below: 2500 is still opaque, 2501 is transparent.
            const int queue = slot.customRenderQueue >= 0 ? slot.customRenderQueue : ShaderQueue(shader, subShader);
            RenderObjectData record{};
            record.shader = shader;
            const int32_t materialID = material != nullptr ? material->m_Owner : 0;
            // The shift keeps the low 12 bits of the ID at the top of the key: ID 5 gives
            // 0x00500000. IDs 1 and 0x1001 give the same key, so it groups materials but does not
            // identify them.
            record.materialSortKey = static_cast<uint32_t>(materialID) << 20;
            const bool instancing = material != nullptr && (material->m_Flags & kMaterialInstancingEnabled) != 0;
            // Instanced materials leave the low 20 bits at zero, so objects that differ in their
            // custom properties still share a key. Others are set apart by bits 1 to 20 of the
            // properties word.
            if (!instancing)
                record.materialSortKey |= (node.customPropertiesWord >> 1) & 0xFFFFF;
            record.nodeIndex = static_cast<uint32_t>(n);
            record.queueIndex = static_cast<int16_t>(queue);
            const uint32_t first = node.renderData.firstSubMesh;
            const uint32_t count = node.renderData.subMeshCount;
            uint32_t subMesh = first + static_cast<uint32_t>(j);
            // Slots beyond the last submesh draw that submesh again: with first 4 and count 2,
            // slot 3 gives 4 + 2 - 1 = 5. A count of zero skips the clamp.
            if (count != 0 && static_cast<uint32_t>(j) >= count)
                subMesh = first + count - 1;
            record.subMeshIndex = static_cast<uint16_t>(subMesh);
            record.subShaderIndex = subShader < 0 ? 0xFFFF : static_cast<uint16_t>(subShader);
            record.materialIndex = static_cast<uint16_t>(j << 1);
            record.sortDistance = sortDistance;
            record.cameraDepth = -viewZ;
            // The low 16 bits of the mesh reference go above the submesh index: mesh 0x12 with
            // submesh 3 gives 0x00120003. Zero marks a record that does not take part in
            // instancing.
            record.instancingKey = instancing ? (static_cast<uint32_t>(node.meshReference) & 0xFFFF) << 16 | subMesh : 0;
            record.sortingKey = node.renderData.sortingKey;
            record.sortingGroupData = node.renderData.sortingGroup;
            (queue <= kRenderQueueOpaqueLast ? context.opaqueObjects : context.transparentObjects).push_back(record);
        }
    }
}

void ApplyCameraMatrices(Camera& camera, bool jittered)
{
    GfxDevice& device = GetGfxDevice();
    const CameraRenderMatrices matrices = camera.GetRenderMatrices();
    // Only the projection depends on the flag; the view is the same either way. The device keeps
    // both, so DoRenderLoop calls this again after the transparent objects.
    device.SetProjectionMatrix(jittered ? camera.GetProjectionMatrix() : camera.GetNonJitteredProjection());
    device.SetViewMatrix(matrices.worldToCamera);
}

void RenderForwardLeftovers(int renderingPath, RenderLoopContext& context, CullResults& results,
                            const dynamic_array<RenderObjectData>& leftovers)
{
    if (leftovers.empty())
        return;
    // The deferred path's fog lives in its final composition: the leftovers draw without it.
    RenderSettings* settings = renderingPath == 3 ? GetRenderSettingsPtr() : nullptr;
    // The current setting is remembered so that a scene without fog does not end up with it. On
    // path 2 the settings pointer is null and fog is left alone.
    const bool fog = settings != nullptr && settings->GetFog();
    if (settings != nullptr)
        settings->SetUseFog(false);
    RenderForwardObjects(context, leftovers, results, true, true, false, 128);
    if (settings != nullptr)
        settings->SetUseFog(fog);
}

namespace
{
// Objects a deferred path drew forward (its leftovers, the transparent objects) join the path's depth-normals
// texture through the depth-normals shader's "RenderType" subshaders, over the camera target's depth; the depth
// texture already holds the leftovers' depth (RenderForwardObjectsDepth).
void RenderObjectsIntoDepthNormals(RenderLoopContext& context, const DeferredShadingOutputs& outputs,
                                   const dynamic_array<RenderObjectData>& objects)
{
    Camera& camera = *context.camera;
    ShaderGlobalContext* global = GetShaderGlobalContext();
    // The forward path never fills the outputs, so there this call ends here, as it does when the
    // camera did not ask for a depth-normals texture.
    if (outputs.depthTexture == nullptr || outputs.depthNormalsTexture == nullptr || objects.empty() || global == nullptr ||
        (camera.GetDepthTextureMode() & kDepthTextureDepthNormals) == 0 || context.scene == nullptr)
        return;
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const BuiltinShaderSettings* setting = graphics != nullptr ? &graphics->GetBuiltinShaderSettings(kDepthNormals) : nullptr;
    // Mode 0 means no shader is configured. The ID may resolve to nothing or to another kind of
    // object, hence the type check before the cast.
    Object* object = setting != nullptr && setting->m_Mode != 0 ? InstanceIDToObject(setting->m_Shader.GetInstanceID()) : nullptr;
    Shader* shader = object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
    RenderTexture* cameraTarget = camera.GetCurrentTargetRenderTexture();
    RenderSurfaceBase* depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : nullptr;
    if (shader == nullptr || depth == nullptr)
        return;
    RenderSurfaceBase* color = outputs.depthNormalsTexture->GetColorSurface();
    ActivateDeferredTargets(1, &color, depth, outputs.depthNormalsTexture, camera);
    RenderReplacementPass(objects.data(), objects.size(), *context.scene, shader, "RenderType", *global);
    // The pass above drew into the depth-normals texture; without this, later stages would go on
    // drawing there instead of into the camera's target.
    camera.SetupRender(*global, kRenderFlagActivateTarget);
}
} // namespace

// A deferred path keeps a light's map only where its forward leftovers receive it. When a forward object (a leftover
// or a transparent one) receives shadows within the shadow distance, the maps still missing are drawn before the
// forward objects, as the forward path has them before it draws.
void RenderForwardObjectsShadowMaps(RenderLoopContext& context, CullResults& results,
                                    const dynamic_array<RenderObjectData>& leftovers)
{
    const ShadowCasterCullingResults* shadows = results.FindShadowCasters();
    if (shadows == nullptr || shadows->lights.empty())
        return;
    const float shadowDistance = GetDeferredShadowDistance();
    // The third row of the view matrix, the same elements CalculateSortDistances uses for viewZ,
    // without the translation.
    const Vector3f forwardAxis(context.worldToCameraMatrix.m_Data[2], context.worldToCameraMatrix.m_Data[6],
                               context.worldToCameraMatrix.m_Data[10]);
    const auto receives = [&](const RenderObjectData& object)
    { return IsInRangeShadowReceiver(object, context.visibleNodes[object.nodeIndex], shadowDistance, forwardAxis); };
    // The searches stop at the first receiver, and the transparent list is looked at only when no
    // leftover qualifies.
    if (std::none_of(leftovers.begin(), leftovers.end(), receives) &&
        std::none_of(context.transparentObjects.begin(), context.transparentObjects.end(), receives))
        return;
    Camera& camera = *context.camera;
    ShaderGlobalContext& global = *GetShaderGlobalContext();
    RenderCameraShadowMaps(camera, results, global);
    CollectMainLightScreenSpaceShadows(camera, results, global);
    // Makes the camera's target current again after the shadow work, before the forward objects
    // are drawn.
    camera.SetupRender(global, kRenderFlagActivateTarget);
}

void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results)
{
    RenderLoopContext* context = loop.context;
    if (context == nullptr)
        return;
    // Borrowed from the caller, so the pointer is good only as long as the caller's results object
    // exists.
    context->cullResults = &results;
    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    // Must come before the lists are built, since their sort distances read the matrix, position
    // and sort mode set here.
    SetupRenderLoopCameraData(*context);
    BuildRenderObjectLists(*context, results.replacementShader, results.replacementTag);

    Camera& camera = *context->camera;
    // The deferred paths' depth textures; the forward path has none.
    DeferredShadingOutputs outputs;
    if (renderingPath == 3 || renderingPath == 2)
    {
        dynamic_array<RenderObjectData> leftovers(kMemTempJobAlloc);
        if (renderingPath == 3)
            RenderDeferredShading(*context, context->opaqueObjects, leftovers, results, outputs);
        else
            RenderLegacyDeferredLighting(*context, context->opaqueObjects, leftovers, results, outputs);
        RenderForwardObjectsShadowMaps(*context, results, leftovers);
        RenderForwardLeftovers(renderingPath, *context, results, leftovers);
        RenderObjectsIntoDepthNormals(*context, outputs, leftovers);
    }
    else
        RenderForwardObjects(*context, context->opaqueObjects, results, true, false, true, 0);
    // Drawn after the opaque objects and before the transparent ones, so that transparent surfaces
    // blend over the sky.
    camera.RenderSkybox();
    RenderMotionVectors(*context);
    RenderHaloStep(results.replacementShader != nullptr, camera);
    // The opaque image effects see the opaque scene, the sky, the motion vectors and the halos.
    camera.InvokeOpaqueImageEffects();
    ApplyCameraMatrices(camera, camera.GetTransparentUsesJitteredProjection());
    RenderForwardObjects(*context, context->transparentObjects, results, false, false, false, 0);
    RenderObjectsIntoDepthNormals(*context, outputs, context->transparentObjects);
    // Later users of the device expect the jittered projection, whichever one the transparent
    // objects used.
    ApplyCameraMatrices(camera, true);
    device.SetWireframe(wireframe);
}
