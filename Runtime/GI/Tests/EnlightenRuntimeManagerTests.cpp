// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives an EnlightenRuntimeManager one Update at a time with four of its services replaced by
// fakes that read the globals below, so a test turns realtime GI on or changes the environment by
// assigning a variable. The base fixture resets the service table, the globals and the
// LightmapSettings slot before each test, then builds the manager; TearDown puts the shared state
// back. Queue and environment tests watch counters and hashes after each frame. The formula tests
// call free functions without a manager. A derived fixture adds a small scene mapping for the
// tests of output textures, references and convergence.
bool gGIRuntimeTestEnabled = false;
uint64_t gGIRuntimeTestClock = 0;
Hash128 gGIRuntimeTestEnvironment;
// Counts captures, so a test can tell a resent environment from one that was skipped as unchanged;
// the hash alone is the same in both cases.
int gGIRuntimeTestCaptures = 0;

bool GIRuntimeTestEnabled()
{
    return gGIRuntimeTestEnabled;
}

// Every read of the clock advances it 9 ms, so the render queue's 8 ms budget allows one system per frame.
uint64_t GIRuntimeTestClock()
{
    // The step is added before the value is returned, so the first read gives 9 ms and two
    // successive reads are always 9 ms apart, more than the whole budget.
    gGIRuntimeTestClock += 9000000;
    return gGIRuntimeTestClock;
}

Hash128 GIRuntimeTestEnvironmentHash()
{
    return gGIRuntimeTestEnvironment;
}

bool GIRuntimeTestCapture(int resolution, float* data)
{
    ++gGIRuntimeTestCaptures;
    // Writes six faces of resolution × resolution texels with four floats each, so the caller's
    // buffer must hold that many. At resolution 8 that is 6 × 8 × 8 × 4 = 1536 floats, the count
    // that SetEnvironmentData accepts below.
    std::fill(data, data + 6 * resolution * resolution * 4, 0.5f);
    return true;
}

Hash128 GIRuntimeTestHash(uint64_t a, uint64_t b)
{
    Hash128 hash;
    hash.u64[0] = a;
    hash.u64[1] = b;
    return hash;
}

// Owns one manager per test and isolates the process-wide state around it: the output format, the
// service table and the manager table. A test that puts a local settings object in the manager
// table must take it out again before it returns, because TearDown runs after the test's locals
// are destroyed.
class EnlightenRuntimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The output format is set through a free function and outlives the manager, so it is
        // saved before a test can change it.
        m_SavedOutputFormat = GetGIOutputFormat(0);
        SetManagerInTable(kManagerLightmapSettings, nullptr);
        // The reset comes before the assignments below; done afterwards, it would drop the fakes
        // again. Services that are not assigned keep their reset value.
        ResetEnlightenRuntimeServices();
        EnlightenRuntimeServices& services = GetEnlightenRuntimeServices();
        services.isRealtimeGIEnabled = &GIRuntimeTestEnabled;
        services.nowNanoseconds = &GIRuntimeTestClock;
        services.environmentHash = &GIRuntimeTestEnvironmentHash;
        services.captureEnvironment = &GIRuntimeTestCapture;
        gGIRuntimeTestEnabled = false;
        gGIRuntimeTestClock = 0;
        gGIRuntimeTestEnvironment = Hash128();
        gGIRuntimeTestCaptures = 0;
        // Built last, so that the manager meets the fakes and the cleared globals from its
        // construction on. The 4 is the processor count from which the worker thread count is
        // worked out.
        m_Manager = new EnlightenRuntimeManager(4);
    }
    void TearDown() override
    {
        // The manager goes first, so its destructor still runs against the fake services and not
        // the reset ones.
        delete m_Manager;
        ResetEnlightenRuntimeServices();
        SetGIIrradianceOutputFormat(m_SavedOutputFormat);
    }

    EnlightenRuntimeManager* m_Manager = nullptr;
    int32_t m_SavedOutputFormat = 0;
};

TEST_F(EnlightenRuntimeManagerTest, WithoutLightmapSettingsWorkerPropertiesAreOne)
{
    // SetUp left the LightmapSettings slot null, so the worker properties come from the fallback
    // values checked here.
    m_Manager->CreateUpdateManager();
    const gikit::WorkerProperties& properties = m_Manager->GetWorkerProperties();
    EXPECT_EQ(properties.bounceScale, 1.0f);
    EXPECT_EQ(properties.indirectOutputScale, 1.0f);
    EXPECT_EQ(properties.temporalCoherenceThreshold, 1.0f);
    EXPECT_EQ(properties.maxOutstandingUpdates, 2);
    EXPECT_EQ(properties.updateSpacing, 0.2f);
    EXPECT_EQ(properties.flags & 0x40, 0);
}

TEST_F(EnlightenRuntimeManagerTest, DisabledRealtimeGIRunsNothingUntilEnabled)
{
    m_Manager->CreateUpdateManager();
    m_Manager->QueueSystemForRender(GIRuntimeTestHash(1, 1));
    for (int frame = 0; frame < 3; ++frame)
        m_Manager->Update();
    // Three frames leave the entry in place: while realtime GI is off, queued work is kept rather
    // than dropped or processed.
    EXPECT_EQ(m_Manager->GetRenderQueue().GetKeys().size(), 1u);
    EXPECT_EQ(m_Manager->GetUpdateCount(), 0u);

    // Enabled: the queue is worked on (the one system outlasts the 8 ms budget, so the rest waits a frame), and
    // the next frame, with the queue drained, runs the solver.
    gGIRuntimeTestEnabled = true;
    m_Manager->Update();
    EXPECT_TRUE(m_Manager->GetRenderQueue().GetKeys().empty());
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetUpdateCount(), 1u);
}

TEST_F(EnlightenRuntimeManagerTest, NoUpdateManagerMeansNoFrameWork)
{
    // Realtime GI is on, so the missing CreateUpdateManager call is the one thing left that can
    // hold the frame back.
    gGIRuntimeTestEnabled = true;
    m_Manager->QueueSystemForRender(GIRuntimeTestHash(1, 1));
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetRenderQueue().GetKeys().size(), 1u);
}

TEST_F(EnlightenRuntimeManagerTest, ShrinkingRenderQueuePostponesTheRestThenEveryFifthFrame)
{
    gGIRuntimeTestEnabled = true;
    m_Manager->CreateUpdateManager();
    // Ten different hashes give ten entries; at one system per frame, six frames leave 10 - 6 = 4.
    for (uint64_t i = 0; i < 10; ++i)
        m_Manager->QueueSystemForRender(GIRuntimeTestHash(100 + i, 0));
    // Six frames of a queue that shrinks by one each: nothing else runs.
    for (int frame = 0; frame < 6; ++frame)
        m_Manager->Update();
    EXPECT_EQ(m_Manager->GetRenderQueue().GetKeys().size(), 4u);
    EXPECT_EQ(m_Manager->GetUpdateCount(), 0u);

    // Refilled by one before each frame, the queue stops shrinking: the rest runs at once, then every fifth frame.
    std::vector<uint64_t> ranOn;
    for (int frame = 1; frame <= 11; ++frame)
    {
        // One entry is added and Update takes one, so the queue goes 4, 5, 4 in each frame and
        // never ends a frame shorter than the one before.
        m_Manager->QueueSystemForRender(GIRuntimeTestHash(200 + frame, 0));
        // Update does not report whether the solver step ran, so the count is compared across the
        // call.
        const uint64_t before = m_Manager->GetUpdateCount();
        m_Manager->Update();
        if (m_Manager->GetUpdateCount() != before)
            ranOn.push_back(frame);
        // Waits for the submitted work, so that which frames run depends on the queue and not on
        // how fast the solver finishes.
        m_Manager->GetUpdateManager()->Flush();
    }
    // Frame 1 runs because the queue has stopped shrinking; four frames are then passed over each
    // time, giving 1 + 5 = 6 and 6 + 5 = 11.
    EXPECT_EQ(ranOn, (std::vector<uint64_t>{1, 6, 11}));
}

TEST_F(EnlightenRuntimeManagerTest, LongQueueProcessesOneSystemPerFrameEvenPastTheBudget)
{
    gGIRuntimeTestEnabled = true;
    m_Manager->CreateUpdateManager();
    for (uint64_t i = 0; i < 3; ++i)
        m_Manager->QueueSystemForRender(GIRuntimeTestHash(i, 7));
    // A system queued twice keeps one entry.
    m_Manager->QueueSystemForRender(GIRuntimeTestHash(0, 7));
    EXPECT_EQ(m_Manager->GetRenderQueue().GetKeys().size(), 3u);
    // One clock step already exceeds the budget, yet each frame must still finish one system;
    // otherwise a slow system would keep the queue from ever draining.
    for (size_t expected : {2u, 1u, 0u})
    {
        m_Manager->Update();
        EXPECT_EQ(m_Manager->GetRenderQueue().GetKeys().size(), expected);
    }
}

TEST_F(EnlightenRuntimeManagerTest, SynchronousModeWithoutSystemsRunsOneUpdatePerFrame)
{
    gGIRuntimeTestEnabled = true;
    m_Manager->CreateUpdateManager();
    m_Manager->SetSynchronousMode(true);
    for (uint64_t frame = 1; frame <= 3; ++frame)
    {
        m_Manager->Update();
        // The update is counted by Update itself, but the solve count is read after Flush, when
        // the submitted work has been done.
        m_Manager->GetUpdateManager()->Flush();
        EXPECT_EQ(m_Manager->GetUpdateCount(), frame);
        EXPECT_EQ(m_Manager->GetUpdateManager()->GetSolveCount(), frame);
    }
    EXPECT_TRUE(m_Manager->IsConverged()); // no systems
}

TEST_F(EnlightenRuntimeManagerTest, RendererWithoutSystemIsNotQueued)
{
    // No system was recorded for this instance ID, so the call reports false and must leave the
    // queue as it was.
    EXPECT_FALSE(m_Manager->QueueRendererAlbedoUpdate(1234));
    EXPECT_TRUE(m_Manager->GetRenderQueue().GetKeys().empty());
}

TEST_F(EnlightenRuntimeManagerTest, EnvironmentIsSentOnceAndClearedOnceWhenItGoesAway)
{
    gGIRuntimeTestEnabled = true;
    m_Manager->CreateUpdateManager();
    // A non-default hash, so that a wrongly sent environment would show up both in the stored hash
    // and in the capture count.
    gGIRuntimeTestEnvironment = GIRuntimeTestHash(5, 5);
    // No lightmap settings: the environment is realtime only with settings that ask for it.
    m_Manager->UpdateEnvironment();
    EXPECT_EQ(m_Manager->GetEnvironmentHash(), Hash128());
    EXPECT_EQ(gGIRuntimeTestCaptures, 0);

    // SetEnvironmentData: the wrong count is refused, an empty array makes the next frame resend.
    dynamic_array<float> values(kMemTempAlloc);
    // One float short of a full environment, to show that the count must match exactly.
    values.resize_initialized(1535, 0.25f);
    EXPECT_FALSE(m_Manager->SetEnvironmentData(values));
    values.resize_initialized(1536, 0.25f);
    EXPECT_TRUE(m_Manager->SetEnvironmentData(values));
    m_Manager->ResetEnvironment();
    // The low word with all bits set differs from the test's environment hash and from the cleared
    // one, so the next comparison sees a change.
    EXPECT_EQ(m_Manager->GetEnvironmentHash().u64[0], ~0ull);
    // An empty array is accepted although its size is not 1536. The reset just before makes the
    // effect visible: the stored hash goes from the marker back to the default.
    EXPECT_TRUE(m_Manager->SetEnvironmentData(dynamic_array<float>(kMemTempAlloc)));
    EXPECT_EQ(m_Manager->GetEnvironmentHash(), Hash128());
}

TEST_F(EnlightenRuntimeManagerTest, BakedEnvironmentLightingClearsTheRealtimeEnvironmentOnce)
{
    SettingsTestObject<LightmapSettings> settings;
    // The table holds a plain pointer to this local object, which is why the last line of the test
    // clears the slot.
    SetManagerInTable(kManagerLightmapSettings, &*settings);
    gGIRuntimeTestEnabled = true;
    gGIRuntimeTestEnvironment = GIRuntimeTestHash(5, 5);
    m_Manager->CreateUpdateManager();
    GISettings& gi = settings->GetGISettingsForWriting();
    gi.m_EnableBakedLightmaps = true;
    gi.m_EnvironmentLightingMode = 0; // realtime
    m_Manager->UpdateEnvironment();
    m_Manager->UpdateEnvironment(); // unchanged: not captured again
    // Two steps, one capture: the second step found the stored hash equal to the current one.
    EXPECT_EQ(gGIRuntimeTestCaptures, 1);
    EXPECT_EQ(m_Manager->GetEnvironmentHash(), GIRuntimeTestHash(5, 5));

    gi.m_EnvironmentLightingMode = 1; // baked, with baked GI on: no realtime environment
    m_Manager->UpdateEnvironment();
    // Switching to baked clears the stored hash. No capture is made for that, which the total of 2
    // below confirms.
    EXPECT_EQ(m_Manager->GetEnvironmentHash(), Hash128());
    // Baked GI off makes the environment realtime again whatever the mode.
    gi.m_EnableBakedLightmaps = false;
    m_Manager->UpdateEnvironment();
    // One capture from the first step, none from the clearing, and one now. The cleared hash is
    // what makes the unchanged (5, 5) count as new.
    EXPECT_EQ(gGIRuntimeTestCaptures, 2);
    EXPECT_EQ(m_Manager->GetEnvironmentHash(), GIRuntimeTestHash(5, 5));

    // A reset sends the same environment again on the next step.
    m_Manager->ResetEnvironment();
    m_Manager->UpdateEnvironment();
    // The environment hash did not change between the steps, so this third capture comes from the
    // reset alone.
    EXPECT_EQ(gGIRuntimeTestCaptures, 3);
    // Lets the solver's submitted work end before the settings leave the table and are destroyed.
    m_Manager->GetUpdateManager()->Flush();
    SetManagerInTable(kManagerLightmapSettings, nullptr);
}

TEST_F(EnlightenRuntimeManagerTest, AreaLightsAreNeverSentSpotLightsAre)
{
    m_Manager->CreateUpdateManager();
    // The null pointer ends the variable list of component names and must stay last.
    GameObject* object = CreateGameObjectWithComponents(core::string("GI Light"), "Transform", "Light", nullptr);
    Light* light = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
    light->SetLightType(kLightArea);
    EXPECT_FALSE(m_Manager->SendLight(GIRuntimeTestHash(3, 3), *light));
    light->SetLightType(kLightSpot);
    light->SetSpotAngle(90.0f);
    // The key that was refused for the area light is accepted here, so a refusal does not block
    // later sends under the same hash.
    EXPECT_TRUE(m_Manager->SendLight(GIRuntimeTestHash(3, 3), *light));
    // An intensity whose converted colour overflows is never sent to the solver.
    light->SetIntensity(3.0e38f);
    // The intensity of 3.0e38 still fits a float, whose maximum is about 3.4e38; it is the
    // conversion to linear, with its power of 2.2, that overflows. The capture starts after the
    // light is set up, so it collects the messages of the send that follows.
    LogCapture log;
    EXPECT_FALSE(m_Manager->SendLight(GIRuntimeTestHash(4, 4), *light));
    // The whole captured text is compared, so a second message would fail the test as well as a
    // missing one.
    EXPECT_EQ(log.Messages(), "Realtime GI: light " + std::to_string(light->GetInstanceID()) +
                                  " has a colour or intensity that is not finite; it is not sent.\n");
    DestroyTestGameObject(object);
}

TEST_F(EnlightenRuntimeManagerTest, ChangingTheTiersCPUShareRecreatesTheUpdateManagerOnTheNextFrame)
{
    SettingsTestObject<GraphicsSettings> graphics;
    const auto setUsage = [&](int percent)
    {
        // All tiers get the same share, so the result does not depend on which tier is active.
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        {
            // The tier's settings are changed in a local copy and stored back, which keeps their
            // other values.
            TierGraphicsSettings settings = graphics->GetTierSettings(tier);
            settings.realtimeGICPUUsage = percent;
            graphics->SetTierSettings(tier, settings);
        }
    };
    setUsage(50);
    SetManagerInTable(kManagerGraphicsSettings, &*graphics);
    gGIRuntimeTestEnabled = true;
    m_Manager->CreateUpdateManager();
    EXPECT_EQ(m_Manager->GetWorkerThreadCount(), 2); // half of 4 processors
    // A frame without a change of share must keep the thread count.
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetWorkerThreadCount(), 2);

    // Each frame after a change runs on an update manager made for the new share.
    for (const auto& [percent, threads] : {std::pair{100, 4}, std::pair{0, 1}, std::pair{250, 4}})
    {
        setUsage(percent);
        // The change is noticed at once, but the update manager is replaced inside the next
        // Update. With 4 processors, 100 gives 4 threads, 0 gives the minimum of 1, and 250 counts
        // as 100 and gives 4 again.
        EXPECT_TRUE(m_Manager->NeedsUpdateManagerRecreate()) << percent;
        m_Manager->Update();
        EXPECT_EQ(m_Manager->GetWorkerThreadCount(), threads) << percent;
        EXPECT_FALSE(m_Manager->NeedsUpdateManagerRecreate()) << percent;
        // The update manager is fetched anew in each round, because Update may have replaced the
        // one from the round before; a pointer kept across frames could be stale.
        m_Manager->GetUpdateManager()->Flush();
    }
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
}

// The share is limited to the range 0 to 100, multiplied by the processor count and truncated, and
// the result is never below one thread.
TEST(EnlightenRuntimeFormulas, WorkerThreadCount)
{
    struct Case
    {
        int processors;
        int usage;
        int expected;
    };
    const Case cases[] = {
        {8, 0, 1},                // no share: one thread
        {8, -20, 1},              // negative: one thread
        {8, 25, 2},               // truncate(8 × 0.25)
        {8, 50, 4},  {8, 150, 8}, // above 100 counts as 100
        {1, 100, 1}, {6, 30, 1},  // truncate(1.8) = 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeGIWorkerThreadCount(c.processors, c.usage), c.expected) << c.processors << " " << c.usage;
}

TEST(EnlightenRuntimeFormulas, LightColourAndSpotCone)
{
    // Linear intensity off: each channel of intensity × colour × bounce goes from sRGB to linear, alpha does not.
    const ColorRGBAf sent = ComputeGILightColor(false, ColorRGBAf(9, 9, 9, 9), ColorRGBAf(1.0f, 0.02f, 0.5f, 0.5f), 2.0f, 1.0f);
    // Red is 2 × 1.0 = 2, above the sRGB range of 0 to 1, where the expected curve is a plain
    // power of 2.2. The final colour of 9s passed in is ignored in this mode.
    EXPECT_FLOAT_EQ(sent.r, std::pow(2.0f, 2.2f));
    // Green is 2 × 0.02 = 0.04, just under the sRGB threshold of 0.04045, so the straight part of
    // the curve applies: a division by 12.92.
    EXPECT_FLOAT_EQ(sent.g, 0.04f / 12.92f);
    EXPECT_FLOAT_EQ(sent.b, 1.0f);
    // Alpha is 2 × 0.5 = 1 without conversion, so it is scaled by the intensity like the other
    // channels.
    EXPECT_FLOAT_EQ(sent.a, 1.0f);
    // Linear intensity on: the final colour times the bounce intensity.
    const ColorRGBAf linear = ComputeGILightColor(true, ColorRGBAf(0.5f, 1.0f, 2.0f, 1.0f), ColorRGBAf(1, 1, 1, 1), 3.0f, 2.0f);
    // 0.5 × 2 = 1. The intensity of 3 does not enter, since the final colour already stands for
    // the light's output in this mode.
    EXPECT_FLOAT_EQ(linear.r, 1.0f);
    EXPECT_FLOAT_EQ(linear.b, 4.0f);
    // Half of 90 degrees has a tangent of 1, so the factor stands alone in the arctangent. The
    // result is in radians, about 1.247 or 71.4 degrees, while the cone angle goes in as degrees.
    EXPECT_FLOAT_EQ(ComputeGISpotInnerAngle(90.0f), 2.0f * std::atan(0.71875f));
}

TEST(EnlightenRuntimeFormulas, GIFolderOfAScenePath)
{
    // The extension is dropped and the GI folder is put in front of the last path component, so it
    // sits beside the scene.
    EXPECT_EQ(GetGIFolderFromScenePath("Jump.x"), core::string("GI/Jump"));
    EXPECT_EQ(GetGIFolderFromScenePath("Levels/Jump.x"), core::string("Levels/GI/Jump"));
    // An empty path gives an empty folder and not a bare GI folder.
    EXPECT_EQ(GetGIFolderFromScenePath(""), core::string());
}

// Two systems of one 64 × 64 atlas, at (0, 0) and (16, 8).
class EnlightenOutputSetTest : public EnlightenRuntimeManagerTest
{
protected:
    void SetUp() override
    {
        // The base set-up must run first, since it creates the manager and installs the fakes.
        EnlightenRuntimeManagerTest::SetUp();
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 64;
        // Output texture sets are looked up by this hash, so systems of the same atlas find the
        // same set.
        atlas.atlasHash = GIRuntimeTestHash(77, 77);
        m_Mapping.GetSystemAtlases().push_back(atlas);
        for (int i = 0; i < 2; ++i)
        {
            EnlightenSystemInformation system;
            system.atlasOffsetX = i * 16;
            system.atlasOffsetY = i * 8;
            // Input hashes start at 10 and radiosity hashes at 20, so a lookup with the wrong kind
            // of hash finds nothing.
            system.inputSystemHash = GIRuntimeTestHash(10 + i, 0);
            system.radiositySystemHash = GIRuntimeTestHash(20 + i, 0);
            m_Mapping.GetSystems().push_back(system);
        }
    }

    EnlightenSceneMapping m_Mapping;
};

TEST_F(EnlightenOutputSetTest, SystemsOfOneAtlasShareOneSet)
{
    // The test device samples no RGB9E5: RGBM output, 4 bytes per texel as well.
    SetGIIrradianceOutputFormat(kTexFormatRGBA32);
    m_Manager->CreateUpdateManager();
    HLRTManager* kit = static_cast<HLRTManager*>(m_Manager->GetUpdateManager());
    AtlasedSystem* systems[2];
    // Indexed by system, then by output kind.
    uint8_t* regions[2][2];
    for (int i = 0; i < 2; ++i)
    {
        gikit::InputWorkspace workspace;
        // The workspace ID has the same two words as the system's input hash in the mapping, which
        // ties the solver's system to its entry there.
        workspace.systemId = {static_cast<uint64_t>(10 + i), 0};
        systems[i] = static_cast<AtlasedSystem*>(kit->AllocateSystem(&workspace, nullptr, 1));
        for (int kind = 0; kind < 2; ++kind)
            regions[i][kind] = static_cast<uint8_t*>(
                m_Manager->GetSystemOutputRegion(GIRuntimeTestHash(10 + i, 0), systems[i], kind, m_Mapping));
    }
    GIOutputTextureSet* set = m_Manager->FindOutputTextureSet(GIRuntimeTestHash(77, 77));
    ASSERT_NE(set, nullptr);
    // Each region handed out takes one reference: two systems × two kinds = 4.
    EXPECT_EQ(set->refCount.load(), 4);
    EXPECT_EQ(systems[0]->outputTextures, set);
    // The region of (16, 8) in a 64 × 64 atlas of 4-byte texels: 8 rows of 256 bytes and 16 texels in.
    EXPECT_EQ(regions[1][0] - regions[0][0], 8 * 256 + 16 * 4);
    // The set names its textures by instance ID, so each use looks the object up and must allow
    // for null.
    auto* irradiance = dynamic_cast<Texture2D*>(InstanceIDToObject(set->textures[0]));
    ASSERT_NE(irradiance, nullptr);
    EXPECT_STREQ(irradiance->GetName(), "Korva GI (64x64) Irradiance RGBM");

    systems[1]->Release();
    // Releasing a system gives back the references of both its kinds, 4 - 2 = 2, and the textures
    // live on for the other system.
    EXPECT_EQ(set->refCount.load(), 2);
    EXPECT_NE(InstanceIDToObject(set->textures[0]), nullptr);
    // This gives back the last two references, so the set is not read after it.
    systems[0]->Release();
}

TEST_F(EnlightenOutputSetTest, SystemOutsideTheMappingGetsNoRegion)
{
    m_Manager->CreateUpdateManager();
    gikit::InputWorkspace workspace;
    workspace.systemId = {99, 0};
    auto* system = static_cast<AtlasedSystem*>(m_Manager->GetUpdateManager()->AllocateSystem(&workspace, nullptr, 1));
    // ID 99 is not in the mapping, so there is no atlas position to compute; the call returns null
    // and attaches no set to the system.
    EXPECT_EQ(m_Manager->GetSystemOutputRegion(GIRuntimeTestHash(99, 0), system, 0, m_Mapping), nullptr);
    EXPECT_EQ(system->outputTextures, nullptr);
    system->Release();
}

TEST_F(EnlightenOutputSetTest, TextureHashFollowsOutputUploads)
{
    // Uploads are part of the frame work, which is skipped while realtime GI is off.
    gGIRuntimeTestEnabled = true;
    SetGIIrradianceOutputFormat(kTexFormatRGBA32);
    m_Manager->CreateUpdateManager();
    gikit::InputWorkspace workspace;
    workspace.systemId = {10, 0};
    auto* system = static_cast<AtlasedSystem*>(m_Manager->GetUpdateManager()->AllocateSystem(&workspace, nullptr, 1));
    for (int kind = 0; kind < 2; ++kind)
        m_Manager->GetSystemOutputRegion(GIRuntimeTestHash(10, 0), system, kind, m_Mapping);
    const Hash128 system10 = GIRuntimeTestHash(10, 0);
    // Both hashes are taken before the first upload, so the comparison below isolates what the
    // upload changed.
    const Hash128 irradianceBefore = m_Manager->ComputeGITextureHash(system10, kGITextureIrradiance);
    const Hash128 bakedBefore = m_Manager->ComputeGITextureHash(system10, kGITextureBaked);
    m_Manager->Update(); // uploads the new (dirty) atlas texture
    EXPECT_EQ(m_Manager->GetOutputVersion(), 1u);
    // The irradiance hash changes with the upload although the system hash is the same, so a
    // holder of the old hash can tell that the texels are new.
    EXPECT_NE(m_Manager->ComputeGITextureHash(system10, kGITextureIrradiance), irradianceBefore);
    // The baked texture is not written by the runtime solver, so its hash must stay stable across
    // uploads.
    EXPECT_EQ(m_Manager->ComputeGITextureHash(system10, kGITextureBaked), bakedBefore);
    m_Manager->GetUpdateManager()->Flush();
    m_Manager->Update(); // nothing dirty: no upload
    EXPECT_EQ(m_Manager->GetOutputVersion(), 1u);
    system->Release();
}

TEST_F(EnlightenOutputSetTest, ConvergenceWaitsForPendingAndInvalidOutputsButNotDirectionalityOfNonDirectionalMaps)
{
    SetGIIrradianceOutputFormat(kTexFormatRGBA32);
    m_Manager->CreateUpdateManager(); // no lightmap settings: made for non-directional lightmaps
    gikit::InputWorkspace workspace;
    workspace.systemId = {10, 0};
    auto* system = static_cast<AtlasedSystem*>(m_Manager->GetUpdateManager()->AllocateSystem(&workspace, nullptr, 1));
    for (int kind = 0; kind < 2; ++kind)
        m_Manager->GetSystemOutputRegion(GIRuntimeTestHash(10, 0), system, kind, m_Mapping);
    // Takes the radiosity hash first and the input hash second. Convergence looks at recorded
    // systems; without this call the manager would have none and would report converged at once.
    m_Manager->RecordSystem(GIRuntimeTestHash(20, 0), GIRuntimeTestHash(10, 0), system);
    GIOutputTextureSet* set = system->outputTextures;
    ASSERT_NE(set, nullptr);
    // All three textures must exist before their flags mean anything, so a missing one stops the
    // test here.
    ASSERT_NE(InstanceIDToObject(set->textures[0]), nullptr);
    ASSERT_NE(InstanceIDToObject(set->textures[1]), nullptr);
    ASSERT_NE(InstanceIDToObject(set->textures[2]), nullptr);
    // Image 2 is settled first, so the table below depends on the flags of images 0 and 1 alone.
    set->dirty[2] = false; // the albedo image, uploaded
    set->valid[2] = true;

    struct Case
    {
        bool irradianceDirty, irradianceValid, directionalityDirty, directionalityValid, converged;
    };
    const Case cases[] = {
        {false, true, false, true, true},
        {true, true, false, true, false},   // irradiance upload pending
        {false, false, false, true, false}, // irradiance not written yet
        {false, true, true, false, true},   // directionality ignored for non-directional maps
    };
    for (const Case& c : cases)
    {
        // The flags are written directly and no frame runs in between, so each case sees exactly
        // the state it lists.
        set->dirty[0] = c.irradianceDirty;
        set->valid[0] = c.irradianceValid;
        set->dirty[1] = c.directionalityDirty;
        set->valid[1] = c.directionalityValid;
        EXPECT_EQ(m_Manager->IsConverged(), c.converged)
            << c.irradianceDirty << c.irradianceValid << c.directionalityDirty << c.directionalityValid;
    }
    set->dirty[2] = true; // a pending albedo image upload is waited for as well
    // The last case left irradiance clean and valid, so the pending albedo image is the sole cause
    // of this result.
    EXPECT_FALSE(m_Manager->IsConverged());
    // The record is removed, by its radiosity hash, before the system is released, so the manager
    // keeps no pointer to a released system.
    m_Manager->RemoveSystem(GIRuntimeTestHash(20, 0));
    system->Release();
}
} // namespace
