// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/Camera/Lighting/SerializeSphericalHarmonics.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// A fourth index of zero or more makes an inner cell, whose matrix is computed from its four
// corners. A negative one marks an outer cell, whose fourth slot is a kind rather than a probe, so
// that slot must not be used to index positions. Neighbour i lies across the face opposite corner
// i, and -1 means there is none.
Tetrahedron MakeCell(const Vector3f* positions, int32_t a, int32_t b, int32_t c, int32_t d, int32_t n0 = -1, int32_t n1 = -1,
                     int32_t n2 = -1, int32_t n3 = -1)
{
    Tetrahedron cell;
    const int32_t indices[4] = {a, b, c, d};
    const int32_t neighbors[4] = {n0, n1, n2, n3};
    std::memcpy(cell.indices, indices, sizeof(indices));
    std::memcpy(cell.neighbors, neighbors, sizeof(neighbors));
    // For an outer cell the fourth index would read before the start of the positions, so its
    // matrix is left as the cell was constructed. Tests that need polynomial coefficients write
    // them afterwards.
    if (d >= 0)
        SetInnerCellMatrix(cell, positions);
    return cell;
}

// Probes A(0,0,0) B(1,0,0) C(0,1,0) D(0,0,1) E(1,1,1): cell 0 = ABCD, and either cell 1 = BCDE across face BCD, or
// cell 1 = the outer cell beyond face BCD (corners B, D, C so that the outside is positive; quadratic, t = 0).
LightProbeData MakeTwoCellData(bool outer)
{
    LightProbeData data;
    const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    // Probe E is a corner of the second inner cell only, so the outer variant leaves it out. This
    // gives 4 probes with an outer cell and 5 without, and the per-probe arrays in the tests must
    // use the same count.
    data.m_Positions.assign(positions, positions + (outer ? 4 : 5));
    dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    // The only neighbour is cell 1 in slot 0, across the face opposite A, which is BCD. The other
    // three faces are open.
    cells.push_back(MakeCell(positions, 0, 1, 2, 3, 1));
    if (outer)
    {
        // The link back to cell 0 sits in slot 3, because an outer cell reports a point on the
        // inner side of its hull face through the fourth weight. The two cells must name each
        // other, or a walk could cross the face in one direction only.
        cells.push_back(MakeCell(positions, 1, 3, 2, -2, -1, -1, -1, 0));
        // Hull rays are indexed by probe, not by outer cell or corner, so there is one for each of
        // the 4 positions, even though A is not a corner of the outer cell.
        data.m_Tetrahedralization.m_HullRays.resize_initialized(4, Normalize(Vector3f(1, 1, 1)));
    }
    else
        cells.push_back(MakeCell(positions, 1, 2, 3, 4, -1, -1, -1, 0));
    return data;
}

// Each coefficient gets a different value, so a swapped or shifted coefficient shows up in a
// comparison. MakeSH(0.5) runs from 0.5 at index 0 to 0.76 at index 26.
SphericalHarmonicsL2 MakeSH(float base)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        sh.sh[i] = base + 0.01f * static_cast<float>(i);
    return sh;
}

// The stored layout of a light probes asset, for feeding damaged data to the type-tree read.
struct StoredLightProbes
{
    // The members are public and pass through no check, so a test can break one of them before the
    // read. SetData would be the wrong route here, since it reports whether it accepts the data.
    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion;

    // The type string and the field names below must match those of the real asset, because the
    // type-tree read pairs stored fields with the object's fields by name. The asset's m_Name is
    // left out, so a name set before the read stays in place.
    static const char* GetTypeString() { return "LightProbes"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
        transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
    }
};

// An occlusion record stored with only two slots per list.
struct StoredTwoSlots
{
    // The three lists run in parallel: entry i of each describes the same slot. Ordinary arrays
    // are used so that their length can differ from the four slots of LightProbeOcclusion.
    dynamic_array<int32_t> lights;
    dynamic_array<float> occlusion;
    dynamic_array<int8_t> channels;

    // Wraps an array only to change its stored type name to "staticvector", which is what the real
    // four-slot lists carry. It points at the array and does not own it, so it must not outlive
    // the record being transferred.
    template <class T> struct List
    {
        dynamic_array<T>* values;
        static const char* GetTypeString() { return "staticvector"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // No alignment flag is passed because the real slot lists are stored without one, as
            // the type tree test checks.
            transfer.TransferSTLStyleArray(*values, kNoMetaFlags);
        }
    };
    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        List<int32_t> l{&lights};
        transfer.Transfer(l, "m_ProbeOcclusionLightIndex");
        List<float> o{&occlusion};
        transfer.Transfer(o, "m_Occlusion");
        List<int8_t> c{&channels};
        transfer.Transfer(c, "m_OcclusionMaskChannel");
    }
};

// Like StoredLightProbes but with two-slot occlusion records and no baked coefficients. The asset
// accepts this, since an empty coefficient array is allowed beside a non-empty set of probes.
struct StoredProbesWithShortOcclusion
{
    LightProbeData m_Data;
    dynamic_array<StoredTwoSlots> m_BakedLightOcclusion;
    static const char* GetTypeString() { return "LightProbes"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
    }
};

// The callback is a plain function and cannot reach the fixture, so the count lives at namespace
// scope. SetUp clears it for each test, and tests clear it again after their own preparation so
// that only the step under test is counted.
int s_LightProbesChangedCount = 0;
void CountLightProbesChanged()
{
    ++s_LightProbesChangedCount;
}

// Counts change events and makes sure no asset stays active between tests. Register and Unregister
// must stay paired, or later tests would count one event more than once.
class LightProbesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_LightProbesChangedCount = 0;
        EngineCallbacks::Get().lightProbesChanged.Register(&CountLightProbesChanged);
    }
    void TearDown() override
    {
        EngineCallbacks::Get().lightProbesChanged.Unregister(&CountLightProbesChanged);
        // The active asset is global, while the tests' assets are locals of the test body.
        // Clearing it here also covers a test that returned early from a failed ASSERT.
        SetActiveLightProbes(nullptr);
    }

    // The snapshot holds pointers into the active asset, so the asset must outlive it. Its flags
    // are plain values taken at capture time, so a test that changes the asset has to capture
    // again to see new flags.
    SceneLightingSnapshot Capture()
    {
        SceneLightingSnapshot snapshot;
        CaptureSceneLightingSettings(snapshot, nullptr);
        return snapshot;
    }
};

// Defaults describe a renderer with no lightmaps and no LOD group: 0xFFFF stands for no lightmap,
// and index 0 would be a real one. The usage value goes into its bit field inside the renderer
// flags.
RenderNode MakeProbeNode(uint32_t usage, uint16_t lightmap = 0xFFFF, uint16_t realtimeLightmap = 0xFFFF, uint8_t lodMask = 0)
{
    RenderNode node;
    // Clears the whole node, so fields a test does not set, such as the probe anchor flag, read as
    // zero.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.renderData.rendererFlags = usage << kRendererFlagLightProbeUsageShift;
    node.renderData.lightmapIndex = lightmap;
    node.renderData.lightmapIndexDynamic = realtimeLightmap;
    node.lodMask = lodMask;
    return node;
}
} // namespace

TEST_F(LightProbesTest, IsRegisteredAsClass258)
{
    const Type* type = GetTypeRegistry().FindTypeByName("LightProbes");
    // ASSERT rather than EXPECT, since the next line dereferences the pointer.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->persistentTypeID, kLightProbesClassID);
}

TEST_F(LightProbesTest, AnAssetWithoutPositionsGivesNoProbesAndRenderersTakeTheAmbientProbe)
{
    SettingsTestObject<LightProbes> probes;
    SetActiveLightProbes(&*probes);
    EXPECT_EQ(probes->GetData().GetNumProbes(), 0);
    const SceneLightingSnapshot snapshot = Capture();
    // An asset that is active but empty must look the same to renderers as no asset: null pointers
    // and no flags. The blending mode then falls back to ambient instead of reading empty arrays.
    EXPECT_EQ(snapshot.probeData, nullptr);
    EXPECT_EQ(snapshot.bakedCoefficients, nullptr);
    EXPECT_EQ(snapshot.bakedOcclusion, nullptr);
    EXPECT_EQ(snapshot.realtimeCoefficients, nullptr);
    EXPECT_EQ(snapshot.probeFlags, 0);
    EXPECT_EQ(GetRendererLightProbeMode(snapshot, MakeProbeNode(1), false), kLightProbeModeAmbient);
}

TEST_F(LightProbesTest, TheSnapshotPointsAtTheActiveAssetsArrays)
{
    SettingsTestObject<LightProbes> probes;
    LightProbeData data = MakeTwoCellData(false);
    dynamic_array<SphericalHarmonicsL2> baked;
    baked.resize_initialized(5, MakeSH(0.5f));
    ASSERT_TRUE(probes->SetData(data, baked, dynamic_array<LightProbeOcclusion>()));
    SetActiveLightProbes(&*probes);
    const SceneLightingSnapshot snapshot = Capture();
    // Comparing addresses rather than contents shows that capturing does not copy the arrays.
    EXPECT_EQ(snapshot.probeData, &probes->GetData());
    EXPECT_EQ(snapshot.bakedCoefficients, &probes->GetBakedCoefficients());
    // Bit 0 says there are probes and bit 1 says there are cells, so this asset gives 1 + 2 = 3.
    // The baked array does not add a bit.
    EXPECT_EQ(snapshot.probeFlags, 3);
    EXPECT_EQ(GetRendererLightProbeMode(snapshot, MakeProbeNode(1), false), kLightProbeModeBakedRealtime);

    // Probes without cells: bit 0 only.
    data.m_Tetrahedralization.m_Tetrahedra.clear();
    // The same asset is replaced while it is active. Five probes with five coefficients remain
    // valid without cells, but blending between them is no longer possible.
    ASSERT_TRUE(probes->SetData(data, baked, dynamic_array<LightProbeOcclusion>()));
    EXPECT_EQ(Capture().probeFlags, 1);
}

TEST_F(LightProbesTest, RendererLightProbeModes)
{
    struct Case
    {
        uint32_t usage;
        uint16_t lightmap, realtimeLightmap;
        uint8_t lodMask;
        bool realtimeGI;
        uint8_t probeFlags;
        LightProbeMode expected;
    };
    // Rows are ordered by precedence: realtime lightmap, custom usage, baked lightmap, then what
    // the probes can supply. With lightmap 5, LOD mask 2 and realtime GI, the lightmap already
    // holds the baked part, so probes add only the realtime part. The same lightmap with mask 0
    // and no realtime GI needs no probes at all. Mask 2 has bit 1 set, which is LOD level 1.
    const Case cases[] = {
        {1, 0xFFFF, 3, 0, false, 3, kLightProbeModeOff}, // realtime lightmap wins over everything
        {4, 0xFFFF, 3, 0, false, 3, kLightProbeModeOff},
        {4, 0xFFFF, 0xFFFF, 0, false, 3, kLightProbeModeCustom},
        {1, 0xFFFF, 0xFFFF, 2, true, 3, kLightProbeModeBakedRealtime}, // LOD level 1 with realtime GI
        {1, 5, 0xFFFF, 2, true, 3, kLightProbeModeRealtime},
        {1, 5, 0xFFFF, 0, false, 3, kLightProbeModeOff},
        {1, 0xFFFF, 0xFFFF, 0, false, 1, kLightProbeModeAmbient},       // blending needs cells
        {3, 0xFFFF, 0xFFFF, 0, false, 1, kLightProbeModeBakedRealtime}, // one stored probe needs probes only
        {0, 0xFFFF, 0xFFFF, 0, false, 3, kLightProbeModeAmbient},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "usage " << c.usage << " lightmap " << c.lightmap);
        SceneLightingSnapshot snapshot;
        // Only the flags are filled in; the mode is chosen without looking at the probe arrays.
        snapshot.probeFlags = c.probeFlags;
        EXPECT_EQ(
            GetRendererLightProbeMode(snapshot, MakeProbeNode(c.usage, c.lightmap, c.realtimeLightmap, c.lodMask), c.realtimeGI),
            c.expected);
    }
}

TEST_F(LightProbesTest, StreamedWriteAndReadReproduceEveryArray)
{
    SettingsTestObject<LightProbes> source;
    LightProbeData data = MakeTwoCellData(true);
    // Outer-cell coefficients are stored data. A distinctive value in the outer cell shows that
    // loading keeps it instead of computing the matrix again.
    data.m_Tetrahedralization.m_Tetrahedra[1].matrix.e[2][3] = 7.0f;
    ProbeSetIndex set;
    set.m_Hash.u64[0] = 11;
    // Offset 1 with size 3 covers probes 1 to 3, which stays inside the 4 positions.
    set.m_Offset = 1;
    set.m_Size = 3;
    data.m_ProbeSets.push_back(set);
    Hash128 high, low;
    high.u64[0] = 9;
    low.u64[0] = 2;
    data.m_NonTetrahedralizedProbeSetIndexMap.pairs.push_back({high, 40});
    data.m_NonTetrahedralizedProbeSetIndexMap.pairs.push_back({low, 30}); // unsorted on purpose
    dynamic_array<SphericalHarmonicsL2> baked;
    for (int i = 0; i < 4; ++i)
        baked.push_back(MakeSH(static_cast<float>(i)));
    dynamic_array<LightProbeOcclusion> occlusion;
    occlusion.resize_initialized(4, LightProbeOcclusion());
    // Slot 1 of probe 2 is used rather than slot 0 of probe 0, so an error in either the record
    // stride or the slot order would be noticed.
    occlusion[2].m_ProbeOcclusionLightIndex[1] = 5;
    occlusion[2].m_Occlusion[1] = 0.25f;
    occlusion[2].m_OcclusionMaskChannel[1] = 2;
    ASSERT_TRUE(source->SetData(data, baked, occlusion));
    s_LightProbesChangedCount = 0;
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kNoTransferFlags);

    SettingsTestObject<LightProbes> copy;
    // The read must consume exactly as many bytes as were written. A smaller count would mean that
    // a field or some padding was skipped.
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), bytes.size());
    EXPECT_EQ(s_LightProbesChangedCount, 2); // the write and the read each raise the event
    const LightProbeData& read = copy->GetData();
    ASSERT_EQ(read.GetNumTetrahedra(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::memcmp(&read.m_Tetrahedralization.m_Tetrahedra[i], &data.m_Tetrahedralization.m_Tetrahedra[i],
                              sizeof(Tetrahedron)),
                  0);
    EXPECT_EQ(read.m_Tetrahedralization.m_Tetrahedra[1].matrix.e[2][3], 7.0f);
    ASSERT_EQ(read.m_Tetrahedralization.m_HullRays.size(), 4u);
    EXPECT_EQ(read.m_Tetrahedralization.m_HullRays[3], data.m_Tetrahedralization.m_HullRays[3]);
    ASSERT_EQ(read.m_ProbeSets.size(), 1u);
    EXPECT_EQ(read.m_ProbeSets[0].m_Hash, set.m_Hash);
    EXPECT_EQ(read.m_ProbeSets[0].m_Size, 3);
    ASSERT_EQ(read.GetNumProbes(), 4);
    EXPECT_EQ(read.m_Positions[2], Vector3f(0, 1, 0));
    ASSERT_EQ(read.m_NonTetrahedralizedProbeSetIndexMap.pairs.size(), 2u);
    // The pairs come back in stored order with key 9 before key 2. Sorting on load would change
    // the bytes of the next save.
    EXPECT_EQ(read.m_NonTetrahedralizedProbeSetIndexMap.pairs[0].first, high);
    EXPECT_EQ(read.m_NonTetrahedralizedProbeSetIndexMap.pairs[0].second, 40);
    EXPECT_EQ(read.m_NonTetrahedralizedProbeSetIndexMap.pairs[1].second, 30);
    ASSERT_EQ(copy->GetBakedCoefficients().size(), 4u);
    EXPECT_EQ(std::memcmp(copy->GetBakedCoefficients().data(), baked.data(), 4 * sizeof(SphericalHarmonicsL2)), 0);
    ASSERT_EQ(copy->GetBakedLightOcclusion().size(), 4u);
    EXPECT_EQ(copy->GetBakedLightOcclusion()[2].m_ProbeOcclusionLightIndex[1], 5);
    EXPECT_EQ(copy->GetBakedLightOcclusion()[2].m_Occlusion[1], 0.25f);
    EXPECT_EQ(copy->GetBakedLightOcclusion()[2].m_OcclusionMaskChannel[1], 2);
    // Writing the copy again must give identical bytes, which also covers fields not compared one
    // by one above.
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), bytes);
}

TEST_F(LightProbesTest, GrowingTheOcclusionArrayFillsEmptySlotsBeforeTheStoredValues)
{
    StoredProbesWithShortOcclusion stored;
    // One position matches the one occlusion record below. Without it the load would be refused
    // for differing counts before the slots could be checked.
    stored.m_Data.m_Positions.push_back(Vector3f(0, 0, 0));
    StoredTwoSlots slots;
    slots.lights.push_back(3);
    slots.lights.push_back(4);
    slots.occlusion.push_back(0.5f);
    slots.occlusion.push_back(0.75f);
    slots.channels.push_back(0);
    slots.channels.push_back(1);
    stored.m_BakedLightOcclusion.push_back(slots);
    SettingsTestObject<LightProbes> probes;
    ReadFromStoredLayout(stored, *probes);
    ASSERT_EQ(probes->GetBakedLightOcclusion().size(), 1u);
    const LightProbeOcclusion& read = probes->GetBakedLightOcclusion()[0];
    // Slots 0 and 1 come from the stored data. Slots 2 and 3 get the empty values: no light, fully
    // visible and no channel. Zeros there would instead name light 0 and channel 0 and mean fully
    // occluded.
    const int32_t lights[4] = {3, 4, -1, -1};
    const float occlusion[4] = {0.5f, 0.75f, 1.0f, 1.0f};
    const int8_t channels[4] = {0, 1, -1, -1};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(read.m_ProbeOcclusionLightIndex[i], lights[i]);
        EXPECT_EQ(read.m_Occlusion[i], occlusion[i]);
        EXPECT_EQ(read.m_OcclusionMaskChannel[i], channels[i]);
    }
}

TEST_F(LightProbesTest, DamagedDataIsRefusedOnLoadWithOneError)
{
    struct Case
    {
        const char* name;
        void (*damage)(StoredLightProbes&);
        const char* message;
    };
    // Each row breaks one rule by the smallest step. With 4 probes and 2 cells, valid corners end
    // at 3 and valid neighbours at 1, so 4 and 2 are the first bad values. Arrays are one too
    // short or too long, and channel 4 is just past 3. The lambdas capture nothing, so they
    // convert to plain function pointers.
    const Case cases[] = {
        {"corner", [](StoredLightProbes& s) { s.m_Data.m_Tetrahedralization.m_Tetrahedra[1].indices[2] = 4; },
         "a cell corner names no probe"},
        {"neighbour", [](StoredLightProbes& s) { s.m_Data.m_Tetrahedralization.m_Tetrahedra[0].neighbors[2] = 2; },
         "a cell neighbour names no cell"},
        {"baked length", [](StoredLightProbes& s) { s.m_BakedCoefficients.pop_back(); },
         "baked coefficient count differs from the probe count"},
        {"occlusion length", [](StoredLightProbes& s) { s.m_BakedLightOcclusion.push_back(LightProbeOcclusion()); },
         "occlusion count differs from the probe count"},
        {"hull rays", [](StoredLightProbes& s) { s.m_Data.m_Tetrahedralization.m_HullRays.pop_back(); },
         "hull ray count differs from the probe count"},
        {"channel", [](StoredLightProbes& s) { s.m_BakedLightOcclusion[0].m_OcclusionMaskChannel[0] = 4; },
         "an occlusion channel is outside -1..3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredLightProbes stored;
        // The outer variant is needed because the hull ray row takes a ray away, and the inner
        // variant has none. Everything is valid before the damage, so the one message can only
        // come from the damaged field.
        stored.m_Data = MakeTwoCellData(true);
        stored.m_BakedCoefficients.resize_initialized(4, MakeSH(1.0f));
        stored.m_BakedLightOcclusion.resize_initialized(4, LightProbeOcclusion());
        c.damage(stored);
        SettingsTestObject<LightProbes> probes;
        probes->SetName("level probes");
        // The capture starts just before the read. The whole log text is compared, so a second
        // message would fail the test as well.
        LogCapture log;
        ReadFromStoredLayout(stored, *probes);
        EXPECT_EQ(log.Messages(),
                  std::string("Light probes 'level probes' refused: ") + c.message + ". The asset holds no probes.\n");
        // Refusal empties the whole asset, even when only one occlusion channel is bad. The arrays
        // that passed are not kept, so they cannot disagree with the rest in length.
        EXPECT_EQ(probes->GetData().GetNumProbes(), 0);
        EXPECT_EQ(probes->GetData().GetNumTetrahedra(), 0);
        EXPECT_TRUE(probes->GetBakedCoefficients().empty());
        EXPECT_TRUE(probes->GetBakedLightOcclusion().empty());
    }
}

TEST_F(LightProbesTest, RealtimeCoefficientsAttachOnlyWithOnePerProbe)
{
    SettingsTestObject<LightProbes> probes;
    ASSERT_TRUE(
        probes->SetData(MakeTwoCellData(false), dynamic_array<SphericalHarmonicsL2>(), dynamic_array<LightProbeOcclusion>()));
    SphericalHarmonicsL2 realtime[5];
    s_LightProbesChangedCount = 0;
    // Four entries for five probes are turned down: the pointer stays null and no event is raised,
    // so listeners are not told about a change that did not happen.
    probes->SetRealtimeCoefficients(realtime, 4);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(s_LightProbesChangedCount, 0);
    probes->SetRealtimeCoefficients(realtime, 5);
    // The same address comes back, so the asset refers to the caller's array and does not copy it.
    // The caller has to keep it alive until it is detached.
    EXPECT_EQ(probes->GetRealtimeCoefficients(), realtime);
    // Null with a count of zero detaches the array and raises the second event, even though zero
    // differs from the probe count. It also drops the pointer before the local array goes out of
    // scope.
    probes->SetRealtimeCoefficients(nullptr, 0);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(s_LightProbesChangedCount, 2);
}

// The stored form read by other tools: every node's name, type, size and flags. Arrays that align carry 0x4000 on
// their Array node, the map and the three four-slot lists do not; vectors of points are flow-styled (0x200000).
TEST_F(LightProbesTest, TheTypeTreeNamesEveryStoredFieldWithItsTypeAndAlignment)
{
    // An entry reads depth, name, type, byte size, flags in hexadecimal and version; size -1 means
    // the length varies. The list follows the transfer order and is compared in order, so moving a
    // field changes the result.
    std::vector<std::string> expected = {"0 Base LightProbes -1 8000 v1",
                                         "1 m_Name string -1 8001 v1",
                                         "2 Array Array -1 4001 v1",
                                         "3 size int 4 1 v1",
                                         "3 data char 1 1 v1",
                                         "1 m_Data LightProbeData -1 8000 v1",
                                         "2 m_Tetrahedralization ProbeSetTetrahedralization -1 8000 v1"};
    const auto add = [&expected](int depth, const std::string& rest)
    { expected.push_back(std::to_string(depth) + " " + rest + " v1"); };
    // Adds the three nodes that start a container; the caller then adds the element at depth + 2.
    // An aligning Array passes 0x8000 up to its container, so "4000" gives the container 8000
    // while "0" leaves it at 0. For instance, m_Tetrahedra at depth 3 has its element at depth 5.
    const auto addArray = [&](int depth, const char* name, const char* type, const char* arrayFlags)
    {
        add(depth, std::string(name) + " " + type + " -1 " + (arrayFlags[0] == '0' ? "0" : "8000"));
        add(depth + 1, std::string("Array Array -1 ") + arrayFlags);
        add(depth + 2, "size int 4 0");
    };
    const auto addPoint = [&](int depth)
    {
        add(depth, "data Vector3f 12 200000");
        for (const char* axis : {"x", "y", "z"})
            add(depth + 1, std::string(axis) + " float 4 200000");
    };
    // A hash is stored as 16 separate bytes, not as two 64-bit words, so it takes 17 nodes: the
    // hash and one for each byte.
    const auto addHash = [&](int depth, const char* name)
    {
        add(depth, std::string(name) + " Hash128 16 0");
        for (int i = 0; i < 16; ++i)
            add(depth + 1, "bytes[" + std::to_string(i) + "] UInt8 1 0");
    };
    addArray(3, "m_Tetrahedra", "vector", "4000");
    // Fixed sizes are sums of the parts: 80 is 4 x 4 for corners, 4 x 4 for neighbours and 48 for
    // the matrix. In the same way a probe set is 16 + 4 + 4 = 24 and a map pair is 16 + 4 = 20.
    add(5, "data Tetrahedron 80 0");
    for (const char* field : {"indices", "neighbors"})
        for (int i = 0; i < 4; ++i)
            add(6, std::string(field) + "[" + std::to_string(i) + "] int 4 0");
    add(6, "matrix Matrix3x4f 48 0");
    // Row is the outer loop, so the names run e00 to e03, then e10 and on to e23. Swapping the
    // loops would keep the sizes but reorder the fields.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            add(7, "e" + std::to_string(row) + std::to_string(column) + " float 4 0");
    addArray(3, "m_HullRays", "vector", "4000");
    addPoint(5);
    addArray(2, "m_ProbeSets", "vector", "4000");
    add(4, "data ProbeSetIndex 24 0");
    addHash(5, "m_Hash");
    add(5, "m_Offset int 4 0");
    add(5, "m_Size int 4 0");
    addArray(2, "m_Positions", "vector", "4000");
    addPoint(4);
    addArray(2, "m_NonTetrahedralizedProbeSetIndexMap", "map", "0");
    add(4, "data pair 20 0");
    addHash(5, "first");
    add(5, "second int 4 0");
    addArray(1, "m_BakedCoefficients", "vector", "4000");
    add(3, "data SphericalHarmonicsL2 108 0");
    // Indices below 10 are padded with a space, giving "sh[ 0]" and "sh[10]". The space is part of
    // the stored field name, so dropping it would stop existing data from matching.
    for (int i = 0; i < 27; ++i)
        add(4, std::string(i < 10 ? "sh[ " : "sh[") + std::to_string(i) + "] float 4 0");
    addArray(1, "m_BakedLightOcclusion", "vector", "4000");
    add(3, "data LightProbeOcclusion -1 0");
    const std::pair<const char*, const char*> slots[] = {
        {"m_ProbeOcclusionLightIndex", "int 4"}, {"m_Occlusion", "float 4"}, {"m_OcclusionMaskChannel", "SInt8 1"}};
    for (const auto& [name, element] : slots)
    {
        addArray(4, name, "staticvector", "0");
        add(6, std::string("data ") + element + " 0");
    }

    SettingsTestObject<LightProbes> probes;
    s_LightProbesChangedCount = 0;
    // Describing the layout runs the object's transfer and raises the event once, although no data
    // changes. The count is cleared just before so that this shows.
    EXPECT_EQ(DescribeTypeTree(*probes, kNoTransferFlags), expected);
    EXPECT_EQ(s_LightProbesChangedCount, 1);
    RecordingRemapFunctor remap;
    RemapObject(*probes, remap, kNoTransferFlags, true);
    EXPECT_EQ(s_LightProbesChangedCount, 2) << "a remap raises the event like a read";
    EXPECT_TRUE(remap.seen.empty()) << "the asset holds no references";
}

TEST_F(LightProbesTest, ProbeSetLookupOrdersBySecondWordWhenTheFirstIsEqual)
{
    LightProbeData data;
    // Ten probes make both set offsets below, 1 and 6, point at existing positions.
    data.m_Positions.resize_initialized(10, Vector3f(0, 0, 0));
    ProbeSetIndex a, b;
    // With equal first words, only the second can tell the sets apart. They are added in
    // descending order, 50 before 10, so the lookup cannot rely on the stored order being sorted.
    a.m_Hash.u64[0] = b.m_Hash.u64[0] = 7;
    a.m_Hash.u64[1] = 50;
    a.m_Offset = 1;
    b.m_Hash.u64[1] = 10;
    b.m_Offset = 6;
    data.m_ProbeSets.push_back(a);
    data.m_ProbeSets.push_back(b);
    ProbeSetLookup lookup;
    lookup.Build(data);
    EXPECT_EQ(lookup.FindOffset(a.m_Hash), 1);
    EXPECT_EQ(lookup.FindOffset(b.m_Hash), 6);
    Hash128 between = a.m_Hash;
    // The value 20 falls between the stored 10 and 50, where an ordered search would land beside a
    // real entry. It must compare for equality and answer -1, not return the neighbouring set.
    between.u64[1] = 20;
    EXPECT_EQ(lookup.FindOffset(between), -1);
    // A lookup that was never built has no entries and must answer -1 for a hash that is present
    // in the data.
    EXPECT_EQ(ProbeSetLookup().FindOffset(a.m_Hash), -1);
}

TEST_F(LightProbesTest, APointOnASharedFaceIsAcceptedByTheFirstContainingCell)
{
    const LightProbeData data = MakeTwoCellData(false);
    // These coordinates are exact in binary, so corner A's weight 1 - 0.25 - 0.25 - 0.5 is exactly
    // zero. A weight of zero counts as inside, which stops the walk at the first cell instead of
    // going back and forth over the face.
    const Vector3f onFace(0.25f, 0.25f, 0.5f); // on face BCD, x + y + z = 1
    int32_t hint = 0;
    float weights[4];
    LightProbes::FindTetrahedron(data, onFace, hint, weights);
    EXPECT_EQ(hint, 0);
    EXPECT_EQ(weights[0], 0.0f); // corner A, opposite the shared face

    // Inside cell 1 from cell 0: one step across the shared face.
    hint = 0;
    // In cell 0, corner A gets 1 - 1.5 = -0.5, so the walk takes neighbour 0, which is cell 1.
    // There B, C, D and E each get 0.25. The hint is both the starting cell and the result.
    LightProbes::FindTetrahedron(data, Vector3f(0.5f, 0.5f, 0.5f), hint, weights);
    EXPECT_EQ(hint, 1);
    for (float w : weights)
        EXPECT_GE(w, 0.0f);
}

TEST_F(LightProbesTest, APointOutsideTheHullWalksIntoTheOuterCellAndBack)
{
    const LightProbeData data = MakeTwoCellData(true);
    int32_t hint = 0;
    float weights[4];
    LightProbes::FindTetrahedron(data, Vector3f(0.5f, 0.5f, 0.5f), hint, weights);
    EXPECT_EQ(hint, 1);
    // The point lies on the line through the centre of BCD along (1, 1, 1), so the three hull
    // probes share equally. The fourth weight is zero because an outer cell has no fourth probe.
    EXPECT_NEAR(weights[0], 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(weights[1], 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(weights[2], 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ(weights[3], 0.0f);

    // From the outer cell, a point on the inner side of the hull face gets (0, 0, 0, -1) and walks back.
    const Vector3f inside(0.1f, 0.2f, 0.3f);
    const Tetrahedron& outer = data.m_Tetrahedralization.m_Tetrahedra[1];
    // Corners and rays must be given in the cell's own index order 1, 3, 2. That order decides
    // which side counts as outside.
    const Vector3f corners[3] = {data.m_Positions[1], data.m_Positions[3], data.m_Positions[2]};
    const Vector3f rays[3] = {data.m_Tetrahedralization.m_HullRays[1], data.m_Tetrahedralization.m_HullRays[3],
                              data.m_Tetrahedralization.m_HullRays[2]};
    LightProbes::GetOuterCellWeights(corners, rays, inside, outer, weights);
    EXPECT_EQ(weights[0], 0.0f);
    EXPECT_EQ(weights[1], 0.0f);
    EXPECT_EQ(weights[2], 0.0f);
    // A negative weight tells the walk which way to go, and slot 3 of the outer cell's neighbours
    // names inner cell 0. The three zeros keep that slot the lowest.
    EXPECT_EQ(weights[3], -1.0f);
    hint = 1;
    LightProbes::FindTetrahedron(data, inside, hint, weights);
    EXPECT_EQ(hint, 0);
}

TEST_F(LightProbesTest, AHintOutOfRangeRestartsAtCellZero)
{
    LightProbeData data = MakeTwoCellData(false);
    const Tetrahedron first = data.m_Tetrahedralization.m_Tetrahedra[0];
    // All ten cells become copies of cell 0, so the point is inside whichever one the walk starts
    // from. A hint of 1000 clamped to the last cell would give 9, so the result 0 proves a
    // restart. Resizing keeps the two existing cells, which is why cell 1 is overwritten
    // separately.
    data.m_Tetrahedralization.m_Tetrahedra.resize_initialized(10, first);
    data.m_Tetrahedralization.m_Tetrahedra[1] = first;
    for (int32_t start : {1000, -5})
    {
        int32_t hint = start;
        float weights[4];
        LightProbes::FindTetrahedron(data, Vector3f(0.1f, 0.1f, 0.1f), hint, weights);
        EXPECT_EQ(hint, 0);
    }
}

TEST_F(LightProbesTest, OuterCellRayParameterRoots)
{
    struct Case
    {
        int32_t kind; // indices[3]
        float a, b, c;
        float expectedT;
    };
    // Kind -1 solves t^3 + at^2 + bt + c = 0 and kind -2 solves at^2 + bt + c = 0. The first row
    // factors to (t + 3)(t + 1)(t - 2), so t is 2. The second has only negative roots, and -1 is
    // the one nearest to zero. Rows with a leading zero must not divide by it.
    const Case cases[] = {
        {-1, 2.0f, -5.0f, -6.0f, 2.0f}, // roots -3, -1, 2: the smallest non-negative
        {-1, 6.0f, 11.0f, 6.0f, -1.0f}, // roots -3, -2, -1: the largest
        {-1, 0.0f, 0.0f, -8.0f, 2.0f},  // one real root
        {-2, 0.0f, 0.0f, 5.0f, 0.0f},   // a = b = 0: the hull triangle itself
        {-2, 0.0f, 2.0f, -1.0f, 0.5f},  // linear
        {-2, 1.0f, 0.0f, -4.0f, 2.0f},  // quadratic
    };
    const Vector3f corners[3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    // The ray lies in the triangle's plane, so the triangle changes shape but stays at x = 0.
    // Corner 0 then gets the weight 0.6 / (1 + 2t): t = 2 gives 0.12, 0.44 and 0.44, while t = 0
    // gives 0.6, 0.2 and 0.2.
    const Vector3f rays[3] = {{0, -1, -1}, {0, 0, 0}, {0, 0, 0}}; // only corner 0 moves, so the weights show t
    // With x = 0.5 the point is on the outer side of the triangle. On the other side the result
    // would be (0, 0, 0, -1) and t would not matter.
    const Vector3f point(0.5f, 0.2f, 0.2f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        Tetrahedron cell;
        cell.indices[3] = c.kind;
        // The coefficients a, b and c go into the fourth column, one for each row.
        cell.matrix.e[0][3] = c.a;
        cell.matrix.e[1][3] = c.b;
        cell.matrix.e[2][3] = c.c;
        float weights[4];
        LightProbes::GetOuterCellWeights(corners, rays, point, cell, weights);
        float expected[3];
        TriangleBarycentric(corners[0] + rays[0] * c.expectedT, corners[1], corners[2], point, expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(weights[i], expected[i], 1e-5f);
        EXPECT_EQ(weights[3], 0.0f);
    }
}

TEST_F(LightProbesTest, InterpolatedSHIsTheWeightedSumOfTheCellsProbes)
{
    SettingsTestObject<LightProbes> probes;
    LightProbeData data = MakeTwoCellData(false);
    dynamic_array<SphericalHarmonicsL2> baked;
    for (int i = 0; i < 5; ++i)
        baked.push_back(MakeSH(0.1f * static_cast<float>(i + 1)));
    ASSERT_TRUE(probes->SetData(data, baked, dynamic_array<LightProbeOcclusion>()));
    SetActiveLightProbes(&*probes);
    const SceneLightingSnapshot snapshot = Capture();

    // The weights add up to 1 and none is negative, so the point they build, (0.2, 0.3, 0.4), is
    // inside cell 0 and the lookup must recover the same weights.
    const float w[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    Vector3f point(0, 0, 0);
    for (int i = 0; i < 4; ++i)
        point += data.m_Positions[i] * w[i];
    LightProbeSample sample;
    ASSERT_TRUE(LightProbes::GetInterpolationWeights(snapshot, point, 0, sample));
    EXPECT_EQ(sample.index, 0);
    EXPECT_TRUE(sample.interpolated);
    SphericalHarmonicsL2 result;
    LightProbes::InterpolateSH(snapshot, sample, kLightProbeModeBaked, result);
    for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
    {
        double expected = 0.0;
        // Summing in double keeps rounding in the expected value well below the tolerance. For
        // coefficient 0 the sum is 0.01 + 0.04 + 0.09 + 0.16 = 0.30.
        for (int i = 0; i < 4; ++i)
            expected += static_cast<double>(w[i]) * baked[i].sh[k];
        EXPECT_NEAR(result.sh[k], expected, 1e-6) << "coefficient " << k;
    }
    // Realtime only: no realtime array, so zero.
    LightProbes::InterpolateSH(snapshot, sample, kLightProbeModeRealtime, result);
    // The result still held about 0.30 from the call before, so zero shows that the output is
    // overwritten even when there is nothing to add.
    EXPECT_EQ(result.sh[0], 0.0f);
}

TEST_F(LightProbesTest, OcclusionChannelsNoSlotNamesStayVisible)
{
    SettingsTestObject<LightProbes> probes;
    dynamic_array<LightProbeOcclusion> occlusion;
    occlusion.resize_initialized(5, LightProbeOcclusion());
    // Slot 1 uses channel 2 on purpose: slot and channel numbers differ, so code that mixed them
    // up would put 0.5 into mask[1].
    occlusion[2].m_ProbeOcclusionLightIndex[0] = 7;
    occlusion[2].m_Occlusion[0] = 0.25f;
    occlusion[2].m_OcclusionMaskChannel[0] = 0;
    occlusion[2].m_ProbeOcclusionLightIndex[1] = 8;
    occlusion[2].m_Occlusion[1] = 0.5f;
    occlusion[2].m_OcclusionMaskChannel[1] = 2;
    ASSERT_TRUE(probes->SetData(MakeTwoCellData(false), dynamic_array<SphericalHarmonicsL2>(), occlusion));
    SetActiveLightProbes(&*probes);
    const SceneLightingSnapshot snapshot = Capture();
    LightProbeSample single;
    // Samples probe 2 alone, without searching the cells, so the values below come out exact and
    // unblended.
    LightProbes::InitSingleProbeSample(2, single);
    float mask[4];
    LightProbes::InterpolateOcclusionMask(snapshot, single, mask);
    EXPECT_EQ(mask[0], 0.25f);
    EXPECT_EQ(mask[1], 1.0f);
    EXPECT_EQ(mask[2], 0.5f);
    EXPECT_EQ(mask[3], 1.0f);
    // This lookup goes by light index, not by channel: light 8 is found in slot 1.
    EXPECT_EQ(LightProbes::InterpolateLightOcclusion(snapshot, single, 8), 0.5f);
    EXPECT_EQ(LightProbes::InterpolateLightOcclusion(snapshot, single, 9), 1.0f); // no slot: fully visible
    // Unused slots also hold -1 as their light, so asking for -1 must still give full visibility.
    EXPECT_EQ(LightProbes::InterpolateLightOcclusion(snapshot, single, -1), 1.0f);
}

TEST_F(LightProbesTest, AWalkReachingAFaceWithoutNeighbourStaysInItsCell)
{
    // Without outer cells the mesh's boundary faces have no neighbour (-1): a point beyond one ends the walk in
    // the last cell instead of reading cell -1.
    const LightProbeData data = MakeTwoCellData(false);
    int32_t hint = 0;
    float weights[4];
    // Corner B's weight equals x, here -1, so the walk wants neighbour 1, which is -1. It stops in
    // cell 0 and leaves the negative weight as it is, so callers cannot take the weights to be in
    // 0..1 when the mesh has no outer cells.
    LightProbes::FindTetrahedron(data, Vector3f(-1.0f, 0.2f, 0.2f), hint, weights);
    EXPECT_EQ(hint, 0);
    EXPECT_LT(weights[1], 0.0f); // the point lies beyond face ACD, opposite corner B
}

namespace
{
// Prepares one render node for `renderer` as a camera render does; returns its light probe cell.
int32_t PrepareLightProbeNode(RenderTestRenderer& renderer)
{
    // Pending renderer changes, such as a moved transform, must reach the scene before its bounds
    // and nodes are read below.
    UpdateAllRenderers();
    CullResults results;
    RendererScene& scene = GetRendererScene();
    results.parameters.renderers[1] = CullingRendererList{scene.GetBounds(), scene.GetNodes(), scene.GetNodeCount()};
    results.AllocateVisibleList(1, 1);
    // The renderer is put on the visible list by hand, so no camera or culling is involved. The
    // handle is an index into the list set above, so both must use the same list number, 1.
    results.visible[1].indices[results.visible[1].count++] = renderer.GetSceneHandle();
    // Only one renderer is visible, so its node is at index 0.
    return GetSharedRendererScene(results)->visibleNodes.GetNode(0).lightProbeTetrahedron;
}
} // namespace

TEST_F(LightProbesTest, ARenderersCellIsKeptFromFrameToFrameAsTheNextWalksStart)
{
    SettingsTestObject<LightProbes> probes;
    ASSERT_TRUE(
        probes->SetData(MakeTwoCellData(false), dynamic_array<SphericalHarmonicsL2>(), dynamic_array<LightProbeOcclusion>()));
    RenderTestRenderer* renderer = CreateTestRendererObject("probe lit");
    // The box is centred on the origin of the renderer's own space, so its world centre, where
    // probes are sampled, is the transform's position.
    renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.01f, 0.01f, 0.01f)));
    // The first argument is the mask of the three usage bits and the second is the new value, so
    // other renderer flags are left alone.
    renderer->SetRendererFlagBits(7u << kRendererFlagLightProbeUsageShift, 1u << kRendererFlagLightProbeUsageShift);
    Transform& transform = *static_cast<Transform*>(renderer->GetGameObject().FindComponentOfType(TypeOf<Transform>()));

    // No active probes: no cell.
    transform.SetPosition(Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(PrepareLightProbeNode(*renderer), -1);
    // Without probes the stored hint stays at -1. The next walk treats that as out of range and
    // starts at cell 0.
    EXPECT_EQ(renderer->GetLightProbeTetrahedronHint(), -1);

    SetActiveLightProbes(&*probes);
    EXPECT_EQ(PrepareLightProbeNode(*renderer), 1); // walked from cell 0 across the shared face
    EXPECT_EQ(renderer->GetLightProbeTetrahedronHint(), 1);
    transform.SetPosition(Vector3f(0.1f, 0.1f, 0.1f));
    // In cell 1 the point gives corner E a weight of -0.35, so the walk goes through neighbour 3
    // back to cell 0. The kept cell affects only how long the walk is, not where it ends.
    EXPECT_EQ(PrepareLightProbeNode(*renderer), 0); // walked back from the kept cell 1
    EXPECT_EQ(renderer->GetLightProbeTetrahedronHint(), 0);
    // Destroying the game object also removes its renderer, so this comes before the shared scene
    // is released and the asset goes out of scope.
    DestroyTestGameObject(&renderer->GetGameObject());
    DestroySpareSharedRendererScene();
}

// A renderer anchored to another transform takes its light probes at the anchor, not at the centre of its bounds.
TEST_F(LightProbesTest, AnAnchoredNodeSamplesItsProbesAtTheAnchor)
{
    SettingsTestObject<LightProbes> probes;
    LightProbeData data = MakeTwoCellData(false);
    dynamic_array<SphericalHarmonicsL2> baked;
    for (int i = 0; i < 5; ++i)
        baked.push_back(MakeSH(0.1f * static_cast<float>(i + 1)));
    ASSERT_TRUE(probes->SetData(data, baked, dynamic_array<LightProbeOcclusion>()));
    SetActiveLightProbes(&*probes);
    const SceneLightingSnapshot snapshot = Capture();
    // Works out the expected value directly from a position, without a node. It uses EXPECT
    // because ASSERT can return only from a function with no result.
    auto shAt = [&](const Vector3f& point)
    {
        LightProbeSample sample;
        EXPECT_TRUE(LightProbes::GetInterpolationWeights(snapshot, point, 0, sample));
        SphericalHarmonicsL2 sh;
        LightProbes::InterpolateSH(snapshot, sample, kLightProbeModeBakedRealtime, sh);
        return sh;
    };
    // Both points are inside cell 0 but give different blends. The centre weighs A to D by 0.7,
    // 0.1, 0.1 and 0.1, so coefficient 0 is 0.16; the anchor weighs them by 0.1, 0.2, 0.3 and 0.4,
    // which gives 0.30.
    const Vector3f centre(0.1f, 0.1f, 0.1f), anchor(0.2f, 0.3f, 0.4f);
    RenderNode node = MakeProbeNode(1);
    node.worldBounds = AABB(centre, Vector3f(1, 1, 1));
    for (bool anchored : {false, true})
    {
        SCOPED_TRACE(anchored);
        node.lightProbeAnchored = anchored ? 1 : 0;
        // The anchor position is set in both rounds, so the round without the flag shows that the
        // position alone is ignored.
        node.lightProbeAnchorPosition = anchor;
        SphericalHarmonicsL2 sh;
        ASSERT_EQ(NodeLightProbeSH(snapshot, node, sh), kLightProbeModeBakedRealtime);
        const SphericalHarmonicsL2 expected = shAt(anchored ? anchor : centre);
        for (int k = 0; k < SphericalHarmonicsL2::kFloatCount; ++k)
            EXPECT_NEAR(sh.sh[k], expected.sh[k], 1e-6f) << "coefficient " << k;
    }
    // Guards the test itself: if both points gave the same light, the loop above would pass
    // whichever point was sampled. Here the difference is about 0.14.
    EXPECT_GT(std::fabs(shAt(anchor).sh[0] - shAt(centre).sh[0]), 0.01f); // the two points do differ
}
