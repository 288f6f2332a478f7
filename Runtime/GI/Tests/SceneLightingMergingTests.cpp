// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/SceneLightingMerging.h"
#include "Runtime/GI/Tests/StandInEnlighten.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Feeds load and unload events to the scene lighting merge and checks what happens to lightmap
// sets, atlases, renderer indices, probes and warnings. An additive load takes the loaded manager
// and renderers from the awake queue, appends the sets and atlases to the active manager and
// raises the renderers' indices by the old counts. An unload takes the scene's ranges out again
// and lowers the indices behind them. The active manager, registry, active probes and realtime GI
// runtime are global, so the fixture sets them up and clears or restores them around each test.
constexpr int kMergeTestScene = 41;

dynamic_array<LightmapData> MergeTestSets(size_t count)
{
    dynamic_array<LightmapData> sets;
    sets.resize_initialized(count);
    return sets;
}

// `atlases` atlases of one system each, with one renderer each.
void AddMergeTestAtlases(EnlightenSceneMapping& mapping, int atlases)
{
    // Renderer i, system i and atlas i belong together, so each system's range holds exactly one
    // renderer and a realtime index equals the atlas number.
    for (int i = 0; i < atlases; ++i)
    {
        EnlightenRendererInformation renderer;
        renderer.systemId = i;
        mapping.GetRenderers().push_back(renderer);
        EnlightenSystemInformation system;
        system.rendererIndex = i;
        system.rendererSize = 1;
        system.atlasIndex = i;
        mapping.GetSystems().push_back(system);
        mapping.GetSystemAtlases().push_back({128, Hash128{}, i});
    }
    // The renderers were pushed straight into the array, so the lookup built from them is renewed
    // once, after the last one.
    mapping.RebuildRendererIndex();
}

void SetMergeTestIndices(Renderer& renderer, uint16_t baked, uint16_t realtime)
{
    // Baked and realtime indices count separately: the first names a lightmap set, the second an
    // atlas of the scene mapping.
    renderer.GetRenderDataForWriting().lightmapIndex = baked;
    renderer.GetRenderDataForWriting().lightmapIndexDynamic = realtime;
}

// The active manager in slot 25 with 4 sets and 2 atlases; the registry and the active probes empty afterwards.
class SceneLightingMergingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The first realtime GI query builds the script class table, which logs what the test runtime lacks: done
        // here so that no captured log depends on the order the tests run in.
        (void)GISettings().IsRealtimeGIEnabled();
        SceneLightingRegistry::Clear();
        // The merging is tested without the realtime GI runtime, which the scene events also reach.
        m_SavedRuntime = GetEnlightenRuntimeManager();
        // A test that wants to see the runtime's calls installs its own after this.
        SetEnlightenRuntimeManager(nullptr);
        // These 4 sets and the 2 atlases below are the offsets of the first additive load: baked
        // index 0 becomes 4, realtime index 0 becomes 2.
        m_Active->SetLightmaps(MergeTestSets(4));
        AddMergeTestAtlases(m_Active->GetEnlightenSceneMapping(), 2);
        SetManagerInTable(kManagerLightmapSettings, &*m_Active);
    }
    void TearDown() override
    {
        SetEnlightenRuntimeManager(m_SavedRuntime);
        // The table holds a plain pointer to a member of the fixture, so it must be emptied before
        // the fixture is destroyed.
        SetManagerInTable(kManagerLightmapSettings, nullptr);
        SceneLightingRegistry::Clear();
        SetActiveLightProbes(nullptr);
        for (Renderer* renderer : m_Renderers)
            DestroyTestGameObject(renderer->GetGameObjectPtr());
    }
    Renderer& MakeRenderer(uint16_t baked, uint16_t realtime)
    {
        Renderer* renderer = CreateTestRendererObject("Lightmapped");
        SetMergeTestIndices(*renderer, baked, realtime);
        // Recorded for TearDown; the returned reference stays valid until then.
        m_Renderers.push_back(renderer);
        return *renderer;
    }

    SettingsTestObject<LightmapSettings> m_Active;
    std::vector<Renderer*> m_Renderers;
    IEnlighten* m_SavedRuntime = nullptr;
};
} // namespace

TEST_F(SceneLightingMergingTest, AdditiveLoadAppendsSetsAndShiftsLoadedRenderers)
{
    SettingsTestObject<LightmapSettings> loaded;
    loaded->SetLightmaps(MergeTestSets(3));
    Renderer& lit = MakeRenderer(1, 0);
    // Both values are reserved markers rather than positions, so the load must leave them as they
    // are.
    Renderer& unlit = MakeRenderer(0xFFFF, 0xFFFE);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(&*loaded);
    queue.Add(&lit);
    queue.Add(&unlit);

    LogCapture log;
    // The last argument is the load mode; 1 is additive.
    OnLightingSceneLoaded(kMergeTestScene, queue, 1);
    // 1 + 4 sets = 5. The realtime index below moves by the 2 atlases, 0 + 2, even though the
    // loaded manager brings no mapping.
    EXPECT_EQ(lit.GetRenderData().lightmapIndex, 5);
    EXPECT_EQ(lit.GetRenderData().lightmapIndexDynamic, 2);
    EXPECT_EQ(unlit.GetRenderData().lightmapIndex, 0xFFFF);
    EXPECT_EQ(unlit.GetRenderData().lightmapIndexDynamic, 0xFFFE);
    EXPECT_EQ(m_Active->GetLightmaps().size(), 7u);
    ASSERT_EQ(m_Active->GetLightmapSceneRanges().size(), 1u);
    // The range starts at the 4 sets already there and covers the 3 loaded ones.
    EXPECT_EQ(m_Active->GetLightmapSceneRanges()[0], (SceneRange{kMergeTestScene, 4, 3, 0, 0}));
    EXPECT_EQ(log.Messages(), "");

    // Its range was the last one: the sets go and no index moves.
    OnLightingSceneUnloaded(kMergeTestScene);
    EXPECT_EQ(m_Active->GetLightmaps().size(), 4u);
    EXPECT_TRUE(m_Active->GetLightmapSceneRanges().empty());
    EXPECT_EQ(lit.GetRenderData().lightmapIndex, 5);
    EXPECT_EQ(lit.GetRenderData().lightmapIndexDynamic, 2);
    EXPECT_EQ(unlit.GetRenderData().lightmapIndex, 0xFFFF);
}

// A loaded renderer naming a set beyond its scene's sets is drawn without a lightmap, with one error for the scene,
// in additive and in single loads; reserved indices and indices within the sets are kept.
TEST_F(SceneLightingMergingTest, LoadedIndicesBeyondTheScenesSetsAreDropped)
{
    SettingsTestObject<LightmapSettings> loaded;
    // With 3 sets, 2 is the last valid index and 3 the first beyond. 0xFFFD is the highest value
    // that is not reserved, so it counts as beyond, while 0xFFFE is kept.
    loaded->SetLightmaps(MergeTestSets(3));
    Renderer& inside = MakeRenderer(2, 0xFFFF);
    Renderer& beyond = MakeRenderer(3, 0xFFFF);
    Renderer& farBeyond = MakeRenderer(0xFFFD, 0xFFFF);
    Renderer& excluded = MakeRenderer(0xFFFE, 0xFFFF);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(&*loaded);
    for (Renderer* renderer : {&inside, &beyond, &farBeyond, &excluded})
        queue.Add(renderer);
    {
        LogCapture log;
        OnLightingSceneLoaded(kMergeTestScene, queue, 1);
        EXPECT_EQ(log.Messages(),
                  "2 renderers of the loaded scene name lightmap sets beyond its 3; they are drawn without a lightmap.\n");
    }
    // 2 + 4 = 6. The check has to use the index as loaded: after the shift, 3 would be 7 and no
    // longer comparable with the scene's own 3 sets.
    EXPECT_EQ(inside.GetRenderData().lightmapIndex, 6);
    EXPECT_EQ(beyond.GetRenderData().lightmapIndex, kLightmapIndexNone);
    EXPECT_EQ(farBeyond.GetRenderData().lightmapIndex, kLightmapIndexNone);
    EXPECT_EQ(excluded.GetRenderData().lightmapIndex, kLightmapIndexNotLightmapped);

    // A single load of the active manager's own scene, which holds 7 sets after the merge.
    Renderer& single = MakeRenderer(7, 0xFFFF);
    AwakeAfterLoadQueue own(kMemTempAlloc);
    // The queue holds the active manager itself, so nothing is appended and indices are checked
    // against its own count.
    own.Add(&*m_Active);
    own.Add(&single);
    LogCapture log;
    OnLightingSceneLoaded(kMergeTestScene + 1, own, 0);
    EXPECT_EQ(log.Messages(),
              "1 renderers of the loaded scene name lightmap sets beyond its 7; they are drawn without a lightmap.\n");
    EXPECT_EQ(single.GetRenderData().lightmapIndex, kLightmapIndexNone);
}

TEST_F(SceneLightingMergingTest, UnloadingAnEarlierSceneMovesLaterRenderersDown)
{
    SettingsTestObject<LightmapSettings> first;
    first->SetLightmaps(MergeTestSets(2));
    AddMergeTestAtlases(first->GetEnlightenSceneMapping(), 1);
    SettingsTestObject<LightmapSettings> second;
    second->SetLightmaps(MergeTestSets(1));
    AddMergeTestAtlases(second->GetEnlightenSceneMapping(), 1);
    Renderer& later = MakeRenderer(0, 0);
    AwakeAfterLoadQueue firstQueue(kMemTempAlloc);
    firstQueue.Add(&*first);
    // Mode 5 is merged like mode 1: the sets of this scene take 4 and 5, its atlas takes 2.
    OnLightingSceneLoaded(1, firstQueue, 5);
    AwakeAfterLoadQueue secondQueue(kMemTempAlloc);
    secondQueue.Add(&*second);
    secondQueue.Add(&later);
    OnLightingSceneLoaded(2, secondQueue, 1);
    // 4 + 2 sets lie before the second scene, so 0 becomes 6; before its atlas lie 2 + 1, so the
    // realtime index becomes 3.
    EXPECT_EQ(later.GetRenderData().lightmapIndex, 6);
    EXPECT_EQ(later.GetRenderData().lightmapIndexDynamic, 3);

    // An unload is given no queue, yet it has to reach the renderers of the scenes that stay.
    OnLightingSceneUnloaded(1);
    // 2 sets went, so 6 becomes 4; 1 atlas went, so 3 becomes 2 below.
    EXPECT_EQ(later.GetRenderData().lightmapIndex, 4);
    EXPECT_EQ(later.GetRenderData().lightmapIndexDynamic, 2);
    // The first scene's range is gone, and the remaining one has moved from 6 to 4 along with the
    // indices.
    EXPECT_EQ(m_Active->GetLightmapSceneRanges()[0], (SceneRange{2, 4, 1, 0, 0}));
}

TEST_F(SceneLightingMergingTest, DifferentModesWarnAndKeepTheActiveMode)
{
    SettingsTestObject<LightmapSettings> loaded;
    loaded->SetLightmaps(MergeTestSets(1));
    loaded->SetLightmapsMode(kLightmapsModeNonDirectional);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(&*loaded);
    LogCapture log;
    OnLightingSceneLoaded(kMergeTestScene, queue, 1);
    EXPECT_EQ(log.Messages(), "The loaded level has a different lightmaps mode than the current one. Current: Directional. "
                              "Loaded: Non-Directional. Will use: Directional.\n");
    EXPECT_EQ(m_Active->GetLightmapsMode(), kLightmapsModeCombinedDirectional);
    // The differing mode does not stop the merge: the set is still appended, 4 + 1 = 5.
    EXPECT_EQ(m_Active->GetLightmaps().size(), 5u);
}

TEST_F(SceneLightingMergingTest, NonAdditiveModesChangeNoLightmapData)
{
    SettingsTestObject<LightmapSettings> loaded;
    loaded->SetLightmaps(MergeTestSets(2));
    Renderer& lit = MakeRenderer(1, 1);
    for (int mode : {3, 4})
    {
        SCOPED_TRACE(mode);
        // A new queue for each mode, holding the same manager and renderer, so what the second
        // mode leaves alone is what the first left alone.
        AwakeAfterLoadQueue queue(kMemTempAlloc);
        queue.Add(&*loaded);
        queue.Add(&lit);
        OnLightingSceneLoaded(kMergeTestScene + mode, queue, mode);
        EXPECT_EQ(m_Active->GetLightmaps().size(), 4u);
        // Stays 1, where an additive load would have made it 5.
        EXPECT_EQ(lit.GetRenderData().lightmapIndex, 1);
    }
    // A single-scene load: the active manager covers all its sets with one range.
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    // An empty queue is enough here, since the ranges are built from what the active manager
    // already holds.
    OnLightingSceneLoaded(kMergeTestScene, queue, 0);
    ASSERT_EQ(m_Active->GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(m_Active->GetLightmapSceneRanges()[0], (SceneRange{kMergeTestScene, 0, 4, 0, 0}));
    // The mapping keeps ranges of its own, counted in atlases: 2 here against the 4 sets above.
    EXPECT_EQ(m_Active->GetEnlightenSceneMapping().GetSceneRanges()[0], (SceneRange{kMergeTestScene, 0, 2, 0, 0}));
}

TEST_F(SceneLightingMergingTest, MultiSceneCheckNamesAutoBakedScenes)
{
    struct Case
    {
        int32_t firstMode;
        int32_t secondMode;
        const char* warning;
    };
    // Mode 0 counts as Auto and mode 1 does not. A mix gives the inconsistency text with a count
    // of 1/2, two Auto scenes give the milder advice, and two without it give nothing.
    const Case cases[] = {
        {0, 1,
         "Your current multi-scene setup has inconsistent Lighting settings which may lead to different lighting when loading "
         "scenes individually or in a different order! Consider homogenizing the following:\n1/2 scenes have Auto baking "
         "enabled.\n\n"},
        {0, 0,
         "Your multi-scene setup may be improved by tending to the following issues:\nMultiple scenes baked with Auto enabled "
         "can appear differently in Play mode when reloading them. Consider disabling Auto and rebaking.\n\n"},
        {1, 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.warning);
        // The cases share one registry, so each starts from none; otherwise the scenes of the case
        // before would enter the counts.
        SceneLightingRegistry::Clear();
        SettingsTestObject<LightmapSettings> first;
        SettingsTestObject<LightmapSettings> second;
        first->SetAutoBakeMode(c.firstMode);
        second->SetAutoBakeMode(c.secondMode);
        SceneLightingRegistry::Register(1, &*first, nullptr);
        // Opened between the registrations, so the log holds what the second scene triggers.
        LogCapture log;
        SceneLightingRegistry::Register(2, &*second, nullptr);
        EXPECT_EQ(log.Messages(), c.warning);
    }
}

// A loaded scene whose skybox is not the active scene's is counted; one without a skybox is not. The count is given
// against the number of scenes with lightmap settings.
TEST_F(SceneLightingMergingTest, MultiSceneCheckCountsScenesWithAnotherSkybox)
{
    Shader* shader = CreateTestShaderWithLightModes("Test/Sky", {nullptr});
    Material* activeSky = Material::CreateMaterial(*shader, 0);
    Material* otherSky = Material::CreateMaterial(*shader, 0);
    SettingsTestObject<RenderSettings> active;
    SettingsTestObject<RenderSettings> plain;
    SettingsTestObject<RenderSettings> other;
    active->SetSkyboxMaterial(activeSky->GetInstanceID());
    other->SetSkyboxMaterial(otherSky->GetInstanceID());
    // The skybox to compare with is that of the render settings in this slot, not that of the
    // scene registered first.
    SetManagerInTable(kManagerRenderSettings, &*active);
    SettingsTestObject<LightmapSettings> first;
    SettingsTestObject<LightmapSettings> second;
    // Both scenes have Auto off, so the skybox line is the only one the check can report.
    first->SetAutoBakeMode(1);
    second->SetAutoBakeMode(1);
    SceneLightingRegistry::Register(1, &*first, &*active);
    {
        LogCapture log;
        SceneLightingRegistry::Register(2, &*second, &*plain);
        EXPECT_EQ(log.Messages(), "") << "no skybox is no other skybox";
    }
    LogCapture log;
    // This scene has no lightmap settings: it counts as having another skybox but not towards the
    // total, hence 1/2 with three scenes registered.
    SceneLightingRegistry::Register(3, nullptr, &*other);
    EXPECT_EQ(log.Messages(),
              "Your current multi-scene setup has inconsistent Lighting settings which may lead to different lighting when "
              "loading scenes individually or in a different order! Consider homogenizing the following:\n1/2 scenes use "
              "different skyboxes.\n\n");
    // Emptied before `active` goes out of scope, as the table keeps a plain pointer to it.
    SetManagerInTable(kManagerRenderSettings, nullptr);
    // The materials go before the shader they were created from.
    DestroyTestObject(otherSky);
    DestroyTestObject(activeSky);
    DestroyTestObject(shader);
}

// Records the scene calls the lighting events make on the realtime GI runtime.
class SceneLightingRecordingGI final : public StandInEnlighten
{
public:
    void SceneLoaded(int32_t scene, int32_t mode) override
    {
        calls.push_back("loaded " + std::to_string(scene) + " " + std::to_string(mode));
    }
    void UpdateScene(int32_t scene, bool additive, const core::string& folder) override
    {
        // Flag and folder are written into the text, so one comparison covers the calls, their
        // order and their arguments. The quotes make an empty folder visible.
        calls.push_back("update " + std::to_string(scene) + (additive ? " additive '" : " replace '") + folder.c_str() + "'");
    }
    std::vector<std::string> calls;
};

TEST_F(SceneLightingMergingTest, SceneEventsReachTheRealtimeGIRuntime)
{
    SceneLightingRecordingGI gi;
    // Takes the place of the null runtime from SetUp; TearDown puts back the one saved there.
    SetEnlightenRuntimeManager(&gi);
    SettingsTestObject<LightmapSettings> loaded;
    loaded->SetLightmaps(MergeTestSets(1));
    AddMergeTestAtlases(loaded->GetEnlightenSceneMapping(), 1);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(&*loaded);
    OnLightingSceneLoaded(kMergeTestScene, queue, 1);
    OnLightingSceneUnloaded(kMergeTestScene);
    // The load reports the scene with its mode and makes no update call. The unload makes a single
    // update for the same scene, not additive and with an empty folder.
    const std::vector<std::string> expected = {"loaded " + std::to_string(kMergeTestScene) + " 1",
                                               "update " + std::to_string(kMergeTestScene) + " replace ''"};
    EXPECT_EQ(gi.calls, expected);
}

TEST(ShiftRendererLightmapIndicesTest, ReservedIndicesNeverMove)
{
    struct Case
    {
        uint16_t before;
        IndexShift shift;
        uint16_t after;
    };
    // A shift is a first index and an amount. With {2, 4}, 3 becomes 7 and 1 stays, being below 2.
    // The reserved values lie above the start but must stay: 0xFFFF + 4 would wrap to 3 in 16 bits
    // and name a real set. A start of -1 moves nothing, and {8, -3} turns 8 into 5, so the start
    // itself is included.
    const Case cases[] = {
        {3, {2, 4}, 7}, {1, {2, 4}, 1}, {0xFFFE, {0, 4}, 0xFFFE}, {0xFFFF, {0, 4}, 0xFFFF}, {5, {-1, 0}, 5}, {8, {8, -3}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        RenderTestRenderer* renderer = CreateTestRendererObject("Shifted");
        SetMergeTestIndices(*renderer, c.before, c.before);
        dynamic_array<BaseRenderer*> renderers;
        renderers.push_back(renderer);
        // The two shifts are separate arguments for the baked and the realtime index; equal values
        // let one expected result serve both.
        ShiftRendererLightmapIndices(renderers, c.shift, c.shift);
        EXPECT_EQ(renderer->GetRenderData().lightmapIndex, c.after);
        EXPECT_EQ(renderer->GetRenderData().lightmapIndexDynamic, c.after);
        DestroyTestGameObject(renderer->GetGameObjectPtr());
    }
}

TEST_F(SceneLightingMergingTest, AdditiveLoadOfProbesOnlyActivatesTheLoadedProbes)
{
    SettingsTestObject<LightProbes> probes;
    LightProbeData data;
    // One position is enough for the probes to count as data worth taking over.
    data.m_Positions.push_back(Vector3f(1, 2, 3));
    ASSERT_TRUE(probes->SetData(data, dynamic_array<SphericalHarmonicsL2>(), dynamic_array<LightProbeOcclusion>()));
    SettingsTestObject<LightmapSettings> loaded;
    loaded->SetLightProbes(probes->GetInstanceID());
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(&*loaded);
    // Cleared beforehand, so that finding the probes active afterwards proves the load did it.
    SetActiveLightProbes(nullptr);
    OnLightingSceneLoaded(kMergeTestScene, queue, 1);
    // The active manager takes over the reference to the loaded probes, while its own 4 sets stay
    // and a scene without sets gets no range.
    EXPECT_EQ(m_Active->GetLightProbesID(), probes->GetInstanceID());
    EXPECT_EQ(GetActiveLightProbes(), &*probes);
    EXPECT_EQ(m_Active->GetLightmaps().size(), 4u);
    EXPECT_TRUE(m_Active->GetLightmapSceneRanges().empty());
}
