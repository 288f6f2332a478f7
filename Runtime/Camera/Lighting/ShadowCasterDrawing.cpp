// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ShadowCasterDrawing.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

// Sort key of a caster, from the least significant bit:
//   0..15  a statically batched node's first submesh; otherwise the depth of its box centre through the camera's
//          world-to-clip matrix (z / w clamped to 0..1, times 16383)
//   16..23 the low 8 bits of the caster's submesh (not statically batched)
//   24..38 the node's sorting word (low 15 bits)
//   39     mirrored winding
//   40..61 the material's batching key (low 22 bits of its owner's instance ID)
//   63     the node casts two-sided shadows
// Sorting by it groups the casters whose state matches; bits 39..63 change only where a batch must break.

namespace
{
// Draws shadow casters into a light's map in batches. Gathering turns the render nodes into ranges
// of casters, one caster for each material with a shadow pass. Execution splits the ranges among
// render jobs, each with its own scratch and copy of the shader context. A job picks the ranges
// its pass needs, sorts their casters by a state key and draws neighbours together until some
// state differs. Gathering must come first, and the set must stay unchanged while jobs draw,
// because they all read it.
constexpr int kShadowCasterRangesPerJob = 128;
constexpr int kShadowCasterTwoSidedMode = 2;
constexpr int kShadowCasterCullOff = 0;
constexpr int kShadowCasterCullDefault = -1;

// A caster whose transform flattens it (a zero scale) or is not finite throws no shadow: it is left out rather than
// drawn with a matrix the device cannot use.
bool ShadowCasterTransformDrawable(const Matrix4x4f& m)
{
    // Comes before the determinant so that one NaN or infinite element is enough to reject the
    // matrix.
    for (float value : m.m_Data)
        if (!std::isfinite(value))
            return false;
    const float determinant = m.GetDeterminant();
    // The determinant is the volume scale. A scale of (1, 0, 1) gives 0 and is left out, a uniform
    // 0.001 gives 1e-9 and is drawn, and a uniform 0.00001 gives 1e-15 and is left out.
    return std::isfinite(determinant) && std::fabs(determinant) > 1e-12f;
}

// Particles, trails, lines and particle systems are camera-facing strips without meaningful normals: their casters
// take the depth bias only.
bool ShadowCasterTakesNoNormalBias(const RenderNode& node)
{
    const uint32_t type = node.renderData.rendererFlags & kRendererFlagTypeMask;
    // A range test, so the renderer types between these two must stay next to each other in their
    // numbering.
    return type >= kRendererParticle && type <= kRendererParticleSystem;
}

int ShadowCasterBiasSlot()
{
    // Looked up on first use. C++ runs this initialization once even when several render jobs
    // arrive together.
    static const int s_Slot = BuiltinVectorSlot("korva_LightShadowBias");
    return s_Slot;
}

// One render job's share of one pass.
struct ShadowCasterPassScratch : GfxAsyncCommandArg
{
    // A private copy, since drawing switches keywords in it while other jobs draw.
    ShaderGlobalContext context;
    int firstRange = 0;
    // One past the last range.
    int endRange = 0;
    // For a point light, the index of the face's matrix.
    int passIndex = 0;
    // 0 draws every range when there are no face masks.
    uint32_t cascadeBit = 0;
};

// Draws the scratch's ranges whose mask holds the pass: sorted by key, batched until the key's batch bits, the bias
// kind, the LOD fade or the node's own properties change.
void DrawShadowCasters(GfxDevice& device, const ShadowCasterDrawSet& set, ShadowCasterPassScratch& scratch,
                       const uint8_t* faceMasks)
{
    // Saved because drawing may change the device's matrices; both are put back at the end.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();

    dynamic_array<ShadowCasterSortItem> items(kMemTempJobAlloc);
    for (int r = scratch.firstRange; r < scratch.endRange; ++r)
    {
        const ShadowCasterRange& range = set.ranges[static_cast<size_t>(r)];
        // Face masks start at the job's first range, hence the subtraction. Without them the
        // cascade bit decides: bit 4 draws a range with mask 5 (bits 1 and 4) but not one with
        // mask 3.
        const bool drawn = faceMasks != nullptr ? faceMasks[r - scratch.firstRange] != 0
                                                : scratch.cascadeBit == 0 || (range.cascadeMask & scratch.cascadeBit) != 0;
        if (!drawn)
            continue;
        const RenderNode& node = set.nodes[range.nodeIndex];
        // Each caster is sorted on its own, so the materials of one node can end up in different
        // batches. The item keeps both indices to find its node and entry again.
        for (size_t c = range.firstCaster; c < range.endCaster; ++c)
            items.push_back(
                ShadowCasterSortItem{MakeShadowCasterSortKey(node, *range.bounds, set.casters[c], set.cameraWorldToClip),
                                     static_cast<uint32_t>(r), static_cast<uint32_t>(c)});
    }
    // Leaves before any device state is changed, so there is nothing to restore.
    if (items.empty())
        return;
    // Equal keys keep their gathering order, so that a pass draws the same way every frame.
    std::sort(items.begin(), items.end(),
              [](const ShadowCasterSortItem& a, const ShadowCasterSortItem& b)
              { return a.key != b.key ? a.key < b.key : a.casterIndex < b.casterIndex; });

    device.SetGlobalDepthBias(1.0f, 1.0f);
    const int biasSlot = ShadowCasterBiasSlot();
    const float* current = device.GetBuiltinParamValues().vectors[biasSlot];
    // Copied by value, because the loop overwrites this vector on the device and the full bias is
    // needed again later.
    const Vector4f fullBias(current[0], current[1], current[2], current[3]);
    ShaderKeywordSet& keywords = scratch.context.keywords;
    DrawBatcher batcher(device, set.nodes, set.dynamicBatching, true, false);
    LODFadeState lodState;
    InitLODFadeState(lodState, batcher);

    // Makes the first caster apply all its state, as there is no earlier one to compare with.
    bool first = true;
    uint64_t lastKey = 0;
    bool lastNoNormalBias = false;
    bool lastLODFade = false;
    bool cullForcedOff = false;
    const ShadowCasterEntry* lastCaster = nullptr;
    for (const ShadowCasterSortItem& item : items)
    {
        const ShadowCasterRange& range = set.ranges[item.rangeIndex];
        const ShadowCasterEntry& caster = set.casters[item.casterIndex];
        const RenderNode& node = set.nodes[range.nodeIndex];
        const bool noNormalBias = ShadowCasterTakesNoNormalBias(node);
        const bool lodFade = node.lodFade > 0.0f;
        int reason = kShadowCasterBatchBreakState;
        if (!first)
        {
            // The cheap key test comes first; the closer comparisons run only when the key would
            // let the caster join.
            reason = ShadowCasterKeyBreak(lastKey, item.key);
            if (reason == kShadowCasterBatchJoins)
            {
                // The key holds only part of a material's identity: another material, shader or subshader always
                // applies its own pass.
                const bool otherPass = caster.material != lastCaster->material || caster.shader != lastCaster->shader ||
                                       caster.subShaderIndex != lastCaster->subShaderIndex;
                // None of these are in the key, so casters with equal keys can still differ in
                // them. A batch shares one bias, one set of keywords and one set of properties.
                if (otherPass || noNormalBias != lastNoNormalBias || lodFade != lastLODFade ||
                    batcher.CustomPropertiesBreakBatch(node, static_cast<uint32_t>(caster.subMeshIndex)))
                    reason = kShadowCasterBatchBreakState;
            }
        }
        if (reason == kShadowCasterBatchJoins)
        {
            batcher.AddDraw(static_cast<uint32_t>(range.nodeIndex), static_cast<uint32_t>(caster.subMeshIndex));
            // The other "last" values need no update: a joining caster matches them, and the key's
            // low bits, which may differ, are not compared.
            lastCaster = &caster;
            continue;
        }
        // The queued draws must go out before the changes below, or they would be drawn with the
        // next batch's state.
        batcher.Flush();
        // Sets only z, the normal bias, to 0 and keeps the depth bias. The vector is written only
        // when the kind of caster changes.
        if (first || noNormalBias != lastNoNormalBias)
            SetBuiltinVector(device, biasSlot, fullBias.x, fullBias.y, noNormalBias ? 0.0f : fullBias.z, fullBias.w);
        // Set before the pass is applied, which takes its keywords from this context.
        SetLODFadeKeyword(keywords, lodFade);
        SetWindingSign(device, ((item.key >> kShadowCasterKeyWindingBit) & 1u) != 0);
        const bool twoSided = ((item.key >> kShadowCasterKeyTwoSidedBit) & 1u) != 0;
        // Touches the device only on a change, and remembers whether the override is on so that it
        // can be lifted after the loop.
        if (twoSided != cullForcedOff)
        {
            device.SetForceCullMode(twoSided ? kShadowCasterCullOff : kShadowCasterCullDefault);
            cullForcedOff = twoSided;
        }
        first = false;
        lastKey = item.key;
        lastNoNormalBias = noNormalBias;
        lastLODFade = lodFade;
        lastCaster = &caster;
        int passIndex = 0;
        Glimstack::Pass* pass = caster.shader->GetShadowCasterPassToUse(caster.subShaderIndex, &passIndex);
        if (pass == nullptr)
            continue;
        // Instancing is permitted only when dynamic batching is off for the set.
        batcher.ApplyShaderPass(scratch.context, *caster.material, caster.shader, *pass, passIndex, !set.dynamicBatching,
                                node.instancingFlags);
        ApplyLODFade(lodState, node.lodFade);
        batcher.AddDraw(static_cast<uint32_t>(range.nodeIndex), static_cast<uint32_t>(caster.subMeshIndex));
    }
    // Sends the last batch, which no following caster has flushed.
    batcher.Flush();
    keywords.Disable(kShaderKeywordInstancingOn);
    keywords.Disable(kShaderKeywordProceduralInstancingOn);
    // The last batch may have left the normal bias at 0, so the full vector is written back.
    SetBuiltinVector(device, biasSlot, fullBias.x, fullBias.y, fullBias.z, fullBias.w);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    // Needed when the final batch was two-sided; otherwise the loop has already returned to the
    // default.
    if (cullForcedOff)
        device.SetForceCullMode(kShadowCasterCullDefault);
}

// The render job of one scratch: a point light's face draws only the ranges inside its side planes (its near and
// far planes cull nothing the light's range test has not).
void ShadowCasterPassJob(GfxAsyncCommandArg* argument, void* userData)
{
    auto& scratch = *static_cast<ShadowCasterPassScratch*>(argument);
    const auto& set = *static_cast<const ShadowCasterDrawSet*>(userData);
    GfxDevice& device = *scratch.m_Device;
    const bool wireframe = device.GetWireframe();
    // Casters must fill their triangles to give a closed shadow, so wireframe is off while they
    // are drawn and comes back afterwards.
    if (wireframe)
        device.SetWireframe(false);
    if (set.pointFaces)
    {
        Plane planes[6];
        ExtractProjectionPlanes(set.faceWorldToClip[scratch.passIndex], planes);
        dynamic_array<uint8_t> masks(kMemTempJobAlloc);
        // The bytes may start uninitialized because the loop below writes each one before it is
        // read.
        masks.resize_uninitialized(static_cast<size_t>(scratch.endRange - scratch.firstRange));
        for (int r = scratch.firstRange; r < scratch.endRange; ++r)
            masks[static_cast<size_t>(r - scratch.firstRange)] =
                IntersectAABBFrustum(*set.ranges[static_cast<size_t>(r)].bounds, planes, 4) ? 1 : 0;
        DrawShadowCasters(device, set, scratch, masks.data());
    }
    else
        DrawShadowCasters(device, set, scratch, nullptr);
    if (wireframe)
        device.SetWireframe(true);
}

int ShadowCasterRenderJobCount()
{
    // Without a queue, or with a queue that has no workers, one job still does the drawing.
    return IsJobQueueCreated() ? std::max(1, GetJobQueueWorkerCount()) : 1;
}
} // namespace

void GatherShadowCasterRanges(ShadowCasterDrawSet& set)
{
    // Both lists are rebuilt together, because the ranges hold positions in the caster list.
    set.ranges.clear();
    set.casters.clear();
    for (int n = 0; n < set.nodeCount; ++n)
    {
        const RenderNode& node = set.nodes[n];
        if (!ShadowCasterTransformDrawable(node.worldMatrix))
            continue;
        // Remembers where this node's casters start. If none are added, the node gets no range.
        const size_t first = set.casters.size();
        for (int slot = 0; slot < node.materialCount; ++slot)
        {
            const SharedMaterialData* material = node.materials[slot].sharedMaterialData;
            Shader* shader = material != nullptr ? material->m_Shader : nullptr;
            if (shader == nullptr)
                continue;
            const int subShader = FindReplacementSubShader(shader, nullptr, 0, material);
            int passIndex = 0;
            // Casters are listed only when their shader has a shadow pass. The pass is looked up
            // again when drawing, so its index is not kept.
            if (subShader < 0 || shader->GetShadowCasterPassToUse(subShader, &passIndex) == nullptr)
                continue;
            const int count = node.renderData.subMeshCount;
            // Slots past the last submesh draw the last one again. With first submesh 2 and count
            // 3, slot 1 gives submesh 3 and slot 4 gives 2 + 2 = 4; with count 0 the slot is
            // simply added.
            const int subMesh = node.renderData.firstSubMesh + (count != 0 && slot >= count ? count - 1 : slot);
            set.casters.push_back(ShadowCasterEntry{subMesh, subShader, shader, material});
        }
        // The range points at the node's own bounds, so the node array must stay in place until
        // drawing is done.
        if (set.casters.size() != first)
            set.ranges.push_back(ShadowCasterRange{&node.worldBounds, n, 1u, first, set.casters.size()});
    }
}

uint64_t MakeShadowCasterSortKey(const RenderNode& node, const AABB& bounds, const ShadowCasterEntry& caster,
                                 const Matrix4x4f& cameraWorldToClip)
{
    uint64_t key = 0;
    // Static nodes are ordered by their place in the batched mesh instead of by depth.
    if (node.renderData.subMeshCount != 0)
        key |= node.renderData.firstSubMesh;
    else
    {
        const Vector3f center = bounds.GetCenter();
        float clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = cameraWorldToClip.Get(r, 0) * center.x + cameraWorldToClip.Get(r, 1) * center.y +
                      cameraWorldToClip.Get(r, 2) * center.z + cameraWorldToClip.Get(r, 3);
        float depth = clip[3] != 0.0f ? clip[2] / clip[3] : 0.0f;
        // NaN passes through a clamp and has no defined integer value, so it is replaced by 0
        // first. A depth of 0.5 becomes 8191, and the largest value, 16383, fits in 14 bits.
        depth = std::isfinite(depth) ? std::clamp(depth, 0.0f, 1.0f) : 0.0f;
        key |= static_cast<uint64_t>(depth * 16383.0f);
        // Lies above the depth, so equal submeshes group together before nearer casters come
        // first.
        key |= static_cast<uint64_t>(static_cast<uint32_t>(caster.subMeshIndex) & 0xFFu) << 16;
    }
    key |= static_cast<uint64_t>(node.renderData.sortingKey & 0x7FFFu) << 24;
    key |= static_cast<uint64_t>((node.transformType >> 2) & 1u) << kShadowCasterKeyWindingBit;
    const uint32_t materialKey = caster.material != nullptr ? static_cast<uint32_t>(caster.material->m_Owner) : 0u;
    // Different materials can share these bits: IDs 5 and 4194309 both give 5. This is why drawing
    // also compares the material pointers.
    key |= static_cast<uint64_t>(materialKey & 0x3FFFFFu) << kShadowCasterKeyMaterialShift;
    const uint32_t castMode = (node.renderData.rendererFlags >> kRendererFlagCastShadowsShift) & 3u;
    // The highest bit, so all two-sided casters sort behind the others and the cull mode changes
    // at most once within a sorted list.
    key |= static_cast<uint64_t>(castMode == kShadowCasterTwoSidedMode ? 1u : 0u) << kShadowCasterKeyTwoSidedBit;
    return key;
}

int ShadowCasterKeyBreak(uint64_t previous, uint64_t key)
{
    // The shift drops the fields below the winding bit, so a new depth, submesh or sorting word
    // never breaks a batch.
    const uint64_t changed = (previous ^ key) >> kShadowCasterKeyWindingBit;
    if (changed == 0)
        return kShadowCasterBatchJoins;
    // When several fields differ, the first test that matches names the reason: two-sided, then
    // material, then winding.
    if (((changed >> (kShadowCasterKeyTwoSidedBit - kShadowCasterKeyWindingBit)) & 1u) != 0)
        return kShadowCasterBatchBreakTwoSided;
    if (((changed >> (kShadowCasterKeyMaterialShift - kShadowCasterKeyWindingBit)) & 0x3FFFFFu) != 0)
        return kShadowCasterBatchBreakMaterial;
    if ((changed & 1u) != 0)
        return kShadowCasterBatchBreakWinding;
    return kShadowCasterBatchBreakState;
}

int ShadowCasterJobsPerPass(int rangeCount, int renderJobCount)
{
    if (rangeCount <= 0)
        return 0;
    // Rounds up, so a started group of 128 counts as a job. 300 ranges give 3 jobs, or 2 when only
    // 2 render jobs are available; 10 ranges give 1.
    const int byRanges = (rangeCount + kShadowCasterRangesPerJob - 1) / kShadowCasterRangesPerJob;
    return std::max(1, std::min(renderJobCount, byRanges));
}

int ShadowCasterJobFirstRange(int rangeCount, int jobCount, int job)
{
    // Asking for the job after the last returns the range count, which makes it the end of the
    // last job.
    if (jobCount <= 0 || job >= jobCount)
        return rangeCount;
    // Equal shares, with the remainder going to the last job: 302 ranges over 3 jobs start at 0,
    // 100 and 200, and the last job takes 102.
    return job * (rangeCount / jobCount);
}

int ExecuteShadowCasterJobs(GfxDevice& device, const ShadowCasterDrawSet& set, int passIndex, uint32_t cascadeBit,
                            const ShaderGlobalContext& context)
{
    const int rangeCount = static_cast<int>(set.ranges.size());
    const int jobs = ShadowCasterJobsPerPass(rangeCount, ShadowCasterRenderJobCount());
    // Without casters no job is issued, and the result of 0 tells the caller so.
    if (jobs == 0)
        return 0;
    dynamic_array<GfxAsyncCommandArg*> scratches(kMemTempAlloc);
    for (int job = 0; job < jobs; ++job)
    {
        auto* scratch = new ShadowCasterPassScratch();
        // The stereo keywords stay off: a shadow map is one view, whatever the camera's eyes.
        scratch->context.CopyFrom(context);
        scratch->context.keywords.Disable(kShaderKeywordStereoInstancingOn);
        scratch->context.keywords.Disable(kShaderKeywordStereoMultiviewOn);
        scratch->firstRange = ShadowCasterJobFirstRange(rangeCount, jobs, job);
        // Each job ends where the next begins, so every range belongs to exactly one job.
        scratch->endRange = ShadowCasterJobFirstRange(rangeCount, jobs, job + 1);
        scratch->passIndex = passIndex;
        scratch->cascadeBit = cascadeBit;
        scratches.push_back(scratch);
    }
    // The const is removed only to fit the untyped argument; the job casts the set back to const.
    device.ExecuteAsync(jobs, &ShadowCasterPassJob, scratches.data(), const_cast<ShadowCasterDrawSet*>(&set), nullptr);
    for (GfxAsyncCommandArg* scratch : scratches)
        device.ReleaseAsyncCommandArg(scratch);
    return jobs;
}
