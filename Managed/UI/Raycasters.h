// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Raycasters answer, for one pointer, which objects of their kind lie under it, appending `RaycastResult`
// values to a shared list that the event system sorts. `RaycasterBase` registers every enabled raycaster in
// `RaycasterRegistry` and declares the camera and the two priorities the sort compares across raycasters.
// Main thread.
#pragma once

#include <cstdint>

#include "Managed/UI/UiComponentBase.h"

struct VelmirImage;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
struct Camera;
}

namespace KorvaUI
{
struct PointerEvent;

inline constexpr char kRaycasterPriorityObsoleteText[] = "Please use sortOrderPriority and renderOrderPriority";

// "Korva.UI.RaycasterBase" (abstract); no fields.
struct RaycasterBase : UiComponentBase
{
    int32_t get_priority() { return 0; }
    int32_t get_sortOrderPriority() { return INT32_MIN; }
    int32_t get_renderOrderPriority() { return INT32_MIN; }
    void OnEnable();
    void OnDisable();
    VelmirString* ToString();

    /// The virtual members, so that subclasses' overrides run.
    static void CallRaycast(RaycasterBase* raycaster, PointerEvent* record, VelmirList* results);
    static KorvaEngine::Camera* CallRaycastCamera(RaycasterBase* raycaster);
    static int32_t CallSortOrderPriority(RaycasterBase* raycaster);
    static int32_t CallRenderOrderPriority(RaycasterBase* raycaster);
};

// The enabled raycasters in registration order.
struct RaycasterRegistry
{
    /// The list (List<RaycasterBase>), created on first use.
    static VelmirList* Raycasters();
    /// Appends a raycaster not yet listed.
    static void Add(RaycasterBase* raycaster);
    static void Remove(RaycasterBase* raycaster);
    /// Forgets the list (the assembly's loader, for a new domain).
    static void Reset();
};

void RegisterUIRaycasterClasses(VelmirImage* image);
} // namespace KorvaUI
