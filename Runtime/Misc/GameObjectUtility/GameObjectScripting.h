// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the component rules and game-object queries ask of the scripting layer about script components and
// managed classes. The scripting layer sits above the object model and installs its implementation at start-up;
// until then no managed class is known, so only native components can be added by name and every script-specific
// rule is skipped.
#pragma once

#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

class Component;
class Object;
class ScriptAsset;
struct Type;
struct VelmirClass;
// The same alias as the scripting layer's own (a class of the scripting runtime, opaque here).
using ScriptingClassPtr = VelmirClass*;

// What the scripting layer's class check says about a script.
enum ScriptClassCheck : int
{
    kScriptClassIsBehaviour = 0,  // an ordinary script behaviour: may be added
    kScriptClassNameMismatch = 1, // the file name and the class name differ
    kScriptClassIsInterface = 2,
    kScriptClassIsAbstract = 3,
    kScriptClassNotCompiled = 4,
    kScriptClassIsGeneric = 5,
    kScriptClassNotDerivedFromBehaviour = 6,
};

class IGameObjectScripting
{
public:
    /// The managed class of a script class name known to the scripting manager, or null.
    virtual ScriptingClassPtr FindScriptClassByName(const char* name) = 0;
    /// The managed class of a managed System.Type object, or null.
    virtual ScriptingClassPtr ClassFromSystemType(ScriptingObjectPtr systemType) = 0;
    /// The managed class that stands for a native class (KorvaEngine.Light for Light), or null.
    virtual ScriptingClassPtr GetClassOfNativeType(const Type* type) = 0;
    /// True when `klass` is `parent` or derives from it.
    virtual bool IsClassOrSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) = 0;
    virtual const char* GetClassName(ScriptingClassPtr klass) = 0;
    virtual const char* GetClassNamespace(ScriptingClassPtr klass) = 0;
    /// Namespace and name, joined by '.' when the namespace is not empty.
    virtual core::string GetClassFullName(ScriptingClassPtr klass) = 0;

    /// The loaded script asset of a class, or null.
    virtual ScriptAsset* FindScriptAssetForClass(ScriptingClassPtr klass) = 0;
    /// The script asset of a class, made on demand.
    virtual ScriptAsset* CreateScriptAssetForClass(ScriptingClassPtr klass) = 0;
    virtual ScriptClassCheck CheckScriptClass(ScriptAsset* script) = 0;
    /// The class name the script declares.
    virtual const char* GetScriptClassName(ScriptAsset* script) = 0;
    /// The class (itself or a base) carrying the attribute that forbids several instances per game object, or null.
    virtual ScriptingClassPtr GetDisallowMultipleClass(ScriptingClassPtr klass) = 0;
    /// Appends the classes named by the class's require-component attributes, in order; entries may be null.
    virtual void GetRequiredComponentClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) = 0;

    /// The managed class of a script component's script instance; null without an instance.
    virtual ScriptingClassPtr GetComponentScriptClass(const Component& scriptComponent) = 0;
    /// Attaches the script (by asset when given, else by class) to a new script component; false when the
    /// component no longer exists afterwards.
    virtual bool AttachScript(Component& scriptComponent, ScriptAsset* script, ScriptingClassPtr klass) = 0;
    /// True while the script component's own destruction (its disable and destroy callbacks) runs.
    virtual bool IsScriptComponentBeingDestroyed(const Component& scriptComponent) = 0;
    /// The object's managed wrapper, made on demand; null when none can be made.
    virtual ScriptingObjectPtr GetOrCreateWrapper(Object& object) = 0;

protected:
    ~IGameObjectScripting() = default;
};

/// Installs the scripting layer's implementation (null removes it); main thread, scripting start-up and shutdown.
void SetGameObjectScripting(IGameObjectScripting* scripting);
/// The installed implementation, or null.
IGameObjectScripting* GetGameObjectScripting();
/// The script component class ("ScriptBehaviour", defined by the scripting layer); valid to compare by address
/// before that layer registers it.
const Type* GetScriptBehaviourType();
/// True for script components: objects of the script component class or a subclass.
bool IsScriptComponent(const Object& object);
