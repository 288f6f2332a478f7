// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.SendMouseEvents: turns the pointer and mouse button 0 into script messages on the game objects under
// it (OnMousePress, OnMouseHeld, OnMouseClick, OnMouseRelease, OnMouseEntered, OnMouseHover, OnMouseLeave). The
// engine calls DoSendMouseEvents once per frame; hits come from three slots per frame (0 the cameras' GUI layers,
// 1 the 3D raycast, 2 the 2D raycast), the last camera that hits deciding a slot. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirArray;

namespace KorvaEngine
{
struct Camera;
struct GameObject;

// SendMouseEvents/HitInfo: the object hit and the camera it was hit through.
struct HitInfo
{
    GameObject* target;
    Camera* camera;

    /// Both still alive engine objects.
    bool IsSet() const;
    /// Targets and cameras equal under the engine-object equality.
    static bool Compare(const HitInfo& a, const HitInfo& b);
    /// The target's SendMessage with no value and option 1 (no receiver required).
    void SendMessage(const char* name) const;
};
static_assert(sizeof(HitInfo) == 16);

struct SendMouseEvents
{
    static constexpr int kHitSlots = 3;

    static bool s_MouseUsed;
    static HitInfo s_LastHits[kHitSlots];
    static HitInfo s_MouseDownHits[kHitSlots];
    static HitInfo s_CurrentHits[kHitSlots];
    static VelmirArray* s_Cameras; // Camera[], reused between frames

    /// The per-frame entry; `skipRenderTextureCameras` non-zero leaves out cameras with a target texture.
    static void DoSendMouseEvents(int32_t skipRenderTextureCameras);
    /// The GUI consumed the frame's pointer event: the next frame tests no hits.
    static void SetMouseMoved() { s_MouseUsed = true; }
    /// The GUI slot for `camera` at the event position: unchanged when the camera has no live GUI layer, else the
    /// game object of the element its layer hits (with the camera), or empty.
    static void HitTestLegacyGUI(Camera* camera, Vector3 position, HitInfo& slot);
    /// The messages of slot `index` for this frame's hit.
    static void SendEvents(int32_t index, HitInfo hit);
    /// The static constructor: every hit empty, no camera array, the pointer unused.
    static void Reset();
};
} // namespace KorvaEngine
