// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of the script-level engine API tests: the scene-load world (object model, resources, scene loading,
// the root domain with every binding registered) plus a script assembly manager over the real
// "KorvaEngine.CoreModule.dll" and "EngineApiScripts.dll", a delayed-call manager and a tag manager.
//
//   "EngineApiScripts.dll"  Tests.Mover (a script behaviour that is a System.Collections.IEnumerable, like
//                           KorvaEngine.Transform, with a counted Ping), Tests.Other (a plain script behaviour) and Tests.Data (a
//                           scriptable object); attributed script behaviours: Tests.SoloBase and Tests.Solo (each
//                           a SingleInstanceComponent), Tests.NeedsOther (RequiredComponents of Other, directly on
//                           the behaviour base), Tests.NeedsMover : Other (RequiredComponents with Mover second),
//                           Tests.Ordered (DefaultExecutionOrder 5) and Tests.OrderedChild, Tests.EditorScript
//                           (RunInEditMode), Tests.BrokenOrder (a DefaultExecutionOrder whose construction raises).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Runtime/SceneManager/Loading/Tests/SceneLoadTestWorld.h"
#include "Runtime/Utilities/InstanceID.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class DelayedCallManager;
class GameObject;
class ScriptAssemblyManager;
class TagManager;

namespace EngineApiTests
{
// A managed exception that left a call: its full class name and message.
struct Raised
{
    std::string className;
    std::string message;
};

/// The full class name and message of the managed exception raised by `call`, if any.
std::optional<Raised> CatchManagedCall(void (*call)(void*), void* context);
template <typename F> std::optional<Raised> CatchManaged(F&& call)
{
    return CatchManagedCall([](void* context) { (*static_cast<F*>(context))(); }, &call);
}

/// How often Tests.Mover::Ping ran.
int& MoverPings();
/// UTF-8 text of a managed string; "<null string>" for null.
std::string Text(ScriptingStringPtr string);

class EngineApiTest : public SceneLoadTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A core module class by name ("SceneManagement.Scene" style names take their namespace after "KorvaEngine.").
    static ScriptingClassPtr CoreClass(const char* nameSpace, const char* name);
    static ScriptingObjectPtr CoreType(const char* name);
    /// A class of "EngineApiScripts.dll" (namespace Tests) and its System.Type object.
    ScriptingClassPtr Script(const char* name) const;
    ScriptingObjectPtr ScriptType(const char* name) const;
    /// A game object with a transform; destroyed by TearDown when still there.
    GameObject* MakeGameObject(const char* name, GameObject* parent = nullptr);
    /// The wrapper of a native object.
    template <typename T> static T* Wrap(Object* object) { return static_cast<T*>(WrapObject(object)); }
    static ScriptingObjectPtr WrapObject(Object* object);

    ScriptAssemblyManager* m_Scripts = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    TagManager* m_Tags = nullptr;
    std::vector<InstanceID> m_Objects;
};
} // namespace EngineApiTests
