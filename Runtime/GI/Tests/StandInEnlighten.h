// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A realtime GI runtime for tests: every operation does nothing and answers a fixed value (converged, no
// renderer systems, environment resolution 8). Tests derive from it and record the calls they look at.
#pragma once

#include "Runtime/GI/IEnlighten.h"

class StandInEnlighten : public IEnlighten
{
public:
    bool UpdateRendererEmissiveColor(Renderer*, const ColorRGBAf&) override { return false; }
    bool QueueRendererAlbedoUpdate(int32_t) override { return false; }
    void SceneLoaded(int32_t, int32_t) override {}
    void UpdateScene(int32_t, bool, const core::string&) override {}
    bool LoadSceneDataTimeSliced(int32_t, int32_t, LightmapSettings*, int32_t) override { return true; }
    void QueueAllAlbedoUpdates() override {}
    void ResetEnvironment() override {}
    void PauseUpdates() override {}
    void Reserved() override {}
    bool IsConverged() override { return true; }
    bool GetSynchronousMode() override { return false; }
    void SetSynchronousMode(bool) override {}
    int32_t GetEnvironmentResolution() override { return 8; }
    bool SetEnvironmentData(const dynamic_array<float>&) override { return false; }
};
