// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/DeferredShading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStacks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/ReflectionProbeBlending.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/Lighting/ShadowCullingSetup.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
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
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kDeferredPathSlot = 4; // the runtime shader's per-path subshader slot of deferred shading
// The subshader index fills the low bits of the state word, so the flags start at bit 15. An index
// of 32768 or more would run into them and make different states compare as equal.
constexpr uint32_t kDeferredStateOddNegativeScale = 1u << 15;
constexpr uint32_t kDeferredStateLODFade = 1u << 16;
// Compared with `<=`, so this is the highest index that still counts as lightmapped: 65533 passes,
// while 65534 and 65535 mean no baked lightmap.
constexpr uint16_t kDeferredNoLightmap = 0xFFFD;
constexpr int kDeferredMaterialHideFlags = 61;
constexpr int kDeferredMinimumObjectsPerJob = 128;
constexpr int kDeferredLightBufferFormatHDR = 8; // ARGB2101010 where renderable
constexpr int kDeferredGraphicsFormat2101010 = 75;
constexpr uint32_t kDeferredRenderTargetUsage = 1u << 3;
constexpr int kDeferredDepthTextureKind = 5;
constexpr int kDeferredDepthFormat = 1;

// Cached instance IDs, handed to the material lookups as their cache slot.
// ClearDeferredShadingMaterial resets them together, so an ID added here must be reset there too.
InstanceID s_DeferredMaterial = kInstanceIDNone;
InstanceID s_DeferredReflectionsMaterial = kInstanceIDNone;
InstanceID s_CombineDepthNormalsMaterial = kInstanceIDNone;
constexpr int kDepthNormalsTextureKind = 4;

// One job's share of the G-buffer draws: the half-open range [first, end) of the loop's sorted
// order, plus a private copy of the shader context so that the job's keyword changes do not reach
// the global one.
struct DeferredGBufferScratch : GfxAsyncCommandArg
{
    ShaderGlobalContext shaderContext;
    RenderLoopContext* context = nullptr; // +1 ref, dropped in the destructor
    GfxStencilState gbufferStencil;
    int32_t first = 0;
    int32_t end = 0;

    ~DeferredGBufferScratch() override
    {
        if (context != nullptr)
            context->Release();
    }
};

struct DeferredNames
{
    TexturePropertyName gbuffer[kDeferredGBufferMaxTargets];
    TexturePropertyName depth, lastDepth, lightBuffer;
    int32_t stencilNonBackground, ambient, shadowFadeCenter, lightmapFade;
};

// The names are interned once, on the first call, and shared from then on. The initialiser is
// positional, so its entries must stay in the order of the struct's fields.
const DeferredNames& DeferredShadingNames()
{
    static const DeferredNames s_Names = {
        {TexturePropertyName(InternPropertyName("_CameraGBufferTexture0")),
         TexturePropertyName(InternPropertyName("_CameraGBufferTexture1")),
         TexturePropertyName(InternPropertyName("_CameraGBufferTexture2")),
         TexturePropertyName(InternPropertyName("_CameraGBufferTexture3")),
         TexturePropertyName(InternPropertyName("_CameraGBufferTexture4"))},
        TexturePropertyName(InternPropertyName("_CameraDepthTexture")),
        TexturePropertyName(InternPropertyName("_LastCameraDepthTexture")),
        TexturePropertyName(InternPropertyName("_LightBuffer")),
        InternPropertyName("_StencilNonBackground"),
        InternPropertyName("korva_Ambient"),
        InternPropertyName("korva_ShadowFadeCenterAndType"),
        InternPropertyName("korva_LightmapFade"),
    };
    return s_Names;
}

// Keeps the sign and the top seven exponent bits of the float, which gives coarse buckets that
// each span a factor of four: 0.5 up to 2 gives 0x3F, 2 up to 8 gives 0x40, 8 up to 32 gives 0x41.
// Negative values have the top bit set and so land after the positive ones.
uint32_t DeferredDistanceByte(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

int DeferredSubShader(const RenderObjectData& object)
{
    return RenderPathSubShader(object, kDeferredPathSlot);
}

// Draws one range of the sorted order. Consecutive objects with an equal state key are queued into
// one batch; a change of key flushes the queue before the device state is touched. Everything it
// reads from the loop must therefore be final before the job is started.
void DeferredGBufferJob(GfxAsyncCommandArg* argument, void* userData)
{
    auto& scratch = *static_cast<DeferredGBufferScratch*>(argument);
    auto& loop = *static_cast<DeferredRenderLoop*>(userData);
    GfxDevice& device = *scratch.m_Device;
    ShaderKeywordSet& keywords = scratch.shaderContext.keywords;
    const RenderNode* nodes = loop.context->visibleNodes;

    DrawBatcher batcher(device, nodes, loop.dynamicBatching, loop.instancingAllowed, false);
    LightmapSTState lightmapState;
    InitLightmapSTState(lightmapState, batcher);
    LODFadeState lodState;
    InitLODFadeState(lodState, batcher);
    LightProbeSHState shState;
    InitLightProbeSHState(shState, batcher, keywords);
    // One black probe set is written for the whole job here, and the per-node reflection update
    // further down is skipped by the same flag. The two tests must agree, or a node would
    // overwrite the black set with its own probes.
    if (loop.deferredReflections)
    {
        // The reflections pass draws the probes: objects get none of their own.
        ReflectionBlendData black{};
        for (ReflectionBlendSlot& slot : black.slots)
        {
            slot.textureID = static_cast<int32_t>(GetBlackCubeTextureID().m_ID);
            slot.hdrDecode[0] = slot.hdrDecode[1] = 1.0f;
        }
        SetReflectionProbesBatched(batcher, black);
    }
    ReflectionProbeState reflectionState;
    InitReflectionProbeState(reflectionState, batcher);
    const SceneLightingSnapshot& lighting = loop.lighting;
    const SharedRendererScene* scene = loop.context->scene;
    // The stencil state is the same for all draws of the job; just the reference value changes,
    // and that is part of the state key.
    const DeviceStencilState* stencil = device.CreateStencilState(scratch.gbufferStencil);

    DrawStateKey last;
    for (int32_t position = scratch.first; position < scratch.end; ++position)
    {
        const int32_t index = loop.order[position];
        const RenderObjectData& object = loop.objects[index];
        // Both kinds of skipped object are already in the forward list, put there by
        // ClassifyDeferredObjects: those without a deferred subshader carry no mark, those sent
        // forward for their lighting have bit 0 set. Drawing them here too would shade them twice.
        const int subShader = DeferredSubShader(object);
        if (subShader < 0 || (loop.forwardMarks[index] & 1) != 0)
            continue;
        const RenderNode& node = nodes[object.nodeIndex];
        const SharedMaterialData* material = node.materials[object.GetMaterialSlot()].sharedMaterialData;
        Glimstack::RuntimeShader* runtime = object.shader->GetGlimstackShader();
        if (material == nullptr || runtime == nullptr)
            continue;
        // The key gathers what forces a new batch: material, shader, subshader, winding, LOD fade,
        // lightmap pair, pass and stencil reference. State that is set inside the flush branch
        // below must be represented here, or a draw could inherit its predecessor's value.
        DrawStateKey key;
        key.materialData = material;
        key.shader = object.shader;
        key.stateWord = static_cast<uint32_t>(subShader) | ((node.transformType & 4) != 0 ? kDeferredStateOddNegativeScale : 0) |
                        (node.lodFade > 0.0f ? kDeferredStateLODFade : 0);
        key.lightmapIndices = NodeLightmapWord(node);
        const bool bakedLightmap = NodeBakedLightmapIndex(node, loop.lightmaps) <= kDeferredNoLightmap;
        const int probeMode = static_cast<int>(GetRendererLightProbeMode(lighting, node, false));
        // Bits 4 and 5 (0x30) of the device's current reference are carried over. They are the
        // same two bits that the G-buffer's stencil write mask 0xCF leaves out, so the draws keep
        // them in the reference without writing them to the buffer.
        const int stencilRef = DeferredGBufferStencilRef(bakedLightmap, probeMode, node.layer, loop.layerStencil,
                                                         device.GetStencilReference() & 0x30);
        // Ambient and probe light: the G-buffer's emission term is all the light these objects get from SH.
        ApplyNodeLightProbes(shState, lighting, static_cast<LightProbeMode>(probeMode), node, CustomPropertiesOf(node, object));

        Glimstack::SubShader& sub = runtime->GetSubShader(subShader);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            Glimstack::Pass& pass = *sub.GetPass(p);
            // A subshader can hold passes for other light modes as well; those are passed over, as
            // are deferred passes that the material has switched off.
            if (pass.m_LightMode != kShaderLightModeDeferred || IsPassDisabledByMaterial(material, pass))
                continue;
            key.pass = &pass;
            key.stencilRef = stencilRef;
            // The order matters: queued draws still belong to the previous state, so they are
            // flushed before keywords, winding, lightmaps, pass or stencil change. Custom
            // properties can also end a batch when the key is equal.
            if (StateKeyDiffersWithStencil(key, last) || batcher.CustomPropertiesBreakBatch(node, object.subMeshIndex))
            {
                batcher.Flush();
                last = key;
                SetLODFadeKeyword(keywords, (key.stateWord & kDeferredStateLODFade) != 0);
                SetWindingSign(device, (key.stateWord & kDeferredStateOddNegativeScale) != 0);
                SetLightmapTextures(device, loop.lightmaps, node, keywords);
                // The shader pass is applied after the LOD fade and lightmap keywords have been
                // set, because the keyword set it is given decides which variant is used.
                batcher.ApplyShaderPass(scratch.shaderContext, *material, object.shader, pass, p, !loop.dynamicBatching,
                                        node.instancingFlags);
                device.SetStencilState(stencil, stencilRef);
            }
            // Per-node values follow any flush and precede AddDraw, so they go with the node that
            // is about to be queued and not with the batch that has just ended.
            ApplyNodeLightmapST(lightmapState, node);
            ApplyLODFade(lodState, node.lodFade);
            if (scene != nullptr && !loop.deferredReflections)
            {
                ReflectionBlendData reflection;
                GetRendererReflectionBlend(scene->defaultReflection, scene->reflectionProbes.data(), scene->reflectionProbeLists,
                                           node, static_cast<int>(object.nodeIndex), reflection);
                ApplyNodeReflectionProbes(reflectionState, reflection);
            }
            batcher.AddDraw(object.nodeIndex, object.subMeshIndex);
        }
    }
    // The last batch has no following key change to flush it. It has to go out before the
    // instancing keywords and the inverted culling are reset, since it still depends on them.
    batcher.Flush();
    keywords.Disable(kShaderKeywordInstancingOn);
    keywords.Disable(kShaderKeywordProceduralInstancingOn);
    device.SetObjectInvertCulling(false);
}

// The G-buffer's targets; the fourth is the camera's target in HDR.
struct DeferredGBuffer
{
    RenderTexture* targets[kDeferredGBufferMaxTargets] = {};
    // Four unless the shadowmask needs a fifth target; CreateGBuffer sets the final value. Entries
    // at or beyond the count stay null.
    int count = 4;
};

void CreateGBuffer(DeferredGBuffer& gbuffer, DeferredTemporaries& temporaries, RenderTexture* cameraTarget, bool hdr,
                   int shadowmaskMode)
{
    // Without a camera target both sizes are -1, which the temporaries receive in place of real
    // dimensions.
    const int width = cameraTarget != nullptr ? cameraTarget->GetWidth() : -1;
    const int height = cameraTarget != nullptr ? cameraTarget->GetHeight() : -1;
    const uint32_t flags = cameraTarget != nullptr && cameraTarget->IsDynamicallyScaled() ? kTempBufferDynamicScale : 0u;
    // Where the wider format cannot be rendered to, targets 2 and 3 fall back to format 0, the one
    // the other targets use.
    const bool wide = GetGraphicsCaps().IsFormatSupported(static_cast<GraphicsFormat>(kDeferredGraphicsFormat2101010),
                                                          kDeferredRenderTargetUsage, 0);
    const int formats[kDeferredGBufferMaxTargets] = {0, 0, wide ? kDeferredLightBufferFormatHDR : 0,
                                                     wide ? kDeferredLightBufferFormatHDR : 0, 0};
    const int readWrites[kDeferredGBufferMaxTargets] = {0, 0, 1, 1, 1};
    // Just shadowmask mode 1 adds the fifth target. Mode 2 means the device binds fewer than five
    // targets, so the lightmapped objects are drawn forward and four are enough.
    gbuffer.count = shadowmaskMode == 1 ? 5 : 4;
    // In HDR slot 3 borrows the camera's own target and does not come from the temporaries, so it
    // can be null when the camera has none. Readers of `targets` therefore check for null.
    for (int i = 0; i < gbuffer.count; ++i)
        gbuffer.targets[i] = i == 3 && hdr ? cameraTarget
                                           : temporaries.Get(kDeferredGBufferKinds[i], width, height, 0, formats[i],
                                                             readWrites[i], flags, "Deferred GBuffer");
}

// The G-buffer pass (clears, camera events 4 and 5, the draws).
void RenderDeferredGBuffer(DeferredRenderLoop& loop, RenderTexture* cameraTarget, DeferredGBuffer& gbuffer, bool hdr,
                           const ShaderGlobalContext& templateContext)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.context->camera;
    device.SetObjectInvertCulling(false);
    GfxStencilState stencil;
    stencil.enabled = 1;
    stencil.readMask = 0xFF;
    // 0xCF is 11001111 in binary, so a draw replaces the whole stencil value except bits 4 and 5,
    // which keep what was stored there before.
    stencil.writeMask = 0xCF;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 8;     // always
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = 2; // replace
    // A camera that clears nothing keeps the depth and stencil already in its target, so the new
    // geometry is still tested against them. The G-buffer's colours are cleared either way, since
    // they hold data of this pass alone.
    const bool keepDepth = camera.GetClearFlags() == kCameraClearNothing;
    const uint32_t clearFlags = keepDepth ? kGfxClearColor : kGfxClearAll;
    // Explicit target buffers bring their own depth buffer, which the whole path draws with.
    RenderSurfaceBase* depth = cameraTarget != nullptr ? camera.GetActiveDepthSurface() : nullptr;
    // In HDR the lighting accumulates straight in the camera's target, so that target gets the
    // camera's own clear here and is left out of the clear to zero further down, which would wipe
    // the background.
    if (hdr)
    {
        camera.ActivateRenderTarget();
        camera.Clear(false);
    }
    // A clear writes one colour to all bound targets. The shadowmask must start at one in every
    // channel while the others start at zero, so it is bound and cleared alone first.
    if (gbuffer.count == 5 && gbuffer.targets[4] != nullptr)
    {
        RenderSurfaceBase* shadowmask = gbuffer.targets[4]->GetColorSurface();
        ActivateDeferredTargets(1, &shadowmask, depth, gbuffer.targets[4], camera);
        device.Clear(clearFlags, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    }
    // Gathers the targets that are cleared to zero: 0 to 2, and 3 in LDR. In HDR with a shadowmask
    // that makes 3 of 5; in LDR without one it makes 4 of 4.
    RenderSurfaceBase* colors[kDeferredGBufferMaxTargets] = {};
    int created = 0;
    for (int i = 0; i < gbuffer.count; ++i)
        if (gbuffer.targets[i] != nullptr && !(hdr && i == 3) && i < 4)
            colors[created++] = gbuffer.targets[i]->GetColorSurface();
    ActivateDeferredTargets(created, colors, depth, gbuffer.targets[0], camera);
    device.Clear(clearFlags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // When some targets were left out of the clear, the full set is bound now for drawing. Null
    // targets keep their slot here, so the later ones do not shift to another shader output. In
    // LDR with four valid targets the first binding already fits and nothing is rebound.
    if (created != gbuffer.count)
    {
        for (int i = 0; i < gbuffer.count; ++i)
            colors[i] = gbuffer.targets[i] != nullptr ? gbuffer.targets[i]->GetColorSurface() : nullptr;
        ActivateDeferredTargets(gbuffer.count, colors, depth, gbuffer.targets[0], camera);
    }
    device.SetViewMatrix(loop.context->worldToCameraMatrix);
    // The event works on the global context, whereas the jobs draw with copies of the template
    // context made below. The lightmap decode values are set before those copies are taken.
    ShaderGlobalContext* global = GetShaderGlobalContext();
    camera.InvokeRenderEvent(kCameraEventBeforeGBuffer, *global);
    if (const LightmapSettings* settings = GetLightmapSettings())
        SetLightmapDecodeValues(settings->GetLightmapDecodeValues(), settings->GetRealtimeLightmapDecodeValues(), *global);

    const int count = static_cast<int>(loop.objects.size());
    // As the share is larger than the count, the loop below runs once. With 300 objects perJob is
    // 301, the range is 0 to 300 and `first` becomes 301, which ends the loop.
    const int perJob = std::max(count + 1, kDeferredMinimumObjectsPerJob); // one render job on every device of this system
    dynamic_array<GfxAsyncCommandArg*> scratches(kMemTempAlloc);
    int first = 0;
    // A do-while, so that an empty scene still gets one job with the range 0 to 0. Its loop draws
    // nothing, but the job's setup and its closing state reset still run.
    do
    {
        auto* scratch = new DeferredGBufferScratch();
        scratch->shaderContext.CopyFrom(templateContext);
        scratch->shaderContext.stencilFlag = 0;
        // Balanced by the Release in the scratch's destructor. The reference keeps the context
        // alive for as long as the scratch exists.
        loop.context->AddRef();
        scratch->context = loop.context;
        scratch->gbufferStencil = stencil;
        scratch->first = first;
        scratch->end = std::min(count, first + perJob);
        scratches.push_back(scratch);
        first += perJob;
    } while (first < count);
    device.ExecuteAsync(static_cast<int>(scratches.size()), &DeferredGBufferJob, scratches.data(), &loop, nullptr);
    camera.InvokeRenderEvent(kCameraEventAfterGBuffer, *global);
    // The arguments are given back through the device and not deleted directly, because the device
    // was handed them for asynchronous execution.
    for (GfxAsyncCommandArg* scratch : scratches)
        device.ReleaseAsyncCommandArg(scratch);
}

// LDR: the light buffer decoded into the camera's target with pass 1 of the material.
void RenderDeferredFinalPass(Camera& camera, Material& material, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                             RenderSurfaceBase* depth, ShaderGlobalContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const DeferredNames& names = DeferredShadingNames();
    device.SetObjectInvertCulling(false);
    RenderSurfaceBase* color = cameraTarget != nullptr ? cameraTarget->GetColorSurface() : nullptr;
    ActivateDeferredTargets(1, &color, depth, cameraTarget, camera);
    // Wireframe is switched off for the full-screen draw, which would otherwise leave just the
    // quad's edges on screen, and is put back once the pass is over.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    context.properties.SetFloat(names.stencilNonBackground, 128.0f);
    // Colour only: the G-buffer's depth and stencil marks are still needed.
    camera.Clear(true);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    // A missing light buffer is replaced by the white texture, so the material does not sample
    // whatever was bound under this name earlier.
    context.properties.SetTextureWithScaleOffset(
        names.lightBuffer, lightBuffer != nullptr ? static_cast<Texture*>(lightBuffer) : static_cast<Texture*>(GetWhiteTexture()),
        scale, offset);
    camera.InvokeRenderEvent(kCameraEventBeforeFinalPass, context);
    BlitTextureWithMaterial(context, nullptr, cameraTarget, 0, material, 1, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    camera.InvokeRenderEvent(kCameraEventAfterFinalPass, context);
    device.SetWireframe(wireframe);
}

} // namespace

// A subshader already chosen for the object wins and is returned as it is; 0xFFFF means that none
// was chosen. In that case the shader's own per-path table decides. The result is -1 when there is
// no shader or the table's entry is out of range, which callers read as not drawable in this path.
int RenderPathSubShader(const RenderObjectData& object, int pathSlot)
{
    if (object.subShaderIndex != 0xFFFF)
        return object.subShaderIndex;
    const Glimstack::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetGlimstackShader() : nullptr;
    if (runtime == nullptr)
        return -1;
    const int index = runtime->m_PerPathSubShader[pathSlot];
    return index >= 0 && index < runtime->GetSubShaderCount() ? index : -1;
}

// Packs both lightmap indices into one word so that sorting and batching can compare them at once:
// baked index in the low 16 bits, dynamic in the high 16. Baked 2 with dynamic 5 gives 0x00050002.
uint32_t NodeLightmapWord(const RenderNode& node)
{
    return static_cast<uint32_t>(node.renderData.lightmapIndex) | static_cast<uint32_t>(node.renderData.lightmapIndexDynamic)
                                                                      << 16;
}

// Disabled passes are matched by the ID of the pass's light mode tag. A pass without that tag
// cannot be disabled this way.
bool IsPassDisabledByMaterial(const SharedMaterialData* material, const Glimstack::Pass& pass)
{
    if (material == nullptr || material->m_DisabledPasses.empty())
        return false;
    const auto tag = pass.m_Tags.find(kShaderTagLightMode);
    return tag != pass.m_Tags.end() && std::find(material->m_DisabledPasses.begin(), material->m_DisabledPasses.end(),
                                                 tag->second.id) != material->m_DisabledPasses.end();
}

// Projects the box's half size onto the view axis to find how far it reaches towards the camera,
// taking `cameraDepth` as the depth of its centre. With half size (1, 2, 3), axis (0, 0, 1) and a
// distance of 50, the reach is 3: depth 52 is in range because the near side is at 49, depth 54 is
// not, its near side being at 51. The axis's sign has no effect.
bool IsInRangeShadowReceiver(const RenderObjectData& object, const RenderNode& node, float shadowDistance,
                             const Vector3f& forwardAxis)
{
    if (((node.renderData.rendererFlags >> kRendererFlagReceiveShadowsShift) & 1u) == 0)
        return false;
    const Vector3f extents = node.worldBounds.GetExtent();
    const float reach =
        extents.x * std::fabs(forwardAxis.x) + extents.y * std::fabs(forwardAxis.y) + extents.z * std::fabs(forwardAxis.z);
    return !(shadowDistance < object.cameraDepth && shadowDistance < object.cameraDepth - reach);
}

// Expects a minimum of plus infinity and a maximum of minus infinity for an empty box, as the
// loop's constructor sets them, so that the first receiver yields exactly its own box.
void GrowReceiverBounds(const RenderNode& node, Vector3f& minimum, Vector3f& maximum)
{
    const Vector3f center = node.worldBounds.GetCenter();
    const Vector3f extents = node.worldBounds.GetExtent();
    minimum = Min(minimum, center - extents);
    maximum = Max(maximum, center + extents);
}

DeferredTemporaries::DeferredTemporaries(CameraStackRenderingState* stack) : m_Stack(stack), m_Pooled(kMemTempAlloc) {}

// Returns the pooled textures alone; those from a camera stack were never added to the list and
// stay with the stack. Pointers to pooled textures must not be used once this object is gone.
DeferredTemporaries::~DeferredTemporaries()
{
    RenderBufferManager& pool = GetRenderBufferManager();
    for (RenderTexture* texture : m_Pooled)
        pool.ReleaseTempBuffer(texture);
}

RenderTexture* DeferredTemporaries::Get(int kind, int width, int height, int depthFormat, int colorFormat, int readWrite,
                                        uint32_t flags, const char* name)
{
    RenderTexture* texture = nullptr;
    // With a camera stack the texture is looked up by its kind, so it can outlive this object.
    // Without one it comes from the pool, `kind` is ignored, and the destructor gives it back.
    if (m_Stack != nullptr)
        texture = m_Stack->GetOrCreateBuiltinTexture(kind, width, height, depthFormat, colorFormat, readWrite, flags, 1);
    else
    {
        // The pool takes depth in bits, so any non-zero depth format becomes 24: the depth copy's
        // format 1 asks for 24, the G-buffer's 0 for none.
        texture =
            GetRenderBufferManager().GetTempBuffer(width, height, depthFormat == 0 ? 0 : 24, colorFormat, readWrite, flags, 1);
        if (texture != nullptr)
            m_Pooled.push_back(texture);
    }
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    texture->Create();
    return texture;
}

// Tells callers whether a texture dies with this object. Null gives false, since failed
// allocations are not added to the list.
bool DeferredTemporaries::IsPooled(const RenderTexture* texture) const
{
    return std::find(m_Pooled.begin(), m_Pooled.end(), texture) != m_Pooled.end();
}

// The copy is made on the two OpenGL renderers alone. Elsewhere, and when a surface or the texture
// is missing, the result is null and the caller leaves its depth output as it was and publishes
// nothing.
RenderTexture* CopyDeferredDepth(DeferredTemporaries& temporaries, RenderTexture* cameraTarget, RenderSurfaceBase* source)
{
    GfxDevice& device = GetGfxDevice();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return nullptr;
    if (cameraTarget == nullptr || source == nullptr)
        return nullptr;
    RenderTexture* copy = temporaries.Get(kDeferredDepthTextureKind, cameraTarget->GetWidth(), cameraTarget->GetHeight(), 0,
                                          kDeferredDepthFormat, 1, kTempBufferDepthSurfaceHint, "Deferred Depth");
    if (copy == nullptr || copy->GetDepthSurface() == nullptr)
        return nullptr;
    device.ResolveDepthIntoTexture(source, copy->GetDepthSurface());
    return copy;
}

// Writes the shadow fade centre and the ambient colour to the global properties, and returns the
// fade vector without publishing it, because the caller needs two variants of it at different
// times. When there are no shadow casters or no render settings, the matching properties keep
// their earlier values.
Vector4f SetDeferredFadeAndAmbient(const Camera& camera, const CullResults& results, float shadowDistance)
{
    ShaderGlobalContext& global = *GetShaderGlobalContext();
    const DeferredNames& names = DeferredShadingNames();
    const Vector4f fade = CalculateShadowFadeParams(camera.GetFar(), 1.0f, shadowDistance, shadowDistance);
    if (const ShadowCasterCullingResults* shadows = results.FindShadowCasters())
    {
        const ShadowFadeCenterAndType centre = GetShadowFadeCenterAndType(shadows->context);
        global.properties.SetVector(names.shadowFadeCenter, centre.center.GetPtr());
    }
    if (RenderSettings* settings = GetRenderSettingsPtr())
    {
        ColorRGBAf ambient = settings->GetAmbientSkyColor();
        // Colour space 1 is treated as linear: the three colour channels are converted from gamma,
        // and alpha is passed on unchanged.
        if (GetActiveColorSpace() == 1)
            ambient = ColorRGBAf(GammaToLinearChannel(ambient.r), GammaToLinearChannel(ambient.g),
                                 GammaToLinearChannel(ambient.b), ambient.a);
        const float value[4] = {ambient.r, ambient.g, ambient.b, ambient.a};
        global.properties.SetVector(names.ambient, value);
        settings->SetupAmbient();
    }
    return fade;
}

// With no quality settings or no levels the distance is zero. IsInRangeShadowReceiver then accepts
// just the receivers whose box reaches the camera's plane or lies behind it.
float GetDeferredShadowDistance()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && !quality->GetLevels().empty() ? quality->GetShadowDistance() : 0.0f;
}

// The extra depth is drawn for two reasons: the camera asked for a depth texture, or the main
// light is directional and casts shadows. In the second case RenderForwardObjectsDepth can
// restrict itself to objects that receive shadows. Without a native depth texture the answer is
// always no.
bool WantsForwardObjectsDepth(const Camera& camera, const ActiveLights& lights)
{
    if (GetGraphicsCaps().hasNativeDepthTexture == 0)
        return false;
    if ((camera.GetDepthTextureMode() & kDepthTextureDepth) != 0)
        return true;
    const SharedLightData* main = lights.hasMainLight != 0 && !lights.lights.empty() ? lights.lights[0].lightData : nullptr;
    return main != nullptr && main->settings.m_Type == kLightDirectional && main->settings.m_Shadows.m_Type != kShadowsNone;
}

// Turns the objects into a mask with one byte per visible node. Several objects of one node set
// the same byte, so a node with many submeshes is requested once. If nothing is marked it returns
// before binding a target, and the current targets stay as they are.
void RenderForwardObjectsDepth(RenderLoopContext& context, const RenderObjectData* objects, size_t count, RenderTexture* target,
                               RenderSurfaceBase* color, RenderSurfaceBase* depth, bool cameraWantsDepth)
{
    if (count == 0 || context.scene == nullptr || context.visibleNodes == nullptr)
        return;
    // The depth pass draws the marked nodes that have a shadow-caster pass.
    dynamic_array<uint8_t> nodeMask(kMemTempAlloc);
    nodeMask.resize_initialized(static_cast<size_t>(context.scene->visibleNodes.GetNodeCount()), uint8_t{0});
    bool any = false;
    for (size_t i = 0; i < count; ++i)
    {
        const RenderObjectData& object = objects[i];
        const RenderNode& node = context.visibleNodes[object.nodeIndex];
        // If the camera did not ask for depth, it serves the main light's shadows alone, so
        // objects that receive none are left out.
        if (!cameraWantsDepth && ((node.renderData.rendererFlags >> kRendererFlagReceiveShadowsShift) & 1u) == 0)
            continue;
        if (object.nodeIndex < nodeMask.size())
        {
            nodeMask[object.nodeIndex] = 1;
            any = true;
        }
    }
    if (!any)
        return;
    ActivateDeferredTargets(1, &color, depth, target, *context.camera);
    GetGfxDevice().SetViewMatrix(context.worldToCameraMatrix);
    RenderDepthPassForScene(*context.scene, nullptr, 0, false, *GetShaderGlobalContext(), nodeMask.data());
}

void PublishDeferredDepth(RenderTexture* depth)
{
    const DeferredNames& names = DeferredShadingNames();
    ShaderGlobalContext& global = *GetShaderGlobalContext();
    global.properties.SetTexture(names.depth, depth);
    global.properties.SetTexture(names.lastDepth, depth);
}

// Draws pass 0 of the material into a new target and publishes the result under both the current
// and the last name. Returns null, with the properties untouched, if the material or the texture
// is missing.
RenderTexture* RenderDepthNormalsFromGBuffer(DeferredTemporaries& temporaries, const Camera& camera, ShaderGlobalContext& context)
{
    Material* material = GetMaterialForShaderName("Hidden/Internal-CombineDepthNormals", kDeferredMaterialHideFlags,
                                                  s_CombineDepthNormalsMaterial);
    if (material == nullptr)
        return nullptr;
    RenderTexture* texture = temporaries.Get(kDepthNormalsTextureKind, -1, -1, 0, 0, 1, 0, "Camera DepthNormals");
    if (texture == nullptr)
        return nullptr;
    RenderSurfaceBase* color = texture->GetColorSurface();
    ActivateDeferredTargets(1, &color, nullptr, texture, camera);
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    BlitTextureWithMaterial(context, nullptr, texture, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    static const TexturePropertyName depthNormals(InternPropertyName("_CameraDepthNormalsTexture"));
    static const TexturePropertyName lastDepthNormals(InternPropertyName("_LastCameraDepthNormalsTexture"));
    context.properties.SetTexture(depthNormals, texture);
    context.properties.SetTexture(lastDepthNormals, texture);
    return texture;
}

// The receiver box starts inside out, at plus and minus infinity, which stands for no receivers.
// Later code recognises that state by `receiverMin.x` still being infinite, so nothing else may
// write to it.
DeferredRenderLoop::DeferredRenderLoop(RenderLoopContext& loopContext)
    : context(&loopContext), objects(kMemTempJobAlloc), forwardMarks(kMemTempJobAlloc),
      receiverMin(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::infinity()),
      receiverMax(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()),
      order(kMemTempJobAlloc)
{
    // Starts with a table built for no layers at all. ClassifyDeferredObjects builds the real one
    // once it knows which layers the deferred objects use.
    BuildLightLayerStencilTable(layerStencil, 0);
}

// Drops the reference that RenderDeferredShading took with AcquireSharedData; it is null when
// there were no lightmap settings.
DeferredRenderLoop::~DeferredRenderLoop()
{
    if (lightmaps != nullptr)
        lightmaps->Release();
}

int DeferredGBufferStencilRef(bool bakedLightmap, int lightProbeMode, int layer, const LightLayerStencilTable& table,
                              int globalStencilBits)
{
    int reference = kDeferredStencilGeometry;
    // The no-lightmap mark needs both conditions: no baked lightmap and a probe mode below 2. This
    // is the same limit that ClassifyDeferredObjects uses to call an object probe-lit.
    if (!bakedLightmap && lightProbeMode < 2)
        reference += kDeferredStencilNoLightmap;
    // A negative entry means the layer has no stencil bit of its own. An entry of 3 adds 1 << 3,
    // which is 8. The range test comes first because the layer is used as an index.
    if (layer >= 0 && layer < 32 && table.bits[layer] >= 0)
        reference += 1 << table.bits[layer];
    return reference | globalStencilBits;
}

// Reorders indices and leaves the objects in place, so the forward marks can stay indexed by
// object. Sorting key and queue come first, as they are binding; the later keys bring equal states
// together for batching. The sort is not stable, so objects that tie on all keys may come out in
// either order.
void SortDeferredOpaqueObjects(const RenderObjectData* objects, const RenderNode* nodes, bool byDistance, bool bySortPriority,
                               dynamic_array<int32_t>& order)
{
    std::sort(order.begin(), order.end(),
              [&](int32_t ia, int32_t ib)
              {
                  const RenderObjectData& a = objects[ia];
                  const RenderObjectData& b = objects[ib];
                  if (a.sortingKey != b.sortingKey)
                      return a.sortingKey < b.sortingKey;
                  if (a.queueIndex != b.queueIndex)
                      return a.queueIndex < b.queueIndex;
                  // Compares just the coarse distance bucket, so objects at roughly similar
                  // distances remain free to be grouped by material and mesh below. An exact
                  // comparison here would leave few ties and break up the batches.
                  if (byDistance && DeferredDistanceByte(a.sortDistance) != DeferredDistanceByte(b.sortDistance))
                      return DeferredDistanceByte(a.sortDistance) < DeferredDistanceByte(b.sortDistance);
                  const RenderNode& na = nodes[a.nodeIndex];
                  const RenderNode& nb = nodes[b.nodeIndex];
                  // A non-zero submesh count puts a node in the first group, which is ordered by
                  // material, mesh and first submesh, so neighbouring parts of the same mesh
                  // follow each other. The remaining nodes are grouped by lightmap before
                  // material.
                  const bool staticA = na.renderData.subMeshCount != 0;
                  const bool staticB = nb.renderData.subMeshCount != 0;
                  if (staticA != staticB)
                      return staticA;
                  if (staticA)
                  {
                      if (a.materialSortKey != b.materialSortKey)
                          return a.materialSortKey < b.materialSortKey;
                      if (na.meshReference != nb.meshReference)
                          return na.meshReference < nb.meshReference;
                      return na.renderData.firstSubMesh < nb.renderData.firstSubMesh;
                  }
                  const uint32_t la = NodeLightmapWord(na), lb = NodeLightmapWord(nb);
                  if (la != lb)
                      return la < lb;
                  if (a.materialSortKey != b.materialSortKey)
                      return a.materialSortKey < b.materialSortKey;
                  if (a.instancingKey != b.instancingKey)
                      return a.instancingKey > b.instancingKey;
                  // The larger value comes first here, whereas the bucket test above puts the
                  // smaller byte first. For negative distances the two agree: -1 has byte 0xBF and
                  // -8 has 0xC1, and both tests place -1 first.
                  if (a.sortDistance != b.sortDistance || !bySortPriority)
                      return a.sortDistance > b.sortDistance;
                  // The cast makes negative priorities count as large ones: -1 becomes 65535 and
                  // is placed before 10.
                  return static_cast<uint16_t>(na.sortPriority) > static_cast<uint16_t>(nb.sortPriority);
              });
}

// Splits the sorted objects into those the G-buffer job draws and those appended to the forward
// list, while gathering the shadow receivers' bounds from both groups. It has to run after
// sorting, so the forward list keeps the sorted order, and before the G-buffer job, which reads
// the marks and the stencil table.
void ClassifyDeferredObjects(DeferredRenderLoop& loop, uint32_t excludedLayers, float shadowDistance, const Vector3f& forwardAxis)
{
    dynamic_array<RenderObjectData>& forward = *loop.forwardObjects;
    forward.reserve(forward.size() + loop.objects.size());
    loop.forwardReceivers = false;
    loop.forwardMarks.resize_uninitialized(loop.objects.size());
    std::fill(loop.forwardMarks.begin(), loop.forwardMarks.end(), uint8_t{0});
    const RenderNode* nodes = loop.context->visibleNodes;
    uint32_t deferredLayers = 0;
    const SceneLightingSnapshot& lighting = loop.lighting;
    for (int32_t index : loop.order)
    {
        const RenderObjectData& object = loop.objects[index];
        const RenderNode& node = nodes[object.nodeIndex];
        const bool inRangeReceiver = IsInRangeShadowReceiver(object, node, shadowDistance, forwardAxis);
        if (inRangeReceiver)
            GrowReceiverBounds(node, loop.receiverMin, loop.receiverMax);
        // No mark is needed here, since the G-buffer job makes the same subshader test and skips
        // the object by itself.
        if (DeferredSubShader(object) < 0)
        {
            loop.forwardReceivers |= inRangeReceiver;
            forward.push_back(object);
            continue;
        }
        const bool lightmapped = NodeBakedLightmapIndex(node, loop.lightmaps) <= kDeferredNoLightmap;
        const bool probeLit = static_cast<int>(GetRendererLightProbeMode(lighting, node, false)) >= 2;
        // Baked light forces an object forward in two cases: a subtractive main light with a
        // lightmap or probe mode 2 and above, or a lightmap when shadowmask mode 2 leaves no fifth
        // target to store its mask in.
        const bool goesForward =
            (loop.mainLightSubtractive && (lightmapped || probeLit)) || (lightmapped && loop.shadowmaskMode == 2);
        if (!goesForward)
        {
            // Just the objects that stay deferred add their layer, because forward objects do not
            // write the layer's stencil bit.
            if (node.layer >= 0 && node.layer < 32)
                deferredLayers |= 1u << node.layer;
            continue;
        }
        loop.forwardReceivers |= inRangeReceiver;
        forward.push_back(object);
        loop.forwardMarks[index] |= 1;
    }
    // Stencil bits are scarce, so a layer is passed on only if a deferred object uses it and some
    // light excludes it. Objects on layers 0 and 3 (binary 1001) with lights excluding layers 1
    // and 3 (1010) leave layer 3 alone.
    BuildLightLayerStencilTable(loop.layerStencil, deferredLayers & excludedLayers);
}

// Runs the path in a fixed order: sort and classify, draw the G-buffer, add the forward objects'
// depth, copy the depth, publish the textures, then reflections, lights and the final pass. Each
// stage reads what the earlier ones wrote. Objects that cannot be shaded here are appended to
// `forwardObjects` for the caller to draw.
void RenderDeferredShading(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaqueObjects,
                           dynamic_array<RenderObjectData>& forwardObjects, CullResults& results, DeferredShadingOutputs& outputs)
{
    // Reset before the early return, so a missing material leaves default outputs and not those of
    // an earlier camera; the forward list is unchanged in that case.
    outputs = DeferredShadingOutputs();
    ShaderGlobalContext* global = GetShaderGlobalContext();
    Material* material = GetBuiltinShaderMaterial(kDeferredShading, s_DeferredMaterial, 2);
    if (global == nullptr || material == nullptr)
        return;
    const ShaderKeywordSet savedKeywords = global->keywords;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *context.camera;
    const DeferredNames& names = DeferredShadingNames();

    // Allocated on the heap because the G-buffer job receives a pointer to it. It is released
    // through the device at the end, so no return may be added between here and that call without
    // releasing it as well.
    auto* loop = new DeferredRenderLoop(context);
    if (LightmapSettings* lightmapSettings = GetLightmapSettings())
        loop->lightmaps = lightmapSettings->AcquireSharedData();
    loop->objects.assign(opaqueObjects.begin(), opaqueObjects.end());
    loop->order.resize_uninitialized(loop->objects.size());
    for (size_t i = 0; i < loop->order.size(); ++i)
        loop->order[i] = static_cast<int32_t>(i);
    loop->forwardObjects = &forwardObjects;
    // The caller's list may already contain objects. Remembering its size lets the depth step
    // below handle just the ones added by this call.
    const size_t firstForward = forwardObjects.size();
    loop->instancingAllowed = context.cameraTypeCode != 4;
    CaptureSceneLightingSettings(loop->lighting, GetRenderSettingsPtr());
    SortDeferredOpaqueObjects(loop->objects.data(), context.visibleNodes, camera.GetOpaqueSortMode() != 2, false, loop->order);

    // The main light and the shadowmask.
    const ActiveLights& lights = results.activeLights;
    loop->mainLightSubtractive = lights.hasMainLight != 0 && !lights.lights.empty() && lights.lights[0].lightData != nullptr &&
                                 lights.lights[0].bakeCategory == 1;
    // Mode 1 stores the shadowmask in a fifth target. A device that binds fewer than five at once
    // gets mode 2, in which the lightmapped objects go forward.
    if (lights.directionalMixedSubtractive != 0 || lights.localMixedSubtractive != 0)
        loop->shadowmaskMode = GetGraphicsCaps().maxMRTs < 5 ? 2 : 1;
    const uint32_t excluded = ExcludedLightLayers(lights.lights.data(), static_cast<int>(lights.lights.size()));
    const float shadowDistance = GetDeferredShadowDistance();
    // Elements 2, 6 and 10 are the third row of the column-major view matrix, which is the
    // camera's depth axis in world space. Its sign does not matter, because the range test uses
    // absolute values.
    const Vector3f forwardAxis(context.worldToCameraMatrix.m_Data[2], context.worldToCameraMatrix.m_Data[6],
                               context.worldToCameraMatrix.m_Data[10]);
    ClassifyDeferredObjects(*loop, excluded, shadowDistance, forwardAxis);

    const Vector4f fade = SetDeferredFadeAndAmbient(camera, results, shadowDistance);

    DeferredTemporaries temporaries(GetRenderManager().GetCurrentCameraStackState());
    RenderTexture* cameraTarget = camera.GetCurrentTargetRenderTexture();
    if (cameraTarget != nullptr)
        cameraTarget->Create();
    const bool hdr = camera.GetUsingHDR();
    Material* reflectionsMaterial = GetBuiltinShaderMaterial(kDeferredReflections, s_DeferredReflectionsMaterial);
    // Has to be decided before the G-buffer is drawn: the job reads it to choose between black
    // probes and each node's own.
    loop->deferredReflections = reflectionsMaterial != nullptr;
    global->stencilFlag = 0;
    // While the G-buffer is drawn, the last two components are replaced by 1. The complete fade
    // vector is published further down, just before the lights.
    const float lightmapFade[4] = {fade.x, fade.y, 1.0f, 1.0f};
    global->properties.SetVector(names.lightmapFade, lightmapFade);

    DeferredGBuffer gbuffer;
    CreateGBuffer(gbuffer, temporaries, cameraTarget, hdr, loop->shadowmaskMode);
    RenderDeferredGBuffer(*loop, cameraTarget, gbuffer, hdr, *global);
    outputs.depthTexture = gbuffer.targets[0];
    // Pads the box by a centimetre-sized 0.01 on each side so that flat receivers still have
    // volume: a floor at height 0 then spans -0.01 to 0.01. An empty box is left at infinity, the
    // mark that is tested again for the lights.
    if (loop->receiverMin.x != std::numeric_limits<float>::infinity())
    {
        loop->receiverMin -= Vector3f(0.01f, 0.01f, 0.01f);
        loop->receiverMax += Vector3f(0.01f, 0.01f, 0.01f);
    }

    RenderSurfaceBase* depth = cameraTarget != nullptr ? camera.GetActiveDepthSurface() : nullptr;
    // The forward objects' depth joins the G-buffer's before the depth is copied and the lights read it.
    if (WantsForwardObjectsDepth(camera, lights))
    {
        RenderSurfaceBase* color = gbuffer.targets[0] != nullptr ? gbuffer.targets[0]->GetColorSurface() : nullptr;
        RenderForwardObjectsDepth(context, forwardObjects.data() + firstForward, forwardObjects.size() - firstForward,
                                  gbuffer.targets[0], color, depth, (camera.GetDepthTextureMode() & kDepthTextureDepth) != 0);
        // The depth step may have bound the first G-buffer target as its colour target. In HDR the
        // camera's target is bound again, since that is the light buffer the following passes add
        // to.
        if (hdr && cameraTarget != nullptr)
        {
            RenderSurfaceBase* cameraColor = cameraTarget->GetColorSurface();
            ActivateDeferredTargets(1, &cameraColor, depth, cameraTarget, camera);
        }
    }
    if (GetGraphicsCaps().hasNativeDepthTexture != 0)
        if (RenderTexture* copy = CopyDeferredDepth(temporaries, cameraTarget, depth))
        {
            outputs.depthTexture = copy;
            outputs.depthCopied = true;
            PublishDeferredDepth(copy);
        }
    // Published once the G-buffer is finished, because the reflections and lights sample these
    // textures. Without a shadowmask the fifth name is not touched.
    for (int i = 0; i < gbuffer.count; ++i)
        global->properties.SetTexture(names.gbuffer[i], gbuffer.targets[i]);
    if (reflectionsMaterial != nullptr)
    {
        RenderTexture* reflections =
            RenderDeferredReflections(camera, *reflectionsMaterial, temporaries, cameraTarget, depth, hdr, *global);
        CompositeDeferredReflections(camera, *reflectionsMaterial, reflections, gbuffer.targets[3], depth, hdr, *global);
    }

    global->properties.SetVector(names.lightmapFade, fade.GetPtr());
    DeferredLightsInput input;
    input.camera = &camera;
    input.cullResults = &results;
    input.material = material;
    input.layerTable = &loop->layerStencil;
    // The light buffer exists before the lights run, so this provider simply hands out the fourth
    // G-buffer target: the camera's own in HDR, a temporary in LDR.
    struct GBufferLightBuffer : DeferredLightBufferProvider
    {
        RenderTexture* target = nullptr;
        RenderTexture* GetLightBuffer() override { return target; }
    } lightBuffer;
    lightBuffer.target = gbuffer.targets[3];
    input.lightBuffer = &lightBuffer;
    input.depthSurface = depth;
    input.normalsTexture = gbuffer.targets[2];
    input.hdr = hdr;
    // An untouched box means that no visible opaque object in shadow distance receives shadows.
    input.shadowReceivers = loop->receiverMin.x != std::numeric_limits<float>::infinity();
    input.forwardReceivers = loop->forwardReceivers;
    std::memcpy(input.fadeVector, fade.GetPtr(), sizeof(input.fadeVector));
    RenderDeferredLights(input, *global);

    global->stencilFlag = 1;
    // In HDR the lights were added straight into the camera's target, so there is nothing to
    // decode. Both events are still invoked, so work attached to them runs in either mode.
    if (hdr)
    {
        camera.InvokeRenderEvent(kCameraEventBeforeFinalPass, *global);
        camera.InvokeRenderEvent(kCameraEventAfterFinalPass, *global);
    }
    else
        RenderDeferredFinalPass(camera, *material, cameraTarget, gbuffer.targets[3], depth, *global);
    if ((camera.GetDepthTextureMode() & kDepthTextureDepthNormals) != 0)
        outputs.depthNormalsTexture = RenderDepthNormalsFromGBuffer(temporaries, camera, *global);

    // The previous passes may have left other targets bound, so the camera's is restored before
    // the optional stencil clear, which would otherwise hit the wrong buffer. View matrix, culling
    // and winding are then put back for whatever draws next.
    camera.ActivateRenderTarget();
    if (camera.GetClearStencilAfterLighting() != 0)
        device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(context.worldToCameraMatrix);
    device.SetObjectInvertCulling(false);
    SetWindingSign(device, false);

    if (temporaries.IsPooled(outputs.depthTexture))
        outputs.depthTexture = nullptr; // back in the pool at the end of this function: nothing may read it later
    if (temporaries.IsPooled(outputs.depthNormalsTexture))
        outputs.depthNormalsTexture = nullptr;
    device.ReleaseAsyncCommandArg(loop);
    // Undoes keyword changes made on the global context by the passes above, so they do not leak
    // into later rendering.
    global->keywords = savedKeywords;
}

// Forgets the cached IDs without destroying any material; the next use starts its lookup with an
// empty cache slot.
void ClearDeferredShadingMaterial()
{
    s_DeferredMaterial = kInstanceIDNone;
    s_DeferredReflectionsMaterial = kInstanceIDNone;
    s_CombineDepthNormalsMaterial = kInstanceIDNone;
}
