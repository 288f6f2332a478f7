// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Between meshes and the kit's cooking, on the physics side: the extraction of cooking input from a mesh's
// collision source (Runtime/Modules/CollisionMeshSource.h), the cooking operations behind IPhysics, and the physics
// manager's own cooking object, the fast cooker.
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/CollisionMeshSource.h"
#include "Runtime/Modules/PhysicsModuleInterface.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace physkit
{
class Cooking;
class Foundation;
} // namespace physkit

/// Option bit 0: keep the vertices as stored (no welding).
inline constexpr uint32_t kExtractWithoutWelding = 1;

/// The mesh's positions and 32-bit triangle indices as cooking input; unless option bit 0 is set, vertices with
/// exactly equal positions are welded and `outRemap` gets old -> new indices. False without output for an empty
/// mesh (silently) and for a mesh that keeps no CPU data (an error naming it).
bool ExtractMeshForCooking(const CollisionMeshSource& mesh, dynamic_array<Vector3f>& outPositions,
                           dynamic_array<uint32_t>& outIndices, dynamic_array<int32_t>& outRemap, uint32_t options);

/// The cooking operations of IPhysics over the kit's cooking object; each saves and restores its parameters and
/// holds a lock for the call, so calls from several threads run one after another.
PhysicsMesh CookPhysicsMesh(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags, const Matrix4x4f& transform,
                            uint32_t transformFlags, float skinWidth);
bool CookPhysicsMeshData(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags, dynamic_array<uint8_t>& outBytes);
PhysicsMesh CreatePhysicsMeshFromCookedData(bool convex, const void* bytes, uint32_t count);

/// The fast cooker's cooking object: target platform 3, skin width 0.025, area epsilon 0.06, remap table kept,
/// no adjacencies, tolerance scale 1 / 1000 / 10, no preprocessing (no welding), weld tolerance 0, hint 1,
/// size/performance trade-off 0.55. A null foundation logs a warning and yields null.
physkit::Cooking* CreateFastCooker(physkit::Foundation* foundation);
/// Releases the cooking object when there is one and nulls the pointer.
void ReleaseFastCooker(physkit::Cooking*& cooker);
