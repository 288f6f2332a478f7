// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ReflectionProbeBlending.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/Plane.h"

namespace
{
// Selects up to two reflection probes for a render node and computes how strongly the first one
// counts. GatherVisibleReflectionProbes takes probe records from the shared table under its lock,
// BuildObjectReflectionProbeLists notes which of them concern which node, and
// GetRendererReflectionBlend passes a node's part of that list to ComputeReflectionProbeBlend.
// Node lists hold positions in the gathered array, not table indices, so the array must stay
// unchanged while the lists are in use. Overlap volume serves as the weight throughout, and
// whatever no probe fills keeps the caller's default data.
constexpr float kReflectionProbeMinimumVolume = 0.00001f;
// Compared with a squared difference, so weights closer than about 0.0032 count as equal.
constexpr float kReflectionProbeWeightThreshold = 0.00001f;

// Extracts two bits, giving 0 to 3. Here 0 means no probes, 2 lets a lone probe blend with the
// default data, and 3 gives the first probe full weight.
uint32_t ReflectionProbeUsageOf(const RenderNode& node)
{
    return (node.renderData.rendererFlags >> kRendererFlagReflectionProbeUsageShift) & 3u;
}

float ReflectionProbeBoxVolume(const AABB& box)
{
    const Vector3f size = box.GetExtent() * 2.0f;
    return std::max(size.x * size.y * size.z, kReflectionProbeMinimumVolume);
}

float ReflectionProbeSquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return Dot(d, d);
}

// The visible record carrying the node's anchor probe, or -1.
int64_t FindAnchorProbeRecord(const RenderNode& node, const VisibleProbeRecord* probes, const int32_t* list, int count)
{
    // The result is a position in probes, while the anchor index it is matched against is a
    // position in the manager's table.
    if (node.anchorProbeIndex == -1)
        return -1;
    for (int i = 0; i < count; ++i)
        if (probes[list[i]].tableIndex == static_cast<int64_t>(node.anchorProbeIndex))
            return list[i];
    return -1;
}

void FillReflectionBlendSlot(const VisibleProbeRecord& probe, ReflectionBlendSlot& slot)
{
    slot.boxCenter = probe.box.GetCenter();
    slot.boxExtents = probe.box.GetExtent();
    slot.textureID = probe.record.textureID;
    std::copy_n(probe.record.hdrDecode, 4, slot.hdrDecode);
    slot.probePosition = probe.record.localToWorld.GetPosition();
    slot.boxProjection = probe.record.boxProjection ? 1.0f : 0.0f;
}
} // namespace

// The stored box is axis-aligned but stands for one turned about the probe's position by its
// matrix. Instead of turning the box, each plane is brought into the box's frame: n' = R^T n, with
// the distance corrected for the pivot.
bool IsReflectionProbeBoxVisible(const Plane* planes, int planeCount, const ProbeRecord& record, const AABB& box)
{
    const Matrix4x4f& m = record.localToWorld;
    const Vector3f position = m.GetPosition();
    const Vector3f c = box.GetCenter(), e = box.GetExtent();
    for (int i = 0; i < planeCount; ++i)
    {
        const Vector3f& n = planes[i].normal;
        // n' = R^T n with R the 3x3 part of the probe's local-to-world matrix (column-major storage).
        const Vector3f rotated(m.Get(0, 0) * n.x + m.Get(1, 0) * n.y + m.Get(2, 0) * n.z,
                               m.Get(0, 1) * n.x + m.Get(1, 1) * n.y + m.Get(2, 1) * n.z,
                               m.Get(0, 2) * n.x + m.Get(1, 2) * n.y + m.Get(2, 2) * n.z);
        const float length = Magnitude(rotated);
        // A matrix that collapses this normal to zero gives no usable plane, so the plane is
        // skipped and cannot cull the probe; this also avoids dividing by zero.
        if (length <= 0.0f)
            continue;
        const float scale = 1.0f / length;
        const Vector3f normal = rotated * scale;
        const float distance = scale * (planes[i].distance + Dot(n, position) - Dot(position, rotated));
        // Reach is how far the box extends along the normal, so the test below concerns its
        // farthest corner. With an identity matrix, normal (1, 0, 0), distance -10, centre 0 and
        // extent 5, the sum is 0 - 10 + 5 = -5 and the box is outside.
        const float reach = std::fabs(normal.x) * e.x + std::fabs(normal.y) * e.y + std::fabs(normal.z) * e.z;
        if (Dot(normal, c) + distance + reach < 0.0f)
            return false;
    }
    return true;
}

void GatherVisibleReflectionProbes(ReflectionProbes& table, const Plane* planes, int planeCount, uint64_t sceneMask,
                                   dynamic_array<VisibleProbeRecord>& out)
{
    out.clear();
    // The lock spans the whole loop because records and bounds are parallel arrays: entry i of one
    // must belong to entry i of the other.
    Mutex::ScopedLock lock(table.GetTableMutex());
    const dynamic_array<ProbeRecord>& records = table.GetTableRecords();
    const dynamic_array<AABB>& bounds = table.GetTableBounds();
    for (size_t i = 0; i < records.size(); ++i)
    {
        if ((static_cast<uint64_t>(records[i].sceneValue) & sceneMask) == 0)
            continue;
        // Probes outside the planes are entered too, with the last field false; the scene mask
        // alone leaves records out. The table index is stored because skipped records shift
        // positions in out.
        out.push_back({records[i], bounds[i], static_cast<int64_t>(i),
                       IsReflectionProbeBoxVisible(planes, planeCount, records[i], bounds[i])});
    }
}

// Returns -1 for boxes that do not intersect and at least 0.00001 otherwise, so callers can test
// for overlap with > 0 even when the shared region is flat.
float ProbeIntersectionVolume(const AABB& a, const AABB& b)
{
    MinMaxAABB overlap;
    if (!IntersectionOfMinMaxAABB(MinMaxAABB(a), MinMaxAABB(b), overlap))
        return -1.0f;
    const Vector3f size = overlap.m_Max - overlap.m_Min;
    return std::max(size.x * size.y * size.z, kReflectionProbeMinimumVolume);
}

float ProbeBlendFactor(int32_t firstImportance, const AABB& firstBox, int32_t secondImportance, const AABB& secondBox,
                       const AABB& nodeBounds, int32_t mode, float firstWeight, float secondWeight)
{
    // The factor is the first probe's share. When one probe dominates, by importance or else by
    // containment, it gets the fraction of the node it covers and the other takes the rest: node
    // volume 8 and first weight 6 give 0.75.
    const float volume = ReflectionProbeBoxVolume(nodeBounds);
    if (secondWeight > 0.0f)
    {
        if (firstImportance > secondImportance)
            return firstWeight / volume;
        if (secondImportance > firstImportance)
            return 1.0f - secondWeight / volume;
        if (IsContainedInAABB(firstBox, secondBox))
            return firstWeight / volume;
        if (IsContainedInAABB(secondBox, firstBox))
            return 1.0f - secondWeight / volume;
        // Neither probe dominates, so they share in proportion to their overlaps: weights 2 and 6
        // give 0.25. Both are positive here, so the sum is not zero.
        return firstWeight / (firstWeight + secondWeight);
    }
    // A lone probe in mode 2 leaves the uncovered part to the second slot, which still holds the
    // default data. Weight 2 in volume 8 gives 0.25; other modes give 1.
    if (mode == 2)
        return std::clamp(firstWeight / volume, 0.0f, 1.0f);
    return 1.0f;
}

bool ReflectionProbeCandidateLess(const Vector3f& objectCenter, const VisibleProbeRecord* probes,
                                  const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    // Weights 4.000 and 4.002 differ by 0.000004 when squared, so distance to the object decides;
    // 4.00 and 4.01 give 0.0001 and the larger weight wins.
    const float difference = a.weight - b.weight;
    if (difference * difference > kReflectionProbeWeightThreshold)
        return a.weight > b.weight;
    return ReflectionProbeSquaredDistance(probes[a.index].box.GetCenter(), objectCenter) <
           ReflectionProbeSquaredDistance(probes[b.index].box.GetCenter(), objectCenter);
}

void SortReflectionProbeCandidates(ReflectionProbeCandidate* first, ReflectionProbeCandidate* last, const Vector3f& objectCenter,
                                   const VisibleProbeRecord* probes)
{
    std::sort(first, last,
              [&](const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b)
              { return ReflectionProbeCandidateLess(objectCenter, probes, a, b); });
}

void BuildObjectReflectionProbeLists(const RenderNode* nodes, int nodeCount, const VisibleProbeRecord* probes, int probeCount,
                                     ObjectReflectionProbeLists& out)
{
    out.indices.clear();
    out.offsets.clear();
    out.indices.reserve(static_cast<size_t>(nodeCount) * 2);
    for (int n = 0; n < nodeCount; ++n)
    {
        // Written before either continue, so nodes without probes also get an offset. Three nodes
        // with 2, 0 and 1 probes produce 0, 2, 2, 3, the last being the closing entry added after
        // the loop.
        out.offsets.push_back(static_cast<int32_t>(out.indices.size()));
        const RenderNode& node = nodes[n];
        if (ReflectionProbeUsageOf(node) == 0 || probeCount == 0)
            continue;
        bool anchored = false;
        // An anchor probe that was gathered becomes the node's sole entry. If it was not gathered,
        // the node falls back to the overlap test below.
        if (static_cast<uint16_t>(node.anchorProbeIndex) != 0xFFFF)
            for (int p = 0; p < probeCount && !anchored; ++p)
                if (probes[p].tableIndex == static_cast<int64_t>(node.anchorProbeIndex))
                {
                    out.indices.push_back(p);
                    anchored = true;
                }
        if (anchored)
            continue;
        for (int p = 0; p < probeCount; ++p)
            if (ProbeIntersectionVolume(node.probeSampleBounds, probes[p].box) > 0.0f)
                out.indices.push_back(p);
    }
    out.offsets.push_back(static_cast<int32_t>(out.indices.size()));
}

void ComputeReflectionProbeBlend(const ReflectionBlendData& defaultData, const VisibleProbeRecord* probes, const RenderNode& node,
                                 const int32_t* list, int count, ReflectionBlendData& out)
{
    // Copying the defaults first covers both early returns and any slot left unfilled.
    out = defaultData;
    if (count == 0)
        return;
    ReflectionProbeCandidate candidates[2];
    dynamic_array<ReflectionProbeCandidate> all(kMemTempAlloc);
    int32_t mode = static_cast<int32_t>(ReflectionProbeUsageOf(node));
    const int64_t anchor = FindAnchorProbeRecord(node, probes, list, count);
    if (anchor != -1)
    {
        // The anchor probe is taken without an overlap test, so its weight is a placeholder; mode
        // 3 sets the factor to 1 regardless of it.
        all.push_back({static_cast<uint64_t>(anchor), 1.0f, node.anchorProbeImportance});
        mode = 3;
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float weight = ProbeIntersectionVolume(node.probeSampleBounds, probes[list[i]].box);
            if (weight > 0.0f)
                all.push_back({static_cast<uint64_t>(list[i]), weight, probes[list[i]].record.importance});
        }
        if (all.empty())
            return;
        if (all.size() >= 2)
            SortReflectionProbeCandidates(all.begin(), all.end(), node.probeSampleBounds.GetCenter(), probes);
    }
    const int used = std::min<int>(static_cast<int>(all.size()), 2);
    for (int slot = 0; slot < used; ++slot)
    {
        candidates[slot] = all[slot];
        FillReflectionBlendSlot(probes[candidates[slot].index], out.slots[slot]);
    }
    if (mode == 3)
        out.blendFactor = 1.0f;
    else
    {
        const VisibleProbeRecord& first = probes[candidates[0].index];
        const bool second = used == 2;
        out.blendFactor = ProbeBlendFactor(candidates[0].importance, first.box, second ? candidates[1].importance : -1,
                                           second ? probes[candidates[1].index].box : AABB::zero, node.probeSampleBounds, mode,
                                           candidates[0].weight, second ? candidates[1].weight : 0.0f);
    }
    for (int slot = 0; slot < used; ++slot)
    {
        ReflectionBlendSlot& s = out.slots[slot];
        if (s.boxProjection == 0.0f)
            continue;
        // Box projection works from a point inside the box, so the box is grown to hold the node's
        // bounds. A box from -5 to 5 and bounds from 4 to 7 on one axis become -5 to 7: centre 1,
        // extent 6.
        MinMaxAABB grown(AABB(s.boxCenter, s.boxExtents));
        grown.Encapsulate(node.probeSampleBounds.GetMin());
        grown.Encapsulate(node.probeSampleBounds.GetMax());
        s.boxCenter = grown.GetCenter();
        s.boxExtents = grown.GetExtent();
    }
}

void GetRendererReflectionBlend(const ReflectionBlendData& defaultData, const VisibleProbeRecord* probes,
                                const ObjectReflectionProbeLists& lists, const RenderNode& node, int nodeIndex,
                                ReflectionBlendData& out)
{
    // The end of a range is the next offset, so nodeIndex + 1 must exist: with 4 offsets, index 2
    // is the last valid one. nodeIndex must be the node's position in the array the lists were
    // built from.
    if (ReflectionProbeUsageOf(node) == 0 || nodeIndex < 0 || static_cast<size_t>(nodeIndex) + 1 >= lists.offsets.size())
    {
        out = defaultData;
        return;
    }
    const int32_t begin = lists.offsets[nodeIndex];
    const int32_t end = lists.offsets[nodeIndex + 1];
    ComputeReflectionProbeBlend(defaultData, probes, node, lists.indices.data() + begin, end - begin, out);
}
