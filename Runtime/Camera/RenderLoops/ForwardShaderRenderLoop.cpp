// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ForwardLighting.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/Lighting/ShadowCullingSetup.h"
#include "Runtime/Camera/Lighting/ShadowMapRendering.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Draws a camera's visible objects with the forward passes of their shaders. RenderForwardObjects
// builds a light set per visible node, expands the objects into pass entries, schedules a sort of
// those entries and runs a draw job that walks them in sorted order. The loop object is the shared
// state: the sort job rewrites its pass list and the draw job reads it, so the sort fence orders
// the two. Consecutive entries that need the same device state share one shader pass application
// and go to the batcher; any difference flushes the batcher first.
constexpr int kForwardPathSlot = 2; // the runtime shader's per-path subshader slot of the forward path
constexpr int kVertexLitSlot = 0;   // vertex-lit, no lightmap
constexpr int kVertexLitLMSlot = 1; // vertex-lit with lightmaps
// Marks an object whose subshader is still to be chosen; RenderForwardObjects replaces it before
// it adds entries for that object.
constexpr uint16_t kNoSubShader = 0xFFFF;
// The kState bits are ORed onto the subshader index in DrawStateKey::stateWord, so they stay
// distinct only while subshader indices are below 0x8000.
constexpr uint32_t kStateOddNegativeScale = 1u << 15;
constexpr uint32_t kStateLODFade = 1u << 16;
constexpr uint32_t kStateInShadowRange = 1u << 17;
constexpr int kShaderKeywordShadowsShadowmask = 15;
constexpr int kMinimumObjectsPerJob = 128;

// The argument of one draw job: the half-open range [firstEntry, endEntry) of the sorted passes
// and a private copy of the shader context. Keywords and properties the job changes therefore stay
// in its own copy.
struct ForwardShaderRenderLoopScratch : GfxAsyncCommandArg
{
    ShaderGlobalContext shaderContext;
    RenderLoopContext* context = nullptr; // +1 ref, dropped in the destructor
    uint32_t firstEntry = 0;
    uint32_t endEntry = 0;
    int startQueue = 0;
    int targetWidth = 0;
    int targetHeight = 0;

    // Gives back the reference ExecuteForwardJobs took; the null check covers a scratch that never
    // received a context.
    ~ForwardShaderRenderLoopScratch() override
    {
        if (context != nullptr)
            context->Release();
    }
};

const RenderNode& NodeOf(const ForwardShaderRenderLoop& loop, const RenderObjectData& object)
{
    return loop.context->visibleNodes[object.nodeIndex];
}

// Packs both lightmap indices into one word so that a single comparison covers them: lightmapIndex
// 3 with lightmapIndexDynamic 1 gives 0x00010003.
uint32_t LightmapWord(const RenderNode& node)
{
    return static_cast<uint32_t>(node.renderData.lightmapIndex) | static_cast<uint32_t>(node.renderData.lightmapIndexDynamic)
                                                                      << 16;
}

// Uses 0 for a missing shader so that such objects still have a value to sort by.
int32_t ShaderID(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

// Rules 5 and 6 of the opaque order; `full` adds the instancing, distance and priority steps.
int CompareStaticAndState(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b, bool full)
{
    const RenderObjectData& oa = loop.objects[a.objectIndex];
    const RenderObjectData& ob = loop.objects[b.objectIndex];
    const RenderNode& na = NodeOf(loop, oa);
    const RenderNode& nb = NodeOf(loop, ob);
    // A nonzero subMeshCount marks a node of a static batch. Static entries sort ahead of the
    // others and use a shorter list of rules.
    const bool staticA = na.renderData.subMeshCount != 0;
    const bool staticB = nb.renderData.subMeshCount != 0;
    if (staticA != staticB)
        return staticA ? -1 : 1;
    if (staticA)
    {
        if (oa.materialSortKey != ob.materialSortKey)
            return oa.materialSortKey < ob.materialSortKey ? -1 : 1;
        if (na.meshReference != nb.meshReference)
            return na.meshReference < nb.meshReference ? -1 : 1;
        if (na.renderData.firstSubMesh != nb.renderData.firstSubMesh)
            return na.renderData.firstSubMesh < nb.renderData.firstSubMesh ? -1 : 1;
        // A tie is final for static entries: pass index, instancing key, distance and object index
        // are not consulted, and OpaqueSortRecordLess stops at the same point.
        return 0;
    }
    const uint32_t la = LightmapWord(na), lb = LightmapWord(nb);
    if (la != lb)
        return la < lb ? -1 : 1;
    const int32_t sa = ShaderID(oa.shader), sb = ShaderID(ob.shader);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    if (oa.materialSortKey != ob.materialSortKey)
        return oa.materialSortKey < ob.materialSortKey ? -1 : 1;
    if (a.GetPassIndex() != b.GetPassIndex())
        return a.GetPassIndex() < b.GetPassIndex() ? -1 : 1;
    // The transparent order ends here, because it has already compared distance and priority
    // before calling this function.
    if (!full)
        return 0;
    // Larger instancing keys come first, which places objects with equal keys next to each other
    // for the batcher.
    if (oa.instancingKey != ob.instancingKey)
        return oa.instancingKey > ob.instancingKey ? -1 : 1;
    if (oa.sortDistance != ob.sortDistance)
        return oa.sortDistance > ob.sortDistance ? -1 : 1;
    // Priorities compare as unsigned 16-bit values, so a priority of -1 counts as 65535 and comes
    // first here. The transparent order uses the same cast but puts the lower value first.
    const uint16_t pa = static_cast<uint16_t>(na.sortPriority), pb = static_cast<uint16_t>(nb.sortPriority);
    if (pa != pb)
        return pa > pb ? -1 : 1;
    // The object index settles what is left, so entries of different objects get a repeatable
    // order although std::sort is not stable.
    if (a.objectIndex != b.objectIndex)
        return static_cast<int32_t>(a.objectIndex) < static_cast<int32_t>(b.objectIndex) ? -1 : 1;
    return 0;
}

// Takes the sign and the upper seven exponent bits of the float as a coarse distance bucket. For
// negative values the byte grows with the magnitude: -2.0 and -4.0 both give 0xC0, -8.0 gives
// 0xC1, so a bucket spans a factor of four.
uint32_t DistanceByte(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

// The SH of a base pass: its light set's (ambient and the lights folded into it) with "LIGHTPROBE_SH" on unless
// the set's SH mode is 0; every other pass, and a node without a set, the neutral vectors with the keyword off.
void ApplyForwardSH(LightProbeSHState& state, const ForwardLightSet* set)
{
    if (set == nullptr || set->shMode == 0)
    {
        ApplySH(state, GetNeutralSHVectors(), false);
        return;
    }
    SHVectors vectors;
    for (int i = 0; i < SHShaderConstants::kCount; ++i)
        vectors.v[i] = set->sh.vectors[i];
    ApplySH(state, vectors, true);
}

// The "LIGHTPROBE_SH" keyword ApplyForwardSH leaves on: set before a pass is applied, as it selects the variant.
void SetForwardSHKeyword(ShaderKeywordSet& keywords, const ForwardLightSet* set)
{
    if (set != nullptr && set->shMode != 0)
        keywords.Enable(kShaderKeywordLightProbeSH);
    else
        keywords.Disable(kShaderKeywordLightProbeSH);
}

// Returns zeros when there is no main light, so the caller can pass the result on without a check
// of its own.
Vector4f MainLightColor(const ForwardLightSet* set)
{
    if (set == nullptr || set->mainLight == nullptr)
        return Vector4f(0, 0, 0, 0);
    return set->mainLight->lightData->vertexLight.color;
}

// Whether the base pass would set up the same lights for both sets: the same main light, lights and fades and the
// same SH mode. Every visible node has a set of its own, so comparing the records would end every batch; the values
// that differ between such objects (their SH, the main light's fade) are written per draw or per instance.
bool SameForwardBaseLights(const ForwardLightSet* a, const ForwardLightSet* b)
{
    // Also covers two null sets, so the next test only meets the case where exactly one of them is
    // null.
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    // Each size is compared before its std::equal, since that form of std::equal reads as many
    // elements from the second list as the first one has.
    return a->mainLight == b->mainLight && a->shMode == b->shMode && a->pixelLightCount == b->pixelLightCount &&
           a->vertexLightCount == b->vertexLightCount && a->lastPixelLightFade == b->lastPixelLightFade &&
           a->lastVertexLightFade == b->lastVertexLightFade && a->firstVertexLightFadesIn == b->firstVertexLightFadesIn &&
           a->lights.size() == b->lights.size() && std::equal(a->lights.begin(), a->lights.end(), b->lights.begin()) &&
           a->occlusionFades.size() == b->occlusionFades.size() &&
           std::equal(a->occlusionFades.begin(), a->occlusionFades.end(), b->occlusionFades.begin());
}

// The fade of pixel light `index` of a set: its own distance fade and occlusion, and f0 for the last one.
float PixelLightFade(const ForwardLightSet& set, int index)
{
    // With fade 0.8 and occlusion 0.5 a light gets 0.4; if it is the last pixel light and
    // lastPixelLightFade is 0.25, it gets 0.1. The index must be below pixelLightCount.
    float fade = set.lights[index]->fade * set.occlusionFades[index];
    if (index == set.pixelLightCount - 1)
        fade *= set.lastPixelLightFade;
    return fade;
}

// Draws the entries of one scratch in sorted order. For each entry it builds a state key, applies
// the shader pass again only if the key, the lights or the custom properties call for it, and then
// queues the draw. It leaves culling and scissor as the code at its end sets them.
void ForwardShaderRenderLoopJob(GfxAsyncCommandArg* argument, void* userData)
{
    auto& scratch = *static_cast<ForwardShaderRenderLoopScratch*>(argument);
    auto& loop = *static_cast<ForwardShaderRenderLoop*>(userData);
    GfxDevice& device = *scratch.m_Device;
    // Read before any drawing, because the additive passes of local lights change the scissor and
    // this state has to come back after each of them.
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    // A reference into the job's own shader context. ApplyShaderPass receives that context, so an
    // edit made here takes part in the next application, and a keyword stays on until it is
    // switched off.
    ShaderKeywordSet& keywords = scratch.shaderContext.keywords;

    DrawBatcher batcher(device, loop.context->visibleNodes, (loop.renderFlags & kForwardDynamicBatching) != 0,
                        (loop.renderFlags & kForwardInstancingAllowed) != 0, false);
    LightProbeSHState shState;
    InitLightProbeSHState(shState, batcher, keywords);
    LightmapSTState lightmapState;
    InitLightmapSTState(lightmapState, batcher);
    LODFadeState lodState;
    InitLODFadeState(lodState, batcher);
    MainLightColorState mainLightState;
    InitMainLightColorState(mainLightState, batcher);
    ReflectionProbeState reflectionState;
    InitReflectionProbeState(reflectionState, batcher);
    const SharedRendererScene* scene = loop.context->scene;
    // The trackers run after the pass is applied: whether a value is written per instance or per draw depends on
    // that pass's instancing layout.
    const auto applyBuiltins = [&](const RenderNode& node, uint32_t nodeIndex, int lightMode, const ForwardLightSet* lightSet)
    {
        const bool forwardBase = lightMode == kShaderLightModeForwardBase;
        ApplyNodeLightmapST(lightmapState, node);
        // The lightmap matrix is set for VertexLM passes only; the tracker call before it runs for
        // every light mode.
        if (lightMode == kShaderLightModeVertexLM)
            SetLightmapMatrix(device, node);
        ApplyLODFade(lodState, node.lodFade);
        ApplyForwardSH(shState, forwardBase ? lightSet : nullptr);
        // Without a shared scene there are no probe lists to blend from, so the reflection values
        // are left as they are.
        if (scene != nullptr)
        {
            ReflectionBlendData reflection;
            GetRendererReflectionBlend(scene->defaultReflection, scene->reflectionProbes.data(), scene->reflectionProbeLists,
                                       node, static_cast<int>(nodeIndex), reflection);
            ApplyNodeReflectionProbes(reflectionState, reflection);
        }
        // The fade is passed per object because SameForwardBaseLights ignores it: two objects may
        // share a pass application and still fade the main light differently.
        if (forwardBase)
            SetMainLightFade(mainLightState, lightSet != nullptr && lightSet->mainLight != nullptr, MainLightColor(lightSet),
                             lightSet != nullptr ? lightSet->mainLightFade : 0.0f);
    };

    // The key, the additive flag and the light set below describe what earlier entries left
    // applied; the loop compares each new entry against them.
    DrawStateKey last;
    bool lastWasForwardAdd = false;
    const ForwardLightSet* lastLightSet = nullptr;
    const ForwardLightTextures lightTextures{&scratch.shaderContext.properties, loop.defaultSpotTexture, loop.attenuationTexture};
    // Opaque loops start at 0 and transparent ones just above kRenderQueueOpaqueLast, as
    // ExecuteForwardJobs sets it.
    int currentQueue = scratch.startQueue;
    for (uint32_t e = scratch.firstEntry; e < scratch.endEntry; ++e)
    {
        const ForwardPassEntry& entry = loop.passes[e];
        const RenderObjectData& object = loop.objects[entry.objectIndex];
        const RenderNode& node = loop.context->visibleNodes[object.nodeIndex];
        // Queued draws are submitted before a higher queue starts. Entries sort by sortingKey
        // first, so the queue can also drop between neighbours; that neither flushes here nor
        // lowers currentQueue.
        if (object.queueIndex > currentQueue)
        {
            batcher.Flush();
            currentQueue = object.queueIndex;
        }
        const int slot = object.GetMaterialSlot();
        const SharedMaterialData* material = node.materials[slot].sharedMaterialData;
        // Collects what has to match for two entries to share one pass application. Winding and
        // LOD fade are part of it because both are set only when the pass is applied again.
        DrawStateKey key;
        key.materialData = material;
        key.shader = object.shader;
        key.pass = entry.pass;
        // Subshader 2 on a node with a positive lodFade and no flipped winding gives 0x10002. A
        // lodFade of zero or below leaves the bit clear.
        key.stateWord = object.subShaderIndex | ((node.transformType & 4) != 0 ? kStateOddNegativeScale : 0) |
                        (node.lodFade > 0.0f ? kStateLODFade : 0);
        key.lightmapIndices = LightmapWord(node);
        const int lightMode = entry.GetLightMode();
        const bool forwardAdd = lightMode == kShaderLightModeForwardAdd;
        const bool forwardBase = lightMode == kShaderLightModeForwardBase;
        // BuildNodeLightSets stores the sets in node order, so the object's node index finds its
        // set; null means that none were built.
        const ForwardLightSet* lightSet = loop.nodeLightSets.empty() ? nullptr : &loop.nodeLightSets[object.nodeIndex];
        // The object's main light must be the very light whose shadow was set up, compared by its
        // shared data pointer. The dereference of cullResults relies on the earlier test:
        // shadowedMainLight is only set when cullResults exists.
        const bool shadowed = forwardBase && loop.shadowedMainLight != nullptr && lightSet != nullptr &&
                              lightSet->mainLight != nullptr && lightSet->mainLight->lightData == loop.shadowedMainLight &&
                              ReceivesForwardShadow(*loop.context->cullResults, node.renderData.rendererFlags, node.worldBounds);
        // Shadow keywords are chosen only when the pass is applied, so an object that receives
        // shadows and one that does not must not share a key.
        key.stateWord |= shadowed ? kStateInShadowRange : 0;
        // The base pass's light values and keywords belong to the object's lights: other lights mean another
        // application.
        const bool lightsChanged = forwardBase && !SameForwardBaseLights(lightSet, lastLightSet);
        // Updated by base passes only, so entries of other light modes in between do not hide that
        // two base passes use the same lights.
        if (forwardBase)
            lastLightSet = lightSet;
        // Additive entries always start afresh. The entry after one does too, since the additive
        // loop has applied its own pass, lights and keywords in the meantime.
        const bool reapply = forwardAdd || lastWasForwardAdd || lightsChanged || StateKeyDiffers(key, last) ||
                             batcher.CustomPropertiesBreakBatch(node, object.subMeshIndex);
        lastWasForwardAdd = forwardAdd;
        if (reapply)
        {
            // The queued draws belong to the old state, so they have to be submitted before
            // winding, keywords or the pass change.
            batcher.Flush();
            last = key;
            SetLODFadeKeyword(keywords, (key.stateWord & kStateLODFade) != 0);
            SetWindingSign(device, (key.stateWord & kStateOddNegativeScale) != 0);
        }

        // An entry without material data draws nothing, but the key, winding and LOD keyword above
        // have already moved on to it.
        if (material == nullptr)
            continue;

        // Additive passes draw once per pixel light of the object, each with its own light values.
        if (forwardAdd)
        {
            // The pixel lights come from the set, so without one there is nothing to add.
            if (lightSet == nullptr)
                continue;
            for (int p = 0; p < lightSet->pixelLightCount; ++p)
            {
                const ActiveLight& light = *lightSet->lights[p];
                // Lights, lightmaps, SH and shadow keywords are all settled before
                // ApplyShaderPass, because the keywords select the variant it applies.
                SetupForwardAddLight(device, light, PixelLightFade(*lightSet, p), keywords, lightTextures);
                SetLightmapTextures(device, loop.lightmaps, node, keywords);
                // Passing null turns the keyword off, in step with applyBuiltins, which gives a
                // pass other than the base pass the neutral SH.
                SetForwardSHKeyword(keywords, nullptr);
                // A spot light with a map shadows the objects that receive shadows; the main light's parameters
                // come back for the base passes after it.
                const bool addShadowed =
                    loop.context->cullResults != nullptr &&
                    ReceivesForwardShadow(*loop.context->cullResults, node.renderData.rendererFlags, node.worldBounds) &&
                    SetForwardLightShadowParameters(device, *loop.context->cullResults, light.lightData, scratch.shaderContext);
                // The two false arguments stand where the base pass hands over shadowSplitSpheres
                // and screenSpaceShadows; those belong to the main light's map and do not apply to
                // an additive light.
                if (addShadowed)
                    SetShadowKeywords(keywords, light.lightType, light.lightData->settings.m_Shadows.m_Type, false, false,
                                      (loop.renderFlags & kForwardSoftShadows) != 0);
                else
                    ClearShadowKeywords(keywords);
                // A local light only reaches the pixels of its screen rectangle.
                const bool local = light.lightType != kLightDirectional;
                if (local)
                    SetLightScissorRect(device, light.screenRects[0], loop.context->screenRect);
                batcher.ApplyShaderPass(scratch.shaderContext, *material, object.shader, *entry.pass, entry.GetPassIndex(),
                                        (loop.renderFlags & kForwardDynamicBatching) == 0);
                applyBuiltins(node, object.nodeIndex, lightMode, lightSet);
                batcher.AddDraw(object.nodeIndex, object.subMeshIndex);
                // The next light overwrites the same light values, so this draw must be submitted
                // now. An object with three pixel lights thus costs three draws in three batches.
                batcher.Flush();
                // Runs after the flush, since the draw just submitted still needs the parameters
                // of its own light.
                if (addShadowed)
                    SetForwardLightShadowParameters(device, *loop.context->cullResults, loop.shadowedMainLight,
                                                    scratch.shaderContext);
                // Puts back the scissor found at the start of the job, so that a following
                // directional light or base pass is not clipped to this light's rectangle.
                if (local)
                    RestoreScissorState(device, scissor, scissorRect);
            }
            continue;
        }
        if (reapply)
        {
            if (lightMode == kShaderLightModeVertex || lightMode == kShaderLightModeVertexLM)
            {
                device.SetWorldMatrix(Matrix4x4f::identity);
                if (lightSet != nullptr)
                    SetupVertexLitLights(device, *lightSet, keywords);
            }
            else if (lightMode == kShaderLightModeAlways)
                UploadVertexLights(device, 0, nullptr, keywords);
            // An empty list, so that an Always pass does not keep the vertex lights of an earlier
            // vertex-lit entry.
            if (forwardBase)
            {
                // The keyword would otherwise persist from an earlier entry. It is cleared before
                // SetupForwardBaseLights, which works on the same keyword set.
                keywords.Disable(kShaderKeywordShadowsShadowmask);
                if (lightSet != nullptr)
                    SetupForwardBaseLights(device, *lightSet, keywords, lightTextures);
            }
            SetLightmapTextures(device, loop.lightmaps, node, keywords);
            SetForwardSHKeyword(keywords, forwardBase ? lightSet : nullptr);
            // Both branches are needed: keywords outlive the entry, so an unshadowed object after
            // a shadowed one has to switch them off explicitly.
            if (shadowed)
                SetShadowKeywords(keywords, kLightDirectional, loop.shadowedMainLight->settings.m_Shadows.m_Type,
                                  loop.shadowSplitSpheres, loop.screenSpaceShadows,
                                  (loop.renderFlags & kForwardSoftShadows) != 0);
            else
                ClearShadowKeywords(keywords);
            batcher.ApplyShaderPass(scratch.shaderContext, *material, object.shader, *entry.pass, entry.GetPassIndex(),
                                    (loop.renderFlags & kForwardDynamicBatching) == 0, node.instancingFlags);
        }
        // Runs for each entry that reaches this point, applied again or not, because lightmap
        // offsets, SH and reflection probes vary between objects that share a pass.
        applyBuiltins(node, object.nodeIndex, lightMode, lightSet);
        batcher.AddDraw(object.nodeIndex, object.subMeshIndex);
    }
    // Submits the last batch, which no later state change would flush.
    batcher.Flush();
    keywords.Disable(kShaderKeywordInstancingOn);
    keywords.Disable(kShaderKeywordProceduralInstancingOn);
    ClearShadowKeywords(keywords);
    device.SetObjectInvertCulling(false);
    // Leaves the scissor as the job found it, whether it was on with a rectangle or off.
    if (scissor)
        device.SetScissorRect(scissorRect);
    else
        device.DisableScissor();
}
} // namespace

namespace
{
// The per-node arrays of the last loop that ended, for the next one: every camera render builds a loop anew, and at
// tens of thousands of nodes a fresh array is a fresh allocation whose pages fault in again on every frame. A loop
// may end on the device's thread, so the spares are handed over under a mutex.
Mutex s_SpareArraysMutex;
// Between loops these hold the arrays of an ended loop; while a loop runs it owns them. A second
// loop that starts in the meantime finds them empty and allocates its own.
std::vector<ForwardLightSet> s_SpareLightSets;
std::vector<ForwardOpaqueSortRecord> s_SpareSortRecords;
} // namespace

// The swap takes over storage together with any old records in it, so a new loop can start with
// stale elements until BuildNodeLightSets and the sort job refill the arrays.
ForwardShaderRenderLoop::ForwardShaderRenderLoop(RenderLoopContext& loopContext)
    : context(&loopContext), objects(kMemTempJobAlloc), passes(kMemTempJobAlloc)
{
    Mutex::ScopedLock lock(s_SpareArraysMutex);
    nodeLightSets.swap(s_SpareLightSets);
    sortRecords.swap(s_SpareSortRecords);
}

ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    // Drops the reference that AcquireSharedData returned in RenderForwardObjects.
    if (lightmaps != nullptr)
        lightmaps->Release();
    // The sets' light lists are frame memory: they go back now, only the array's own storage is kept.
    for (ForwardLightSet& set : nodeLightSets)
    {
        set.lights.clear_dealloc();
        set.occlusionFades.clear_dealloc();
    }
    Mutex::ScopedLock lock(s_SpareArraysMutex);
    // Keeps whichever array is larger. With room for 20000 sets here and 5000 in the spare, the
    // two trade places and the smaller one is freed with the loop's members, after the lock is
    // released.
    if (nodeLightSets.capacity() > s_SpareLightSets.capacity())
        nodeLightSets.swap(s_SpareLightSets);
    if (sortRecords.capacity() > s_SpareSortRecords.capacity())
        sortRecords.swap(s_SpareSortRecords);
}

// Decides whether a pass belongs to this forward draw. RenderForwardObjects asks twice per pass,
// first to count and then to add entries, so the answer must depend on nothing but the arguments.
bool IsForwardPassAllowed(bool softVegetation, int passFlags, int lightMode, bool lightmapped, bool vertexLit,
                          bool hasAdditiveLights, const SharedMaterialData* material, const Glimstack::Pass& pass)
{
    // Passes with flag bit 0 are dropped unless the quality level enables soft vegetation.
    if ((passFlags & 1) != 0 && !softVegetation)
        return false;
    if (vertexLit)
    {
        // A vertex-lit object takes Always passes plus exactly one lit kind: Vertex without a
        // lightmap, VertexLM with one.
        if (lightMode != kShaderLightModeAlways && !(lightMode == kShaderLightModeVertex && !lightmapped) &&
            !(lightMode == kShaderLightModeVertexLM && lightmapped))
            return false;
    }
    else if (lightMode != kShaderLightModeAlways && lightMode != kShaderLightModeForwardBase &&
             !(lightMode == kShaderLightModeForwardAdd && hasAdditiveLights))
        return false;
    // The material lists disabled passes by the id of their LightMode tag value. A pass without
    // that tag therefore cannot be switched off this way.
    if (material != nullptr && !material->m_DisabledPasses.empty())
    {
        const auto tag = pass.m_Tags.find(ShaderTagID{1}); // LightMode
        if (tag != pass.m_Tags.end() && std::find(material->m_DisabledPasses.begin(), material->m_DisabledPasses.end(),
                                                  tag->second.id) != material->m_DisabledPasses.end())
            return false;
    }
    return true;
}

// The reference order for opaque entries. MakeOpaqueSortRecord and OpaqueSortRecordLess encode the
// same steps for the sort job, so a change to a rule has to be made in both places.
bool ForwardOpaqueLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b, bool byDistance)
{
    const RenderObjectData& oa = loop.objects[a.objectIndex];
    const RenderObjectData& ob = loop.objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.queueIndex != ob.queueIndex)
        return oa.queueIndex < ob.queueIndex;
    // Within a queue the first passes of all objects come before any later pass. Objects A and B
    // with two passes each draw both first passes, then both second ones.
    const bool firstA = (a.flags & kForwardPassFirst) != 0, firstB = (b.flags & kForwardPassFirst) != 0;
    if (firstA != firstB)
        return firstA;
    // Only the coarse byte is compared, so objects in the same distance bucket are still grouped
    // by state afterwards.
    if (byDistance && DistanceByte(oa.sortDistance) != DistanceByte(ob.sortDistance))
        return DistanceByte(oa.sortDistance) < DistanceByte(ob.sortDistance);
    return CompareStaticAndState(loop, a, b, true) < 0;
}

// Blending depends on draw order, so the exact distance is compared before any state. Unlike in
// the opaque order, the first-pass flag comes after it, and an object's passes stay ahead of those
// of an object with a larger sortDistance.
bool ForwardTransparentLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderObjectData& oa = loop.objects[a.objectIndex];
    const RenderObjectData& ob = loop.objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.queueIndex != ob.queueIndex)
        return oa.queueIndex < ob.queueIndex;
    if (oa.sortDistance != ob.sortDistance)
        return oa.sortDistance < ob.sortDistance;
    // The group data counts as soon as one of the two objects has a sorting group; the whole value
    // is then compared, not just the bits above 12.
    if ((oa.sortingGroupData >> 12) != kSortingGroupNone || (ob.sortingGroupData >> 12) != kSortingGroupNone)
        if (oa.sortingGroupData != ob.sortingGroupData)
            return oa.sortingGroupData < ob.sortingGroupData;
    const RenderNode& na = NodeOf(loop, oa);
    const RenderNode& nb = NodeOf(loop, ob);
    const uint16_t pa = static_cast<uint16_t>(na.sortPriority), pb = static_cast<uint16_t>(nb.sortPriority);
    if (pa != pb)
        return pa < pb;
    // Different materials on one node keep the order of their material indices instead of being
    // grouped by sort key.
    if (oa.nodeIndex == ob.nodeIndex && oa.materialSortKey != ob.materialSortKey && oa.materialIndex != ob.materialIndex)
        return oa.materialIndex < ob.materialIndex;
    const bool firstA = (a.flags & kForwardPassFirst) != 0, firstB = (b.flags & kForwardPassFirst) != 0;
    if (firstA != firstB)
        return firstA;
    // The distances already compared equal above, so the bytes can differ only between 0.0 and
    // -0.0.
    if (DistanceByte(oa.sortDistance) != DistanceByte(ob.sortDistance))
        return DistanceByte(oa.sortDistance) < DistanceByte(ob.sortDistance);
    return CompareStaticAndState(loop, a, b, false) < 0;
}

namespace
{
// The entry's record for the opaque order: ForwardOpaqueLess's steps, each packed into the record's numbers in the
// order it compares them (signed values offset so that they order as unsigned ones).
ForwardOpaqueSortRecord MakeOpaqueSortRecord(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& entry, bool byDistance)
{
    const RenderObjectData& object = loop.objects[entry.objectIndex];
    const RenderNode& node = NodeOf(loop, object);
    const bool isStatic = node.renderData.subMeshCount != 0;
    // Flipping the top bit makes signed 16-bit order match unsigned order: -1 becomes 0x7FFF, 0
    // becomes 0x8000 and 2000 becomes 0x87D0.
    const uint64_t queue = static_cast<uint16_t>(object.queueIndex) ^ 0x8000u;
    const uint64_t notFirst = (entry.flags & kForwardPassFirst) != 0 ? 0 : 1;
    // Zero for every entry when distance sorting is off, so that this field always ties.
    const uint64_t distanceByte = byDistance ? DistanceByte(object.sortDistance) : 0;
    ForwardOpaqueSortRecord record;
    // From the top: 32 bits of sorting key, 16 of queue, 1 for not first, 8 of distance and, in
    // bit 0, a 1 for non-static. Sorting key 0, queue 2000, first pass, distance byte 0xC0 and a
    // non-static node give 0x87D06001.
    record.head =
        static_cast<uint64_t>(object.sortingKey) << 32 | queue << 16 | notFirst << 15 | distanceByte << 7 | (isStatic ? 0u : 1u);
    if (isStatic)
    {
        // Static entries put the mesh reference in the low half and later entries the shader id.
        // The layouts never meet in a comparison, because bit 0 of the head has already separated
        // the two kinds.
        record.state =
            static_cast<uint64_t>(object.materialSortKey) << 32 | (static_cast<uint32_t>(node.meshReference) ^ 0x80000000u);
        record.pass = node.renderData.firstSubMesh;
    }
    else
    {
        record.state =
            static_cast<uint64_t>(LightmapWord(node)) << 32 | (static_cast<uint32_t>(ShaderID(object.shader)) ^ 0x80000000u);
        // Material key above pass index, so the pass index matters only between equal materials.
        record.pass = static_cast<uint64_t>(object.materialSortKey) << 32 | static_cast<uint32_t>(entry.GetPassIndex());
    }
    // The complement turns the larger-first rule into an ascending comparison: key 5 sorts ahead
    // of key 3 because ~5 is below ~3.
    record.invertedInstancingKey = ~object.instancingKey;
    record.sortDistance = object.sortDistance;
    record.sortPriority = static_cast<uint16_t>(node.sortPriority);
    record.entry = entry;
    return record;
}

// The same answers as ForwardOpaqueLess for the records' entries.
bool OpaqueSortRecordLess(const ForwardOpaqueSortRecord& a, const ForwardOpaqueSortRecord& b)
{
    if (a.head != b.head)
        return a.head < b.head;
    if (a.state != b.state)
        return a.state < b.state;
    if (a.pass != b.pass)
        return a.pass < b.pass;
    if ((a.head & 1u) == 0) // static batches of the same mesh part: no further order
        return false;
    if (a.invertedInstancingKey != b.invertedInstancingKey)
        return a.invertedInstancingKey < b.invertedInstancingKey;
    // Distance and priority are stored unchanged and compared larger first, as in
    // CompareStaticAndState.
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (a.sortPriority != b.sortPriority)
        return a.sortPriority > b.sortPriority;
    return static_cast<int32_t>(a.entry.objectIndex) < static_cast<int32_t>(b.entry.objectIndex);
}

// Sorts the loop's passes in place. The opaque order goes through records computed once per entry,
// so a comparison reads two records instead of looking up objects and nodes again; the transparent
// order compares the entries directly.
void SortForwardPassesJob(void* userData)
{
    auto& loop = *static_cast<ForwardShaderRenderLoop*>(userData);
    if (loop.sortOpaque != 0)
    {
        const bool byDistance = loop.sortByDistance != 0;
        std::vector<ForwardOpaqueSortRecord>& records = loop.sortRecords;
        // Drops records left from an earlier loop but keeps their storage.
        records.clear();
        for (const ForwardPassEntry& entry : loop.passes)
            records.push_back(MakeOpaqueSortRecord(loop, entry, byDistance));
        std::sort(records.begin(), records.end(), &OpaqueSortRecordLess);
        // There is one record per pass, so the copy back refills the list exactly.
        for (size_t i = 0; i < records.size(); ++i)
            loop.passes[i] = records[i].entry;
    }
    else
        std::sort(loop.passes.begin(), loop.passes.end(),
                  [&](const ForwardPassEntry& a, const ForwardPassEntry& b) { return ForwardTransparentLess(loop, a, b); });
}
} // namespace

// Stores the sort mode before the job is scheduled, because the job reads it from the loop. Once
// scheduled, the pass list must not be touched until sortFence has been synced. Without a job
// queue the sort runs here, before the function returns.
void ScheduleForwardSort(ForwardShaderRenderLoop& loop, bool opaque, bool byDistance)
{
    loop.sortOpaque = opaque ? 1 : 0;
    loop.sortByDistance = byDistance ? 1 : 0;
    if (IsJobQueueCreated())
        ScheduleJob(&loop.sortFence, &SortForwardPassesJob, &loop);
    else
        SortForwardPassesJob(&loop);
}

void ExecuteForwardJobs(ForwardShaderRenderLoop& loop, bool opaque, const ShaderGlobalContext& globalContext)
{
    GfxDevice& device = GetGfxDevice();
    const uint32_t count = static_cast<uint32_t>(loop.passes.size());
    const uint32_t jobs = 1; // one render job on every device of this system
    // With 300 entries this gives 301 and with 50 it gives 128, so a single range covers the list
    // in both cases.
    const uint32_t perJob = std::max<uint32_t>(count / jobs + 1, kMinimumObjectsPerJob);
    dynamic_array<GfxAsyncCommandArg*> scratches(kMemTempAlloc);
    uint32_t first = 0;
    // The body runs once even for an empty list, which submits one job with the range 0 to 0.
    do
    {
        auto* scratch = new ForwardShaderRenderLoopScratch();
        // A copy per job, so the job's keyword and property changes do not reach the global
        // context.
        scratch->shaderContext.CopyFrom(globalContext);
        // Paired with the release in the scratch's destructor; it keeps the context alive as long
        // as a scratch points to it.
        loop.context->AddRef();
        scratch->context = loop.context;
        scratch->firstEntry = first;
        scratch->endEntry = std::min(count, first + perJob);
        scratch->startQueue = opaque ? 0 : kRenderQueueOpaqueLast + 1;
        scratch->targetWidth = device.GetActiveRenderTargetWidth();
        scratch->targetHeight = device.GetActiveRenderTargetHeight();
        scratches.push_back(scratch);
        first += perJob;
    } while (first < count);
    // The sort fence goes along because the job reads loop.passes in the order the sort leaves
    // behind.
    device.ExecuteAsync(static_cast<int>(scratches.size()), &ForwardShaderRenderLoopJob, scratches.data(), &loop,
                        &loop.sortFence);
    SyncFence(loop.sortFence);
    // The arguments go back through the device, which was given them for asynchronous work, and
    // are not deleted here.
    for (GfxAsyncCommandArg* scratch : scratches)
        device.ReleaseAsyncCommandArg(scratch);
}

namespace
{
// Every visible node's light set, built once per camera before the draw jobs read them.
void BuildNodeLightSets(ForwardShaderRenderLoop& loop, const CullResults& results, const QualitySettings* quality, bool vertexLit)
{
    const RenderLoopContext& context = *loop.context;
    // Without quality settings or levels the limit passed on is 0.
    const int pixelLightLimit = quality != nullptr && !quality->GetLevels().empty() ? quality->GetCurrent().pixelLightCount : 0;
    // Captured once ahead of the loop, so all nodes are lit from the same settings.
    SceneLightingSnapshot lighting;
    CaptureSceneLightingSettings(lighting, GetRenderSettingsPtr());
    // Records reused from an earlier loop keep their old values up to the new count, until
    // BuildForwardLightSet fills each of them.
    loop.nodeLightSets.resize(static_cast<size_t>(context.visibleNodeCount));
    // Shared by all nodes of the loop below; BuildObjectLightList receives it anew for each one.
    dynamic_array<LightImportance> list(kMemTempAlloc);
    for (int n = 0; n < context.visibleNodeCount; ++n)
    {
        const RenderNode& node = context.visibleNodes[n];
        BuildObjectLightList(node, results.activeLights, list);
        SphericalHarmonicsL2 probeSH;
        LightProbeSample sample;
        const LightProbeMode mode = NodeLightProbeSH(lighting, node, probeSH, &sample);
        // Holds pointers to locals of this iteration and to the snapshot, so it is valid only for
        // the BuildForwardLightSet call below.
        ForwardLightProbeInputs probes;
        probes.probeSH = &probeSH;
        probes.lighting = &lighting;
        // A negative index means that no probe sample was found for the node, which is passed on
        // as null.
        probes.sample = sample.index >= 0 ? &sample : nullptr;
        uint32_t hash = 0;
        probes.customProperties = GetNodeCustomProperties(node, 0, &hash);
        // A proxy volume lights the object from its own grid: the probes' occlusion does not apply to it.
        const uint32_t probeUsage = (node.renderData.rendererFlags >> kRendererFlagLightProbeUsageShift) & 7u;
        probes.occlusionOffset = probeUsage == 2 ? 1.0f : 0.0f;
        uint32_t flags = static_cast<uint32_t>(mode) << kForwardLightingSHModeShift;
        if (NodeBakedLightmapIndex(node, loop.lightmaps) != kLightmapIndexNone)
            flags |= kForwardLightingLightmapped;
        if (vertexLit)
            flags |= kForwardLightingVertexLit;
        // The set is written at the node's own index, which is how the draw job and the pass loop
        // find it through object.nodeIndex.
        BuildForwardLightSet(list.data(), static_cast<int>(list.size()), results.activeLights, node, flags, pixelLightLimit,
                             lighting.ambientSH, loop.nodeLightSets[n], probes);
    }
}
} // namespace

// Prepares and draws one opaque or transparent group of objects. The order matters: lightmaps,
// light sets, pass list, sort, shadow and render flags, then the jobs, each step using results of
// earlier ones.
void RenderForwardObjects(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, CullResults& results,
                          bool opaque, bool noDynamicBatching, bool clearFirst, int cameraTargetFlags)
{
    (void)cameraTargetFlags;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool softVegetation = quality != nullptr && !quality->GetLevels().empty() && quality->GetCurrent().softVegetation;
    const bool vertexLitPath = results.parameters.renderingPath == 0;

    // On the heap because the jobs work on it through a pointer; it is released through the device
    // at the end.
    auto* loop = new ForwardShaderRenderLoop(context);
    if (LightmapSettings* lightmapSettings = GetLightmapSettings())
        loop->lightmaps = lightmapSettings->AcquireSharedData();
    // A copy, since the loop below writes the chosen subshader into the objects while the caller's
    // list stays unchanged.
    loop->objects.assign(objects.begin(), objects.end());
    // Needs loop->lightmaps for its lightmapped flag, and has to run before the passes are chosen,
    // since the pixel light count decides about additive passes.
    BuildNodeLightSets(*loop, results, quality, vertexLitPath);
    for (uint32_t i = 0; i < loop->objects.size(); ++i)
    {
        RenderObjectData& object = loop->objects[i];
        const RenderNode& node = context.visibleNodes[object.nodeIndex];
        const bool lightmapped = NodeBakedLightmapIndex(node, loop->lightmaps) != kLightmapIndexNone;
        Glimstack::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetGlimstackShader() : nullptr;
        if (runtime == nullptr)
            continue;
        bool vertexLit = false;
        int subShader = object.subShaderIndex;
        // An object that arrives with a subshader keeps it, and its passes are then filtered by
        // the forward rules, not the vertex-lit ones.
        if (object.subShaderIndex == kNoSubShader)
        {
            subShader = runtime->m_PerPathSubShader[kForwardPathSlot];
            // Falls back to the vertex-lit subshader when the camera uses that path or the shader
            // has no forward subshader (-1).
            if (vertexLitPath || subShader == -1)
            {
                subShader = runtime->m_PerPathSubShader[lightmapped ? kVertexLitLMSlot : kVertexLitSlot];
                vertexLit = true;
            }
            // With no usable subshader the object adds no entries and is not drawn.
            if (subShader < 0 || subShader >= runtime->GetSubShaderCount())
                continue;
            object.subShaderIndex = static_cast<uint16_t>(subShader);
        }
        const Glimstack::SubShader& sub = runtime->GetSubShader(subShader);
        const SharedMaterialData* material = node.materials[object.GetMaterialSlot()].sharedMaterialData;
        const bool hasAdditiveLights = !loop->nodeLightSets.empty() && loop->nodeLightSets[object.nodeIndex].pixelLightCount > 0;
        int allowed = 0;
        // Counting stops at two, as the result is only tested for more than one.
        for (int j = 0; j < sub.GetPassCount() && allowed < 2; ++j)
        {
            const Glimstack::Pass& pass = *sub.GetPass(j);
            if (IsForwardPassAllowed(softVegetation, pass.m_PassFlags, pass.m_LightMode, lightmapped, vertexLit,
                                     hasAdditiveLights, material, pass))
                ++allowed;
        }
        // Refers to the first allowed pass, not to pass 0: if pass 0 is filtered out, pass 1
        // carries kForwardPassFirst.
        bool first = true;
        for (int j = 0; j < sub.GetPassCount(); ++j)
        {
            Glimstack::Pass& pass = *sub.GetPass(j);
            if (!IsForwardPassAllowed(softVegetation, pass.m_PassFlags, pass.m_LightMode, lightmapped, vertexLit,
                                      hasAdditiveLights, material, pass))
                continue;
            // Packs the pass index into the low bits and the light mode above it, so an entry
            // carries both without another look at the pass.
            uint32_t flags = static_cast<uint32_t>(j) | static_cast<uint32_t>(pass.m_LightMode) << kForwardPassLightModeShift;
            if (first)
                flags |= kForwardPassFirst;
            if (allowed > 1)
                flags |= kForwardPassMultiPass;
            if (pass.m_Kind == Glimstack::kPassGrab)
            {
                flags |= kForwardPassGrab;
                loop->renderFlags |= kForwardSingleJob;
            }
            first = false;
            loop->passes.push_back(ForwardPassEntry{&pass, i, flags});
        }
    }

    // The camera's opaque sort mode: 0 default (sort by distance), 1 front to back, 2 no distance sort.
    const int opaqueSortMode = context.camera->GetOpaqueSortMode();
    // The pass list is complete here and belongs to the sort from now on. The render flags set
    // below are not read by the sort job, so they can still change while it runs.
    ScheduleForwardSort(*loop, opaque, opaqueSortMode != 2);

    // RenderForwardShaderLoop: the main light's shadow (its map was rendered before the loop); view matrix, clear,
    // events, jobs.
    ShaderGlobalContext* global = GetShaderGlobalContext();
    // Set only when cullResults exists, which the draw job counts on when it tests for a shadowed
    // main light.
    if (global != nullptr && context.cullResults != nullptr)
        loop->shadowedMainLight = SetupForwardMainLightShadow(*context.cullResults, *global);
    if (loop->shadowedMainLight != nullptr)
        loop->renderFlags |= kForwardShadowsRendered;
    if (const LightmapSettings* lightmapSettings = GetLightmapSettings(); global != nullptr && lightmapSettings != nullptr)
        SetLightmapDecodeValues(lightmapSettings->GetLightmapDecodeValues(), lightmapSettings->GetRealtimeLightmapDecodeValues(),
                                *global);
    if (AreSoftShadowsEnabled())
        loop->renderFlags |= kForwardSoftShadows;
    if (RenderSettings* settings = GetRenderSettingsPtr())
        loop->defaultSpotTexture = PPtr<Texture2D>(settings->GetSpotCookieID());
    loop->attenuationTexture = GetAttenuationTexture();
    if (const ShadowCasterCullingResults* shadows =
            context.cullResults != nullptr ? context.cullResults->FindShadowCasters() : nullptr)
    {
        loop->shadowSplitSpheres = shadows->context.rangeSphereEnabled;
        const CameraShadowMap* map =
            loop->shadowedMainLight != nullptr ? shadows->FindShadowMap(loop->shadowedMainLight) : nullptr;
        // Stays false when no shadowed main light or no map for it is found.
        loop->screenSpaceShadows = map != nullptr && map->screenSpace;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(context.worldToCameraMatrix);
    if (clearFirst)
        context.camera->Clear(false);
    if (opaque)
        if (RenderSettings* settings = GetRenderSettingsPtr())
            settings->SetupAmbient();
    // The flags must be final before ExecuteForwardJobs, because the draw job sets up its batcher
    // from them.
    loop->renderFlags |= noDynamicBatching ? 0 : kForwardDynamicBatching;
    if (context.cameraTypeCode != 4)
        loop->renderFlags |= kForwardInstancingAllowed;
    // Without a global context there are no events and no draws, but the code below still has to
    // wait for the sort and release the loop.
    if (global != nullptr)
    {
        context.camera->InvokeRenderEvent(opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha, *global);
        ExecuteForwardJobs(*loop, opaque, *global);
    }
    // Needed even when nothing was drawn: the sort job works on the loop's arrays, which must not
    // go away while it runs.
    SyncFence(loop->sortFence);
    // Set again because the event or the draws may have changed it, and the closing event should
    // see the camera's matrix.
    device.SetViewMatrix(context.worldToCameraMatrix);
    if (global != nullptr)
        context.camera->InvokeRenderEvent(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha, *global);
    // Gives up the loop; its destructor returns the lightmap reference and hands the spare arrays
    // on, so nothing may use the loop after this.
    device.ReleaseAsyncCommandArg(loop);
}
