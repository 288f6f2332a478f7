// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of the scripting frame's tests: a few native engine classes registered with the object model, a
// small managed assembly "KorvaEngine.ScriptingTests.dll" registered with the runtime the way script code
// registers itself, stand-ins for the scripting manager's lookups, and a fixture that starts the runtime.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/ScriptingTypes.h"

// Native classes: ScriptingThing with the subclass ScriptingThingChild (which has no managed class of its own),
// and stand-ins registered under the names "ScriptBehaviour" and "Camera".
class ScriptingThing : public Object
{
public:
    explicit ScriptingThing(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<ScriptingThing>(); }
    int32_t m_Serial = 0;
};

class ScriptingThingChild : public ScriptingThing
{
public:
    explicit ScriptingThingChild(MemLabelId label) : ScriptingThing(label) {}
    const Type* GetType() const override { return TypeOf<ScriptingThingChild>(); }
};

class ScriptingTestScriptBehaviour : public Object
{
public:
    explicit ScriptingTestScriptBehaviour(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<ScriptingTestScriptBehaviour>(); }
    bool SkipsAutomaticScriptWrapper() const override { return true; }
};

class ScriptingTestCamera : public Object
{
public:
    explicit ScriptingTestCamera(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<ScriptingTestCamera>(); }
};

namespace ScriptingTests
{
inline constexpr const char kAssemblyFile[] = "KorvaEngine.ScriptingTests.dll";

// KorvaEngine.Object and its subclasses: the native pointer at byte 16.
struct EngineObject : VelmirObject
{
    void* m_CachedPtr;
};

// KorvaEngine.RectOffset: a class that owns a plain native pointer in the same field.
struct NativePointerObject : VelmirObject
{
    void* m_Ptr;
};

// KorvaEngine.Point, a value type.
struct Point
{
    int32_t x;
    int32_t y;
};

enum class Color : int32_t
{
    Red,
    Green,
    Blue = 7,
};

// KorvaEngine.Probe: records what its methods receive.
struct Probe : VelmirObject
{
    int32_t m_Tag;
    // A static field of object type, reachable by the managed reachability walk.
    static VelmirObject* s_Held;

    int32_t GetTag();
};

// What the last Probe.Record call received.
struct ProbeRecord
{
    bool flag = false;
    int32_t number = 0;
    float real = 0.0f;
    std::string text;
    VelmirObject* object = nullptr;
    Point point = {};
    std::vector<int32_t> numbers;
    Color color = Color::Red;
    int64_t big = 0;
    void* intPtr = nullptr;
    void* pointerValue = nullptr;
    int calls = 0;
};
ProbeRecord& GetProbeRecord();

// Behaviour of the managed KorvaEngine.StackTraceUtility stand-in.
struct StackTraceBehaviour
{
    std::string stackTrace = "KorvaEngine.Probe:Run ()";
    bool extractRaises = false;
    bool extractStringRaises = false;
    bool postprocessRaises = false;
};
StackTraceBehaviour& GetStackTraceBehaviour();

struct Classes
{
    VelmirImage* image = nullptr;
    VelmirClass* object = nullptr;
    VelmirClass* thing = nullptr;
    VelmirClass* scriptBehaviour = nullptr;
    VelmirClass* scriptableObject = nullptr;
    VelmirClass* engineCamera = nullptr;
    VelmirClass* gameCamera = nullptr;   // Game.Camera : ScriptBehaviour
    VelmirClass* gameSettings = nullptr; // Game.Settings : ScriptableObject
    VelmirClass* rectOffset = nullptr;
    VelmirClass* korvaException = nullptr;
    VelmirClass* stackTraceUtility = nullptr;
    VelmirClass* outer = nullptr;
    VelmirClass* inner = nullptr;
    VelmirClass* deepest = nullptr;
    VelmirClass* point = nullptr;
    VelmirClass* color = nullptr;
    VelmirClass* probe = nullptr;
    VelmirClass* searchBase = nullptr;
    VelmirClass* searchDerived = nullptr;
    VelmirClass* list = nullptr;
};
const Classes& GetClasses();

/// The first method of that name and parameter count (-1: any) declared by the class itself.
ScriptingMethodPtr FindOwnMethod(ScriptingClassPtr klass, const char* name, int parameterCount = -1);

// What the central log passed to its listeners.
struct LoggedRecord
{
    std::string message;
    std::string stackTrace;
    std::string strippedStackTrace;
    std::string file;
    int line;
    int mode;
    int instanceID;
};

// Starts the runtime, opens the test assembly and installs the manager stand-ins; records the log's records.
// Native objects made with Create are destroyed before the runtime stops.
class ScriptingTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    const Classes& C() const { return GetClasses(); }
    template <typename T> T* Create()
    {
        T* object = static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    void Destroy(Object* object);
    /// Log records seen since SetUp.
    const std::vector<LoggedRecord>& Records() const;
    /// Switches the core table's StackTraceUtility methods and the loaded core module on or off.
    void SetCoreMethodsPresent(bool present);
    void SetCoreModuleLoaded(bool loaded);

private:
    std::vector<Object*> m_Objects;
};
} // namespace ScriptingTests
