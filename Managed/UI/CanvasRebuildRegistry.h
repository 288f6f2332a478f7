// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `CanvasRebuildRegistry`: the one place where UI objects queue themselves to be rebuilt before the canvases are
// drawn. Once per frame, when the canvas module raises `WillRenderCanvases`, `RunRebuild` runs the queued
// elements through three layout passes, the clipping step of `ClipProviderRegistry` and two graphic passes.
// Elements are `CanvasElement` interface objects; the registry knows nothing of what a pass means to them.
//
// Exceptions thrown by an element (its rebuild, its done notifications, its destroyed query) are logged with the
// element's transform as context and the rebuild goes on; whatever happens, the rebuild leaves both flags clear
// and both queues empty, so a faulty element cannot lock the registry for the rest of the run. Main thread; the
// instance is created on first use and lives for the program (a new one per scripting domain).
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;

namespace KorvaEngine
{
struct Transform;
}

namespace KorvaUI
{
struct IndexedUniqueList;

enum RebuildPass : int32_t
{
    kRebuildPassBeforeLayout = 0,
    kRebuildPassLayout = 1,
    kRebuildPassAfterLayout = 2,
    kRebuildPassBeforeRender = 3,
    kRebuildPassLateBeforeRender = 4,
};

// Calls of the "Korva.UI.CanvasElement" interface on any implementation (a managed exception propagates).
struct CanvasElement
{
    static void Rebuild(VelmirObject* element, RebuildPass pass);
    static KorvaEngine::Transform* GetTransform(VelmirObject* element);
    static void LayoutRebuildFinished(VelmirObject* element);
    static void GraphicRebuildFinished(VelmirObject* element);
    static bool IsDestroyed(VelmirObject* element);
};

// "Korva.UI.CanvasRebuildRegistry".
struct CanvasRebuildRegistry : VelmirObject
{
    bool inLayoutPasses;
    bool inGraphicPasses;
    IndexedUniqueList* layoutQueue;
    IndexedUniqueList* graphicQueue;

    /// The registry, created on first call; its creation subscribes RunRebuild to the canvases' will-render event
    /// (never removed).
    static CanvasRebuildRegistry* Instance();
    /// False when the element is already queued for layout; else queued and true. Allowed during the layout
    /// passes: the running pass reaches it.
    static bool TryRegisterForLayoutRebuild(VelmirObject* element);
    static void RegisterForLayoutRebuild(VelmirObject* element) { TryRegisterForLayoutRebuild(element); }
    /// Refused (an error log, false) while the graphic passes run; else queued unless present, true when added.
    static bool TryRegisterForGraphicRebuild(VelmirObject* element);
    static void RegisterForGraphicRebuild(VelmirObject* element) { TryRegisterForGraphicRebuild(element); }
    /// Each side is refused with an error log while its passes run; otherwise the element is told it is done and
    /// leaves the queue. A null element raises ArgumentNullException.
    static void UnregisterFromRebuild(VelmirObject* element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();
    /// Forgets the instance: the assembly's loader calls it, since the instance belonged to the old domain.
    static void Reset();

    /// The per-frame rebuild, the will-render handler.
    void RunRebuild();

    /// Ancestors of the transform: 0 for a root, a null or a destroyed transform.
    static int32_t HierarchyDepth(KorvaEngine::Transform* transform);
    /// Shallower elements first.
    static int32_t CompareByDepth(VelmirObject* a, VelmirObject* b);
};

void RegisterUIRebuildClasses(VelmirImage* image);
} // namespace KorvaUI
