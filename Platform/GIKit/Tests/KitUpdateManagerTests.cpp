// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/GIKit/KitUpdateManager.h"

namespace
{
// Messages the kit reported during the running test. It is global because the sink is a plain
// function with no user pointer, and SetUp empties it between tests.
std::vector<std::string> gKitTestErrors;
std::mutex gKitTestErrorsMutex;

// Copies the text into the list, so the message pointer need not stay valid after the call. The
// lock keeps the list whole if two threads report at once.
void KitTestErrorSink(const char* message)
{
    std::lock_guard<std::mutex> lock(gKitTestErrorsMutex);
    gKitTestErrors.emplace_back(message);
}

/// A view into a test-owned texel buffer, counting its commits and releases.
class TestUpdater final : public gikit::IGpuTextureUpdater
{
public:
    // The texel buffer and the release counter are borrowed from the test and must outlive the
    // updater.
    TestUpdater(int32_t format, int32_t pitch, void* data, int* releases)
        : m_Format(format), m_Pitch(pitch), m_Data(data), m_Releases(releases)
    {
    }
    void Release() override
    {
        // Counted before the object goes away. The counter belongs to the fixture, so tests can
        // still read it afterwards.
        ++*m_Releases;
        delete this;
    }
    void* GetTextureData() override { return m_Data; }
    int32_t GetRowPitch() override { return m_Pitch; }
    int32_t GetDepthPitch() override { return 0; }
    bool Lock() override { return true; }
    void Unlock() override {}
    void BeginCommit() override {}
    void EndCommit() override { ++commits; }
    void Invalidate() override {}
    // Accepts exactly the one format it was made with, which lets a test provoke the refusal in
    // SetSolutionSpace.
    bool IsFormatCompatible(int32_t format) override { return format == m_Format; }
    int commits = 0;

private:
    int32_t m_Format;
    int32_t m_Pitch;
    void* m_Data;
    int* m_Releases;
};

class TestTexture final : public gikit::IGpuTexture
{
public:
    explicit TestTexture(TestUpdater* updater) : m_Updater(updater) {}
    void Release() override
    {
        // The texture owns its updater, so releasing one texture adds one to the release counter.
        m_Updater->Release();
        delete this;
    }
    gikit::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    TestUpdater* m_Updater;
};

/// Runs each task on a thread of its own (fork-join) and records the calls; Run can be held at its start.
class TestThreadGroup final : public gikit::IThreadGroup
{
public:
    explicit TestThreadGroup(int32_t threads) : m_Threads(threads) {}
    // Nothing to free: the tests keep the group on their stack and it ends with their scope.
    void Release() override {}
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    int32_t GetThreadCount() override { return m_Threads; }
    // Reads one task per thread, so the array must hold at least as many entries as GetThreadCount
    // reports. It returns after all of them have finished.
    void Run(const gikit::Task* tasks) override
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Waiting on the flag rather than on the bare notification means a gate opened before
            // Run arrives is not missed.
            m_Gate.wait(lock, [this] { return m_Open; });
        }
        // Counted after the gate, so a call that is still held does not show up in the number.
        runs.fetch_add(1);
        std::vector<std::thread> workers;
        // The lambda takes a copy of the task, so the thread does not read the caller's array.
        for (int32_t i = 0; i < m_Threads; ++i)
            workers.emplace_back([task = tasks[i]] { gikit::RunTaskToCompletion(task); });
        for (std::thread& worker : workers)
            worker.join();
    }
    void SetOpen(bool open)
    {
        // The flag changes under the mutex that the wait uses; otherwise a Run between its check
        // and its sleep could miss the wake-up and hang.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = open;
        m_Gate.notify_all();
    }
    // The counters are atomic because the manager's worker calls Run while the test thread may be
    // reading.
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> runs{0};

private:
    int32_t m_Threads;
    std::mutex m_Mutex;
    std::condition_variable m_Gate;
    // Open by default, so a test that never touches the gate runs straight through.
    bool m_Open = true;
};

// Atomic because a removed system is released on the manager's worker while the test reads the
// count on its own thread.
std::atomic<int> gKitTestSystemsDestroyed{0};

// Uses the creation hook to hand out systems that count their own destruction, so tests can tell
// when the worker has really let go of one.
class CountingManager final : public gikit::MultithreadCpuUpdateManager
{
public:
    using MultithreadCpuUpdateManager::MultithreadCpuUpdateManager;

protected:
    gikit::CpuSystem* CreateCpuSystem() override
    {
        struct CountingSystem final : gikit::CpuSystem
        {
            // The body runs before the base destructor, so the count rises before the base part is
            // torn down.
            ~CountingSystem() override { gKitTestSystemsDestroyed.fetch_add(1); }
            void Release() override
            {
                // The object was built with placement new in a block of the kit allocator, so it
                // is destroyed by hand and the block returned with the tag it was allocated under.
                // A plain delete would give the memory to the wrong heap.
                this->~CountingSystem();
                gikit::GetAllocator().Free(this, "CountingSystem");
            }
            void OnFrame() override { ++frames; }
            int frames = 0;
        };
        void* block = gikit::GetAllocator().Allocate(sizeof(CountingSystem), 16, "CountingSystem");
        return new (block) CountingSystem();
    }
};

const gikit::Guid kKitTestSystem{0x10, 0x20};
const gikit::Guid kKitTestEnvironment{0, 8};

class GIKitManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These globals live as long as the process, so leftovers from an earlier test would break
        // the exact counts checked later.
        gKitTestErrors.clear();
        gKitTestSystemsDestroyed = 0;
        gikit::SetErrorSink(&KitTestErrorSink);
    }
    void TearDown() override
    {
        // Tests that release the manager themselves set the pointer to null, which avoids a second
        // release here. Releasing now also stops the worker before the fixture's texel arrays are
        // destroyed.
        if (m_Manager != nullptr)
            m_Manager->Release();
        // Detached after the release, so errors reported during shutdown still reach the sink.
        gikit::SetErrorSink(nullptr);
    }

    // Builds the counting subclass directly, since CreateUpdateManager would not return one. The
    // group is borrowed and has to outlive the manager.
    void Create(int32_t irradianceOutput, int32_t solveMode, gikit::IThreadGroup* group = nullptr)
    {
        gikit::UpdateManagerProperties properties;
        properties.irradianceOutput = irradianceOutput;
        properties.solveMode = solveMode;
        properties.threadGroup = group;
        // The manager frees itself in Release, so its block must come from the kit allocator.
        void* block = gikit::GetAllocator().Allocate(sizeof(CountingManager), 16, "test");
        m_Manager = new (block) CountingManager(properties);
        gikit::WorkerProperties worker;
        // Two updates may be outstanding. The thread group test relies on this number to fill the
        // queue.
        worker.maxOutstandingUpdates = 2;
        m_Manager->SetWorkerProperties(worker);
    }

    /// A 2 × 1 floor (normals up) at x = 0 and x = 1, with texture adapters over m_Irradiance / m_Direction.
    gikit::CpuSystem* AddFloor(const gikit::Guid& id, int32_t irradianceFormat)
    {
        gikit::InputWorkspace workspace;
        workspace.systemId = id;
        workspace.points.push_back({{0, 0, 0}, {0, 1, 0}, 0, 0});
        // This point lands in the second texel: the light test finds the brightness at x = 1 in
        // m_Irradiance[1].
        workspace.points.push_back({{1, 0, 0}, {0, 1, 0}, 1, 0});
        gikit::CpuSystem* system = m_Manager->AllocateSystem(&workspace, nullptr, 1);
        EXPECT_NE(system, nullptr);
        // The row pitch of 8 bytes is two 32-bit texels. The two remaining output kinds are left
        // null, which the kit allows.
        gikit::IGpuTexture* outputs[gikit::kOutputKindCount] = {
            new TestTexture(new TestUpdater(irradianceFormat, 8, m_Irradiance, &m_Releases)),
            new TestTexture(new TestUpdater(gikit::kTextureFormatRGBA8, 8, m_Direction, &m_Releases)), nullptr, nullptr};
        // Kept so that the test can release them, because the kit does not take over the textures.
        m_Textures.assign(outputs, outputs + 2);
        const gikit::RadSystemCore core{id, 2, 1};
        // The output code has to agree with the texture's format or SetSolutionSpace refuses the
        // space. Any format other than RGB9E5 is treated as RGBM.
        const int32_t code =
            irradianceFormat == gikit::kTextureFormatRGB9E5 ? gikit::kIrradianceOutputRGB9E5 : gikit::kIrradianceOutputRGBM;
        gikit::SolutionSpace* space = m_Manager->AllocateSolutionSpace(&core, outputs, code);
        EXPECT_NE(space, nullptr);
        // Set before AddSystem, so the system is complete when it reaches the worker. The reverse
        // order has a test of its own further down.
        EXPECT_TRUE(system->SetSolutionSpace(space));
        EXPECT_TRUE(m_Manager->AddSystem(system));
        return system;
    }

    // Queues a complete scene: a uniform environment, one light shining straight down and a grey
    // albedo for the test system. No emissive buffer is given.
    void SendScene(const float* lightColour, const float* environment, float albedo)
    {
        // Six faces of 8 × 8 texels with 4 floats, 1536 in all. The loop fills three floats per
        // texel and leaves the fourth at 0.
        std::vector<float> cube(6 * 8 * 8 * 4);
        for (size_t t = 0; t < cube.size(); t += 4)
            std::memcpy(&cube[t], environment, 3 * sizeof(float));
        m_Manager->SetEnvironment(kKitTestEnvironment, 8, cube.data());
        // Tests reuse the identifier {1, 1} to replace or remove this light. Pointing down at
        // upward normals gives n·L = 1, so the floor receives the full colour.
        gikit::DirectionalLight light{{1, 1}, {0, -1, 0, 0}, {lightColour[0], lightColour[1], lightColour[2], 1}};
        m_Manager->UpdateLight(light);
        const gikit::AlbedoBuffer buffer{{albedo, albedo, albedo}, 1};
        m_Manager->SetSystemAlbedo(kKitTestSystem, &buffer, nullptr, 1);
        // Sent last: commands run in queue order, so the solve it asks for sees the whole scene.
        m_Manager->InputChanged();
    }

    /// One update, waited for, and its outputs taken.
    void Frame(gikit::CpuSystem* system)
    {
        // The order matters. Update queues the solve, Flush waits until the worker has filled the
        // staging texels, and taking them copies them into the fixture's arrays. Without the Flush
        // the check below could run before the solve had finished.
        m_Manager->Update();
        m_Manager->Flush();
        if (system->GetSolutionSpace()->HasPendingOutputs())
            system->GetSolutionSpace()->TakePendingOutputs();
    }

    // Valid for RGB9E5 outputs; the RGBM test decodes its texels itself.
    void Texel(int index, float* rgb) const { gikit::DecodeRGB9E5(m_Irradiance[index], rgb); }

    gikit::MultithreadCpuUpdateManager* m_Manager = nullptr;
    // The memory behind the textures. It changes when pending outputs are taken, not while the
    // worker solves, so tests can read it without a lock.
    uint32_t m_Irradiance[2] = {0, 0};
    uint32_t m_Direction[2] = {0, 0};
    int m_Releases = 0;
    std::vector<gikit::IGpuTexture*> m_Textures;
};

TEST_F(GIKitManagerTest, AddAndRemoveSystems)
{
    Create(gikit::kIrradianceOutputRGB9E5, 0);
    gikit::CpuSystem* system = AddFloor(kKitTestSystem, gikit::kTextureFormatRGB9E5);
    EXPECT_TRUE(m_Manager->HasSystem(kKitTestSystem));
    // The same identifier is refused while added.
    gikit::InputWorkspace workspace;
    // The workspace has no points, which does not stop the allocation; the clash of identifiers
    // shows up in AddSystem.
    workspace.systemId = kKitTestSystem;
    gikit::CpuSystem* twin = m_Manager->AllocateSystem(&workspace, nullptr, 1);
    EXPECT_FALSE(m_Manager->AddSystem(twin));
    // A refused system still belongs to the caller, so the test releases it and the count becomes
    // 1.
    twin->Release();
    EXPECT_EQ(gKitTestSystemsDestroyed, 1);

    // Puts a solve in the queue ahead of the removal, so the system has to survive until that
    // solve is done.
    m_Manager->Update();
    gikit::SolutionSpace* space = system->GetSolutionSpace();
    // The space is released while still set on the system. The system's own destruction later must
    // not release it a second time.
    m_Manager->ReleaseSolutionSpaces(&space, 1);
    m_Manager->RemoveSystem(kKitTestSystem, 0);
    // The owner's registry changes during the call itself. The object goes later, on the worker,
    // which is why its count is read after the Flush.
    EXPECT_FALSE(m_Manager->HasSystem(kKitTestSystem));
    m_Manager->Flush();
    // The refused twin and the removed system.
    EXPECT_EQ(gKitTestSystemsDestroyed, 2);
    // The kit never releases the output textures: their owner does.
    EXPECT_EQ(m_Releases, 0);
    for (gikit::IGpuTexture* texture : m_Textures)
        texture->Release();
    EXPECT_EQ(m_Releases, 2);
}

TEST_F(GIKitManagerTest, EverySolveWritesDirectEnvironmentAndBounceAndConvergesAfterTheSecond)
{
    // Solve mode 1 adds the directionality output that is checked below.
    Create(gikit::kIrradianceOutputRGB9E5, 1);
    gikit::CpuSystem* system = AddFloor(kKitTestSystem, gikit::kTextureFormatRGB9E5);
    const float light[3] = {1.0f, 0.5f, 0.25f};
    const float environment[3] = {0.1f, 0.2f, 0.3f};
    SendScene(light, environment, 0.5f);

    Frame(system);
    // Convergence takes a second solve, even though the first already holds the final values.
    EXPECT_FALSE(system->GetSolutionSpace()->IsConverged());
    EXPECT_TRUE(system->GetSolutionSpace()->IsOutputValid(gikit::kOutputIrradiance));
    float rgb[3];
    Texel(1, rgb);
    // Direct (n·L = 1) + environment + 0.9 × albedo 0.5 × the average direct light, from the first solve on.
    EXPECT_NEAR(rgb[0], 1.0f + 0.1f + 0.9f * 0.5f * 1.0f, 0.005f);
    EXPECT_NEAR(rgb[1], 0.5f + 0.2f + 0.9f * 0.5f * 0.5f, 0.005f);
    EXPECT_NEAR(rgb[2], 0.25f + 0.3f + 0.9f * 0.5f * 0.25f, 0.005f);
    // Directionality: straight up, all of the light direct-share (alpha) below 1 because of the indirect part.
    EXPECT_EQ(m_Direction[0] & 0xffffffu, 0x80ff80u);
    EXPECT_TRUE(system->GetSolutionSpace()->IsOutputValid(gikit::kOutputDirectionality));

    // The second solve finds the same texels: converged, nothing handed over again.
    const uint32_t solved = m_Irradiance[0];
    // Clearing the texel turns it into a marker: it stays 0 unless the kit copies its outputs
    // again.
    m_Irradiance[0] = 0;
    // Written out instead of calling Frame, which would take any pending outputs and hide what the
    // next check looks for.
    m_Manager->Update();
    m_Manager->Flush();
    EXPECT_FALSE(system->GetSolutionSpace()->HasPendingOutputs());
    EXPECT_TRUE(system->GetSolutionSpace()->IsConverged());
    EXPECT_EQ(m_Irradiance[0], 0u);

    // Converged: further updates write nothing, even a pending solve that finds nothing changed.
    system->SetPendingSolveCount(1);
    Frame(system);
    EXPECT_EQ(system->GetPendingSolveCount(), 0);
    EXPECT_EQ(m_Irradiance[0], 0u);
    // InvalidateAll hands the unchanged texels over once more (a texture that was made again gets them).
    m_Manager->InvalidateAll(-1);
    Frame(system);
    EXPECT_EQ(m_Irradiance[0], solved);
    // Guards the comparison above: had the solved texel been 0, the cleared marker would have
    // matched it without any copy.
    EXPECT_NE(solved, 0u);
    for (gikit::IGpuTexture* texture : m_Textures)
        texture->Release();
    m_Textures.clear();
    m_Manager->RemoveSystem(kKitTestSystem, 0);
}

// A light that moves keeps the bounce: the first solve after the change already holds the new direct light and the
// bounce of the new direct average.
TEST_F(GIKitManagerTest, TheFirstSolveAfterALightMovesHoldsItsNewBounce)
{
    Create(gikit::kIrradianceOutputRGB9E5, 0);
    gikit::CpuSystem* system = AddFloor(kKitTestSystem, gikit::kTextureFormatRGB9E5);
    const float light[3] = {1.0f, 0.5f, 0.25f};
    const float environment[3] = {0.1f, 0.2f, 0.3f};
    SendScene(light, environment, 0.5f);
    // Two frames bring the system to convergence, so that the change below starts from a settled
    // state.
    Frame(system);
    Frame(system);
    ASSERT_TRUE(system->GetSolutionSpace()->IsConverged());

    // Turned 60 degrees from straight down: n·L = 0.5 on the floor.
    m_Manager->UpdateLight(gikit::DirectionalLight{{1, 1}, {0.0f, -0.5f, 0.8660254f, 0}, {light[0], light[1], light[2], 1}});
    m_Manager->InputChanged();
    // A single solve on purpose; with two, a bounce that lagged one solve behind would go
    // unnoticed.
    Frame(system);
    // InputChanged started the count of iterations again, so one solve is not enough to converge.
    EXPECT_FALSE(system->GetSolutionSpace()->IsConverged());
    float rgb[3];
    Texel(0, rgb);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(rgb[c], 0.5f * light[c] + environment[c] + 0.9f * 0.5f * 0.5f * light[c], 0.005f) << c;
    for (gikit::IGpuTexture* texture : m_Textures)
        texture->Release();
    m_Textures.clear();
    m_Manager->RemoveSystem(kKitTestSystem, 0);
}

TEST_F(GIKitManagerTest, LightsAndEnvironmentChangesSolveAgain)
{
    Create(gikit::kIrradianceOutputRGBM, 0);
    gikit::CpuSystem* system = AddFloor(kKitTestSystem, gikit::kTextureFormatRGBA8);
    const float light[3] = {1.0f, 1.0f, 1.0f};
    const float black[3] = {0.0f, 0.0f, 0.0f};
    // A black environment and zero albedo leave the direct light alone, so the expected value is
    // simply the light colour.
    SendScene(light, black, 0.0f);
    Frame(system);
    Frame(system);
    float rgb[3];
    gikit::DecodeRGBM(m_Irradiance[0], rgb);
    EXPECT_NEAR(rgb[0], 1.0f, 0.02f);

    // A point light above x = 1 at half its range, the directional light removed and the environment cleared.
    float table[gikit::kFalloffTableSize];
    gikit::GetDefaultFalloffTable(table);
    m_Manager->RemoveLight({1, 1});
    // The light stands 2 above the point at x = 1 and its range is 4, so the normalised distance
    // is 0.5 and n·L is 1 there.
    m_Manager->UpdateLight(gikit::PointLight{{2, 2}, {1, 2, 0, 1}, {2, 2, 2, 1}, 4.0f, table});
    m_Manager->ClearEnvironment(kKitTestEnvironment);
    m_Manager->InputChanged();
    Frame(system);
    Frame(system);
    const float atBelow = 2.0f * gikit::SampleFalloffTable(table, 0.5f);
    gikit::DecodeRGBM(m_Irradiance[1], rgb);
    EXPECT_NEAR(rgb[0], atBelow, 0.03f);
    // The point beside it gets the light at a slant: (0, 0, 0) → (1, 2, 0), distance √5, n·L = 2/√5.
    const float slanted = 2.0f * gikit::SampleFalloffTable(table, std::sqrt(5.0f) / 4.0f) * 2.0f / std::sqrt(5.0f);
    gikit::DecodeRGBM(m_Irradiance[0], rgb);
    EXPECT_NEAR(rgb[0], slanted, 0.03f);

    // A 90° spot light pointing away from the floor lights nothing.
    m_Manager->RemoveLight({2, 2});
    // It stands above the floor but faces up, so the floor lies directly behind it, outside the
    // cone of 45° to either side of the axis.
    m_Manager->UpdateLight(gikit::SpotLight{{3, 3}, {0, 2, 0, 1}, {0, 1, 0, 0}, {1, 1, 1, 1}, 10.0f, 1.5707964f, 1.2f, table});
    m_Manager->InputChanged();
    Frame(system);
    Frame(system);
    // Exactly 0 works because RGBM packs black as a zero word. Both texels were lit before, so
    // this also shows that the dark result was written over them.
    EXPECT_EQ(m_Irradiance[0], 0u);
    EXPECT_EQ(m_Irradiance[1], 0u);
    for (gikit::IGpuTexture* texture : m_Textures)
        texture->Release();
    m_Textures.clear();
    m_Manager->RemoveSystem(kKitTestSystem, 0);
}

TEST_F(GIKitManagerTest, IncompatibleIrradianceTextureIsRefused)
{
    Create(gikit::kIrradianceOutputRGB9E5, 0);
    gikit::InputWorkspace workspace;
    workspace.systemId = kKitTestSystem;
    gikit::CpuSystem* system = m_Manager->AllocateSystem(&workspace, nullptr, 1);
    // The texture accepts RGBA8 while the space below is made for RGB9E5 output.
    gikit::IGpuTexture* outputs[gikit::kOutputKindCount] = {
        new TestTexture(new TestUpdater(gikit::kTextureFormatRGBA8, 8, m_Irradiance, &m_Releases)), nullptr, nullptr, nullptr};
    const gikit::RadSystemCore core{kKitTestSystem, 2, 1};
    // Allocation does not check the format, so the space is created; the mismatch is found when it
    // is given to a system.
    gikit::SolutionSpace* space = m_Manager->AllocateSolutionSpace(&core, outputs, gikit::kIrradianceOutputRGB9E5);
    EXPECT_FALSE(system->SetSolutionSpace(space));
    // ASSERT, because the next line reads the first message and there must be one.
    ASSERT_EQ(gKitTestErrors.size(), 1u);
    EXPECT_EQ(gKitTestErrors[0], "SetGpuTexture: incompatible texture format");
    // A refused space is not owned by the system, so the test releases it itself.
    m_Manager->ReleaseSolutionSpaces(&space, 1);
    system->Release();
    outputs[0]->Release();
    // Sizes that are not positive get no solution space.
    const gikit::RadSystemCore empty{kKitTestSystem, 0, 4};
    EXPECT_EQ(m_Manager->AllocateSolutionSpace(&empty, outputs, gikit::kIrradianceOutputRGB9E5), nullptr);
}

TEST_F(GIKitManagerTest, ProbeSetsReceiveSphericalHarmonics)
{
    Create(gikit::kIrradianceOutputRGB9E5, 0);
    // Two probes with 9 coefficients for 3 channels. The -1 filling shows which values were really
    // written, since a correct 0 differs from it.
    std::vector<float> output(2 * 27, -1.0f);
    const float positions[] = {0, 0, 0, 5, 0, 0};
    const gikit::RadProbeSetCore core{{7, 7}, 2};
    // Too small an output is refused.
    EXPECT_EQ(m_Manager->AllocateProbeSet(&core, 0, positions, 9, output.data(), 107), nullptr);
    gikit::ProbeSet* probes = m_Manager->AllocateProbeSet(&core, 0, positions, 9, output.data(), output.size() * sizeof(float));
    ASSERT_NE(probes, nullptr);
    ASSERT_TRUE(m_Manager->AddProbeSet(probes));
    EXPECT_FALSE(m_Manager->AddProbeSet(probes));
    EXPECT_TRUE(m_Manager->HasProbeSet({7, 7}));
    m_Manager->UpdateLight(gikit::DirectionalLight{{1, 1}, {0, -1, 0, 0}, {1, 0, 0, 1}});
    m_Manager->InputChanged();
    m_Manager->Update();
    m_Manager->Flush();
    // The solve has finished by now, but its coefficients wait in staging.
    EXPECT_EQ(probes->GetOutputVersion(), 0u); // copied by the next update only
    // Copying comes before the new solve is queued, so this call delivers the result of the
    // previous update without a Flush.
    m_Manager->Update();
    EXPECT_EQ(probes->GetOutputVersion(), 1u);
    // Red: the light from straight above projected; green and blue: nothing.
    EXPECT_NEAR(output[0], 0.2820948f, 1e-6f);
    EXPECT_NEAR(output[1], 0.48860252f, 1e-6f);
    EXPECT_NEAR(output[2], 0.0f, 1e-6f);
    EXPECT_NEAR(output[6], -0.31539157f, 1e-6f);
    // The first green coefficient. The layout is nine values per channel, one channel after the
    // other, and the 0 has replaced the -1.
    EXPECT_EQ(output[9], 0.0f);
    // The second probe starts 27 floats on. It matches the first because a directional light does
    // not depend on position.
    EXPECT_NEAR(output[27], 0.2820948f, 1e-6f);
    m_Manager->RemoveProbeSet({7, 7}, 0);
    EXPECT_FALSE(m_Manager->HasProbeSet({7, 7}));
}

TEST_F(GIKitManagerTest, ThreadGroupRunsTheSolveAndBoundsOutstandingUpdates)
{
    // Lives on this test's stack and is used by the worker, so the manager has to be released
    // before the test returns.
    TestThreadGroup group(3);
    Create(gikit::kIrradianceOutputRGB9E5, 0, &group);
    gikit::CpuSystem* system = AddFloor(kKitTestSystem, gikit::kTextureFormatRGB9E5);
    // With the gate closed the worker stops inside its first solve, so neither update can finish
    // and the queue state below does not depend on timing.
    group.SetOpen(false);
    m_Manager->Update();
    m_Manager->Update();
    EXPECT_TRUE(m_Manager->IsUpdateQueueFull());
    m_Manager->Update(); // skipped: two are outstanding
    // Must come before the Flush, which would otherwise wait forever for a solve that is held at
    // the gate.
    group.SetOpen(true);
    m_Manager->Flush();
    EXPECT_FALSE(m_Manager->IsUpdateQueueFull());
    // The third update was dropped, not postponed: opening the gate does not bring it back.
    EXPECT_EQ(m_Manager->GetSolveCount(), 2u);
    // The group is started once and then used for both solves.
    EXPECT_EQ(group.starts, 1);
    EXPECT_EQ(group.runs, 2);
    // This test does not go through Frame, so nobody has taken the outputs yet.
    EXPECT_TRUE(system->GetSolutionSpace()->HasPendingOutputs());
    // Released here rather than in TearDown, which runs after the group is gone. The null pointer
    // tells TearDown to leave it alone.
    m_Manager->Release();
    m_Manager = nullptr;
    EXPECT_EQ(group.stops, 1);
    for (gikit::IGpuTexture* texture : m_Textures)
        texture->Release();
}

TEST_F(GIKitManagerTest, SolutionSpaceGivenAfterAddingIsTakenInQueueOrder)
{
    TestThreadGroup group(2);
    Create(gikit::kIrradianceOutputRGB9E5, 0, &group);
    gikit::InputWorkspace workspace;
    workspace.systemId = kKitTestSystem;
    workspace.points.push_back({{0, 0, 0}, {0, 1, 0}, 0, 0});
    gikit::CpuSystem* system = m_Manager->AllocateSystem(&workspace, nullptr, 1);
    // Added without a solution space, so updates have to cope with a system that has nowhere to
    // write.
    ASSERT_TRUE(m_Manager->AddSystem(system));
    m_Manager->UpdateLight(gikit::DirectionalLight{{1, 1}, {0, -1, 0, 0}, {1, 1, 1, 1}});
    m_Manager->InputChanged();
    m_Manager->Update(); // solving (nothing yet) while the space arrives
    gikit::IGpuTexture* outputs[gikit::kOutputKindCount] = {
        new TestTexture(new TestUpdater(gikit::kTextureFormatRGB9E5, 8, m_Irradiance, &m_Releases)), nullptr, nullptr, nullptr};
    const gikit::RadSystemCore core{kKitTestSystem, 2, 1};
    // On an added system this queues a command, so a solve that is already running keeps its old
    // view and later ones use the new space.
    ASSERT_TRUE(system->SetSolutionSpace(m_Manager->AllocateSolutionSpace(&core, outputs, gikit::kIrradianceOutputRGB9E5)));
    // Asks for new solves now that there is a space to write to, whatever the update above did
    // without one.
    m_Manager->InputChanged();
    Frame(system);
    Frame(system);
    float rgb[3];
    Texel(0, rgb);
    // No environment or albedo was set, so the direct light at n·L = 1 is all there is.
    EXPECT_NEAR(rgb[0], 1.0f, 0.005f);
    // The group is local to this test, so the manager must go first here too.
    m_Manager->Release();
    m_Manager = nullptr;
    outputs[0]->Release();
}

TEST_F(GIKitManagerTest, UnsupportedPropertiesAreRefused)
{
    gikit::UpdateManagerProperties properties;
    // The kit accepts the codes 5 and 6, so 7 is just outside.
    properties.irradianceOutput = 7;
    EXPECT_EQ(gikit::CreateUpdateManager(properties), nullptr);
    ASSERT_EQ(gKitTestErrors.size(), 1u);
    EXPECT_NE(gKitTestErrors[0].find("unsupported properties"), std::string::npos);
    // The other fields keep their values, which shows that the code alone caused the refusal.
    properties.irradianceOutput = gikit::kIrradianceOutputRGBM;
    gikit::MultithreadCpuUpdateManager* manager = gikit::CreateUpdateManager(properties);
    ASSERT_NE(manager, nullptr);
    manager->Release();
}

TEST_F(GIKitManagerTest, StoppedWorkerRunsCommandsOnTheCaller)
{
    Create(gikit::kIrradianceOutputRGB9E5, 0);
    gikit::CpuSystem* system = AddFloor(kKitTestSystem, gikit::kTextureFormatRGB9E5);
    // From here on commands run inside the call that issues them, so Update has already solved
    // when it returns and the Flush in Frame has nothing to wait for.
    m_Manager->StopWorker();
    const float light[3] = {1.0f, 1.0f, 1.0f};
    const float black[3] = {0.0f, 0.0f, 0.0f};
    SendScene(light, black, 0.0f);
    Frame(system);
    float rgb[3];
    Texel(0, rgb);
    EXPECT_NEAR(rgb[0], 1.0f, 0.005f);
    std::vector<float> lit;
    // Runs at once because the worker is stopped. With a live worker the vector would be filled
    // later and a Flush would be needed before reading it.
    m_Manager->CopyInputLighting(kKitTestSystem, &lit);
    // Two points with 3 floats each; index 3 is the red of the second point.
    ASSERT_EQ(lit.size(), 6u);
    EXPECT_FLOAT_EQ(lit[3], 1.0f);
    // A null workspace counts as having no points.
    EXPECT_EQ(gikit::GetNumberOfPointsInInputWorkspace(nullptr), 0);
    for (gikit::IGpuTexture* texture : m_Textures)
        texture->Release();
}
} // namespace
