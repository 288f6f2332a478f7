// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Rigidbody, KorvaEngine.Collider, KorvaEngine.MeshCollider, KorvaEngine.ContactPoint
// and the ray queries of KorvaEngine.Physics: arguments checked and converted, then forwarded to the physics
// subsystem. A null or destroyed self raises NullReferenceException. No state. Main thread (script calls).
#pragma once

/// Registers every physics binding. Built into korva_physics, so the player registers the family itself before
/// the root domain starts (as the other families of libraries above the scripting layer).
void RegisterPhysicsBindings();
