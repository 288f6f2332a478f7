// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of the physics scripting tests: the object model with the scripting and physics classes, the
// scripting runtime with the engine's assemblies ("KorvaEngine.CoreModule.dll", "KorvaEngine.PhysicsModule.dll")
// and "PhysicsTestScripts.dll", every binding registered, and the physics module started. Each test gets a
// physics manager, a delayed-call manager and a scripting manager over those assemblies.
//
//   "PhysicsTestScripts.dll"  Korva.PhysicsTests.CollisionRecorder: a script whose OnCollisionEnter(Collision)
//                             copies what it received into RecordedCollisions()
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Utilities/InstanceID.h"

class DelayedCallManager;
class PhysicsManager;
class ScriptAssemblyManager;
class ScriptBehaviour;

namespace PhysicsScriptingTests
{
inline constexpr char kTestScriptsAssembly[] = "PhysicsTestScripts.dll";

// One OnCollisionEnter as the script saw it.
struct RecordedCollision
{
    InstanceID receiver = 0; // the behaviour's game object
    KorvaEngine::Vector3 impulse;
    KorvaEngine::Vector3 relativeVelocity;
    InstanceID colliderID = 0;   // Collision.collider, 0 when null
    InstanceID rigidbodyID = 0;  // the stored rigid body, 0 when null
    InstanceID gameObjectID = 0; // Collision.gameObject
    std::vector<KorvaEngine::ContactPoint> contacts;
    InstanceID firstThisColliderID = 0; // contacts[0].thisCollider
    bool contactArrayHas36ByteElements = false;
};
std::vector<RecordedCollision>& RecordedCollisions();

class PhysicsScriptingTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A game object with a transform at `position` and the named components.
    GameObject* Make(const char* name, const Vector3f& position, const char* first = nullptr, const char* second = nullptr);
    /// Adds the CollisionRecorder script to the game object; null when the class is missing.
    ScriptBehaviour* AddRecorder(GameObject& gameObject);
    /// The managed wrapper of an engine object.
    template <class T> T* Wrap(Object* object) { return static_cast<T*>(WrapObject(object)); }
    VelmirObject* WrapObject(Object* object);
    template <class T> static T& Get(GameObject& object) { return *static_cast<T*>(object.FindComponentOfType(TypeOf<T>())); }

    PhysicsManager* m_Physics = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    ScriptAssemblyManager* m_Scripts = nullptr;
    std::vector<InstanceID> m_Objects;
    std::optional<TestJobSystemScope> m_JobSystem;
};
} // namespace PhysicsScriptingTests
