// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/LegacyDeferredLighting.h"

#include <cstring>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStacks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/ReflectionProbeBlending.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kLegacyPathSlot = 3; // the runtime shader's per-path subshader slot of the light pre-pass
// A baked lightmap index from 0 up to and including this value counts as lightmapped in the
// normals pass; only larger ones such as 0xFFFE and 0xFFFF do not.
constexpr uint16_t kLegacyNoLightmap = 0xFFFD;
// Bits 15 and 16 of DrawStateKey::stateWord sit above the subshader index, which fills the low
// bits. The index must therefore stay below 32768, or it would read as a mirrored transform.
constexpr uint32_t kLegacyStateOddNegativeScale = 1u << 15;
constexpr uint32_t kLegacyStateLODFade = 1u << 16;
constexpr int kLegacyNormalsKind = 7;
constexpr int kLegacyBasePassDepthKind = 6;
constexpr int kLegacyLightBufferKind = 8;
constexpr int kLegacyFakeLightBufferSize = 16;

// Passed to GetBuiltinShaderMaterial on each frame's lookup of the lighting material and reset by
// ClearLegacyDeferredMaterial.
InstanceID s_LegacyMaterial = kInstanceIDNone;

// A negative result means the object has no light pre-pass subshader. The normals pass then hands
// it to the forward list and the final pass skips it; both must use this same test, or an object
// would be drawn twice or not at all.
int LegacySubShader(const RenderObjectData& object)
{
    return RenderPathSubShader(object, kLegacyPathSlot);
}

// The state key of an object's pass, with or without its stencil reference.
DrawStateKey LegacyStateKey(const RenderObjectData& object, const RenderNode& node, const SharedMaterialData* material,
                            const Glimstack::Pass& pass, int subShader, int stencilRef)
{
    // Two draws may share a batch only when their keys match, so whatever the passes set on a
    // batch break has to be represented here.
    DrawStateKey key;
    key.materialData = material;
    key.shader = object.shader;
    key.pass = &pass;
    // Subshader 2 on a node with transformType bit 4 set and lodFade 0.5 gives 2 | 0x8000 |
    // 0x10000 = 0x18002. The passes read the two flags back from the key to set the winding and
    // the LOD fade keyword. A lodFade of zero or below leaves its flag clear.
    key.stateWord = static_cast<uint32_t>(subShader) | ((node.transformType & 4) != 0 ? kLegacyStateOddNegativeScale : 0) |
                    (node.lodFade > 0.0f ? kLegacyStateLODFade : 0);
    // Lightmap textures are bound only when the key changes, so nodes with different lightmaps
    // need different keys.
    key.lightmapIndices = NodeLightmapWord(node);
    key.stencilRef = stencilRef;
    return key;
}

// State shared by the passes of one camera: the normals pass fills in the receiver fields, the
// lighting step reads them, and all object passes walk the same sorted order.
struct LegacyDeferredContext
{
    RenderLoopContext* context;
    const dynamic_array<RenderObjectData>* objects;
    // Indices into `objects`, sorted once. The object list itself is const and stays in the
    // caller's order.
    dynamic_array<int32_t> order = dynamic_array<int32_t>(kMemTempAlloc);
    SceneLightingSnapshot lighting;
    const SharedLightmapSettingsData* lightmaps = nullptr; // +1 ref while set
    // World bounds of the shadow receivers in range. They start inverted, with min at +infinity
    // and max at -infinity, so the first node sets them and an untouched min.x means that no
    // receiver was found.
    Vector3f receiverMin;
    Vector3f receiverMax;
    // Set when at least one in-range receiver went to the forward list instead of being drawn by
    // the normals pass.
    bool forwardReceivers = false;
};

// The normals-and-specular pass; objects without a legacy subshader go to the forward list.
RenderTexture* RenderLegacyNormalsSpec(LegacyDeferredContext& legacy, DeferredTemporaries& temporaries,
                                       RenderTexture* cameraTarget, const LightLayerStencilTable& layerTable,
                                       dynamic_array<RenderObjectData>& forwardObjects, float shadowDistance,
                                       const Vector3f& forwardAxis)
{
    GfxDevice& device = GetGfxDevice();
    RenderLoopContext& context = *legacy.context;
    Camera& camera = *context.camera;
    ShaderGlobalContext& global = *GetShaderGlobalContext();
    device.SetObjectInvertCulling(false);
    GfxStencilState stencilDescription;
    stencilDescription.enabled = 1;
    // 0xCF leaves out bits 4 and 5 (0x30), so G-buffer draws cannot change those bits of the
    // stencil buffer. The same 0x30 is taken from the device's current reference when each
    // object's stencil value is built.
    stencilDescription.writeMask = 0xCF;
    stencilDescription.stencilPassOpFront = stencilDescription.stencilPassOpBack = 2; // replace
    // One state object serves the whole pass; only the reference value varies from batch to batch.
    const DeviceStencilState* stencil = device.CreateStencilState(stencilDescription);

    RenderTexture* normals = temporaries.Get(kLegacyNormalsKind, -1, -1, 0, 0, 1, 0, "Deferred NormalsSpec");
    RenderSurfaceBase* color = normals != nullptr ? normals->GetColorSurface() : nullptr;
    // The normals are drawn against the camera's own depth surface, so the final passes can later
    // test against the depth laid down here without clearing it.
    RenderSurfaceBase* depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : nullptr;
    ActivateDeferredTargets(1, &color, depth, normals, camera);
    // A camera that clears nothing must keep the depth already in its target. The normals colour
    // is cleared in both cases, since the temporary texture has no earlier contents worth keeping.
    const bool keepDepth = camera.GetClearFlags() == kCameraClearNothing;
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(context.worldToCameraMatrix);
    camera.InvokeRenderEvent(kCameraEventBeforeGBuffer, global);

    // Guesses that one object in sixteen goes forward: 3200 objects reserve room for 200 more.
    // This only saves reallocations; push_back still grows the list past the guess.
    forwardObjects.reserve(forwardObjects.size() + legacy.objects->size() / 16);
    legacy.forwardReceivers = false;
    DrawBatcher batcher(device, context.visibleNodes, false, context.cameraTypeCode != 4, false);
    ReflectionProbeState reflectionState;
    InitReflectionProbeState(reflectionState, batcher);
    LODFadeState lodState;
    InitLODFadeState(lodState, batcher);
    const SharedRendererScene* scene = context.scene;
    DrawStateKey last;
    for (int32_t index : legacy.order)
    {
        const RenderObjectData& object = (*legacy.objects)[index];
        const RenderNode& node = context.visibleNodes[object.nodeIndex];
        // Worked out before the subshader test because forward objects count as shadow receivers
        // too.
        const bool inRange = IsInRangeShadowReceiver(object, node, shadowDistance, forwardAxis);
        const int subShader = LegacySubShader(object);
        if (subShader < 0)
        {
            if (inRange)
            {
                GrowReceiverBounds(node, legacy.receiverMin, legacy.receiverMax);
                legacy.forwardReceivers = true;
            }
            // Appended in sorted order, behind whatever the caller already had in the list.
            forwardObjects.push_back(object);
            continue;
        }
        const SharedMaterialData* material = node.materials[object.GetMaterialSlot()].sharedMaterialData;
        // An object without material data is dropped here; it does not go to the forward list
        // either.
        if (material == nullptr)
            continue;
        ApplyLODFade(lodState, node.lodFade);
        if (scene != nullptr)
        {
            ReflectionBlendData reflection;
            GetRendererReflectionBlend(scene->defaultReflection, scene->reflectionProbes.data(), scene->reflectionProbeLists,
                                       node, static_cast<int>(object.nodeIndex), reflection);
            ApplyNodeReflectionProbes(reflectionState, reflection);
        }
        const bool lightmapped = NodeBakedLightmapIndex(node, legacy.lightmaps) <= kLegacyNoLightmap;
        const int probeMode = static_cast<int>(GetRendererLightProbeMode(legacy.lighting, node, false));
        // The reference combines the lightmapped state, probe mode and layer with the two stencil
        // bits that the pass preserves. It varies per object, which is why it is part of this
        // pass's state key.
        const int stencilRef =
            DeferredGBufferStencilRef(lightmapped, probeMode, node.layer, layerTable, device.GetStencilReference() & 0x30);
        Glimstack::SubShader& sub = object.shader->GetGlimstackShader()->GetSubShader(subShader);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            Glimstack::Pass& pass = *sub.GetPass(p);
            if (pass.m_LightMode != kShaderLightModePrepassBase || IsPassDisabledByMaterial(material, pass))
                continue;
            const DrawStateKey key = LegacyStateKey(object, node, material, pass, subShader, stencilRef);
            // The comparison includes the stencil reference: two objects alike in all but their
            // layer's stencil value must not share a batch, as the reference is set once per
            // batch.
            if (StateKeyDiffersWithStencil(key, last) || batcher.CustomPropertiesBreakBatch(node, object.subMeshIndex))
            {
                // Flush comes before any state change, because the draws already queued belong to
                // the previous key.
                batcher.Flush();
                last = key;
                SetLODFadeKeyword(global.keywords, (key.stateWord & kLegacyStateLODFade) != 0);
                SetWindingSign(device, (key.stateWord & kLegacyStateOddNegativeScale) != 0);
                batcher.ApplyShaderPass(global, *material, object.shader, pass, p, true, node.instancingFlags);
                device.SetStencilState(stencil, stencilRef);
            }
            // Inside the pass loop, so an object whose base passes are all filtered out does not
            // enlarge the receiver bounds.
            if (inRange)
                GrowReceiverBounds(node, legacy.receiverMin, legacy.receiverMax);
            batcher.AddDraw(object.nodeIndex, object.subMeshIndex);
        }
    }
    // Draws the last batch, which no later key change would flush. It has to precede the keyword
    // resets and the after-G-buffer event, so that the event sees the finished normals.
    batcher.Flush();
    // The keyword set is global and outlives this batcher; an instancing keyword left on by the
    // last batch would leak into later, non-instanced draws.
    global.keywords.Disable(kShaderKeywordInstancingOn);
    global.keywords.Disable(kShaderKeywordProceduralInstancingOn);
    camera.InvokeRenderEvent(kCameraEventAfterGBuffer, global);
    return normals;
}

// OpenGL ES 2 class devices: the base passes drawn once more into a depth texture, which is the depth texture.
RenderTexture* RenderLegacyBasePassDepth(LegacyDeferredContext& legacy, DeferredTemporaries& temporaries)
{
    GfxDevice& device = GetGfxDevice();
    ShaderGlobalContext& global = *GetShaderGlobalContext();
    // Without this texture the caller goes on with the normals texture and the camera's depth.
    RenderTexture* texture = temporaries.Get(kLegacyBasePassDepthKind, -1, -1, 2, 1, 1, 0, "Deferred BasePassDepth");
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture, 0, -1, 0, kRTBindKeepViewport);
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(legacy.context->worldToCameraMatrix);
    const RenderNode* nodes = legacy.context->visibleNodes;
    for (int32_t index : legacy.order)
    {
        const RenderObjectData& object = (*legacy.objects)[index];
        const Glimstack::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetGlimstackShader() : nullptr;
        // The slot is read directly here, so its range is checked below before GetSubShader is
        // called.
        const int subShader = runtime != nullptr ? runtime->m_PerPathSubShader[kLegacyPathSlot] : -1;
        const RenderNode& node = nodes[object.nodeIndex];
        const SharedMaterialData* material = node.materials[object.GetMaterialSlot()].sharedMaterialData;
        // The order of the tests matters: subShader is -1 when there is no runtime shader, so the
        // first test stops `runtime` from being dereferenced while null. The render callback is
        // checked because this pass calls it directly.
        if (subShader < 0 || subShader >= runtime->GetSubShaderCount() || material == nullptr || node.renderCallback == nullptr)
            continue;
        // No batch spans several objects here, so LOD fade, winding and world matrix are set
        // straight on the device for each one.
        SetLODFadeDirect(device, global.keywords, node.lodFade);
        SetWindingSign(device, (node.transformType & 4) != 0);
        Glimstack::SubShader& sub = object.shader->GetGlimstackShader()->GetSubShader(subShader);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            Glimstack::Pass& pass = *sub.GetPass(p);
            if (pass.m_LightMode != kShaderLightModePrepassBase)
                continue;
            // Used only to apply the pass and to report its vertex channels; nothing is queued on
            // it, so it needs no flush.
            DrawBatcher batcher(device, nodes, false, false, false);
            // -1 means that the pass was not applied, so there is no valid state to draw with.
            if (batcher.ApplyShaderPass(global, *material, object.shader, pass, p, true) == -1)
                continue;
            // The callback draws immediately with the device's current matrices, so the node's
            // transform must be in place first.
            ApplyObjectToWorldMatrix(device, node.worldMatrix, node.transformType);
            node.renderCallback(nodes, static_cast<int>(object.nodeIndex), static_cast<uint32_t>(batcher.GetPassChannels()),
                                object.subMeshIndex);
        }
    }
    return texture;
}

// The legacy light buffer: made, bound with the camera's depth and cleared when the first light draws; a small
// stand-in when no light did.
class LegacyLightBuffer : public DeferredLightBufferProvider
{
public:
    LegacyLightBuffer(DeferredTemporaries& temporaries, const Camera& camera, RenderSurfaceBase* depth, bool hdr)
        : m_Temporaries(temporaries), m_Camera(camera), m_Depth(depth), m_HDR(hdr)
    {
    }
    // Meant to be called by each light that draws: the first call creates, binds and clears the
    // buffer, later calls only return it. They neither rebind nor clear, so light already
    // accumulated is kept, and a caller that switched targets in between has to bind the buffer
    // itself.
    RenderTexture* GetLightBuffer() override
    {
        if (m_Buffer != nullptr)
            return m_Buffer;
        const int format = m_HDR ? GetCameraTargetColorFormat(true, true, 1) : 0;
        m_Buffer = m_Temporaries.Get(kLegacyLightBufferKind, -1, -1, 0, format, 1, 0, "Light Buffer");
        if (m_Buffer == nullptr)
            return nullptr;
        RenderSurfaceBase* color = m_Buffer->GetColorSurface();
        ActivateDeferredTargets(1, &color, m_Depth, m_Buffer, m_Camera);
        const float clear = m_HDR ? 0.0f : 1.0f;
        GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(clear, clear, clear, clear), 1.0f, 0);
        return m_Buffer;
    }
    // Leaves a real buffer alone. Otherwise it makes a 16x16 texture cleared to the "no light"
    // colour, so the final passes can sample a light buffer in the usual way.
    void FinishLights() override
    {
        if (m_Buffer != nullptr)
            return;
        m_Buffer = m_Temporaries.Get(kLegacyLightBufferKind, kLegacyFakeLightBufferSize, kLegacyFakeLightBufferSize, 0, 0, 1, 0,
                                     "Fake Light Buffer");
        if (m_Buffer == nullptr)
            return;
        RenderTexture::SetActive(m_Buffer, 0, -1, 0, 0);
        const float clear = m_HDR ? 0.0f : 1.0f;
        GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(clear, clear, clear, clear), 1.0f, 0);
    }
    // Null when neither a light nor FinishLights created a buffer, or when the allocation failed;
    // the final pass then uses its fallback texture.
    RenderTexture* GetBuffer() const { return m_Buffer; }

private:
    DeferredTemporaries& m_Temporaries;
    const Camera& m_Camera;
    // The surface the lights are tested against: the camera's depth, or that of the base pass
    // depth texture where one was made.
    RenderSurfaceBase* m_Depth;
    bool m_HDR;
    // Obtained from the temporaries and not released by this class.
    RenderTexture* m_Buffer = nullptr;
};

// The objects' final passes into the camera's target, reading the light buffer.
void RenderLegacyFinalPass(LegacyDeferredContext& legacy, RenderTexture* lightBuffer, bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    RenderLoopContext& context = *legacy.context;
    Camera& camera = *context.camera;
    ShaderGlobalContext& global = *GetShaderGlobalContext();
    device.SetObjectInvertCulling(false);
    camera.ActivateRenderTarget();
    // Colour only: the normals pass's depth is the scene's.
    camera.Clear(true);
    // Matches the light buffer's clear colour, so with no buffer at all objects are shaded as if
    // no light had reached them.
    Texture* fallback = hdr ? static_cast<Texture*>(GetBlackTexture()) : static_cast<Texture*>(GetWhiteTexture());
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    // Must be set before the passes are applied below, as their shaders read the light buffer from
    // the global properties.
    global.properties.SetTextureWithScaleOffset(TexturePropertyName(InternPropertyName("_LightBuffer")),
                                                lightBuffer != nullptr ? static_cast<Texture*>(lightBuffer) : fallback, scale,
                                                offset);
    camera.InvokeRenderEvent(kCameraEventBeforeFinalPass, global);
    if (const LightmapSettings* settings = GetLightmapSettings())
        SetLightmapDecodeValues(settings->GetLightmapDecodeValues(), settings->GetRealtimeLightmapDecodeValues(), global);
    // Set again because the lighting step and the camera event callbacks ran since the normals
    // pass set it.
    device.SetViewMatrix(context.worldToCameraMatrix);

    DrawBatcher batcher(device, context.visibleNodes, false, context.cameraTypeCode != 4, false);
    LightmapSTState lightmapState;
    InitLightmapSTState(lightmapState, batcher);
    LODFadeState lodState;
    InitLODFadeState(lodState, batcher);
    LightProbeSHState shState;
    InitLightProbeSHState(shState, batcher, global.keywords);
    DrawStateKey last;
    for (int32_t index : legacy.order)
    {
        const RenderObjectData& object = (*legacy.objects)[index];
        const int subShader = LegacySubShader(object);
        const RenderNode& node = context.visibleNodes[object.nodeIndex];
        const SharedMaterialData* material = node.materials[object.GetMaterialSlot()].sharedMaterialData;
        // Skips the objects that the normals pass sent to the forward list, along with those
        // lacking material data.
        if (subShader < 0 || material == nullptr)
            continue;
        ApplyNodeLightmapST(lightmapState, node);
        ApplyLODFade(lodState, node.lodFade);
        ApplyNodeLightProbes(shState, legacy.lighting, GetRendererLightProbeMode(legacy.lighting, node, false), node,
                             CustomPropertiesOf(node, object));
        Glimstack::SubShader& sub = object.shader->GetGlimstackShader()->GetSubShader(subShader);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            Glimstack::Pass& pass = *sub.GetPass(p);
            if (pass.m_LightMode != kShaderLightModePrepassFinal || IsPassDisabledByMaterial(material, pass))
                continue;
            // This pass sets no stencil state, so the reference is a constant 0 and the comparison
            // ignores it. Objects that the normals pass had to split by stencil value can share a
            // batch here.
            const DrawStateKey key = LegacyStateKey(object, node, material, pass, subShader, 0);
            if (StateKeyDiffers(key, last) || batcher.CustomPropertiesBreakBatch(node, object.subMeshIndex))
            {
                batcher.Flush();
                last = key;
                SetLODFadeKeyword(global.keywords, (key.stateWord & kLegacyStateLODFade) != 0);
                SetWindingSign(device, (key.stateWord & kLegacyStateOddNegativeScale) != 0);
                // Binding only on a batch break is enough because the node's lightmap word is part
                // of the key.
                SetLightmapTextures(device, legacy.lightmaps, node, global.keywords);
                batcher.ApplyShaderPass(global, *material, object.shader, pass, p, true, node.instancingFlags);
            }
            batcher.AddDraw(object.nodeIndex, object.subMeshIndex);
        }
    }
    // The last batch has to be drawn before the instancing keywords go off and the
    // after-final-pass event runs.
    batcher.Flush();
    global.keywords.Disable(kShaderKeywordInstancingOn);
    global.keywords.Disable(kShaderKeywordProceduralInstancingOn);
    camera.InvokeRenderEvent(kCameraEventAfterFinalPass, global);
}
} // namespace

// Lights the opaque objects in three stages. Their normals and depth are drawn first, then the
// lights accumulate into a light buffer using that depth and those normals, and finally the
// objects are drawn again into the camera's target, reading the buffer. Objects without a pre-pass
// subshader are appended to `forwardObjects` for the caller to draw. Between the first two stages
// the depth is completed with the forward objects and made readable as a texture.
void RenderLegacyDeferredLighting(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaqueObjects,
                                  dynamic_array<RenderObjectData>& forwardObjects, CullResults& results,
                                  DeferredShadingOutputs& outputs)
{
    // Reset before the early return, so the caller never sees results from an earlier camera.
    outputs = DeferredShadingOutputs();
    ShaderGlobalContext* global = GetShaderGlobalContext();
    if (global == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *context.camera;

    LegacyDeferredContext legacy;
    legacy.context = &context;
    legacy.objects = &opaqueObjects;
    // An empty box: any finite position is below +infinity and above -infinity, so the first
    // receiver replaces both corners.
    legacy.receiverMin = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::infinity());
    legacy.receiverMax = -legacy.receiverMin;
    CaptureSceneLightingSettings(legacy.lighting, GetRenderSettingsPtr());
    // The reference taken here is released at the end of the function; a return added in between
    // would leak it.
    if (LightmapSettings* lightmapSettings = GetLightmapSettings())
        legacy.lightmaps = lightmapSettings->AcquireSharedData();
    // The elements start uninitialized, so the loop has to write every one before the sort reads
    // them.
    legacy.order.resize_uninitialized(opaqueObjects.size());
    for (size_t i = 0; i < opaqueObjects.size(); ++i)
        legacy.order[i] = static_cast<int32_t>(i);
    // Opaque sort mode 2 turns off the flag passed here; the other modes leave it on.
    SortDeferredOpaqueObjects(opaqueObjects.data(), context.visibleNodes, camera.GetOpaqueSortMode() != 2, true, legacy.order);

    const float shadowDistance = GetDeferredShadowDistance();
    const Vector4f fade = SetDeferredFadeAndAmbient(camera, results, shadowDistance);
    const int32_t lightmapFade = InternPropertyName("korva_LightmapFade");
    global->properties.SetVector(lightmapFade, fade.GetPtr());

    RenderTexture* cameraTarget = camera.GetCurrentTargetRenderTexture();
    // The target has to exist before its depth surface is requested for the normals pass.
    if (cameraTarget != nullptr)
        cameraTarget->Create();
    const ActiveLights& lights = results.activeLights;
    LightLayerStencilTable layerTable;
    BuildLightLayerStencilTable(layerTable, ExcludedLightLayers(lights.lights.data(), static_cast<int>(lights.lights.size())));
    global->stencilFlag = 0;

    DeferredTemporaries temporaries(GetRenderManager().GetCurrentCameraStackState());
    // Elements 2, 6 and 10 form the third row of the column-major view matrix, which is the
    // camera's view-space z axis in world space.
    const Vector3f forwardAxis(context.worldToCameraMatrix.m_Data[2], context.worldToCameraMatrix.m_Data[6],
                               context.worldToCameraMatrix.m_Data[10]);
    // The list may already hold the caller's entries. With 5 before the normals pass and 8 after
    // it, the depth pass below starts at entry 5 and draws 3.
    const size_t firstForward = forwardObjects.size();
    RenderTexture* normals =
        RenderLegacyNormalsSpec(legacy, temporaries, cameraTarget, layerTable, forwardObjects, shadowDistance, forwardAxis);
    outputs.depthTexture = normals;

    // The surfaces the forward objects' depth goes into: the normals texture with the camera's depth, or the base
    // pass depth texture's own on OpenGL ES 2 class devices.
    RenderSurfaceBase* depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : nullptr;
    // These three track where depth lives from here on. `depthTexture` stays null until a texture
    // holding readable depth exists.
    RenderTexture* depthTarget = normals;
    RenderTexture* depthTexture = nullptr;
    const bool basePassDepth = device.GetRenderer() == kGfxRendererOpenGLES20;
    if (basePassDepth)
    {
        depthTexture = RenderLegacyBasePassDepth(legacy, temporaries);
        if (depthTexture != nullptr)
        {
            depthTarget = depthTexture;
            depth = depthTexture->GetDepthSurface();
        }
    }
    if (WantsForwardObjectsDepth(camera, lights))
    {
        RenderSurfaceBase* color = depthTarget != nullptr ? depthTarget->GetColorSurface() : nullptr;
        // The pointer is taken only now because the normals pass appends to the list and may have
        // reallocated it.
        RenderForwardObjectsDepth(context, forwardObjects.data() + firstForward, forwardObjects.size() - firstForward,
                                  depthTarget, color, depth, (camera.GetDepthTextureMode() & kDepthTextureDepth) != 0);
    }
    // The copy reads the bound depth: the camera's, bound by the normals pass or the forward objects' depth.
    if (!basePassDepth && GetGraphicsCaps().hasNativeDepthTexture != 0)
        depthTexture =
            CopyDeferredDepth(temporaries, cameraTarget, cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : nullptr);
    // Without a depth texture the output stays the normals texture and depthCopied keeps its
    // default.
    if (depthTexture != nullptr)
    {
        outputs.depthTexture = depthTexture;
        outputs.depthCopied = true;
    }

    // The light buffer and the final pass must get the same value, as it decides which colour
    // stands for no light.
    const bool hdr = camera.GetUsingHDR();
    LegacyLightBuffer lightBuffer(temporaries, camera, depth, hdr);
    // Without the material no lights are drawn and no light buffer is created; the final pass
    // still runs, with its fallback texture.
    if (Material* material = GetBuiltinShaderMaterial(kLegacyDeferredLighting, s_LegacyMaterial, 2))
    {
        if (GetGraphicsCaps().hasNativeDepthTexture != 0 && depthTexture != nullptr)
            PublishDeferredDepth(depthTexture);
        DeferredLightsInput input;
        input.camera = &camera;
        input.cullResults = &results;
        input.material = material;
        input.layerTable = &layerTable;
        input.lightBuffer = &lightBuffer;
        input.depthSurface = depth;
        input.normalsTexture = normals;
        input.hdr = hdr;
        input.legacy = true;
        // Still infinite means that no receiver grew the bounds, so there is nothing in range to
        // receive a shadow.
        input.shadowReceivers = legacy.receiverMin.x != std::numeric_limits<float>::infinity();
        input.forwardReceivers = legacy.forwardReceivers;
        std::memcpy(input.fadeVector, fade.GetPtr(), sizeof(input.fadeVector));
        RenderDeferredLights(input, *global);
        // The lights used the full fade vector; the final passes keep its x and y but read 1 in z
        // and w.
        const float fadeOnly[4] = {fade.x, fade.y, 1.0f, 1.0f};
        global->properties.SetVector(lightmapFade, fadeOnly);
    }

    // Was 0 during the normals, depth and lighting work; the final passes run with 1.
    global->stencilFlag = 1;
    if (camera.GetClearStencilAfterLighting() != 0)
    {
        // The lights may have left another target bound, so the camera's is activated before its
        // stencil is cleared. Colour and depth are untouched.
        RenderTexture::SetActive(cameraTarget, 0, -1, 0, kRTBindKeepViewport);
        device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    }
    RenderLegacyFinalPass(legacy, lightBuffer.GetBuffer(), hdr);
    if ((camera.GetDepthTextureMode() & kDepthTextureDepthNormals) != 0)
    {
        outputs.depthNormalsTexture = RenderDepthNormalsFromGBuffer(temporaries, camera, *global);
        // Building the depth-normals texture changes the active target, while the caller continues
        // with the camera's.
        camera.ActivateRenderTarget();
    }
    // Leaves the camera's view matrix and normal culling in place for whatever is drawn next.
    device.SetViewMatrix(context.worldToCameraMatrix);
    device.SetObjectInvertCulling(false);
    // Only after the final pass, which still binds textures from this data.
    if (legacy.lightmaps != nullptr)
        legacy.lightmaps->Release();
    // `temporaries` ends with this function, so a texture that it reports as pooled must not be
    // handed to the caller.
    if (temporaries.IsPooled(outputs.depthTexture))
        outputs.depthTexture = nullptr;
    if (temporaries.IsPooled(outputs.depthNormalsTexture))
        outputs.depthNormalsTexture = nullptr;
}

// Forgets only the id and destroys no material; the next frame that draws legacy lights passes an
// empty id to the lookup.
void ClearLegacyDeferredMaterial()
{
    s_LegacyMaterial = kInstanceIDNone;
}
