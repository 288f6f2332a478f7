// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/DepthPass.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Shadow-casting mode occupies two bits, so the filter compares against the whole mask. A node
// with just one of the bits set still writes depth; only 0xC0 in full is left out.
constexpr uint8_t kDepthPassShadowsOnlyBits = 0xC0; // renderer flag bits 6 and 7: shadow-casting mode 3
constexpr int kDepthPassDefaultQueue = 2000;
// This flag and the next are ORed with the subshader index in the draw state word, so that index
// has to stay below 32768 for the fields to remain apart.
constexpr uint32_t kDepthPassOddNegativeScale = 1u << 15;
constexpr uint32_t kDepthPassLODFade = 1u << 16;
constexpr int kDepthKeywordShadowsDepth = 5;
constexpr int kDepthKeywordShadowsSoft = 8;
constexpr int kDepthKeywordShadowsSplitSpheres = 9;

// A missing runtime shader counts as ordinary geometry (2000). A valid subshader index gives that
// subshader's own queue, and an index outside the range falls back to the shader-wide queue.
int DepthPassQueue(const Shader* shader, int subShader)
{
    const Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShaderConst() : nullptr;
    if (runtime == nullptr)
        return kDepthPassDefaultQueue;
    if (subShader >= 0 && subShader < runtime->GetSubShaderCount())
        return runtime->GetQueueForSubShader(subShader);
    return runtime->m_Queue;
}

// Subshader 8 bits | static batch 14 bits | depth 10 bits | material 8 bits | first submesh 8 bits | mesh 16 bits.
uint64_t DepthPassSortKey(uint32_t subShader, const RenderNode& node, float depth, int32_t materialID)
{
    // The key stores the raw float bits, of which the shift by 22 keeps the sign, the exponent and
    // one mantissa bit. 1.0 becomes 254, 1.5 becomes 255 and 10.0 becomes 260, so positive depths
    // sort near to far in coarse steps. Negative ones sort by growing magnitude above all positive
    // ones: -1.0 gives 766 and -10.0 gives 772.
    uint32_t depthBits;
    std::memcpy(&depthBits, &depth, sizeof(depthBits));
    const uint64_t mesh = static_cast<uint32_t>(node.meshReference);
    // Pieces of one static batch share this field, and as it lies above the depth they stay
    // adjacent whatever their distance. Nodes outside a batch all take 0x3FFF, so they sort at the
    // end of their subshader's range and are ordered by depth among themselves.
    const uint64_t staticBatch = node.renderData.subMeshCount != 0 ? (mesh & 0x3FFF) : 0x3FFF;
    // Fields are truncated, so different materials or meshes can collide: material ids 12 and 13
    // both give 6. A collision only costs ordering quality, because the depth job compares the
    // full material pointer before it merges draws.
    return (static_cast<uint64_t>(subShader & 0xFF) << 56) | (staticBatch << 42) |
           (static_cast<uint64_t>(depthBits >> 22) << 32) |
           (static_cast<uint64_t>((static_cast<uint32_t>(materialID) >> 1) & 0xFF) << 24) |
           (static_cast<uint64_t>(node.renderData.firstSubMesh & 0xFF) << 16) | (mesh & 0xFFFF);
}

// State shared by the sort job and the draw job of one depth pass. The records are filled before
// the sort is scheduled, reordered by the sort, and only read while drawing.
struct DepthPassRun : GfxAsyncCommandArg
{
    DepthPassRun() : records(kMemTempJobAlloc) {}

    SharedRendererScene* scene = nullptr; // +1 ref while the run lives
    dynamic_array<DepthPassObject> records;
    // Stays untouched when the sort runs inline; otherwise both the draw and the release of the
    // run have to wait for it.
    JobFence sortFence;
    // Remains identity when there is no current camera; sorting depth and the view matrix then
    // work directly on world coordinates.
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    int32_t shadowProjection = 0;
    bool dynamicBatching = false;

    ~DepthPassRun() override
    {
        if (scene != nullptr)
            scene->Release();
    }
};

// Argument of one draw job, used by the depth and the replacement pass alike: a half-open range of
// the run's records and a shader context of its own, so the keywords the job toggles are not
// switched on the caller's context.
struct DepthPassScratch : GfxAsyncCommandArg
{
    ShaderGlobalContext shaderContext;
    uint32_t firstRecord = 0;
    uint32_t recordCount = 0;
};

struct ReplacementPassRun : GfxAsyncCommandArg
{
    ReplacementPassRun() : records(kMemTempJobAlloc) {}

    SharedRendererScene* scene = nullptr; // +1 ref while the run lives
    dynamic_array<ReplacementPassObject> records;
    JobFence sortFence;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    bool dynamicBatching = false;

    ~ReplacementPassRun() override
    {
        if (scene != nullptr)
            scene->Release();
    }
};

// The sorting key outranks the packed key, so explicit ordering beats state grouping; the higher
// priority goes first among records equal in both. std::sort is not stable, so records equal in
// all three may come out in either order.
void SortReplacementPassObjectsJob(void* userData)
{
    auto& run = *static_cast<ReplacementPassRun*>(userData);
    std::sort(run.records.begin(), run.records.end(),
              [](const ReplacementPassObject& a, const ReplacementPassObject& b)
              {
                  if (a.sortingKey != b.sortingKey)
                      return a.sortingKey < b.sortingKey;
                  if (a.sortKey != b.sortKey)
                      return a.sortKey < b.sortKey;
                  return a.sortPriority > b.sortPriority;
              });
}

// Draws the sorted records one at a time with every pass of the chosen subshader. Nothing is
// merged across records, so per-object state is set for each record instead of being tracked
// through a state key as in the depth job.
void ReplacementPassJob(GfxAsyncCommandArg* argument, void* userData)
{
    auto& scratch = *static_cast<DepthPassScratch*>(argument);
    auto& run = *static_cast<ReplacementPassRun*>(userData);
    GfxDevice& device = *scratch.m_Device;
    const RenderNode* nodes = run.scene->visibleNodes.GetNodes().data();
    DrawBatcher batcher(device, nodes, run.dynamicBatching, true, false);
    device.SetViewMatrix(run.worldToCamera);
    for (uint32_t r = scratch.firstRecord; r < scratch.firstRecord + scratch.recordCount; ++r)
    {
        const ReplacementPassObject& record = run.records[r];
        const RenderNode& node = nodes[record.nodeIndex];
        const SharedMaterialData* material = node.materials[record.materialIndex].sharedMaterialData;
        Glimstack::RuntimeShader* runtime = record.shader->GetGlimstackShader();
        // The builders accept a slot without a material as long as a subshader is found for it, so
        // a null material can reach this point and is dropped here.
        if (material == nullptr || runtime == nullptr)
            continue;
        SetLODFadeDirect(device, scratch.shaderContext.keywords, record.lodFade);
        // Bit 4 of the transform type marks an odd number of negative scale axes. Such a transform
        // mirrors the triangles, and without the flipped winding face culling would remove the
        // wrong side.
        SetWindingSign(device, (node.transformType & 4) != 0);
        const uint32_t first = node.renderData.firstSubMesh;
        const uint32_t count = node.renderData.subMeshCount;
        uint32_t subMesh = first + record.materialIndex;
        // Material slots beyond the batched submesh range reuse its last submesh. With first 10
        // and count 2, slot 1 draws submesh 11 and slot 3 also draws 11 instead of 13. A count of
        // zero means no such range, and the index is left as computed.
        if (count != 0 && record.materialIndex >= count)
            subMesh = first + count - 1;
        Glimstack::SubShader& subShader = runtime->GetSubShader(static_cast<int>(record.subShaderIndex));
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            batcher.ApplyShaderPassAndDrawSingle(scratch.shaderContext, *material, record.shader, *subShader.GetPass(p), p,
                                                 record.nodeIndex, subMesh);
    }
    scratch.shaderContext.keywords.Disable(kShaderKeywordInstancingOn);
    scratch.shaderContext.keywords.Disable(kShaderKeywordProceduralInstancingOn);
}

// Equal keys are ordered by material slot, which keeps the slots of one node in sequence when
// their truncated material ids collide.
void SortDepthPassObjectsJob(void* userData)
{
    auto& run = *static_cast<DepthPassRun*>(userData);
    std::sort(run.records.begin(), run.records.end(),
              [](const DepthPassObject& a, const DepthPassObject& b)
              { return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.materialIndex < b.materialIndex; });
}

// Draws the sorted records with their shaders' shadow-caster passes. Consecutive records with the
// same state are collected in the batcher, and a state change flushes them, so the quality of the
// sort decides how many draws can be merged.
void DepthPassJob(GfxAsyncCommandArg* argument, void* userData)
{
    auto& scratch = *static_cast<DepthPassScratch*>(argument);
    auto& run = *static_cast<DepthPassRun*>(userData);
    GfxDevice& device = *scratch.m_Device;
    const RenderNode* nodes = run.scene->visibleNodes.GetNodes().data();
    ShaderKeywordSet& keywords = scratch.shaderContext.keywords;
    device.SetViewMatrix(run.worldToCamera);
    DrawBatcher batcher(device, nodes, run.dynamicBatching, true, false);
    LODFadeState lodState;
    InitLODFadeState(lodState, batcher);
    // The shadow-caster passes are reused here for camera depth, so the bias vector is zeroed to
    // keep a light's bias out of the result.
    SetBuiltinVector(device, BuiltinVectorSlot("korva_LightShadowBias"), 0.0f, 0.0f, 0.0f, 0.0f);
    // As for a directional light with hard shadows.
    keywords.Enable(kDepthKeywordShadowsDepth);
    keywords.Disable(kDepthKeywordShadowsSoft);
    // The keyword is set explicitly in both branches, because the context was filled from the
    // caller's and may arrive with either state.
    if (run.shadowProjection == 1)
        keywords.Enable(kDepthKeywordShadowsSplitSpheres);
    else
        keywords.Disable(kDepthKeywordShadowsSplitSpheres);

    DrawStateKey last;
    for (uint32_t r = scratch.firstRecord; r < scratch.firstRecord + scratch.recordCount; ++r)
    {
        const DepthPassObject& record = run.records[r];
        const RenderNode& node = nodes[record.nodeIndex];
        const SharedMaterialData* material = node.materials[record.materialIndex].sharedMaterialData;
        int passIndex = 0;
        // The pass is looked up again because the record stores only the subshader index; the
        // lookup also yields the pass index that applying the pass needs.
        Glimstack::Pass* pass = record.shader->GetShadowCasterPassToUse(static_cast<int>(record.subShaderIndex), &passIndex);
        if (material == nullptr || pass == nullptr)
            continue;
        const uint32_t first = node.renderData.firstSubMesh;
        const uint32_t count = node.renderData.subMeshCount;
        uint32_t subMesh = first + record.materialIndex;
        if (count != 0 && record.materialIndex >= count)
            subMesh = first + count - 1;
        DrawStateKey key;
        key.materialData = material;
        key.shader = record.shader;
        key.pass = pass;
        // Everything that changes device state without changing the material or the pass goes into
        // this word. Subshader 2 on a mirrored, fading node gives 2 + 0x8000 + 0x10000 = 0x18002,
        // so it never merges with the same material on an unmirrored node.
        key.stateWord = record.subShaderIndex | ((node.transformType & 4) != 0 ? kDepthPassOddNegativeScale : 0) |
                        (node.lodFade > 0.0f ? kDepthPassLODFade : 0);
        // A constant for every record, so objects that differ only in their lightmaps can still
        // share a batch.
        key.lightmapIndices = 0xFFFFFFFFu;
        ApplyLODFade(lodState, node.lodFade);
        // Equal keys are not sufficient: a node's custom properties can also force a new batch.
        if (StateKeyDiffers(key, last) || batcher.CustomPropertiesBreakBatch(node, subMesh))
        {
            // The collected draws belong to the previous state, so they have to be issued before
            // the keyword, the winding and the pass change below.
            batcher.Flush();
            last = key;
            SetLODFadeKeyword(keywords, (key.stateWord & kDepthPassLODFade) != 0);
            SetWindingSign(device, (key.stateWord & kDepthPassOddNegativeScale) != 0);
            batcher.ApplyShaderPass(scratch.shaderContext, *material, record.shader, *pass, passIndex, !run.dynamicBatching);
        }
        batcher.AddDraw(record.nodeIndex, subMesh);
    }
    // The loop flushes only on a state change, so the last batch is still pending here and would
    // otherwise not be drawn.
    batcher.Flush();
    keywords.Disable(kShaderKeywordInstancingOn);
    keywords.Disable(kShaderKeywordProceduralInstancingOn);
}
} // namespace

// Appends one record per drawable material slot, in node order and without clearing the output. A
// null mask admits every node; otherwise a zero byte at the node's index leaves it out.
void BuildDepthPassObjects(const RenderNode* nodes, int nodeCount, const Matrix4x4f& worldToCamera, Shader* replacementShader,
                           int32_t replacementTag, dynamic_array<DepthPassObject>& out, const uint8_t* nodeMask)
{
    for (int n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = nodes[n];
        if (nodeMask != nullptr && nodeMask[n] == 0)
            continue;
        if ((node.renderData.rendererFlags & kDepthPassShadowsOnlyBits) == kDepthPassShadowsOnlyBits)
            continue;
        // Measured once at the centre of the bounds, so all slots of a node share the same depth
        // field.
        const float depth = worldToCamera.MultiplyPoint3(node.worldBounds.GetCenter()).z;
        for (int j = 0; j < node.materialCount; ++j)
        {
            const RenderNodeMaterial& slot = node.materials[j];
            const SharedMaterialData* material = slot.sharedMaterialData;
            Shader* materialShader = material != nullptr ? material->m_Shader : nullptr;
            const int subShader = FindReplacementSubShader(materialShader, replacementShader, replacementTag, material);
            // Without a replacement shader each slot draws with its material's own shader, and a
            // slot with no material is then skipped.
            Shader* shader = replacementShader != nullptr ? replacementShader : materialShader;
            if (subShader < 0 || shader == nullptr)
                continue;
            // Any slot value from 0 upwards overrides the shader's queue; a negative one means no
            // override.
            const int queue = slot.customRenderQueue >= 0 ? slot.customRenderQueue : DepthPassQueue(shader, subShader);
            int passIndex = 0;
            // Slots past the opaque queue range leave no depth, and neither do shaders without a
            // shadow-caster pass, since that is the pass the job draws with.
            if (queue > kRenderQueueOpaqueLast || shader->GetShadowCasterPassToUse(subShader, &passIndex) == nullptr)
                continue;
            const int32_t materialID = material != nullptr ? material->m_Owner : 0;
            out.push_back(DepthPassObject{DepthPassSortKey(static_cast<uint32_t>(subShader), node, depth, materialID),
                                          static_cast<uint32_t>(n), static_cast<uint32_t>(subShader), shader,
                                          static_cast<uint32_t>(j)});
        }
    }
}

// Records are built on the calling thread, sorted in a job where a job queue exists, and drawn by
// a single device job covering the whole range. The call returns after the sort has finished and
// its own hold on the run and the scratch is released.
void RenderDepthPassForScene(SharedRendererScene& scene, Shader* replacementShader, int32_t replacementTag,
                             bool noDynamicBatching, ShaderGlobalContext& context, const uint8_t* nodeMask)
{
    const int nodeCount = scene.visibleNodes.GetNodeCount();
    if (nodeCount == 0)
        return;
    auto* run = new DepthPassRun();
    // Taken before the pointer is stored, because the run's destructor releases whatever scene it
    // holds.
    scene.AddRef();
    run->scene = &scene;
    RenderManager* manager = GetRenderManagerPtr();
    if (Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr)
        run->worldToCamera = camera->GetWorldToCameraMatrix();
    const QualitySettings* quality = GetQualitySettingsPtr();
    // The current level is asked for only when the settings exist and have levels; otherwise the
    // projection is 0, which leaves the split-spheres keyword off.
    run->shadowProjection = quality != nullptr && !quality->GetLevels().empty() ? quality->GetCurrent().shadowProjection : 0;
    run->dynamicBatching = !noDynamicBatching;
    BuildDepthPassObjects(scene.visibleNodes.GetNodes().data(), nodeCount, run->worldToCamera, replacementShader, replacementTag,
                          run->records, nodeMask);
    // From here on the sort job may be reordering the records, so nothing may be added to them
    // after this point.
    if (IsJobQueueCreated())
        ScheduleJob(&run->sortFence, &SortDepthPassObjectsJob, run);
    else
        SortDepthPassObjectsJob(run);

    GfxDevice& device = GetGfxDevice();
    auto* scratch = new DepthPassScratch();
    scratch->shaderContext.CopyFrom(context);
    // Reading the size while the sort may be running is fine, as sorting moves elements without
    // changing their number.
    scratch->recordCount = static_cast<uint32_t>(run->records.size());
    GfxAsyncCommandArg* scratches[] = {scratch};
    device.ExecuteAsync(1, &DepthPassJob, scratches, run, &run->sortFence);
    // The sort job works on the run's records, so it has to be finished before the run is released
    // below.
    SyncFence(run->sortFence);
    device.ReleaseAsyncCommandArg(scratch);
    device.ReleaseAsyncCommandArg(run);
}

// Unlike the depth builder, this one applies no mask, shadows-only, queue or shadow-caster test,
// so transparent slots are recorded too. The only condition for a slot is a matching subshader in
// the replacement shader.
void BuildReplacementPassObjects(const RenderNode* nodes, int nodeCount, const Matrix4x4f& worldToCamera,
                                 Shader* replacementShader, int32_t replacementTag, dynamic_array<ReplacementPassObject>& out)
{
    if (replacementShader == nullptr)
        return;
    for (int n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = nodes[n];
        const float depth = worldToCamera.MultiplyPoint3(node.worldBounds.GetCenter()).z;
        for (int j = 0; j < node.materialCount; ++j)
        {
            const SharedMaterialData* material = node.materials[j].sharedMaterialData;
            Shader* materialShader = material != nullptr ? material->m_Shader : nullptr;
            const int subShader = FindReplacementSubShader(materialShader, replacementShader, replacementTag, material);
            if (subShader < 0)
                continue;
            const int32_t materialID = material != nullptr ? material->m_Owner : 0;
            // The LOD fade and the sorting values are stored in the record, so the sort and the
            // fade set-up need no lookup in the node.
            out.push_back(ReplacementPassObject{DepthPassSortKey(static_cast<uint32_t>(subShader), node, depth, materialID),
                                                static_cast<uint32_t>(n), static_cast<uint32_t>(subShader), replacementShader,
                                                static_cast<uint32_t>(j), node.lodFade, node.renderData.sortingKey,
                                                node.renderData.sortingGroup, static_cast<uint16_t>(node.sortPriority)});
        }
    }
}

namespace
{
// Sorts the run's records and draws them through the device, then releases the run.
void RunReplacementPass(ReplacementPassRun* run, ShaderGlobalContext& context)
{
    // The function takes over the run: its records must be complete on entry, and the caller may
    // not use it after the call.
    if (IsJobQueueCreated())
        ScheduleJob(&run->sortFence, &SortReplacementPassObjectsJob, run);
    else
        SortReplacementPassObjectsJob(run);

    GfxDevice& device = GetGfxDevice();
    auto* scratch = new DepthPassScratch();
    scratch->shaderContext.CopyFrom(context);
    scratch->recordCount = static_cast<uint32_t>(run->records.size());
    GfxAsyncCommandArg* scratches[] = {scratch};
    device.ExecuteAsync(1, &ReplacementPassJob, scratches, run, &run->sortFence);
    SyncFence(run->sortFence);
    device.ReleaseAsyncCommandArg(scratch);
    device.ReleaseAsyncCommandArg(run);
}

// The returned run holds a scene reference and has an empty record list. The caller fills the list
// and hands the run to RunReplacementPass, which releases both.
ReplacementPassRun* CreateReplacementPassRun(SharedRendererScene& scene)
{
    auto* run = new ReplacementPassRun();
    scene.AddRef();
    run->scene = &scene;
    RenderManager* manager = GetRenderManagerPtr();
    if (Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr)
        run->worldToCamera = camera->GetWorldToCameraMatrix();
    run->dynamicBatching = true;
    return run;
}
} // namespace

void RenderReplacementPassForScene(SharedRendererScene& scene, Shader* replacementShader, const char* replacementTag,
                                   ShaderGlobalContext& context)
{
    const int nodeCount = scene.visibleNodes.GetNodeCount();
    if (nodeCount == 0 || replacementShader == nullptr)
        return;
    ReplacementPassRun* run = CreateReplacementPassRun(scene);
    // The tag name is resolved to its id once here, so the search for each slot works with the
    // integer.
    BuildReplacementPassObjects(scene.visibleNodes.GetNodes().data(), nodeCount, run->worldToCamera, replacementShader,
                                ShaderTagID::Init(replacementTag).id, run->records);
    RunReplacementPass(run, context);
}

// Draws a chosen list of objects instead of the whole scene. Each object names one material slot
// and so gives at most one record. Its node index must refer to this scene's visible nodes,
// because the job looks the node up there again.
void RenderReplacementPass(const RenderObjectData* objects, size_t count, SharedRendererScene& scene, Shader* replacementShader,
                           const char* replacementTag, ShaderGlobalContext& context)
{
    if (count == 0 || replacementShader == nullptr)
        return;
    ReplacementPassRun* run = CreateReplacementPassRun(scene);
    const int32_t tag = ShaderTagID::Init(replacementTag).id;
    const RenderNode* nodes = scene.visibleNodes.GetNodes().data();
    for (size_t i = 0; i < count; ++i)
    {
        const RenderObjectData& object = objects[i];
        const RenderNode& node = nodes[object.nodeIndex];
        const int slot = object.GetMaterialSlot();
        const SharedMaterialData* material = node.materials[slot].sharedMaterialData;
        Shader* materialShader = material != nullptr ? material->m_Shader : nullptr;
        const int subShader = FindReplacementSubShader(materialShader, replacementShader, tag, material);
        if (subShader < 0)
            continue;
        const int32_t materialID = material != nullptr ? material->m_Owner : 0;
        // The depth field comes from the object's own sort distance, not from the centre of the
        // bounds as in the scene-wide variant. Distances 1.0 and 10.0 give 254 and 260, so the
        // nearer object sorts first when the higher fields are equal.
        run->records.push_back(ReplacementPassObject{
            DepthPassSortKey(static_cast<uint32_t>(subShader), node, object.sortDistance, materialID), object.nodeIndex,
            static_cast<uint32_t>(subShader), replacementShader, static_cast<uint32_t>(slot), node.lodFade,
            node.renderData.sortingKey, node.renderData.sortingGroup, static_cast<uint16_t>(node.sortPriority)});
    }
    RunReplacementPass(run, context);
}
