// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
template <class T> void SceneMappingEraseRange(dynamic_array<T>& array, size_t first, size_t count)
{
    array.erase(array.begin() + first, array.begin() + first + count);
}

// The index arrives as a signed 64-bit value so that a negative one is caught before the unsigned
// comparison, where it would turn into a huge number. An index equal to the size is outside.
bool SceneMappingIndexInside(int64_t index, size_t size)
{
    return index >= 0 && static_cast<uint64_t>(index) < size;
}
} // namespace

// CheckConsistency returns null for good data or the text of the first broken rule. The lookup is
// rebuilt on both paths: from the loaded renderers, or from the cleared array, which leaves it
// empty so that later queries find no renderer.
void EnlightenSceneMapping::AfterRead()
{
    // Loaded indices are used to index the arrays directly, so data that breaks them is refused whole.
    if (const char* fault = CheckConsistency())
    {
        KORVA_ERROR("The lighting data's GI scene mapping is damaged (%s); the scene uses no realtime GI mapping.", fault);
        Clear();
    }
    RebuildRendererIndex();
}

const char* EnlightenSceneMapping::CheckConsistency() const
{
    for (const EnlightenRendererInformation& info : m_Renderers)
        if (!SceneMappingIndexInside(info.systemId, m_Systems.size()))
            return "a renderer names a system outside the systems";
    for (const EnlightenSystemInformation& system : m_Systems)
    {
        // Widened to 64 bits because a large index plus a size could wrap in 32 bits and pass. A
        // system without renderers may have an index equal to the array size, so its first
        // renderer must not be read before its size is checked.
        if (static_cast<uint64_t>(system.rendererIndex) + system.rendererSize > m_Renderers.size())
            return "a system's renderers run past the renderers";
        if (!SceneMappingIndexInside(system.atlasIndex, m_SystemAtlases.size()))
            return "a system names an atlas outside the atlases";
    }
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
        if (!SceneMappingIndexInside(atlas.firstSystemId, m_Systems.size()))
            return "an atlas names a system outside the systems";
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        // A grid occupies numChunksInX × numChunksInY consecutive systems, so 3 × 2 chunks
        // starting at system 5 need at least 11 systems. The counts are tested one by one because
        // two negative counts give a positive product.
        const int64_t chunkCount = static_cast<int64_t>(chunks.numChunksInX) * chunks.numChunksInY;
        if (!SceneMappingIndexInside(chunks.firstSystemId, m_Systems.size()) || chunks.numChunksInX < 1 ||
            chunks.numChunksInY < 1 || chunks.firstSystemId + chunkCount > static_cast<int64_t>(m_Systems.size()))
            return "a terrain's chunk systems lie outside the systems";
    }
    for (const SceneRange& range : m_SceneRanges)
        if (range.first < 0 || range.count < 0 ||
            static_cast<int64_t>(range.first) + range.count > static_cast<int64_t>(m_Systems.size()) || range.firstProbeSet < 0 ||
            range.probeSetCount < 0 ||
            static_cast<int64_t>(range.firstProbeSet) + range.probeSetCount > static_cast<int64_t>(m_Probesets.size()))
            return "a scene range lies outside the arrays";
    return nullptr;
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
}

// Builds pairs of instance ID and renderer index, sorted by ID for the binary search in
// GetRendererInformation. Renderers with IDs 7, 3, 7 give (3, 1), (7, 0): the duplicate at index 2
// is dropped. The pairs hold positions, so this has to run again whenever renderers are added,
// removed or moved.
void EnlightenSceneMapping::RebuildRendererIndex()
{
    m_RendererLookup.clear();
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back({m_Renderers[i].renderer.GetInstanceID(), static_cast<int32_t>(i)});
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // After the stable sort the lowest index of each renderer comes first in its run.
    auto last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; });
    m_RendererLookup.erase(last, m_RendererLookup.end());
}

// Returns null for a renderer that is not in the mapping. The pointer leads into the renderer
// array and does not survive a change to it, such as AppendScene or RemoveScene.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(int32_t rendererInstanceID) const
{
    auto it = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), rendererInstanceID,
                               [](const auto& pair, int32_t id) { return pair.first < id; });
    if (it == m_RendererLookup.end() || it->first != rendererInstanceID)
        return nullptr;
    return &m_Renderers[it->second];
}

Hash128 EnlightenSceneMapping::GetInputSystemHashOfRenderer(int32_t rendererInstanceID) const
{
    const EnlightenRendererInformation* info = GetRendererInformation(rendererInstanceID);
    return info != nullptr ? m_Systems[info->systemId].inputSystemHash : Hash128();
}

// The result is the start of a run inside the shared renderer array, to be read only together with
// GetSystemRendererCount. For a system with no renderers the pointer need not be null, yet nothing
// may be read through it.
const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemRenderers(int systemIndex) const
{
    if (!SceneMappingIndexInside(systemIndex, m_Systems.size()))
        return nullptr;
    return m_Renderers.data() + m_Systems[systemIndex].rendererIndex;
}

int EnlightenSceneMapping::GetSystemRendererCount(int systemIndex) const
{
    return SceneMappingIndexInside(systemIndex, m_Systems.size()) ? static_cast<int>(m_Systems[systemIndex].rendererSize) : 0;
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    out.clear();
    for (const EnlightenSystemInformation& system : m_Systems)
        out.push_back(system.radiositySystemHash);
}

void EnlightenSceneMapping::GetProbeSetHashes(dynamic_array<Hash128>& out) const
{
    out.assign(m_Probesets.begin(), m_Probesets.end());
}

// Linear search by input hash, not by radiosity hash; the first match wins and -1 means none.
int EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return static_cast<int>(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int index = FindSystemIndex(inputSystemHash);
    return index >= 0 ? &m_Systems[index] : nullptr;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    return system != nullptr ? &m_SystemAtlases[system->atlasIndex] : nullptr;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

// The result is the range index that RemoveScene takes. RemoveScene does not check it, so -1 has
// to be handled before that call.
int EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const
{
    for (size_t i = 0; i < m_SceneRanges.size(); ++i)
        if (m_SceneRanges[i].sceneHandle == sceneHandle)
            return static_cast<int>(i);
    return -1;
}

// A terrain is recognised by the first renderer of its grid's first system. The two count outputs
// may be null but firstSystemId may not, and nothing is written when the result is false.
bool EnlightenSceneMapping::FindTerrainChunks(int32_t rendererInstanceID, int* firstSystemId, int* numChunksInX,
                                              int* numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        const EnlightenSystemInformation& first = m_Systems[chunks.firstSystemId];
        if (first.rendererSize == 0 || m_Renderers[first.rendererIndex].renderer.GetInstanceID() != rendererInstanceID)
            continue;
        *firstSystemId = chunks.firstSystemId;
        if (numChunksInX != nullptr)
            *numChunksInX = chunks.numChunksInX;
        if (numChunksInY != nullptr)
            *numChunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

// Only the hash of a grid's first system matches; the hash of a later chunk yields false. Unlike
// in FindTerrainChunks, both outputs must be valid pointers.
bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int* numChunksInX, int* numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (m_Systems[chunks.firstSystemId].inputSystemHash != inputSystemHash)
            continue;
        *numChunksInX = chunks.numChunksInX;
        *numChunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(int32_t rendererInstanceID, const Hash128& inputSystemHash,
                                                       Vector4f* scaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        const EnlightenSystemInformation& first = m_Systems[chunks.firstSystemId];
        if (first.rendererSize == 0 || m_Renderers[first.rendererIndex].renderer.GetInstanceID() != rendererInstanceID)
            continue;
        const int x = chunks.numChunksInX;
        const int y = chunks.numChunksInY;
        for (int j = 0; j < x * y; ++j)
        {
            // Systems of a grid are stored row by row, with x running fastest, so j % x is the
            // column and j / x the row. In a 4 × 2 grid, j = 6 is column 2 of row 1 and gives
            // scale (0.25, 0.5) and offset (0.5, 0.5).
            if (m_Systems[chunks.firstSystemId + j].inputSystemHash != inputSystemHash)
                continue;
            const float sx = 1.0f / static_cast<float>(x);
            const float sy = 1.0f / static_cast<float>(y);
            *scaleOffset = Vector4f(sx, sy, sx * static_cast<float>(j % x), sy * static_cast<float>(j / x));
            return true;
        }
    }
    return false;
}

// Makes one range that covers all systems and probe sets under the given handle. With both arrays
// empty no range is made, so FindSceneRange then returns -1.
void EnlightenSceneMapping::ResetSceneRanges(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    if (!m_Systems.empty() || !m_Probesets.empty())
        m_SceneRanges.push_back(
            {sceneHandle, 0, static_cast<int32_t>(m_Systems.size()), 0, static_cast<int32_t>(m_Probesets.size())});
}

void EnlightenSceneMapping::AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // The bases are the array sizes before anything is appended; taken later, they would shift the
    // new indices too far. With 10 systems already here, a renderer of the other mapping that
    // names system 2 ends up naming system 12.
    const auto rendererBase = static_cast<uint32_t>(m_Renderers.size());
    const auto systemBase = static_cast<int32_t>(m_Systems.size());
    const auto atlasBase = static_cast<int32_t>(m_SystemAtlases.size());
    m_SceneRanges.push_back({sceneHandle, systemBase, static_cast<int32_t>(other.m_Systems.size()),
                             static_cast<int32_t>(m_Probesets.size()), static_cast<int32_t>(other.m_Probesets.size())});
    // Each entry is copied by value so that its indices can be shifted without changing the other
    // mapping.
    for (EnlightenRendererInformation info : other.m_Renderers)
    {
        info.systemId += systemBase;
        m_Renderers.push_back(info);
    }
    for (EnlightenSystemInformation system : other.m_Systems)
    {
        system.rendererIndex += rendererBase;
        system.atlasIndex += atlasBase;
        m_Systems.push_back(system);
    }
    for (EnlightenSystemAtlasInformation atlas : other.m_SystemAtlases)
    {
        atlas.firstSystemId += systemBase;
        m_SystemAtlases.push_back(atlas);
    }
    for (EnlightenTerrainChunksInformation chunks : other.m_TerrainChunks)
    {
        chunks.firstSystemId += systemBase;
        m_TerrainChunks.push_back(chunks);
    }
    m_Probesets.insert(m_Probesets.end(), other.m_Probesets.data(), other.m_Probesets.data() + other.m_Probesets.size());
    RebuildRendererIndex();
}

// Cuts one scene's entries out of the arrays and moves down every index that pointed behind them.
// This relies on the scene's systems, renderers and atlases each forming one unbroken run, in the
// same scene order as AppendScene lays them out.
IndexShift EnlightenSceneMapping::RemoveScene(int rangeIndex)
{
    const SceneRange range = m_SceneRanges[rangeIndex];
    const bool wasLast = rangeIndex + 1 == static_cast<int>(m_SceneRanges.size());
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    IndexShift result;
    const int32_t s0 = range.first;
    const int32_t sc = range.count;
    if (sc > 0)
    {
        // The renderer run goes from the first system's start to the last system's end and must be
        // measured before the systems are erased. If the first starts at 10 and the last at 17
        // with 4 renderers, rc is 11.
        const uint32_t r0 = m_Systems[s0].rendererIndex;
        const EnlightenSystemInformation& lastSystem = m_Systems[s0 + sc - 1];
        const uint32_t rc = lastSystem.rendererIndex + lastSystem.rendererSize - r0;
        // The start values are the opposite extremes, so the first system visited sets both.
        // Systems can share an atlas, which is why the atlas count comes from the lowest and
        // highest index and not from the number of systems.
        int32_t aMin = static_cast<int32_t>(m_SystemAtlases.size());
        int32_t aMax = 0;
        for (int32_t s = s0; s < s0 + sc; ++s)
        {
            aMin = std::min(aMin, m_Systems[s].atlasIndex);
            aMax = std::max(aMax, m_Systems[s].atlasIndex);
        }
        const int32_t ac = aMax - aMin + 1;
        SceneMappingEraseRange(m_Renderers, r0, rc);
        SceneMappingEraseRange(m_Systems, s0, sc);
        SceneMappingEraseRange(m_SystemAtlases, aMin, ac);
        // After the erase, position r0 holds the first renderer that used to follow the removed
        // run, so the loop touches only entries of later scenes. The loops over systems and
        // atlases work the same way.
        for (size_t i = r0; i < m_Renderers.size(); ++i)
            m_Renderers[i].systemId -= sc;
        for (size_t i = s0; i < m_Systems.size(); ++i)
        {
            m_Systems[i].rendererIndex -= rc;
            m_Systems[i].atlasIndex -= ac;
        }
        for (size_t i = aMin; i < m_SystemAtlases.size(); ++i)
            m_SystemAtlases[i].firstSystemId -= sc;
        // Terrain grids have no range of their own, so each is judged by its first system: inside
        // the removed systems it is erased, behind them it is shifted, before them it stays. After
        // an erase, i is not advanced because the next grid has moved into its place.
        for (size_t i = 0; i < m_TerrainChunks.size();)
        {
            const auto first = static_cast<uint32_t>(m_TerrainChunks[i].firstSystemId);
            if (first >= static_cast<uint32_t>(s0) && first < static_cast<uint32_t>(s0 + sc))
            {
                m_TerrainChunks.erase(m_TerrainChunks.begin() + i);
                continue;
            }
            if (first >= static_cast<uint32_t>(s0 + sc))
                m_TerrainChunks[i].firstSystemId -= sc;
            ++i;
        }
        // The shift tells holders of atlas indices what moved: removing atlases 2 and 3 gives {4,
        // -2}, so old index 4 becomes 2. When the last scene goes, no later scene's atlases move
        // and the default result is returned.
        if (!wasLast)
            result = {aMax + 1, -ac};
    }
    if (range.probeSetCount > 0)
        SceneMappingEraseRange(m_Probesets, range.firstProbeSet, range.probeSetCount);
    // The removed range is already erased, so rangeIndex is now the range that followed it.
    // Systems and probe sets are shifted separately, since a scene may have one without the other.
    for (size_t i = rangeIndex; i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].count >= 1)
            m_SceneRanges[i].first -= sc;
        if (m_SceneRanges[i].probeSetCount >= 1)
            m_SceneRanges[i].firstProbeSet -= range.probeSetCount;
    }
    RebuildRendererIndex();
    return result;
}

// The result maps a coordinate by scale (x, y) and offset (z, w). With additional vertex streams
// it is the in-system transform combined with the inverse of the renderer's own one, so applying
// own and then the result equals applying t alone. For t scale 0.5, offset 0.25 and own scale
// 0.25, offset 0.5, the result is scale 2, offset -0.75: coordinate 1 becomes 0.75 under own and
// stays 0.75, just as t gives. The own scales must not be zero, and info must not be null.
Vector4f GetRendererDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation* info)
{
    const Vector4f t = info->dynamicLightmapSTInSystem;
    if (renderer == nullptr || renderer->GetAdditionalVertexStreams() == nullptr)
        return t;
    const Vector4f own = renderer->GetRenderData().lightmapSTDynamic;
    return Vector4f(t.x / own.x, t.y / own.y, t.z - (own.z / own.x) * t.x, t.w - (own.w / own.y) * t.y);
}
