// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"

#include <cstdarg>
#include <cstring>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRequirement/ComponentRequirement.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/StringComparison.h"
#include "Runtime/Utilities/TextUtilities.h"

// Creates game objects and adds components to them. A request by name or from a script is resolved
// to a native type plus, for scripts, a script class; AddComponentWithRequirements then lets
// CanAddComponent plan the whole set, requirements first, and AddComponent creates the entries in
// that order only after the complete plan has passed. Planning adds nothing to the game object, so
// a refused plan leaves its component list as it was. The two planning lists live for one request,
// while the scripting interface pointer is shared by the functions here and may be null.
class ScriptBehaviour;

namespace
{
constexpr char kEnginePrefix[] = "KorvaEngine.";
// sizeof counts the terminating zero, so it is taken off: 13 - 1 = 12 characters, the dot
// included.
constexpr size_t kEnginePrefixLength = sizeof(kEnginePrefix) - 1;
// Tested as a bit in CanAddComponent, where it blocks additions only on a persistent game object.
constexpr uint32_t kHideFlagGeneratedPrefab = 8;

// Only the pointer is kept, without ownership, so the implementation must stay alive until it is
// replaced or removed.
IGameObjectScripting* s_Scripting = nullptr;

// Replaces earlier text instead of appending to it; a null `error` means that the caller wants no
// text.
void SetError(core::string* error, const core::string& text)
{
    if (error != nullptr)
        *error = text;
}

bool HasComponentDerivedFrom(const GameObject& gameObject, const Type* type)
{
    return gameObject.FindComponentOfType(type) != nullptr;
}

// Covers components that are planned but not created yet, which a search of the game object cannot
// find. A planned subclass satisfies a question about its base.
bool IsPlannedDerivedFrom(const PlannedComponentList& planned, const Type* type)
{
    for (const PlannedComponent& entry : planned)
        if (entry.type->IsDerivedFrom(type))
            return true;
    return false;
}

// The managed class a planned or existing component stands for: its script class, or for a native class the
// managed class of that type.
ScriptingClassPtr ClassOfPlanned(IGameObjectScripting& scripting, const PlannedComponent& entry)
{
    return entry.scriptClass != nullptr ? entry.scriptClass : scripting.GetClassOfNativeType(entry.type);
}

ScriptingClassPtr ClassOfComponent(IGameObjectScripting& scripting, const Component& component)
{
    return IsScriptComponent(component) ? scripting.GetComponentScriptClass(component)
                                        : scripting.GetClassOfNativeType(component.GetType());
}

bool IsEngineNamespace(const char* classNamespace)
{
    // The dot in the prefix matters: "KorvaEngine.UI" counts as an engine namespace,
    // "KorvaEngineTools" does not. `classNamespace` must not be null.
    return StrICmp(classNamespace, "KorvaEngine") == 0 || std::strncmp(classNamespace, kEnginePrefix, kEnginePrefixLength) == 0;
}

// For a requirement R that is abstract: the message listing its concrete classes.
bool CanAddRequiredComponent(const GameObject& gameObject, const Type* required, core::string* error)
{
    // A concrete requirement can be added automatically. For an abstract one somebody has to
    // choose the class, so the whole addition stops here.
    if (!required->isAbstract)
        return true;
    // The registry is searched only when the text is wanted. Two classes A and B are listed as 'A'
    // or 'B'.
    if (error != nullptr)
    {
        dynamic_array<const Type*> concrete(kMemTempAlloc);
        GetTypeRegistry().FindAllDerivedTypes(required, concrete, true);
        core::string list(kMemTempAlloc);
        for (size_t i = 0; i < concrete.size(); ++i)
        {
            if (i > 0)
                list += " or ";
            list += Format("'%s'", concrete[i]->className);
        }
        *error = Format("Adding component failed. Add required component of type %s to the game object '%s' first.", list.c_str(),
                        gameObject.GetName());
    }
    return false;
}

// Rule (b) of script components: a class marked as allowed once per game object.
bool CheckDisallowMultiple(IGameObjectScripting& scripting, GameObject& gameObject, ScriptingClassPtr scriptClass,
                           core::string* error)
{
    // The mark may sit on a base class, and the search below compares against that base. If Weapon
    // is marked and Sword and Axe derive from it, an existing Sword blocks an Axe.
    ScriptingClassPtr disallowing = scripting.GetDisallowMultipleClass(scriptClass);
    if (disallowing == nullptr)
        return true;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !IsScriptComponent(*component))
            continue;
        ScriptingClassPtr existing = scripting.GetComponentScriptClass(*component);
        if (existing == nullptr || !scripting.IsClassOrSubclassOf(existing, disallowing))
            continue;
        // When the existing component is of the marked class itself, one name is enough. In the
        // Sword and Axe case the second text also names Weapon, since the clash would not be clear
        // from the two class names.
        if (existing == disallowing)
            SetError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                   scripting.GetClassName(scriptClass), gameObject.GetName(), scripting.GetClassName(existing)));
        else
            SetError(error,
                     Format("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only "
                            "contain one '%s' component.",
                            scripting.GetClassName(scriptClass), gameObject.GetName(), scripting.GetClassName(existing),
                            scripting.GetClassName(disallowing)));
        return false;
    }
    return true;
}

// Rule (c) of script components: the classes named by the script class's require-component attributes.
bool CheckScriptRequirements(IGameObjectScripting& scripting, GameObject& gameObject, ScriptingClassPtr scriptClass,
                             PlannedComponentList* toAdd, PlannedComponentList* considered, core::string* error)
{
    // Requirements are compared as managed classes, so native and script components can both
    // satisfy them through ClassOfPlanned and ClassOfComponent.
    dynamic_array<ScriptingClassPtr> requiredClasses(kMemTempAlloc);
    scripting.GetRequiredComponentClasses(scriptClass, requiredClasses);
    for (ScriptingClassPtr required : requiredClasses)
    {
        if (required == nullptr)
            continue;
        bool satisfied = false;
        // Planned components count as present, so a class that two scripts of the same plan
        // require is planned once.
        for (size_t i = 0; i < considered->size() && !satisfied; ++i)
        {
            ScriptingClassPtr planned = ClassOfPlanned(scripting, (*considered)[i]);
            satisfied = planned != nullptr && scripting.IsClassOrSubclassOf(planned, required);
        }
        for (int i = 0; i < gameObject.GetComponentCount() && !satisfied; ++i)
        {
            const Component* component = gameObject.GetComponentAtIndex(i);
            ScriptingClassPtr existing = component != nullptr ? ClassOfComponent(scripting, *component) : nullptr;
            satisfied = existing != nullptr && scripting.IsClassOrSubclassOf(existing, required);
        }
        if (satisfied)
            continue;

        const Type* nativeType = nullptr;
        if (IsEngineNamespace(scripting.GetClassNamespace(required)))
        {
            nativeType = GetTypeRegistry().FindTypeByName(scripting.GetClassName(required));
            // A registered type that is no component cannot be added, so it is dropped and the
            // class gets its chance as a script below.
            if (nativeType != nullptr && !nativeType->IsDerivedFrom(TypeOf<Component>()))
                nativeType = nullptr;
        }
        ScriptingClassPtr requiredScriptClass = nullptr;
        if (nativeType == nullptr)
        {
            if (scripting.FindScriptAssetForClass(required) == nullptr)
                continue; // a class without a script cannot be added: the requirement is skipped
            // All scripts share this native type, so the wanted class has to travel beside it.
            nativeType = GetScriptBehaviourType();
            requiredScriptClass = required;
        }
        // The requirement passes through all the rules itself and shares both lists, so its own
        // requirements are planned ahead of it. One refusal ends the whole plan.
        if (!CanAddRequiredComponent(gameObject, nativeType, error) ||
            !CanAddComponent(gameObject, nativeType, requiredScriptClass, toAdd, considered, error))
            return false;
    }
    return true;
}

void AddComponentsByNameV(GameObject& gameObject, const char* first, va_list names)
{
    // A null name ends the list. A name that fails is logged and the following ones are still
    // tried.
    for (const char* name = first; name != nullptr; name = va_arg(names, const char*))
    {
        core::string error(kMemTempAlloc);
        if (AddComponentByName(gameObject, name, &error) == nullptr)
            KORVA_ERROR("%s", error.c_str());
    }
}

GameObject* CreateGameObjectV(const core::string& name, bool activate, const uint32_t* hideFlags, const char* first,
                              va_list names)
{
    GameObject* gameObject = KORVA_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(gameObject);
    // A null pointer leaves the flags alone, which a plain value could not express, since 0 is a
    // valid setting.
    if (hideFlags != nullptr)
        gameObject->SetHideFlags(*hideFlags);
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    gameObject->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    // By now the object has its ID, name and awake call, and activation comes before the first
    // component. With `activate`, components therefore join an object that has already been
    // activated.
    if (activate)
        gameObject->Activate();
    AddComponentsByNameV(*gameObject, first, names);
    return gameObject;
}
} // namespace

void SetGameObjectScripting(IGameObjectScripting* scripting)
{
    s_Scripting = scripting;
}

IGameObjectScripting* GetGameObjectScripting()
{
    return s_Scripting;
}

const Type* GetScriptBehaviourType()
{
    // The forward declaration at the top is enough here; the definition of the class is not
    // needed.
    return TypeOf<ScriptBehaviour>();
}

bool IsScriptComponent(const Object& object)
{
    return object.Is(TypeOf<ScriptBehaviour>());
}

Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error)
{
    // Stripped before both lookups, so "KorvaEngine.Light" and "Light" find the same type, and the
    // error texts show the short name. `className` must not be null.
    if (std::strncmp(className, kEnginePrefix, kEnginePrefixLength) == 0)
        className += kEnginePrefixLength;

    const Type* type = GetTypeRegistry().FindTypeByName(className);
    // A native component wins over a script class of the same name. A native type that is no
    // component does not end the search, so a script class of that name can still be found.
    if (type != nullptr && type->IsDerivedFrom(TypeOf<Component>()))
        return AddComponentWithRequirements(gameObject, type, nullptr, error);

    if (s_Scripting != nullptr)
        if (ScriptingClassPtr scriptClass = s_Scripting->FindScriptClassByName(className))
            return AddComponentWithRequirements(gameObject, GetScriptBehaviourType(), scriptClass, error);

    // Both lookups have failed; a native type found on the way separates a class of the wrong kind
    // from an unknown name.
    if (type != nullptr)
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", className));
    else
        SetError(error, Format("Can't add component because class '%s' doesn't exist!", className));
    return nullptr;
}

Component* AddComponentWithRequirements(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass,
                                        core::string* error)
{
    if (type == nullptr)
        return nullptr;
    // `toAdd` becomes the creation order. `considered` holds each type from the moment its
    // requirements are being worked out, which is earlier.
    PlannedComponentList toAdd(kMemTempAlloc);
    PlannedComponentList considered(kMemTempAlloc);
    if (!CanAddComponent(gameObject, type, scriptClass, &toAdd, &considered, error) || toAdd.empty())
        return nullptr;

    Component* added = nullptr;
    for (const PlannedComponent& planned : toAdd)
    {
        core::string addError(kMemTempAlloc);
        // The requested component is the last entry, so `added` ends up as that one and not as one
        // of its requirements; it is null when that last creation fails.
        added = AddComponent(gameObject, planned.type, planned.scriptClass, nullptr, &addError);
        // Appended so that the texts of several failed entries all survive. `error` can therefore
        // hold text although a component is returned: judge success by the pointer.
        if (error != nullptr && !addError.empty())
            *error += addError;
    }
    return added;
}

// Plans one component and, by recursion, everything it requires. `type`, `toAdd` and `considered`
// must not be null; `error` may be. After a false result the lists can hold part of a plan, so
// they must be thrown away and not used for creation.
bool CanAddComponent(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass, PlannedComponentList* toAdd,
                     PlannedComponentList* considered, core::string* error)
{
    const char* typeName = type->className;
    const char* name = gameObject.GetName();
    if (gameObject.IsDestroying())
    {
        SetError(error, core::string("Can't add component to object that is being destroyed."));
        return false;
    }
    if (!type->IsDerivedFrom(TypeOf<Component>()))
    {
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", typeName));
        return false;
    }

    // Conflicts are checked against the existing components first and then against the plan, since
    // two new components can also exclude each other.
    const dynamic_array<const Type*>& conflicts = FindConflictingComponentTypes(type);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Component* existing = gameObject.GetComponentAtIndex(i);
        for (const Type* conflict : conflicts)
            if (existing != nullptr && existing->Is(conflict))
            {
                SetError(error,
                         Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                                typeName, name, existing->GetType()->className));
                return false;
            }
    }
    // `considered` is searched because a component still waiting for its requirements is not in
    // `toAdd` yet. If A requires B and B conflicts with A, B is refused here while A is only in
    // `considered`.
    for (const Type* conflict : conflicts)
        if (IsPlannedDerivedFrom(*considered, conflict))
        {
            SetError(error, Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                                   typeName, name, conflict->className));
            return false;
        }

    // Both parts must hold: a type that allows several instances passes however many are already
    // there.
    if (HasComponentDerivedFrom(gameObject, type) && !AllowsMultipleComponentInstances(type))
    {
        SetError(error, Format("Can't add component '%s' to %s because such a component is already added to the game object!",
                               typeName, name));
        return false;
    }
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kHideFlagGeneratedPrefab) != 0)
    {
        SetError(error,
                 Format("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified "
                        "through an AssetPostprocessor.",
                        typeName, name));
        return false;
    }
    if (type->isAbstract)
    {
        SetError(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type that is derived "
                               "from '%s' instead.",
                               typeName, typeName));
        return false;
    }

    // Must come before the requirements are walked. If A requires B and B requires A, planning B
    // finds A here and stops; entered later, the two would call each other without end.
    considered->push_back(PlannedComponent{type, scriptClass});

    const dynamic_array<const Type*>& required = FindRequiredComponentTypes(type);
    for (size_t i = 0; i < required.size(); ++i)
    {
        const Type* requiredType = required[i];
        // A requirement that is present or already planned is not planned again, so two components
        // can share it.
        if (HasComponentDerivedFrom(gameObject, requiredType) || IsPlannedDerivedFrom(*considered, requiredType))
            continue;
        // The abstract case is tested first so that the caller gets the list of usable classes
        // instead of the general text about abstract types.
        if (!CanAddRequiredComponent(gameObject, requiredType, error) ||
            !CanAddComponent(gameObject, requiredType, nullptr, toAdd, considered, error))
            return false;
    }

    // Without a scripting layer or a script class, a script component is held to the native rules
    // alone.
    if (type == GetScriptBehaviourType() && s_Scripting != nullptr && scriptClass != nullptr)
    {
        // Only an asset that is already loaded is checked; a class without one is not refused for
        // that.
        if (ScriptAsset* script = s_Scripting->FindScriptAssetForClass(scriptClass))
            if (!CheckScriptCanBeAdded(script, error))
                return false;
        if (!CheckDisallowMultiple(*s_Scripting, gameObject, scriptClass, error))
            return false;
        if (!CheckScriptRequirements(*s_Scripting, gameObject, scriptClass, toAdd, considered, error))
            return false;
    }

    // Appended only after all requirements are in. If A requires B and B requires C, `considered`
    // fills as A, B, C and `toAdd` as C, B, A, so each component is created after those it needs.
    toAdd->push_back(PlannedComponent{type, scriptClass});
    return true;
}

bool CheckScriptCanBeAdded(ScriptAsset* script, core::string* error)
{
    // Without a scripting layer the script cannot be judged, so this is refused like a missing
    // script.
    if (script == nullptr || s_Scripting == nullptr)
    {
        SetError(error, core::string("Can't add script behaviour because the script couldn't be found."));
        return false;
    }
    const ScriptClassCheck check = s_Scripting->CheckScriptClass(script);
    const char* format = nullptr;
    switch (check)
    {
    case kScriptClassIsBehaviour:
        return true;
    case kScriptClassNameMismatch:
        format =
            "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
        break;
    case kScriptClassIsInterface:
        format = "Can't add script behaviour %s. The script can't be an interface!";
        break;
    case kScriptClassIsAbstract:
        format = "Can't add script behaviour %s. The script class can't be abstract!";
        break;
    case kScriptClassNotCompiled:
        format =
            "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.";
        break;
    case kScriptClassIsGeneric:
        format = "Can't add script behaviour %s. Generic ScriptBehaviours are not supported!";
        break;
    // Takes the class that is not derived from the behaviour and also any value not listed above,
    // so an unknown result refuses.
    default:
        format = "Can't add script behaviour %s. The script needs to derive from ScriptBehaviour!";
        break;
    }
    // Each text above holds exactly one %s, filled with the class name the script declares; a new
    // text must keep to that.
    SetError(error, Format(format, s_Scripting->GetScriptClassName(script)));
    return false;
}

// The caller still has to attach the result to a game object, reset it and awake it.
Component* CreateComponentFromType(const Type* type, core::string* error)
{
    Object* object = Object::CreateByType(TypeOf<Component>(), type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
    {
        // The type ID is padded to eight hex digits, so 255 appears as 0x000000FF.
        SetError(error, Format("Failure to create component of type '%s' (0x%08X)", type->className,
                               static_cast<uint32_t>(type->persistentTypeID)));
        return nullptr;
    }
    return static_cast<Component*>(object);
}

// Creates, attaches and resets the component, tells the others and then awakes it. Apart from a
// second Transform no rule is checked, so conflicts and requirements must have been settled by
// CanAddComponent. Null can also mean that a script component was destroyed while it was being
// added, and then there is no text from here.
Component* AddComponent(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass, ScriptAsset* script,
                        core::string* error)
{
    const Type* transformType = TypeOf<Transform>();
    Transform* existingTransform = static_cast<Transform*>(gameObject.FindComponentOfType(transformType));
    // Only the exact Transform type is refused. A class derived from it may be added to an object
    // that has a Transform and takes its place below.
    if (type == transformType && existingTransform != nullptr)
    {
        SetError(error, Format("Can't add a %s component because one is already added.", transformType->className));
        return nullptr;
    }

    Component* component = CreateComponentFromType(type, error);
    if (component == nullptr)
        return nullptr;
    // Taken now because script code may delete the component below; after that the ID can still be
    // looked up, while the pointer must not be touched.
    const InstanceID id = component->GetInstanceID();

    if (type->IsDerivedFrom(transformType))
    {
        Transform* transform = static_cast<Transform*>(component);
        // A replacement goes through ResetRectDefaults and skips Reset and PostReset, which run
        // only for a first Transform.
        if (existingTransform != nullptr)
        {
            gameObject.ReplaceTransform(transform);
            transform->ResetRectDefaults();
        }
        else
        {
            // Goes to the front of the component list, whatever was added before it.
            gameObject.AddComponentAtFront(transform);
            transform->Reset();
            transform->PostReset();
        }
    }
    else
    {
        // Attached before the script is, so AttachScript works on a component that already belongs
        // to its game object.
        gameObject.AddComponentInternal(component);
        if (IsScriptComponent(*component) && s_Scripting != nullptr)
        {
            // The component may be gone after this call, so Reset must wait until both the result
            // and the ID lookup confirm that it still exists.
            if (!s_Scripting->AttachScript(*component, script, scriptClass) || FindObjectInInstanceIDMap(id) == nullptr)
                return nullptr;
            component->Reset();
            component->PostReset();
            // Resetting may have destroyed the component as well, and the message and the awake
            // call below would use a dangling pointer.
            if (FindObjectInInstanceIDMap(id) == nullptr)
                return nullptr;
        }
        else
        {
            component->Reset();
            component->PostReset();
        }
    }

    MessageData data(TypeOf<Component>(), component);
    // Sent before AwakeAfterLoad: handlers meet a component that is attached and reset but has not
    // had its awake call.
    gameObject.SendMessageToComponents(kOnDidAddComponent, data);
    component->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    return component;
}

// Leaves out the planning rules, the message to the other components and the special handling in
// AddComponent. A Transform would be attached like an ordinary component, and a script component
// would get no script, so the type must need neither. A failed creation gives null without text.
Component* AddComponentUnchecked(GameObject& gameObject, const Type* type)
{
    Component* component = CreateComponentFromType(type, nullptr);
    if (component == nullptr)
        return nullptr;
    gameObject.AddComponentInternal(component);
    component->Reset();
    component->PostReset();
    component->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    return component;
}

// The names must end with a null pointer, as in AddComponentsByName(object, "Light", nullptr);
// without it the loop reads past the arguments.
void AddComponentsByName(GameObject& gameObject, const char* firstComponent, ...)
{
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByNameV(gameObject, firstComponent, names);
    va_end(names);
}

GameObject* CreateGameObjectWithComponents(const core::string& name, const char* firstComponent, ...)
{
    va_list names;
    va_start(names, firstComponent);
    GameObject* gameObject = CreateGameObjectV(name, true, nullptr, firstComponent, names);
    // The helper only reads the list; va_start and va_end have to pair up in the same function.
    va_end(names);
    return gameObject;
}

GameObject* CreateGameObject(const core::string& name, bool activate, uint32_t hideFlags, const char* firstComponent, ...)
{
    va_list names;
    va_start(names, firstComponent);
    // Passing the address makes the flags count even when they are 0, unlike in
    // CreateGameObjectWithComponents.
    GameObject* gameObject = CreateGameObjectV(name, activate, &hideFlags, firstComponent, names);
    va_end(names);
    return gameObject;
}

GameObject* CreateGameObjectFromScript(const char* name)
{
    // Only a null name gets the default; an empty one is kept. The Transform is added by name and
    // so passes the same rules as any other component, and the last nullptr ends the names.
    return CreateGameObject(core::string(name != nullptr ? name : "New Game Object"), true, 0, "Transform", nullptr);
}

ScriptingObjectPtr AddComponentFromScript(GameObject& gameObject, ScriptingObjectPtr systemType)
{
    // Taken first because adding a script component can run code that destroys the game object,
    // and the logs below still need the ID.
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    // Also null without a scripting layer, so after the test below `s_Scripting` is known to be
    // set and is used unchecked.
    ScriptingClassPtr klass = s_Scripting != nullptr ? s_Scripting->ClassFromSystemType(systemType) : nullptr;
    if (klass == nullptr)
    {
        KORVA_WARNING_OBJECT(gameObjectID, "AddComponent asking for invalid type");
        return nullptr;
    }
    const Type* scriptBehaviourType = GetScriptBehaviourType();
    ScriptingClassPtr scriptBehaviourClass =
        scriptBehaviourType != nullptr ? s_Scripting->GetClassOfNativeType(scriptBehaviourType) : nullptr;
    // Only the base class itself is refused; classes derived from it go on. If the base has no
    // managed class, nothing matches, since `klass` is not null here.
    if (klass == scriptBehaviourClass)
    {
        KORVA_ERROR_OBJECT(gameObjectID, "AddComponent with ScriptBehaviour is not allowed. Create a class that derives from "
                                         "ScriptBehaviour and add it instead.");
        return nullptr;
    }

    core::string error(kMemTempAlloc);
    Component* component = nullptr;
    if (scriptBehaviourClass != nullptr && s_Scripting->IsClassOrSubclassOf(klass, scriptBehaviourClass))
    {
        // Made before planning so that CanAddComponent finds the asset and checks it; without an
        // asset that check is skipped.
        if (s_Scripting->FindScriptAssetForClass(klass) == nullptr)
            s_Scripting->CreateScriptAssetForClass(klass);
        component = AddComponentWithRequirements(gameObject, scriptBehaviourType, klass, &error);
    }
    else
    {
        const char* className = s_Scripting->GetClassName(klass);
        // Found by the bare class name, without its namespace. A native type that is no component
        // gets past this point and is refused by CanAddComponent with its own text.
        const Type* type = GetTypeRegistry().FindTypeByName(className);
        if (type == nullptr)
        {
            KORVA_WARNING_OBJECT(gameObjectID, "AddComponent asking for \"%s\" which is not a Korva engine type.", className);
            return nullptr;
        }
        component = AddComponentWithRequirements(gameObject, type, nullptr, &error);
    }

    if (component != nullptr)
        return s_Scripting->GetOrCreateWrapper(*component);
    // A null result can come without text, for example when the new script component was destroyed
    // during its reset; then nothing is logged. If the game object itself is gone by now, the
    // message is logged with 0 in place of its ID.
    if (!error.empty())
        KORVA_LOG_MESSAGE(kLogModeLog, FindObjectInInstanceIDMap(gameObjectID) != nullptr ? gameObjectID : 0, "%s",
                          error.c_str());
    return nullptr;
}
