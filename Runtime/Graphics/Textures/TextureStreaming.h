// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Mip streaming: keeps only as many mip levels of each streamed 2D texture resident as the cameras need, within
// the quality level's memory budget. The manager registers textures (from Texture2D) and renderers (from the
// renderer side through the hooks below), keeps their tables in a reference-counted container that a job reads
// (copied on write while the job holds it), and once per frame ("EarlyUpdate/UpdateTextureStreamingManager")
// applies the previous job's load order as mip reload requests, then measures one batch of renderers and starts
// the next job. Sizes are bytes of the mip chain from a level down to mip 8. Main thread, except the job.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/SharedObject.h"
#include "Runtime/Utilities/DynamicArray.h"

class Object;
class Texture2D;

inline constexpr int kStreamingChainLevels = 9;
inline constexpr float kStreamingFarDistance = 3.4028235e38f;

struct StreamingTexture
{
    float texelCount = -1.0f; // width x height of mip 0; -1 marks a free slot
    int8_t priority = 0;
    uint8_t forcedMip = 255;                       // 255 none
    uint8_t requestedMip = 0;                      // low 7 bits signed; top bit kept
    uint8_t loadedMip = 0;                         // low 7 bits signed; top bit: a renderer's list references the texture
    int32_t chainSize[kStreamingChainLevels] = {}; // in a free slot, chainSize[0] links the next free slot
};

struct StreamingRenderer
{
    AABB bounds;
    int32_t firstEntry = -1;
    uint32_t entryWord = 0; // bits 0-29 entry count, bit 30 rebuild the list, bit 31 active
};

struct StreamingRendererTexture
{
    int32_t textureSlot; // in a free block: the next free block of the same size
    float density;
};

/// The camera as the job sees it.
struct StreamingCamera
{
    uint32_t reserved0 = 0;
    float position[3] = {};
    float fieldOfView = 60.0f; // vertical, degrees
    uint32_t reserved1 = 0;
    int32_t pixelHeight = 0;
    float mipBias = 0.0f;
};

class TextureStreamingData : public ThreadSharedObject<TextureStreamingData>
{
public:
    TextureStreamingData();
    /// Copies everything but the entries, which are re-packed renderer by renderer (free blocks disappear).
    explicit TextureStreamingData(const TextureStreamingData& other);

    int AllocateTextureSlot(float texelCount, int priority, int initialMip, const int32_t* chainSizes);
    void FreeTextureSlot(int slot);
    /// A block of `count` entries for renderer `index` (a free block of that size when one exists and count < 32).
    void AllocateEntries(int rendererIndex, int count);
    void ReleaseEntries(int rendererIndex);
    /// Free entries over all entries.
    float GetFreeEntryRatio() const;

    dynamic_array<StreamingTexture> textures;
    dynamic_array<StreamingRenderer> renderers;
    dynamic_array<StreamingRendererTexture> entries;
    dynamic_array<uint8_t> textureValid;
    int32_t freeTextureSlot = -1;
    int32_t textureCount = 0;
    int32_t freeTextureSlotCount = 0;
    int32_t freeBlocks[32];
    int64_t usedEntries = 0;
    int64_t freeEntries = 0;
};

struct StreamingBatchTexture
{
    float distance;
    uint8_t mip;
};

struct StreamingTextureResult
{
    float distance;
    uint8_t desiredMip;
    uint8_t assignedMip;
    uint32_t sortKey;
};

class TextureStreamingResults : public ThreadSharedObject<TextureStreamingResults>
{
public:
    TextureStreamingResults();
    explicit TextureStreamingResults(const TextureStreamingResults& other);

    uint8_t maxReduction = 0;
    uint8_t masterLimit = 0;
    dynamic_array<dynamic_array<StreamingBatchTexture>> batchResults;
    dynamic_array<int32_t> order;
    dynamic_array<StreamingTextureResult> textureResults;
    dynamic_array<int32_t> loadOrder;
    int32_t rendererCount = 0;
    int32_t renderersPerBatch = 512;
    int32_t batchCount = 0;
    int32_t loadOrderCount = 0;
};

// The six statistics in their order.
struct TextureStreamingStatistics
{
    int64_t nonStreamingMemory = 0;
    int64_t budget = 0;
    int64_t currentTotal = -1;
    int64_t afterBudgetTotal = 0;
    int64_t desiredTotal = 0;
    int64_t fullResolutionTotal = 0;
};

/// What a renderer-side hook adds to a renderer's texture list: the texture's instance ID and the texel density
/// of its use (mesh metric times the transform's scale over the UV scale, as the hook computes it). Textures
/// that are not loaded, not 2D or not streamed are skipped.
class TextureStreamingListBuilder
{
public:
    void AddTexture(int32_t textureInstanceID, float density);
    int GetCount() const { return static_cast<int>(m_Entries.size()); }

private:
    friend class TextureStreamingManager;
    TextureStreamingData* m_Data = nullptr;
    dynamic_array<StreamingRendererTexture> m_Entries;
};

// What the renderer side provides; installed by the render library. Renderers are passed as objects.
struct TextureStreamingRendererHooks
{
    /// On an active game object and enabled.
    bool (*isActive)(Object& renderer);
    /// World bounds, brought up to date.
    AABB (*getWorldBounds)(Object& renderer);
    /// The renderer's own registration index (-1 when not registered).
    int32_t* (*indexOf)(Object& renderer);
    /// Adds the renderer's textures; false leaves its list as it is (no mesh to measure).
    bool (*buildTextureList)(Object& renderer, TextureStreamingListBuilder& builder);
    /// Appends the cameras the job measures with (every camera of the render manager's lists).
    void (*gatherCameras)(dynamic_array<StreamingCamera>& cameras);
    /// Appends every renderer in the renderer scene (registered when streaming is switched on).
    void (*gatherRenderersInScene)(dynamic_array<Object*>& renderers);
};
/// The record is kept by address; null removes it.
void SetTextureStreamingRendererHooks(const TextureStreamingRendererHooks* hooks);

class TextureStreamingManager
{
public:
    TextureStreamingManager();
    /// Syncs the job, removes every texture and renderer.
    ~TextureStreamingManager();
    TextureStreamingManager(const TextureStreamingManager&) = delete;
    TextureStreamingManager& operator=(const TextureStreamingManager&) = delete;

    /// Takes the current quality level's active flag, budget and renderers per frame (SetActive,
    /// SetMemoryBudget, SetRenderersPerFrame when it differs); the level's other streaming values are read
    /// where they are needed. Nothing without quality settings.
    void ApplyQualitySettings();
    void SetActive(bool active);
    /// Megabytes; 0 switches streaming off and walks every texture back to full resolution.
    void SetMemoryBudget(float megabytes);
    void SetRenderersPerFrame(int count);

    /// The device can stream mips, streaming is active, the budget is not 0 and streaming is not suspended.
    bool IsStreamingActive() const;
    /// The quality level's maximum reduction or the master texture limit, whichever is larger.
    int GetMaxLevelReduction() const;

    /// A streaming texture (streaming set, more than one mip, pixel data) gets a slot; any other texture is
    /// counted as non-streaming memory. A registered texture is left alone; nothing before initialisation.
    bool AddTexture(Texture2D& texture);
    bool RemoveTexture(Texture2D& texture);
    bool AddRenderer(Object& renderer);
    bool RemoveRenderer(Object& renderer);
    /// The renderer using a material whose textures changed rebuilds its list at its next batch.
    void OnRendererTexturesChanged(Object& renderer);
    /// The loaded mip of a registered streaming texture, else 0.
    int GetLoadedMip(const Texture2D& texture) const;

    /// The per-frame step.
    void Update();

    const TextureStreamingData& GetData() const { return *m_Data; }
    const TextureStreamingResults& GetResults() const { return *m_Results; }
    const TextureStreamingStatistics& GetStatistics() const { return m_Statistics; }
    uint64_t GetNonStreamingMemory() const { return m_NonStreamingMemory; }
    uint64_t GetMemoryBudget() const { return m_MemoryBudget; }
    int GetStreamingTextureCount() const { return m_StreamingTextureCount; }
    int GetNonStreamingTextureCount() const { return static_cast<int>(m_NonStreamingTextures.size()); }
    int GetPendingLoads() const { return m_PendingLoads; }
    uint64_t GetRequestCount() const { return m_RequestCount; }
    bool IsInitialized() const { return m_Initialized; }
    /// Cameras taken into the next job only (emptied after every update).
    dynamic_array<StreamingCamera>& GetExtraCameras() { return m_ExtraCameras; }
    /// Waits for a running job.
    void SyncJob();

    struct JobData;

private:
    void MakeDataUnique();
    void MakeResultsUnique();
    void CompactIfNeeded(float threshold);
    void RefreshActivity(int index, bool force);
    void RebuildTextureList(int index);
    void Rescan();
    void ResetToFullResolution();
    void ResizeBatches();
    bool SetUpJob();
    void ApplyLoadOrder();
    void IssueFullResolutionRequests();
    void PollPendingLoads();
    bool IsFullResetPending() const;

    dynamic_array<StreamingCamera> m_ExtraCameras;
    uint64_t m_MemoryBudget = 0;
    TextureStreamingData* m_Data;
    TextureStreamingResults* m_Results;
    dynamic_array<Texture2D*> m_NonStreamingTextures;
    uint64_t m_NonStreamingMemory = 0;
    TextureStreamingStatistics m_Statistics;
    uint64_t m_RequestCount = 0;
    bool m_Dirty = false;
    int m_StreamingTextureCount = 0;
    dynamic_array<Texture2D*> m_StreamingTextures;
    dynamic_array<Object*> m_Renderers;
    JobData* m_Job;
    JobFence m_JobFence;
    bool m_JobHasResults = false;
    int m_BatchCounter = 0;
    int m_PendingLoads = 0;
    bool m_PendingFullReset = false;
    bool m_Active = false;
    bool m_Suspended = false;
    bool m_UseCameras = true;
    bool m_ForceReduction = false;
    bool m_Initialized = false;
};

/// Made and destroyed with the Texture class; null outside.
TextureStreamingManager* GetTextureStreamingManager();
void InitializeTextureStreamingManager();
void CleanupTextureStreamingManager();
/// The player-loop step "EarlyUpdate/UpdateTextureStreamingManager": the quality level's settings, then Update.
void UpdateTextureStreamingManager();
/// The job's computation over prepared job data (measure, combine, budget fit, load order); any thread.
void RunTextureStreamingJob(TextureStreamingManager::JobData& job);
