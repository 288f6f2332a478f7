// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GI/EnlightenSceneMapping.h"

namespace
{
// Builds small mappings in which renderers, systems, atlases and probe sets refer to each other by
// index, then checks lookups, the joining and removal of scenes, and the consistency check.
// MakeMapping gives hashes and instance IDs that follow from its arguments, so each expected value
// can be worked out by hand. A test that edits the renderer list directly must call
// RebuildRendererIndex before it looks a renderer up; AppendScene and RemoveScene leave the index
// usable themselves. Scene ranges have to be started with ResetSceneRanges before other scenes are
// appended.
Hash128 MappingTestHash(uint64_t value)
{
    Hash128 hash;
    hash.u64[0] = value;
    return hash;
}

EnlightenRendererInformation MappingTestRenderer(InstanceID renderer, int32_t system)
{
    EnlightenRendererInformation info;
    info.renderer = PPtr<Object>(renderer);
    info.systemId = system;
    return info;
}

// The radiosity hash is the input hash plus 1000, so a test can tell which of the two a function
// returned.
EnlightenSystemInformation MappingTestSystem(uint32_t firstRenderer, uint32_t rendererCount, int32_t atlas, uint64_t hash)
{
    EnlightenSystemInformation system;
    system.rendererIndex = firstRenderer;
    system.rendererSize = rendererCount;
    system.atlasIndex = atlas;
    system.inputSystemHash = MappingTestHash(hash);
    system.radiositySystemHash = MappingTestHash(hash + 1000);
    return system;
}

// `systems` systems, one renderer each (instance IDs from `firstRenderer`), the systems spread over `atlases`
// atlases in order (system i in atlas i * atlases / systems), and `probeSets` probe sets.
EnlightenSceneMapping MakeMapping(int systems, int atlases, int probeSets, InstanceID firstRenderer, uint64_t firstHash)
{
    EnlightenSceneMapping mapping;
    for (int i = 0; i < systems; ++i)
    {
        // Instance IDs go up in steps of 2, so the odd ID between two renderers is certain to be
        // absent.
        mapping.GetRenderers().push_back(MappingTestRenderer(firstRenderer + 2 * i, i));
        mapping.GetSystems().push_back(MappingTestSystem(i, 1, i * atlases / systems, firstHash + i));
    }
    // With 0 systems and 0 atlases neither loop body runs, so the divisions by these counts are
    // never reached; probe-only scenes rely on that.
    for (int a = 0; a < atlases; ++a)
        mapping.GetSystemAtlases().push_back({256, MappingTestHash(firstHash + 500 + a), a * systems / atlases});
    // The offsets 500 for atlases, 900 for probe sets and 1000 for radiosity hashes keep the kinds
    // apart in these small mappings.
    for (int p = 0; p < probeSets; ++p)
        mapping.GetProbesets().push_back(MappingTestHash(firstHash + 900 + p));
    // Comes after the last renderer is added, as the index describes positions in the finished
    // list.
    mapping.RebuildRendererIndex();
    return mapping;
}
} // namespace

TEST(EnlightenSceneMappingTest, EmptyMappingFailsEveryLookup)
{
    EnlightenSceneMapping mapping;
    mapping.RebuildRendererIndex();
    EXPECT_EQ(mapping.GetRendererInformation(2), nullptr);
    EXPECT_FALSE(mapping.GetInputSystemHashOfRenderer(2).IsValid());
    EXPECT_EQ(mapping.GetSystemRenderers(0), nullptr);
    // A negative index must fail like one past the end, since -1 is also what a failed
    // FindSystemIndex returns.
    EXPECT_EQ(mapping.GetSystemRenderers(-1), nullptr);
    EXPECT_EQ(mapping.GetSystemRendererCount(0), 0);
    EXPECT_EQ(mapping.FindSystemIndex(MappingTestHash(1)), -1);
    EXPECT_EQ(mapping.FindSystem(MappingTestHash(1)), nullptr);
    EXPECT_EQ(mapping.FindSystemAtlas(MappingTestHash(1)), nullptr);
    EXPECT_EQ(mapping.FindSceneRange(1), -1);
    // An arbitrary start value, to show that a failed lookup leaves its outputs untouched; the
    // other two outputs may be null.
    int first = 7;
    EXPECT_FALSE(mapping.FindTerrainChunks(2, &first, nullptr, nullptr));
    EXPECT_EQ(first, 7);
    int x = 0, y = 0;
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(MappingTestHash(1), &x, &y));
    Vector4f scaleOffset;
    EXPECT_FALSE(mapping.GetTerrainChunkScaleOffset(2, MappingTestHash(1), &scaleOffset));
    mapping.ResetSceneRanges(5);
    // A mapping without contents gets no range even when it is given a scene handle.
    EXPECT_TRUE(mapping.GetSceneRanges().empty());
}

TEST(EnlightenSceneMappingTest, RendererListedTwiceIsFoundAtItsFirstPosition)
{
    // The renderers 10, 12 and 14 sit at positions 0 to 2, in systems with the input hashes 1 to
    // 3.
    EnlightenSceneMapping mapping = MakeMapping(3, 1, 0, 10, 1);
    // Renderer 10 again as the last entry, in system 2 (which now holds two renderers).
    mapping.GetRenderers().push_back(MappingTestRenderer(10, 2));
    // System 2 starts at position 2, so a size of 2 covers the new entry at position 3 as well.
    mapping.GetSystems()[2].rendererSize = 2;
    mapping.RebuildRendererIndex();
    const EnlightenRendererInformation* info = mapping.GetRendererInformation(10);
    ASSERT_NE(info, nullptr);
    // Comparing addresses proves which of the two entries was found; their renderer IDs are equal.
    EXPECT_EQ(info, &mapping.GetRenderers()[0]);
    EXPECT_EQ(mapping.GetInputSystemHashOfRenderer(14), MappingTestHash(3));
    EXPECT_EQ(mapping.GetRendererInformation(11), nullptr);
    EXPECT_EQ(mapping.GetSystemRendererCount(2), 2);
    EXPECT_EQ(mapping.GetSystemRenderers(2), &mapping.GetRenderers()[2]);
}

TEST(EnlightenSceneMappingTest, TerrainChunkScaleOffsetFromTheChunkPosition)
{
    // A terrain of 4 × 2 chunk systems starting at system 1, its renderer 50 first in system 1.
    EnlightenSceneMapping mapping = MakeMapping(9, 1, 0, 10, 100);
    mapping.GetRenderers()[1].renderer = PPtr<Object>(50);
    // The record holds the first system and the chunk counts along x and y: 1 + 4 × 2 = 9, so
    // systems 1 to 8 are chunks and system 0 is not.
    mapping.GetTerrainChunks().push_back({1, 4, 2});
    mapping.RebuildRendererIndex();
    Vector4f scaleOffset;
    // Chunk j = 5 is system 6: column 1, row 1.
    ASSERT_TRUE(mapping.GetTerrainChunkScaleOffset(50, MappingTestHash(106), &scaleOffset));
    // The scale is 1/4 and 1/2, one over the chunk counts. For j = 5 the column is 5 mod 4 = 1 and
    // the row is 5 / 4 = 1, so the offset is 1 × 0.25 and 1 × 0.5.
    EXPECT_EQ(scaleOffset, Vector4f(0.25f, 0.5f, 0.25f, 0.5f));
    // Hash 100 belongs to system 0, which lies before the terrain's first chunk.
    EXPECT_FALSE(mapping.GetTerrainChunkScaleOffset(50, MappingTestHash(100), &scaleOffset));
    int first = 0, x = 0, y = 0;
    ASSERT_TRUE(mapping.FindTerrainChunks(50, &first, &x, &y));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 2);
    // Only the first chunk system of a record is compared by hash.
    EXPECT_TRUE(mapping.GetTerrainChunkCounts(MappingTestHash(101), &x, &y));
    EXPECT_FALSE(mapping.GetTerrainChunkCounts(MappingTestHash(102), &x, &y));
}

TEST(EnlightenSceneMappingTest, AppendAndRemoveScenesMoveTheIndices)
{
    EnlightenSceneMapping active = MakeMapping(3, 3, 1, 10, 1);
    active.ResetSceneRanges(1);
    const EnlightenSceneMapping second = MakeMapping(2, 2, 2, 100, 50);
    active.AppendScene(2, second);
    // The range holds the scene handle, first system and system count, then first probe set and
    // probe set count. The active scene's 3 systems and 1 probe set come first, which gives 3, 2
    // and 1, 2.
    EXPECT_EQ(active.GetSceneRanges()[1], (SceneRange{2, 3, 2, 1, 2}));
    EXPECT_EQ(active.GetSystems()[3].atlasIndex, 3);
    EXPECT_EQ(active.GetSystems()[4].atlasIndex, 4);
    // The scene's own index 1 moves past the 3 existing renderers: 1 + 3 = 4. System and atlas
    // indices move by their own existing counts, also 3 here.
    EXPECT_EQ(active.GetSystems()[4].rendererIndex, 4u);
    EXPECT_EQ(active.GetRenderers()[4].systemId, 4);
    EXPECT_EQ(active.GetSystemAtlases()[4].firstSystemId, 4);
    // No rebuild is called here, so this also shows that AppendScene brings the renderer index up
    // to date.
    EXPECT_EQ(active.GetRendererInformation(102), &active.GetRenderers()[4]);
    const EnlightenSceneMapping third = MakeMapping(1, 1, 0, 200, 80);
    active.AppendScene(3, third);

    // The middle scene holds atlases 3 and 4: later atlas indices from 5 move down by 2.
    EXPECT_EQ(active.RemoveScene(active.FindSceneRange(2)), (IndexShift{5, -2}));
    ASSERT_EQ(active.GetSystems().size(), 4u);
    // The third scene's atlas was 5 after the append, and 5 - 2 = 3.
    EXPECT_EQ(active.GetSystems()[3].atlasIndex, 3);
    EXPECT_EQ(active.GetSystems()[3].rendererIndex, 3u);
    EXPECT_EQ(active.GetRenderers()[3].systemId, 3);
    EXPECT_EQ(active.GetSystemAtlases()[3].firstSystemId, 3);
    // First system 5 - 2 = 3. The range has no probe sets, so its first probe set stays at 3, the
    // total when it was appended, although 1 is left now.
    EXPECT_EQ(active.GetSceneRanges()[1], (SceneRange{3, 3, 1, 3, 0}));
    EXPECT_EQ(active.GetProbesets().size(), 1u);
    EXPECT_EQ(active.GetRendererInformation(102), nullptr);
    EXPECT_EQ(active.GetRendererInformation(200), &active.GetRenderers()[3]);
    // The last range: atlases go, nothing moves.
    EXPECT_EQ(active.RemoveScene(1), (IndexShift{-1, 0}));
    // Range 1 is the third scene by now, as RemoveScene takes a position in the ranges and not a
    // scene handle. Its single atlas goes: 4 - 1 = 3.
    EXPECT_EQ(active.GetSystemAtlases().size(), 3u);
}

TEST(EnlightenSceneMappingTest, RemovingProbeOnlySceneFixesLaterProbeRanges)
{
    EnlightenSceneMapping active = MakeMapping(1, 1, 1, 10, 1);
    active.ResetSceneRanges(1);
    // A scene with two probe sets and nothing else; removing it must report no atlas shift and
    // still move later probe ranges.
    active.AppendScene(2, MakeMapping(0, 0, 2, 0, 40));
    active.AppendScene(3, MakeMapping(0, 0, 1, 0, 60));
    active.AppendScene(4, MakeMapping(1, 1, 0, 300, 70));
    EXPECT_EQ(active.RemoveScene(active.FindSceneRange(2)), (IndexShift{-1, 0}));
    ASSERT_EQ(active.GetProbesets().size(), 2u);
    // Scene 3's probe set hash is 60 + 900 = 960; it moved from position 3 to 1 when the two
    // before it were taken out.
    EXPECT_EQ(active.GetProbesets()[1], MappingTestHash(960));
    EXPECT_EQ(active.GetSceneRanges()[1], (SceneRange{3, 1, 0, 1, 1}));
    // A later range without probe sets keeps its firstProbeSet.
    EXPECT_EQ(active.GetSceneRanges()[2], (SceneRange{4, 1, 1, 4, 0}));
}

TEST(EnlightenSceneMappingTest, ConsistencyNamesTheFirstBrokenIndex)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*damage)(EnlightenSceneMapping&);
        const char* fault;
    };
    const Case cases[] = {
        {"system id", [](EnlightenSceneMapping& m) { m.GetRenderers()[0].systemId = 3; },
         "a renderer names a system outside the systems"},
        {"renderer slice", [](EnlightenSceneMapping& m) { m.GetSystems()[1].rendererSize = 2; },
         "a system's renderers run past the renderers"},
        {"atlas index", [](EnlightenSceneMapping& m) { m.GetSystems()[0].atlasIndex = -1; },
         "a system names an atlas outside the atlases"},
        {"atlas system", [](EnlightenSceneMapping& m) { m.GetSystemAtlases()[0].firstSystemId = 2; },
         "an atlas names a system outside the systems"},
        {"terrain",
         [](EnlightenSceneMapping& m) {
             // The chunks would cover systems 1 to 1 + 2 × 1 - 1 = 2, but the mapping has only
             // systems 0 and 1.
             m.GetTerrainChunks().push_back({1, 2, 1});
         },
         "a terrain's chunk systems lie outside the systems"},
    };
    // The same mapping without damage passes, so each fault below comes from its one edit.
    EXPECT_EQ(MakeMapping(2, 1, 0, 10, 1).CheckConsistency(), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, so that damage does not carry over and hide a later fault.
        EnlightenSceneMapping mapping = MakeMapping(2, 1, 0, 10, 1);
        c.damage(mapping);
        ASSERT_NE(mapping.CheckConsistency(), nullptr);
        EXPECT_STREQ(mapping.CheckConsistency(), c.fault);
    }
}

namespace
{
// A renderer that does or does not supply extra vertex streams, with its own realtime lightmap scale and offset.
class StreamsTestRenderer final : public BaseRenderer
{
public:
    StreamsTestRenderer(bool streams, const Vector4f& ownST) : BaseRenderer(kRendererMesh), m_Streams(streams)
    {
        GetRenderDataForWriting().lightmapSTDynamic = ownST;
    }
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeParameters&) override { return 0; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int) const override { return 0; }
    // The object's own address serves merely as a non-null marker that streams exist; it does not
    // point to stream data.
    const void* GetAdditionalVertexStreams() const override { return m_Streams ? this : nullptr; }

private:
    bool m_Streams;
};
} // namespace

TEST(EnlightenSceneMappingTest, ExtraVertexStreamsTakeTheRenderersOwnLightmapScaleAndOffsetOut)
{
    EnlightenRendererInformation info;
    info.dynamicLightmapSTInSystem = Vector4f(0.2f, 0.2f, 0.1f, 0.1f);
    const Vector4f own(0.5f, 0.5f, 0.25f, 0.0f);
    const StreamsTestRenderer withStreams(true, own);
    const StreamsTestRenderer without(false, own);
    // Undoes the renderer's own transform. The scale is 0.2 / 0.5 = 0.4, and the offset is the
    // system offset less own offset × new scale: 0.1 - 0.25 × 0.4 = 0 for z and 0.1 - 0 × 0.4 =
    // 0.1 for w.
    const Vector4f st = GetRendererDynamicLightmapST(&withStreams, &info);
    EXPECT_FLOAT_EQ(st.x, 0.4f);
    EXPECT_FLOAT_EQ(st.y, 0.4f);
    EXPECT_FLOAT_EQ(st.z, 0.0f);
    EXPECT_FLOAT_EQ(st.w, 0.1f);
    EXPECT_EQ(GetRendererDynamicLightmapST(&without, &info), info.dynamicLightmapSTInSystem);
    // A null renderer is allowed and counts as one without extra streams.
    EXPECT_EQ(GetRendererDynamicLightmapST(nullptr, &info), info.dynamicLightmapSTInSystem);
}

TEST(EnlightenSceneMappingTest, HashListsAndTheSingleSceneRange)
{
    EnlightenSceneMapping mapping = MakeMapping(3, 1, 2, 10, 1);
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(hashes[2], MappingTestHash(1003));
    // The same array is passed again and shrinks from 3 to 2, so the call replaces the contents
    // instead of appending.
    mapping.GetProbeSetHashes(hashes);
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[1], MappingTestHash(902));
    mapping.ResetSceneRanges(7);
    ASSERT_EQ(mapping.GetSceneRanges().size(), 1u);
    // A single scene owns everything: systems from 0, count 3, and probe sets from 0, count 2.
    EXPECT_EQ(mapping.GetSceneRanges()[0], (SceneRange{7, 0, 3, 0, 2}));
}
