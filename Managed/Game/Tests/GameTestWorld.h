// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The test world of the game assembly: the object model with the scripting and physics classes, the scripting
// runtime started once with "KorvaEngine.CoreModule.dll", "KorvaEngine.PhysicsModule.dll" and "KorvaGame.dll",
// every binding registered, and the physics module started. Each test gets a physics manager, a delayed-call
// manager, a tag manager that knows the game's tags and a scripting manager over those assemblies; the player
// preferences are kept in a map and the screen size in variables behind the engine's bindings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/InstanceID.h"

class DelayedCallManager;
class GameObject;
class PhysicsManager;
class ScriptAssemblyManager;
class ScriptBehaviour;
class TagManager;
class TimeManager;
struct VelmirObject;

namespace GameTests
{
class GameTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static std::map<std::string, int32_t>& Stored();
    static void SetScreen(int32_t width, int32_t height);

    /// A game object with a transform at `position` and the named engine components.
    GameObject* Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components = {});
    /// Adds the game's script component `className` ("Korva.Game") and wakes it; its managed instance.
    VelmirObject* AddScript(GameObject& gameObject, const char* className);
    template <class T> T* AddGameScript(GameObject& gameObject, const char* className)
    {
        return reinterpret_cast<T*>(AddScript(gameObject, className));
    }
    /// The managed wrapper of an engine object.
    template <class T> static T* Wrap(const void* object) { return reinterpret_cast<T*>(WrapObject(object)); }
    static VelmirObject* WrapObject(const void* object);
    /// Gives the object one of the tags the game's tag manager knows ("Surface", "JumperFeet", "Untagged").
    void Tag(GameObject& gameObject, const char* tag);
    /// Runs `steps` physics steps of 0.02 s.
    void Step(int steps);

    PhysicsManager* m_Physics = nullptr;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    TagManager* m_Tags = nullptr;
    ScriptAssemblyManager* m_Scripts = nullptr;
    std::vector<InstanceID> m_Objects;
};
} // namespace GameTests
