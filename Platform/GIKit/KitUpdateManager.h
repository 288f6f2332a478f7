// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GI kit's update manager: the systems, solution spaces and probe sets it solves, its worker thread that
// executes queued commands and solver updates in order, and the lights and environment the solver uses.
//
// Threads: every public operation is called on one owner thread (the engine's main thread). Commands (add and
// remove, albedo, lights, environment, properties, invalidation, solver updates) are queued and run on the
// manager's worker thread in queue order; Flush waits for all of them. Update runs each system's per-frame hook
// on the calling thread. The solver writes outputs through the systems' GPU texture updaters and probe output
// addresses from the worker (and the thread group's threads); the owner reads them after Flush or once the
// per-frame hook has taken them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/GIKit/KitTypes.h"

namespace gikit
{
/// Creation record of an update manager.
struct UpdateManagerProperties
{
    uint64_t reserved0 = 0;
    int32_t irradianceOutput = kIrradianceOutputRGB9E5; // IrradianceOutputCode
    int32_t reserved1 = 0;
    int32_t propertiesVersion = 1; // must be 1
    int32_t solveMode = 0;         // 0 irradiance only, 1 irradiance and directionality
    int32_t outputChannels = 4;    // must be 4
    int32_t reserved2[3] = {0, 0, 0};
    IThreadGroup* threadGroup = nullptr; // borrowed; null solves on the worker alone
    uint8_t reserved3[16] = {};
    int64_t workerAffinity = -1;
    int32_t reserved4 = 0;
    uint8_t reserved5[2] = {0, 0};
};

/// Solver properties the worker uses from its next update.
struct WorkerProperties
{
    int32_t maxOutstandingUpdates = 1;
    float indirectOutputScale = 1.0f; // scales environment and bounce
    float bounceScale = 0.9f;         // scales the bounce term
    float temporalCoherenceThreshold = 1.0f;
    float updateSpacing = 0.0625f; // kept, not used by this solver
    float reservedOne = 1.0f;
    float reservedZero = 0.0f;
    uint8_t flags = 60;
};

class MultithreadCpuUpdateManager;
class CpuSystem;

/// Where a system's outputs go, and their state. Made by AllocateSolutionSpace, owned by the system once set.
class SolutionSpace
{
public:
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    /// Any output solved into its texture but not yet taken. Owner thread.
    bool HasPendingOutputs() const;
    /// Marks pending outputs taken, records their validity and notifies their updaters. Owner thread.
    void TakePendingOutputs();
    bool IsOutputValid(int32_t kind) const;
    /// Solved the fixed number of iterations since the last input change and nothing pending.
    bool IsConverged() const;

private:
    friend class MultithreadCpuUpdateManager;
    friend class CpuSystem;
    friend struct SolverAccess;
    IGpuTexture* m_Outputs[kOutputKindCount] = {};
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_IrradianceOutput = kIrradianceOutputRGB9E5;
    CpuSystem* m_Owner = nullptr; // the system it is set on (owner thread)
    // The worker solves into the staging texels; the owner copies them to the updaters when it takes them, so
    // that texture memory is only touched on the owner thread.
    mutable std::mutex m_Mutex;
    std::vector<uint32_t> m_Staging[2];
    bool m_Pending[2] = {false, false};
    bool m_Valid[2] = {false, false};
    bool m_Rewrite = false; // hand the next solve's outputs over even when unchanged (InvalidateAll)
    std::atomic<int32_t> m_IterationsLeft{kConvergenceIterations};
};

/// Per-system averages the bounce uses.
struct AlbedoBuffer
{
    float average[3];
    uint32_t valid;
};
using EmissiveBuffer = AlbedoBuffer;
static_assert(sizeof(AlbedoBuffer) == 16);

/// A system of the solver. The runtime may derive from it (through the manager's creation hook) to add its
/// own per-frame work.
class CpuSystem : public Releasable
{
public:
    void Release() override;
    const Guid& GetId() const { return m_Id; }
    SolutionSpace* GetSolutionSpace() const { return m_Solution; }
    /// Takes ownership of the solution space; releases the previous one. Refuses (false, error "SetGpuTexture:
    /// incompatible texture format") a space whose irradiance texture does not accept its format. Owner thread;
    /// for an added system the solver takes the new space in queue order.
    bool SetSolutionSpace(SolutionSpace* solution);
    /// Solves the system needs before it counts as solved again (synchronous mode sets 1). Owner thread.
    void SetPendingSolveCount(int32_t count);
    int32_t GetPendingSolveCount() const;
    /// Called once per Update on the owner thread.
    virtual void OnFrame() {}

protected:
    CpuSystem() = default;
    ~CpuSystem() override;

private:
    friend class MultithreadCpuUpdateManager;
    friend struct SolverAccess;
    Guid m_Id;
    InputWorkspace m_Workspace;
    MultithreadCpuUpdateManager* m_Manager = nullptr; // set while added
    SolutionSpace* m_Solution = nullptr;              // owner thread's view; owned
    SolutionSpace* m_WorkerSolution = nullptr;        // the worker's view, set by a command
    std::atomic<int32_t> m_PendingSolves{0};
    // Worker-side state, written by commands.
    Guid m_EnvironmentId;
    AlbedoBuffer m_Albedo = {{0.0f, 0.0f, 0.0f}, 0};
    EmissiveBuffer m_Emissive = {{0.0f, 0.0f, 0.0f}, 0};
    float m_DirectAverage[3] = {0.0f, 0.0f, 0.0f};
};

/// A probe set: positions and where its spherical harmonics go.
class ProbeSet : public Releasable
{
public:
    void Release() override;
    const Guid& GetId() const { return m_Id; }
    /// Incremented each time Update copied new coefficients to the output. Any thread.
    uint32_t GetOutputVersion() const { return m_OutputVersion.load(std::memory_order_acquire); }

private:
    friend class MultithreadCpuUpdateManager;
    friend struct SolverAccess;
    Guid m_Id;
    Guid m_EnvironmentId;
    std::vector<float> m_Positions; // xyz per probe
    float* m_Output = nullptr;
    size_t m_OutputBytes = 0;
    std::atomic<uint32_t> m_OutputVersion{0};
    int32_t m_IterationsLeft = kConvergenceIterations; // worker side
    // Coefficients solved on the worker, copied to the output by the owner's Update.
    std::mutex m_Mutex;
    std::vector<float> m_Staging;
    bool m_StagingReady = false;
};

struct DirectionalLight
{
    Guid id;
    float direction[4]; // the light's forward axis: light travels along it
    float colour[4];
};
struct PointLight
{
    Guid id;
    float position[4];
    float colour[4];
    float range;
    const float* falloffTable; // kFalloffTableSize entries, borrowed until the light is removed
};
struct SpotLight
{
    Guid id;
    float position[4];
    float direction[4];
    float colour[4];
    float range;
    float outerAngle; // full cone angles in radians
    float innerAngle;
    const float* falloffTable;
};

/// Whether the kit accepts the properties (irradiance output 5 or 6, solve mode 0 or 1, version 1, 4 channels);
/// reports the error when it does not. Any thread.
bool AreUpdateManagerPropertiesSupported(const UpdateManagerProperties& properties);
/// Creates an update manager; null (error reported) for properties the kit does not accept. Release it through
/// Release. Owner thread.
MultithreadCpuUpdateManager* CreateUpdateManager(const UpdateManagerProperties& properties);

class MultithreadCpuUpdateManager : public Releasable
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    /// Stops the worker, releases every system, probe set and thread group use, frees itself.
    void Release() override;

    /// Copies probe coefficients solved so far to their outputs and runs each added system's OnFrame on the
    /// calling thread, then queues one solver update unless the outstanding updates reached the maximum.
    virtual void Update();
    /// Returns when the worker has run every command queued so far.
    void Flush();
    /// Stops the worker thread after the queued commands; later commands run at once on the caller.
    void StopWorker();
    bool IsUpdateQueueFull() const;

    bool HasSystem(const Guid& id) const;
    bool HasProbeSet(const Guid& id) const;

    /// A new system for the workspace (which must name a system and hold points inside nothing yet); null on
    /// failure. Made through the creation hook. `visibility` may be null. The caller adds or releases it.
    CpuSystem* AllocateSystem(const InputWorkspace* workspace, const VisibilityData* visibility, int32_t flags);
    /// A solution space for the core; `outputs` holds kOutputKindCount textures (null entries allowed, borrowed
    /// until given to a system). Null when the core's size is not positive or the code is unknown.
    SolutionSpace* AllocateSolutionSpace(const RadSystemCore* core, IGpuTexture* const* outputs, int32_t irradianceOutput);
    /// Releases `count` solution spaces and their textures.
    void ReleaseSolutionSpaces(SolutionSpace* const* spaces, int32_t count);
    /// False when a system with that identifier is already added; the manager then does not own it.
    bool AddSystem(CpuSystem* system);
    /// Removes and (on the worker) releases the system; unknown identifiers do nothing.
    void RemoveSystem(const Guid& id, int32_t flags);

    /// A probe set writing `outputBytes` at `output` (kProbeOutputBytes per probe); order must be 9. Null on a
    /// count that disagrees with the positions or an output too small.
    ProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int32_t flags, const float* positions, int32_t order, void* output,
                               size_t outputBytes);
    bool AddProbeSet(ProbeSet* probeSet);
    void RemoveProbeSet(const Guid& id, int32_t flags);

    void SetWorkerProperties(const WorkerProperties& properties);
    /// Every system and probe set solves again (-1: all), and the systems' next solve hands its outputs over
    /// even when they did not change.
    void InvalidateAll(int32_t which);
    /// The inputs changed: every system solves again.
    void InputChanged();
    void SetSystemEnvironment(const Guid& systemId, const Guid& environmentId);
    void SetProbeSetEnvironment(const Guid& probeSetId, const Guid& environmentId);
    /// The system's albedo and emissive buffers (copied when the command runs; null keeps the previous one).
    void SetSystemAlbedo(const Guid& systemId, const AlbedoBuffer* albedo, const EmissiveBuffer* emissive, int32_t flags);
    /// 6 × resolution² float4 texels, copied.
    void SetEnvironment(const Guid& id, int32_t resolution, const float* data);
    void ClearEnvironment(const Guid& id);
    void UpdateLight(const DirectionalLight& light);
    void UpdateLight(const PointLight& light);
    void UpdateLight(const SpotLight& light);
    void RemoveLight(const Guid& id);
    /// Copies each input point's lit colour (3 floats per point) into `out` (resized) when the command runs.
    void CopyInputLighting(const Guid& systemId, std::vector<float>* out);

    /// Commands and solver updates run so far (tests).
    uint64_t GetSolveCount() const { return m_SolveCount.load(); }

protected:
    ~MultithreadCpuUpdateManager() override;
    /// Creation hook for systems; the default makes a plain CpuSystem through the kit allocator.
    virtual CpuSystem* CreateCpuSystem();

private:
    friend struct SolverAccess;
    friend class CpuSystem;
    void Enqueue(std::function<void()> command);
    void WorkerLoop();
    void Solve();
    void InvalidateWorkerSide();

    UpdateManagerProperties m_Properties;
    // Owner-side registry.
    std::map<Guid, CpuSystem*> m_OwnerSystems;
    std::map<Guid, ProbeSet*> m_OwnerProbeSets;
    std::atomic<int32_t> m_Outstanding{0};
    std::atomic<int32_t> m_MaxOutstanding{1};
    std::atomic<uint64_t> m_SolveCount{0};
    // Worker-side state (touched by commands only).
    WorkerProperties m_Worker;
    std::map<Guid, CpuSystem*> m_Systems;
    std::map<Guid, ProbeSet*> m_ProbeSets;
    std::map<Guid, DirectionalLight> m_Directional;
    std::map<Guid, PointLight> m_Points;
    std::map<Guid, SpotLight> m_Spots;
    Guid m_EnvironmentId;
    float m_EnvironmentAverage[3] = {0.0f, 0.0f, 0.0f};
    bool m_HasEnvironment = false;
    bool m_ThreadGroupStarted = false;
    // The command queue.
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Commands;
    bool m_Busy = false;
    bool m_Quit = false;
    std::thread m_Thread;
};

/// Material data of a system: which instances may have dynamic emission.
struct MaterialData
{
    Guid systemId;
};

/// The dynamic material workspace: the emissive colour of dynamic instances.
struct MaterialWorkspace
{
    float emissiveColour[4];
    uint32_t dynamic;
    uint32_t reserved[3];
};
static_assert(sizeof(MaterialWorkspace) == 32);

struct TextureParams
{
    const void* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowStride = 0;
};

/// Output texture size of the core for `kind` (both kinds: the output size); false for a null core.
bool GetTextureSize(const RadSystemCore* core, int32_t kind, int32_t* outWidth, int32_t* outHeight);
/// The average of the RGBA8 albedo image (alpha 0 texels skipped) into `albedo`; false on bad parameters.
bool InitialiseAlbedoBufferFromTexture(MaterialWorkspace* workspace, const MaterialData* material, const TextureParams& texture,
                                       int32_t flags, AlbedoBuffer* albedo);
/// The average of the half-float RGBA emission image, or the workspace's dynamic colour when set; false on bad
/// parameters.
bool InitialiseEmissiveBufferFromTexture(MaterialWorkspace* workspace, const MaterialData* material, const TextureParams& texture,
                                         int32_t flags, EmissiveBuffer* emissive);
size_t CalcMaterialGuidsLookupWorkspaceSize(const MaterialData* material);
bool InitialiseMaterialEmissiveAsDynamic(MaterialWorkspace* workspace, const MaterialData* material, const Guid& instance,
                                         const Guid& wildcardA, const Guid& wildcardB, void* lookupWorkspace);
bool SetMaterialEmissiveColour(MaterialWorkspace* workspace, const MaterialData* material, const Guid& instance,
                               const Guid& wildcardA, const Guid& wildcardB, const float* colour, void* lookupWorkspace);
/// Nothing to do in this kit beyond checking the arguments (the buffers are complete once initialised).
bool UpdateAlbedoBuffer(MaterialWorkspace* workspace, const MaterialData* material, AlbedoBuffer* albedo);
bool UpdateEmissiveBuffer(MaterialWorkspace* workspace, const MaterialData* material, EmissiveBuffer* emissive);
int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);

/// The kit's default falloff table (linear fall from 1 at the light to 0 at its range).
void GetDefaultFalloffTable(float* outTable);
/// Attenuation at distance / range = `normalizedDistance` from the table (see the README).
float SampleFalloffTable(const float* table, float normalizedDistance);
uint32_t EncodeRGB9E5(float r, float g, float b);
void DecodeRGB9E5(uint32_t value, float* outRgb);
/// RGBM with the range 5: the alpha holds max(r, g, b) / 5 rounded up, the colour the rest.
uint32_t EncodeRGBM(float r, float g, float b);
void DecodeRGBM(uint32_t value, float* outRgb);
} // namespace gikit
