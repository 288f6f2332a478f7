// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed assembly "KorvaEngine.PhysicsModule.dll": the script physics API (Physics.h). Its loader opens
// the core module first, whose classes it builds on.
#pragma once

struct VelmirClass;
struct VelmirImage;

namespace KorvaEngine
{
inline constexpr const char kPhysicsModuleAssembly[] = "KorvaEngine.PhysicsModule.dll";

// The classes of the loaded assembly; all null until it is opened, reset when it is loaded again.
struct PhysicsModuleClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* queryTriggerInteraction = nullptr;
    VelmirClass* forceMode = nullptr;
    VelmirClass* raycastHit = nullptr;
    VelmirClass* raycastHit2D = nullptr;
    VelmirClass* contactPoint = nullptr;
    VelmirClass* collision = nullptr;
    VelmirClass* collider = nullptr;
    VelmirClass* meshCollider = nullptr;
    VelmirClass* rigidbody = nullptr;
    VelmirClass* physics = nullptr;
    // KorvaEngine.Collider2D when some loaded engine assembly defines it (none of this build does), else null.
    VelmirClass* collider2D = nullptr;
};

/// Makes "KorvaEngine.PhysicsModule.dll" known to the runtime (and the core module with it). Before the root
/// domain starts; later calls do nothing; main thread.
void RegisterPhysicsModuleAssembly();
/// The classes of the loaded assembly; any thread once loaded.
const PhysicsModuleClasses& GetPhysicsModuleClasses();
} // namespace KorvaEngine
