// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The realtime GI runtime's interface, through which scene loading, the lightmap settings, renderers, lights and
// the reflection-probe update reach it (GetEnlightenRuntimeManager). Every operation: main thread.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class LightmapSettings;
class Renderer;

class IEnlighten
{
public:
    /// Recolours the renderer's system emission without rendering; false when it has no system or data.
    virtual bool UpdateRendererEmissiveColor(Renderer* renderer, const ColorRGBAf& color) = 0;
    /// Queues the renderer's system for an albedo re-render; false when the renderer has no GI system.
    virtual bool QueueRendererAlbedoUpdate(int32_t rendererInstanceID) = 0;
    virtual void SceneLoaded(int32_t sceneHandle, int32_t loadMode) = 0;
    virtual void UpdateScene(int32_t sceneHandle, bool additive, const core::string& folder) = 0;
    virtual bool LoadSceneDataTimeSliced(int32_t budgetMs, int32_t sceneHandle, LightmapSettings* settings, int32_t loadMode) = 0;
    virtual void QueueAllAlbedoUpdates() = 0;
    /// The next frame sends the environment again.
    virtual void ResetEnvironment() = 0;
    /// Stops the per-frame work until the loading scene's data is in.
    virtual void PauseUpdates() = 0;
    virtual void Reserved() = 0;
    virtual bool IsConverged() = 0;
    virtual bool GetSynchronousMode() = 0;
    virtual void SetSynchronousMode(bool synchronous) = 0;
    virtual int32_t GetEnvironmentResolution() = 0;
    /// 6 × resolution² × 4 floats; empty: the scene's environment again. False for another count.
    virtual bool SetEnvironmentData(const dynamic_array<float>& values) = 0;
};
