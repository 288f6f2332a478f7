// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The physics raycasters: `PhysicsRaycaster` casts the pointer's camera ray against 3D colliders,
// `Physics2DRaycaster` against 2D colliders. Both reach the physics queries only through
// `PhysicsQueryDelegates`, so without a physics module they return nothing and log nothing. The camera is the one
// on the raycaster's game object, else the main camera. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Ray.h"
#include "Managed/UI/Raycasters.h"

struct VelmirArray;
struct VelmirImage;
struct VelmirList;

namespace KorvaEngine
{
struct Camera;
struct GameObject;
} // namespace KorvaEngine

namespace KorvaUI
{
struct PointerEvent;

inline constexpr int32_t kNoEventMask = -1;
inline constexpr int32_t kNoCameraDepth = 0xFFFFFF;
inline constexpr char kPhysicsRaycasterMenuPath[] = "Event/Physics Raycaster";
inline constexpr char kPhysics2DRaycasterMenuPath[] = "Event/Physics 2D Raycaster";

// "Korva.UI.PhysicsRaycaster".
struct PhysicsRaycaster : RaycasterBase
{
    KorvaEngine::Camera* m_EventCamera; // the camera component found on the game object
    int32_t m_EventMask;                // stored; all layers by default
    int32_t m_MaxRayIntersections;      // stored; 0 casts into a new array each time
    int32_t m_LastMaxRayIntersections;
    VelmirArray* m_Hits; // RaycastHit[], reused while the size stays

    void Construct();
    KorvaEngine::Camera* get_raycastCamera();
    int32_t get_depth();
    int32_t get_effectiveMask();
    int32_t get_eventMask() { return m_EventMask; }
    void set_eventMask(int32_t value) { m_EventMask = value; }
    int32_t get_maxHits() { return m_MaxRayIntersections; }
    void set_maxHits(int32_t value) { m_MaxRayIntersections = value; }
    /// The camera's ray through the pointer and the distance to its far plane along the ray (infinity for a ray
    /// in the screen plane). Needs a camera.
    void RayForPointer(PointerEvent* record, KorvaEngine::Ray* outRay, float* outDistance);
    /// Pointers outside the camera's pixel rectangle (left and bottom edges inside, right and top outside) cast
    /// nothing.
    void Raycast(PointerEvent* record, VelmirList* results);

protected:
    /// The query for the pointer's ray: all hits into a new array, or (maxHits > 0) into the reused one of the
    /// dimension. False when the query is absent.
    bool CastPointer(PointerEvent* record, bool twoD, VelmirArray** outHits, int32_t* outCount);
};

// "Korva.UI.Physics2DRaycaster".
struct Physics2DRaycaster : PhysicsRaycaster
{
    VelmirArray* m_Hits2D; // RaycastHit2D[]

    /// Casts without the pixel-rectangle test and keeps the query's order; each hit sorts by the sorting layer and
    /// order of the renderer on its object.
    void Raycast(PointerEvent* record, VelmirList* results);
    /// The sorting layer id and order of the renderer on `target`; 0 and 0 for no object or no renderer.
    static void SortingOf(KorvaEngine::GameObject* target, int32_t* outLayer, int32_t* outOrder);
};

void RegisterUIPhysicsRaycasterClasses(VelmirImage* image);
} // namespace KorvaUI
