// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The snapshot of one camera's culled scene that the render loops read: the prepared render nodes. Built once per
// CullResults on the main thread (CullResults::GetSharedRendererScene), then only read; reference counted so that
// render-loop contexts and jobs can hold it after the culling results are gone. The last scene released is kept
// empty with its node memory for the next camera render (reserve once, reuse). Lights, reflection probes, probe
// volumes, sorting groups and the lightmap data join it with their subsystems; the reflection probes and their
// per-node assignment are here.
#pragma once

#include <atomic>

#include "Runtime/Camera/Lighting/ReflectionProbeBlending.h"
#include "Runtime/Camera/RenderNodeQueue.h"

class CullResults;

class SharedRendererScene
{
public:
    explicit SharedRendererScene(MemLabelId label);
    /// Waits for the node queue's fences, then releases every node's references.
    ~SharedRendererScene();
    SharedRendererScene(const SharedRendererScene&) = delete;
    SharedRendererScene& operator=(const SharedRendererScene&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops a reference; the holder that drops the last one empties the scene and keeps it for the next render
    /// (destroys it when one is kept already). Any thread.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    RenderNodeQueue visibleNodes;
    // The camera's candidate reflection probes, each visible node's probe list (indices into them) and the
    // default reflection of the probe table; empty when the camera does not cull reflection probes.
    dynamic_array<VisibleProbeRecord> reflectionProbes;
    ObjectReflectionProbeLists reflectionProbeLists;
    ReflectionBlendData defaultReflection;
    MemLabelId label;

private:
    std::atomic<int> m_RefCount{1};

    friend SharedRendererScene* GetSharedRendererScene(CullResults& results);
    /// Frees the scene kept for the next render, if any. Main thread, at shutdown (after the last camera render).
    void DestroySpareSharedRendererScene();
};

/// The results' scene, built (nodes prepared from the visible renderers) on the first call; the results hold one
/// reference, released in their destructor. Main thread.
SharedRendererScene* GetSharedRendererScene(CullResults& results);
/// Frees the scene kept for the next render, if any. Main thread, at shutdown (after the last camera render).
void DestroySpareSharedRendererScene();
