// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `PhysicsQueryDelegates`: the physics queries the widget library uses, looked up once by name and exact
// parameter types on the engine's 3D physics class (KorvaEngine.Physics) and 2D physics class (Physics2D), each
// kept as a delegate, or none when the query is not in the build. The library never calls physics directly, so
// it works in builds without either physics module. This system has no 2D physics class: its three members stay
// none. Main thread.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirDelegate;
struct VelmirImage;

namespace KorvaEngine
{
struct Ray;
struct RaycastHit;
} // namespace KorvaEngine

namespace KorvaUI
{
// The method names the lookups use on the physics classes.
inline constexpr char kPhysicsFirstHitName[] = "Raycast";
inline constexpr char kPhysicsAllHitsName[] = "RaycastAll";
inline constexpr char kPhysicsHitsIntoBufferName[] = "RaycastNonAlloc";
inline constexpr char kPhysics2DAllIntersectionsName[] = "IntersectRayAll";
inline constexpr char kPhysics2DIntersectionsIntoBufferName[] = "IntersectRayIntoBuffer";

// "Korva.UI.PhysicsQueryDelegates".
struct PhysicsQueryDelegates : VelmirObject
{
    VelmirDelegate* RayFirstHit3D;                // (Ray, out RaycastHit, float, int) -> bool
    VelmirDelegate* RayAllHits3D;                 // (Ray, float, int) -> RaycastHit[]
    VelmirDelegate* RayCast2D;                    // (Vector2, Vector2, float, int) -> RaycastHit2D
    VelmirDelegate* RayAllIntersections2D;        // (Ray, float, int) -> RaycastHit2D[]
    VelmirDelegate* RayIntersectionsIntoBuffer2D; // (Ray, RaycastHit2D[], float, int) -> int
    VelmirDelegate* RayHitsIntoBuffer3D;          // (Ray, RaycastHit[], float, int) -> int

    /// The instance, made (and its lookups run) on the first call.
    static PhysicsQueryDelegates* Instance();
    /// How many times the lookups ran in this domain; for tests.
    static int32_t LookupRuns();
    /// Forgets the instance (the assembly's loader, for a new domain).
    static void Reset();

    /// The all-hits query; null when it is absent. A managed exception of the query propagates.
    VelmirArray* CallAllHits3D(const KorvaEngine::Ray& ray, float distance, int32_t layerMask);
    /// The non-allocating query into `hits`; 0 when it is absent.
    int32_t CallHitsIntoBuffer3D(const KorvaEngine::Ray& ray, VelmirArray* hits, float distance, int32_t layerMask);
    VelmirArray* CallAllIntersections2D(const KorvaEngine::Ray& ray, float distance, int32_t layerMask);
    int32_t CallIntersectionsIntoBuffer2D(const KorvaEngine::Ray& ray, VelmirArray* hits, float distance, int32_t layerMask);

private:
    void Construct();
};

void RegisterUIPhysicsQueryClasses(VelmirImage* image);
} // namespace KorvaUI
