// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `GraphicRaycaster`: the raycaster of a canvas. Asked by the event system what lies under a pointer, it maps the
// pointer to the canvas's display and camera, stops outside the viewport, lets physics objects in front of a
// camera canvas block it, and answers the canvas's registered graphics that hold the point (their filters
// agreeing), front-most (highest render depth) first, skipping graphics that face away when asked.
// Main thread; the depth-sort scratch list is shared by all raycasters, so a raycast is not re-entrant.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/UI/Raycasters.h"

struct VelmirImage;
struct VelmirList;

namespace KorvaEngine
{
struct Camera;
struct Canvas;
} // namespace KorvaEngine

namespace KorvaUI
{
struct IndexedUniqueList;
struct PointerEvent;

inline constexpr char kGraphicRaycasterMenuPath[] = "Event/Graphic Raycaster";

// "Korva.UI.GraphicRaycaster/BlockerKind": bit 1 the 2D query, bit 2 the 3D query.
enum BlockerKind : int32_t
{
    kBlockerNone = 0,
    kBlockerObjects2D = 1,
    kBlockerObjects3D = 2,
    kBlockerAllObjects = 3,
};

// "Korva.UI.GraphicRaycaster".
struct GraphicRaycaster : RaycasterBase
{
    bool m_IgnoreReversedGraphics; // stored as "ignoreReversedGraphics"
    int32_t m_BlockingObjects;     // stored as "blockingObjects"
    int32_t m_BlockerLayers;       // stored, layer mask
    KorvaEngine::Canvas* m_CachedCanvas;
    VelmirList* m_HitGraphics; // List<UiGraphic>

    void Construct();
    bool get_ignoreReversedGraphics() { return m_IgnoreReversedGraphics; }
    void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }
    int32_t get_blockingObjects() { return m_BlockingObjects; }
    void set_blockingObjects(int32_t value) { m_BlockingObjects = value; }
    /// The canvas on this object, looked up again when the stored one is gone.
    KorvaEngine::Canvas* get_canvas();
    KorvaEngine::Camera* get_raycastCamera();
    int32_t get_sortOrderPriority();
    int32_t get_renderOrderPriority();
    void Raycast(PointerEvent* record, VelmirList* results);

    /// Appends to `hits` the graphics of `graphics` under the point, highest render depth first.
    static void RaycastGraphics(KorvaEngine::Canvas* canvas, KorvaEngine::Camera* camera, KorvaEngine::Vector2 point,
                                IndexedUniqueList* graphics, VelmirList* hits);
};

void RegisterUIGraphicRaycasterClasses(VelmirImage* image);
} // namespace KorvaUI
