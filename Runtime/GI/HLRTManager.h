// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's plug-ins into the GI kit: HLRTManager, the kit update manager whose creation hook makes
// AtlasedSystems; AtlasedSystem, a kit system that knows the output texture set of its atlas and owns its two
// output texture adapters; and the output texture set of an atlas (its three textures with their dirty and valid
// flags and the reference counts that decide when it can be freed).
//
// Threads: the per-frame hook runs on the main thread inside HLRTManager::Update; systems may be destroyed on the
// kit's worker, so the set's counts are atomic. dirty, valid and the texture IDs change on the main thread only.
#pragma once

#include <atomic>

#include "Platform/GIKit/KitUpdateManager.h"

class KorvaGPUTexture;

/// The three textures of one GI atlas: 0 irradiance, 1 directionality, 2 the atlas of the systems' stored "rgb"
/// images.
struct GIOutputTextureSet
{
    int32_t textures[3] = {0, 0, 0}; // instance IDs
    bool dirty[3] = {false, false, false};
    bool valid[3] = {false, false, false};
    std::atomic<int32_t> refCount{1}; // the creating reference, then one per system and output kind
    std::atomic<int32_t> pendingCount{0};
};

class AtlasedSystem final : public gikit::CpuSystem
{
public:
    /// Made through the kit allocator by HLRTManager's creation hook.
    static AtlasedSystem* Create();
    void Release() override;
    /// Takes the solution space's pending outputs and marks slots 0 and 1 of the set dirty with their validity.
    void OnFrame() override;

    GIOutputTextureSet* outputTextures = nullptr;      // not owned
    KorvaGPUTexture* adapters[2] = {nullptr, nullptr}; // owned: irradiance, directionality

private:
    AtlasedSystem() = default;
    /// Drops the two references to the set (when attached) and releases the adapters (when present).
    ~AtlasedSystem() override;
};

class HLRTManager final : public gikit::MultithreadCpuUpdateManager
{
public:
    /// Null when the kit refuses the properties or its allocator fails. Main thread.
    static HLRTManager* Create(const gikit::UpdateManagerProperties& properties);
    void Release() override;

private:
    using gikit::MultithreadCpuUpdateManager::MultithreadCpuUpdateManager;
    ~HLRTManager() override = default;
    gikit::CpuSystem* CreateCpuSystem() override;
};
