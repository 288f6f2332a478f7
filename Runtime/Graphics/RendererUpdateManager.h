// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Brings the world matrices and bounds of moved renderers up to date before anything culls them, type by type:
// each renderer type registers a transform-change system and the functions that recompute its renderers from
// their transforms. The full update collects every changed transform in parallel jobs; single renderers can be
// brought up to date on demand. It also keeps the motion-vector frame counter that decides when a renderer's
// previous world matrix is taken. Main thread, except the transform jobs.
#pragma once

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"

class Renderer;
class RendererScene;
struct TransformAccess;

// The start of every type's job data: what the manager writes before the jobs run.
struct RendererUpdateJobHeader
{
    RendererScene* scene = nullptr; // null when a single renderer outside the scene is updated
    int32_t frameCounter = -1;
    uint64_t systemBit = 0;
};

class RendererUpdateManager
{
public:
    using BeforeUpdateFunction = void (*)(RendererScene& scene, int32_t frameCounter);
    using BeginAllFunction = RendererUpdateJobHeader* (*)(RendererScene& scene, int flags);
    using BeginOneFunction = RendererUpdateJobHeader* (*)(RendererScene& scene, Renderer& renderer, int flags);
    using EndFunction = void (*)(RendererUpdateJobHeader* data, int flags);
    /// Recomputes the renderers of `count` transforms; called from worker jobs, several at once. `jobIndex` numbers
    /// the jobs of one update from 0 (every call of one job gets the same number; a single update passes 0).
    using TransformJobFunction = void (*)(RendererUpdateJobHeader* data, uint32_t jobIndex, const TransformAccess* accesses,
                                          const uint64_t* changeMasks, uint32_t count);

    RendererUpdateManager();
    /// Unregisters every type's system from the transform change dispatch.
    ~RendererUpdateManager();
    RendererUpdateManager(const RendererUpdateManager&) = delete;
    RendererUpdateManager& operator=(const RendererUpdateManager&) = delete;

    /// Registers the type's transform-change system (named after the type, interested in position, rotation, scale
    /// and external changes) and its functions. `interestSystems` are further systems whose changes concern it.
    void RegisterType(uint32_t type, uint64_t interestSystems, TransformJobFunction job, BeginAllFunction beginAll,
                      BeginOneFunction beginOne, EndFunction end);
    void SetBeforeUpdateCallback(uint32_t type, BeforeUpdateFunction function);
    bool IsTypeRegistered(uint32_t type) const { return type < kRendererTypeTableSize && m_Types[type].registered; }
    int32_t GetTypeSystem(uint32_t type) const { return type < kRendererTypeTableSize ? m_Types[type].system : -1; }

    /// Gives the renderer's transform interest in its type's system and marks it changed for the forced systems.
    void SetRendererInterest(Renderer& renderer);
    void ClearRendererInterest(Renderer& renderer);
    /// Marks the renderer's transform changed so the next update recomputes it.
    void RequestTransformInfoUpdate(Renderer& renderer);
    /// True when the renderer's type is registered, its transform is tracked and has no pending change for it.
    bool IsTransformInfoUpToDate(Renderer& renderer) const;
    /// Recomputes one renderer now unless it is up to date.
    void UpdateRenderer(Renderer& renderer);
    /// Recomputes every renderer whose transform changed, then finalises previous matrices once per frame.
    void UpdateAll(RendererScene& scene);
    void RunBeforeUpdateCallbacks(RendererScene& scene);

    int32_t GetFrameCounter() const { return m_FrameCounter; }
    int32_t GetProcessedFrame() const { return m_ProcessedFrame; }
    /// One more motion-vector frame (a camera renders motion vectors this frame).
    void AdvanceFrameCounter() { ++m_FrameCounter; }
    uint64_t GetForcedUpdateMask() const { return m_ForcedUpdateMask; }

private:
    struct TypeEntry
    {
        bool registered = false;
        BeforeUpdateFunction beforeUpdate = nullptr;
        int32_t system = -1;
        uint64_t interestMask = 0;
        BeginAllFunction beginAll = nullptr;
        BeginOneFunction beginOne = nullptr;
        EndFunction end = nullptr;
        TransformJobFunction job = nullptr;
    };
    static void ProcessBatch(void* userData, int32_t jobIndex, const TransformAccess* accesses, const uint64_t* changedMasks,
                             uint32_t count);

    TypeEntry m_Types[kRendererTypeTableSize];
    uint64_t m_ForcedUpdateMask = 0;
    int32_t m_ProcessedFrame = 0;
    int32_t m_FrameCounter = 0;
};

/// Created when the Renderer class initialises, destroyed at its clean-up.
void CreateRendererUpdateManager();
void DestroyRendererUpdateManager();
RendererUpdateManager* GetRendererUpdateManagerPtr();
RendererUpdateManager& GetRendererUpdateManager();
