// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The realtime GI runtime: one EnlightenRuntimeManager per process (GetGIRuntime) that keeps the GI kit's
// update manager (HLRTManager with its HLRTThreadGroup) fed with systems, albedo and emission, lights and the
// environment, and turns its output into the atlas textures the renderers sample. Runs once per frame in the
// player-loop step "PostLateUpdate/EnlightenRuntimeUpdate" (after renderer updates, before skinning and camera
// rendering); the convergence test decides whether output textures upload.
//
// Threads: every operation on the main thread. The kit's worker and thread-group threads solve into the kit's
// staging memory; outputs reach the atlas textures and probe output in the systems' per-frame hook, on the main
// thread inside the kit's update. Output set reference counts are atomic (systems die on the kit's worker).
#pragma once

#include <map>

#include "Platform/GIKit/KitUpdateManager.h"
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/GI/GIDataStore.h"
#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

class EnlightenSceneMapping;
class HLRTThreadGroup;
class Light;
class Texture2D;

/// 22 (RGB9E5) or 4 (RGBA32) for irradiance, always 4 for directionality.
int32_t GetGIOutputFormat(int kind);
/// Whether irradiance output is RGB9E5.
bool IsGIOutputRGB9e5();
/// Picks the irradiance output format from the device capabilities (graphics format 73 sampled, no fallback) and
/// hands it to the lightmap settings' realtime decode values.
void SelectGIOutputFormat();
/// Sets the irradiance output format of the runtime alone (22 or 4): SelectGIOutputFormat and tests.
void SetGIIrradianceOutputFormat(int32_t format);

/// max(1, min(n, truncate(n × clamp(usagePercent / 100, 0, 1)))).
int ComputeGIWorkerThreadCount(int processorCount, int usagePercent);
/// The same with the active tier's realtimeGICPUUsage.
int ComputeGIWorkerThreadCount(int processorCount);

/// The colour a light sends to the kit: linear final colour × bounce intensity, or (with linear intensity off)
/// GammaToLinearChannel of intensity × colour × bounce per channel (c^2.2 above 1) and alpha unconverted.
ColorRGBAf ComputeGILightColor(bool linearIntensity, const ColorRGBAf& finalColor, const ColorRGBAf& color, float intensity,
                               float bounceIntensity);
/// Inner cone angle in radians for a spot angle in degrees: 2 × atan(tan(angle / 2) × 0.71875).
float ComputeGISpotInnerAngle(float spotAngleDegrees);

/// "GI/<name>" next to a scene path: Levels/Jump.x → Levels/GI/Jump, Jump.x → GI/Jump; empty for an empty path.
core::string GetGIFolderFromScenePath(const core::string& scenePath);

/// The services the manager reads that tests replace (the realtime-GI switch, the clock of its budgets, and the
/// re-render of a system's albedo and emission images through the meta pass).
struct EnlightenRuntimeServices
{
    bool (*isRealtimeGIEnabled)() = nullptr;
    /// Monotonic nanoseconds.
    uint64_t (*nowNanoseconds)() = nullptr;
    /// Fills `albedo` (w × h × 4 bytes) or, with `emission`, w × h × 8 bytes of half floats for the system; false
    /// on failure. Default: the meta pass over the system's renderers of the active lightmap settings' scene
    /// mapping, rendered at 2w × 2h, dilated once over the system's chart map and reduced once. Null: every
    /// re-render fails.
    bool (*renderSystemImage)(const Hash128& systemGuid, bool emission, int width, int height, uint8_t* out) = nullptr;
    /// The hash of the ambient environment (0: none) and its capture into 6 × N × N float4 texels.
    Hash128 (*environmentHash)() = nullptr;
    bool (*captureEnvironment)(int resolution, float* data) = nullptr;
};
/// The installed services (defaults: the lightmap settings' switch, the monotonic clock, the meta pass).
EnlightenRuntimeServices& GetEnlightenRuntimeServices();
void ResetEnlightenRuntimeServices();

class EnlightenRuntimeManager final : public IEnlighten
{
public:
    explicit EnlightenRuntimeManager(int processorCount);
    virtual ~EnlightenRuntimeManager();

    // IEnlighten.
    bool UpdateRendererEmissiveColor(Renderer* renderer, const ColorRGBAf& color) override;
    bool QueueRendererAlbedoUpdate(int32_t rendererInstanceID) override;
    void SceneLoaded(int32_t sceneHandle, int32_t loadMode) override;
    void UpdateScene(int32_t sceneHandle, bool additive, const core::string& folder) override;
    bool LoadSceneDataTimeSliced(int32_t budgetMs, int32_t sceneHandle, LightmapSettings* settings, int32_t loadMode) override;
    void QueueAllAlbedoUpdates() override;
    void ResetEnvironment() override;
    void PauseUpdates() override { m_Paused = true; }
    void Reserved() override {}
    bool IsConverged() override;
    bool GetSynchronousMode() override { return m_SynchronousMode; }
    void SetSynchronousMode(bool synchronous) override { m_SynchronousMode = synchronous; }
    int32_t GetEnvironmentResolution() override { return m_EnvironmentResolution; }
    bool SetEnvironmentData(const dynamic_array<float>& values) override;

    /// The per-frame update.
    void Update();
    /// (Re)creates the kit update manager and its thread group, re-adding what the data store holds.
    void CreateUpdateManager();
    bool NeedsUpdateManagerRecreate() const;
    void UpdateWorkerProperties(bool force);

    /// Adds the system of `systemHash` (its radiosity hash) from the store to the kit: the Part's adding steps.
    bool AddSystem(const Hash128& radiosityHash, const EnlightenSceneMapping& mapping);
    void RemoveSystem(const Hash128& radiosityHash);

    // Output texture sets.
    void* GetSystemOutputRegion(const Hash128& systemGuid, AtlasedSystem* system, int kind, const EnlightenSceneMapping& mapping);
    Texture2D* GetSystemOutputTexture(const Hash128& radiosityHash, int slot);
    Hash128 ComputeGITextureHash(const Hash128& systemHash, int giTextureType) const;
    void ReleaseAllOutputTextureSets();

    /// The shared falloff table (one reference for the caller), made on first request.
    SharedLightData::KorvaInputLightFalloffTable* AcquireFalloffTable();

    // State for the debug views and tests.
    gikit::MultithreadCpuUpdateManager* GetUpdateManager() const { return m_UpdateManager; }
    GIDataStore& GetDataStore() { return m_DataStore; }
    const SortedHash128Vector& GetRenderQueue() const { return m_RenderQueue; }
    const SortedHash128Vector& GetApplyQueue() const { return m_ApplyQueue; }
    uint32_t GetAlbedoVersion() const { return m_AlbedoVersion; }
    uint32_t GetOutputVersion() const { return m_OutputVersion; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    const gikit::WorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
    int GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }
    GIOutputTextureSet* FindOutputTextureSet(const Hash128& atlasHash);
    /// Queues a system GUID for an albedo re-render (also what adding a system does).
    void QueueSystemForRender(const Hash128& systemGuid) { m_RenderQueue.InsertUnique(systemGuid); }
    /// Registers an added system under its GUID and radiosity hash (AddSystem's bookkeeping).
    void RecordSystem(const Hash128& radiosityHash, const Hash128& guid, AtlasedSystem* system);
    /// Processes the render queue within the budget; true when drained.
    bool ProcessRenderQueue(int budgetMs);
    bool ReRenderSystem(const Hash128& systemGuid, bool realtimeGIEnabled);
    bool ApplyAlbedo(const Hash128& systemGuid);
    void UpdateLights();
    void UpdateEnvironment();
    /// Sends one light to the kit; false (nothing sent) for areas, zero bounce intensity and non-finite values.
    bool SendLight(const Hash128& key, Light& light);

    /// Loads the missing system data of `wanted` within the budget (whole ms): the budget left, or -1 when it ran
    /// out. Each hash with a failed load is reported.
    int32_t LoadSystemData(const core::string& folder, SortedHashSet& wanted, int32_t budgetMs);
    int32_t LoadProbeSetData(const core::string& folder, SortedHashSet& wanted, int32_t budgetMs);
    /// Hands the lightmap settings the output textures of every GI atlas (black for missing ones).
    void PublishAtlasOutputs(LightmapSettings& settings);
    /// Brings the kit's probe sets to the active light probes' sets whose data is loaded (all re-added when one
    /// goes, since offsets may move) and hands the light probes the coefficient array.
    void UpdateProbeSets(bool unloadRemoved);
    const dynamic_array<SphericalHarmonicsL2>& GetProbeOutput() const { return m_ProbeOutput; }
    bool HasAddedProbeSet(const Hash128& hash) const { return m_AddedProbeSets.count(hash) != 0; }
    size_t GetAddedSystemCount() const { return m_AddedSystems.size(); }
    bool HasAddedSystem(const Hash128& radiosityHash) const { return m_AddedSystems.count(radiosityHash) != 0; }

private:
    void RemoveAll(bool unloadData);
    void RemoveProbeSet(const Hash128& hash);
    bool AddProbeSet(const Hash128& hash, int32_t firstProbe);
    void ResizeProbeOutput(size_t count);
    void DestroyOutputTextureSet(GIOutputTextureSet* set);

    bool m_SynchronousMode = false;
    SortedHash128Vector m_RenderQueue;
    SortedHash128Vector m_ApplyQueue;
    uint32_t m_AlbedoVersion = 0;
    uint32_t m_OutputVersion = 0;
    GIDataStore m_DataStore;
    int m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    HLRTThreadGroup* m_ThreadGroup = nullptr;
    gikit::WorkerProperties m_WorkerProperties;
    std::map<Hash128, Hash128, Hash128KeyOrder> m_GuidToSystemHash;
    std::map<Hash128, AtlasedSystem*, Hash128KeyOrder> m_Systems;
    std::map<Hash128, GIOutputTextureSet*, Hash128KeyOrder> m_OutputTextureSets;
    LightRecordSet m_Lights;
    std::map<Hash128, Hash128, Hash128KeyOrder> m_AddedSystems; // radiosity hash → GUID
    struct ProbeSetEntry
    {
        gikit::ProbeSet* probeSet = nullptr;
        uint32_t outputVersion = 0;
    };
    std::map<Hash128, ProbeSetEntry, Hash128KeyOrder> m_ProbeSets; // GUID → kit probe set
    std::map<Hash128, Hash128, Hash128KeyOrder> m_AddedProbeSets;  // probe-set hash → GUID
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutput;             // written by the kit's hand-over
    Hash128 m_EnvironmentHash;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentData = nullptr;
    int32_t m_EnvironmentDataSize = 0;
    Hash128 m_EnvironmentGuid;
    bool m_Paused = false;
    bool m_Converged = false;
    uint64_t m_UpdateCount = 0;
    int m_ProcessorCount = 1;
    SharedLightData::KorvaInputLightFalloffTable* m_FalloffTable = nullptr; // +1 ref
    int32_t m_CreatedOutputFormat = 22;
    int32_t m_CreatedLightmapsMode = 0;
    int32_t m_PreviousRenderQueueLength = 0;
    int32_t m_RenderQueueStalledFrames = 0;
};

/// The process's runtime, null before InitializeGIModule and after CleanupGIModule.
EnlightenRuntimeManager* GetGIRuntime();
bool IsGIRuntimeCreated();
void InitializeGIModule();
void CleanupGIModule();
/// The player-loop step: Update on the runtime.
void GIRuntimeUpdateStep();
