// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A debug aid that keeps one target renderer with the hash of its GI system and a debug texture of that system
// (rebuilt when the runtime's content hash changes), and can step through the GI renderers of the loaded scenes
// on a timer. One instance per process (Exists / Get), made with the GI runtime; it starts with no target and
// automatic stepping off, so it shows nothing unless a target is set. Main thread (camera rendering path).
#pragma once

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class Camera;
class Object;
class Texture2D;

struct GIRendererEntry
{
    Object* renderer = nullptr;
    Hash128 systemHash; // input-system hash of its GI system
};

/// Every renderer record of the active lightmap settings' GI mapping in order (terrain chunk records after a
/// terrain's first system left out), with its system's hash.
void CollectGIRenderers(dynamic_array<GIRendererEntry>& out);

class GIDebugRendererCycler
{
public:
    static bool Exists();
    static GIDebugRendererCycler* Get();
    /// Made and freed with the GI runtime.
    static void Create();
    static void Destroy();

    GIDebugRendererCycler() = default;
    ~GIDebugRendererCycler();

    /// The per-camera step: automatic stepping, then the target's debug texture refreshed (nothing is drawn
    /// without a texture).
    void Update();
    /// Moves through the collected GI renderers by `delta` (wrapping); nothing without renderers.
    void Step(int delta);
    /// Step over a given list (the same rule).
    void StepIn(const dynamic_array<GIRendererEntry>& renderers, int delta);
    /// Whether automatic stepping is due at realtime `now` (seconds); a due step moves the next time to now +
    /// interval.
    bool TakeAutoStep(double now);

    int32_t targetRenderer = 0;
    int32_t viewType = 3;
    Hash128 systemHash;
    Hash128 textureHash;
    Texture2D* texture = nullptr; // owned
    int32_t filterMode = 0;
    uint8_t autoStep = 0;
    uint8_t stepHold = 0;
    int32_t index = 0;
    float interval = 2.0f;
    double nextStepTime = 0.0;
};

/// The camera rendering path's call (registered on the before-camera-render event with the GI runtime).
void GIDebugRendererCyclerCameraStep(Camera& camera);
