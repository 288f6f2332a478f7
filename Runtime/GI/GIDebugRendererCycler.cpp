// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIDebugRendererCycler.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIDataTextures.h"
#include "Runtime/GI/GIDebugViews.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// Holds the single cycler and runs its per-camera work. The camera step calls Update, which first
// lets the timer move to another renderer, then rebuilds the debug texture if the content hash of
// the chosen system has changed, and finally draws it. Stepping collects the renderers afresh and
// stores the chosen one as an instance ID together with its system hash, so no object pointer is
// kept between frames except the owned texture.
GIDebugRendererCycler* gGIDebugRendererCycler = nullptr;
} // namespace

// Appends to `out` without clearing it, and adds nothing when there are no lightmap settings.
void CollectGIRenderers(dynamic_array<GIRendererEntry>& out)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const auto& renderers = mapping.GetRenderers();
    out.reserve(out.size() + renderers.size());
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const EnlightenRendererInformation& record = renderers[i];
        const int32_t instanceID = record.renderer.GetInstanceID();
        int firstSystem = 0;
        int chunksX = 0;
        int chunksY = 0;
        // A terrain has one record per chunk, and the one its first system points back to stands
        // for the whole. If that system's rendererIndex is 8, record 8 stays and the terrain's
        // records 9, 10 and 11 are skipped. A first system outside the list skips nothing.
        if (mapping.FindTerrainChunks(instanceID, &firstSystem, &chunksX, &chunksY) && firstSystem >= 0 &&
            static_cast<size_t>(firstSystem) < mapping.GetSystems().size() &&
            mapping.GetSystems()[firstSystem].rendererIndex != i)
            continue;
        // An entry is added even if its object is not found or its system ID is out of range; it
        // then carries a null renderer or a default hash.
        GIRendererEntry entry;
        entry.renderer = InstanceIDToObject(instanceID);
        if (record.systemId >= 0 && static_cast<size_t>(record.systemId) < mapping.GetSystems().size())
            entry.systemHash = mapping.GetSystems()[record.systemId].inputSystemHash;
        out.push_back(entry);
    }
}

bool GIDebugRendererCycler::Exists()
{
    return gGIDebugRendererCycler != nullptr;
}

GIDebugRendererCycler* GIDebugRendererCycler::Get()
{
    return gGIDebugRendererCycler;
}

void GIDebugRendererCycler::Create()
{
    if (gGIDebugRendererCycler == nullptr)
        gGIDebugRendererCycler = KORVA_NEW(GIDebugRendererCycler, kMemGI)();
}

void GIDebugRendererCycler::Destroy()
{
    KORVA_DELETE(gGIDebugRendererCycler, kMemGI);
    // Cleared so that Exists answers false and the camera step does nothing until the next Create.
    gGIDebugRendererCycler = nullptr;
}

GIDebugRendererCycler::~GIDebugRendererCycler()
{
    if (texture != nullptr)
        DeleteObjectInstance(texture);
}

void GIDebugRendererCycler::StepIn(const dynamic_array<GIRendererEntry>& renderers, int delta)
{
    const int count = static_cast<int>(renderers.size());
    if (count <= 0)
        return;
    // The remainder lies strictly between -count and count, so one correction either way is enough
    // for a valid index. With 5 renderers, index 1 and delta -7: -2 + 1 = -1, which wraps to 4.
    int next = delta % count + index;
    if (next >= count)
        next -= count;
    if (next < 0)
        next += count;
    // Needed when the list has shrunk since the last step: index 9 with 3 renderers and delta 1
    // gives 10, then 7, and is clamped to 2.
    index = std::clamp(next, 0, count - 1);
    const GIRendererEntry& entry = renderers[index];
    // With a null renderer the index still moves on, but target and hash keep their old values, so
    // the two always belong together.
    if (entry.renderer != nullptr)
    {
        targetRenderer = entry.renderer->GetInstanceID();
        systemHash = entry.systemHash;
    }
}

void GIDebugRendererCycler::Step(int delta)
{
    dynamic_array<GIRendererEntry> renderers(kMemTempAlloc);
    CollectGIRenderers(renderers);
    StepIn(renderers, delta);
}

bool GIDebugRendererCycler::TakeAutoStep(double now)
{
    if (autoStep == 0 || stepHold != 0 || !(now > nextStepTime))
        return false;
    // Counted from `now`, not from the missed time, so a long pause causes one step and no burst:
    // due at 10, called at 17 with interval 2, the next is after 19.
    nextStepTime = now + interval;
    return true;
}

void GIDebugRendererCycler::Update()
{
    EnlightenRuntimeManager* runtime = GetGIRuntime();
    if (runtime == nullptr || !IsApplicationPlaying())
        return;
    if (TakeAutoStep(GetRealtimeSinceStartup()))
        Step(1);
    if (targetRenderer == 0 || InstanceIDToObject(targetRenderer) == nullptr)
        return;
    const Hash128 current = runtime->ComputeGITextureHash(systemHash, viewType);
    if (current != textureHash || texture == nullptr)
    {
        // Stays cleared if the build below fails; the null texture then makes the next call try
        // again.
        textureHash = Hash128();
        if (texture != nullptr)
            DeleteObjectInstance(texture);
        texture = dynamic_cast<Texture2D*>(InstanceIDToObject(BuildGIDataTexture(*runtime, systemHash, viewType)));
        if (texture != nullptr)
            textureHash = current;
    }
    if (texture == nullptr)
        return;
    // The filter mode is swapped only for this draw and put back afterwards, so the texture's own
    // setting survives.
    const int savedFilter = texture->GetSettings().m_FilterMode;
    texture->GetSettings().m_FilterMode = filterMode;
    texture->ApplySettings();
    DrawGITextureView(texture, dynamic_cast<Renderer*>(InstanceIDToObject(targetRenderer)), viewType, 1.0f);
    texture->GetSettings().m_FilterMode = savedFilter;
    texture->ApplySettings();
}

void GIDebugRendererCyclerCameraStep(Camera&)
{
    if (GIDebugRendererCycler* cycler = GIDebugRendererCycler::Get(); cycler != nullptr)
        cycler->Update();
}
