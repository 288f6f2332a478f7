// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scene writer's encoding of described values into stored fields (SceneWriter.cpp): what a scene's references
// name, the stored bytes of field values, listener events and script fields, and script components with their fields.
// Main thread, while a scene is written.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"
#include "Runtime/Utilities/ScriptingTypes.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/SceneDescription.h"

class ScriptBehaviour;
class SerializedAssetFileWriter;

// A scene's references to objects of the built-in resources file: "builtin:NAME" names one by its resource name,
// written as a reference into that file (as an authored scene names the default font of its labels).
struct SceneBuiltinResource
{
    const char* name;
    const char* className;
    int64_t localID;
};
inline constexpr char kSceneBuiltinPrefix[] = "builtin:";
inline constexpr SceneBuiltinResource kSceneBuiltinResources[] = {{"Arial.ttf", "Font", kBuiltinFontLocalID}};

// The stand-in instance ID of a built-in resource while a scene is written (below any the engine hands out, apart
// from the resources file's stand-ins).
inline InstanceID SceneBuiltinStandIn(int64_t localID)
{
    return static_cast<InstanceID>(-2000000000 + 2 * localID);
}

// What the scene's references can name: per object name its game object, its script components (class name and
// ID) and the target of a plain ref (its first script component, else the game object); per asset name the asset.
struct SceneReferences
{
    std::map<std::string, InstanceID> plain;
    std::map<std::string, GameObject*> gameObjects;
    std::map<std::string, std::vector<std::pair<std::string, InstanceID>>> scripts;
    std::map<std::string, Object*> assets;

    /// The instance ID that `name` names as a reference of class `className` ("GameObject", an engine class, a
    /// script class, or empty for a plain ref); 0 with the reason when the object has nothing of that class.
    InstanceID Resolve(const std::string& name, const std::string& className, std::string* reason = nullptr) const
    {
        auto fail = [&](const std::string& why)
        {
            if (reason != nullptr)
                *reason = why;
            return kInstanceIDNone;
        };
        if (name.rfind(kSceneBuiltinPrefix, 0) == 0)
        {
            const std::string resourceName = name.substr(std::strlen(kSceneBuiltinPrefix));
            for (const SceneBuiltinResource& resource : kSceneBuiltinResources)
                if (resourceName == resource.name)
                    return className.empty() || className == "Object" || className == resource.className
                               ? SceneBuiltinStandIn(resource.localID)
                               : fail("the built-in resource '" + resourceName + "' is no " + className);
            return fail("there is no built-in resource '" + resourceName + "'");
        }
        if (className.empty() || className == "Object")
        {
            const auto found = plain.find(name);
            return found != plain.end() ? found->second : fail("the object '" + name + "' is not in the scene");
        }
        if (const auto asset = assets.find(name); asset != assets.end())
        {
            const Type* type = GetTypeRegistry().FindTypeByName(className.c_str());
            return type != nullptr && asset->second->GetType()->IsDerivedFrom(type)
                       ? asset->second->GetInstanceID()
                       : fail("the asset '" + name + "' is no " + className);
        }
        const auto object = gameObjects.find(name);
        if (object == gameObjects.end())
            return fail("the object '" + name + "' is not in the scene");
        if (className == "GameObject")
            return object->second->GetInstanceID();
        const Type* type = GetTypeRegistry().FindTypeByName(className.c_str());
        if (type != nullptr && type->IsDerivedFrom(TypeOf<Component>()))
        {
            if (Object* component = object->second->FindComponentOfType(type))
                return component->GetInstanceID();
            return fail("the object '" + name + "' has no " + className + " component");
        }
        if (const auto behaviours = scripts.find(name); behaviours != scripts.end())
            for (const auto& [scriptClass, id] : behaviours->second)
                if (scriptClass == className)
                    return id;
        return fail("the object '" + name + "' has no " + className + " component");
    }
};

/// The object's binary form, references as file references.
dynamic_array<uint8_t> BinaryFormOf(Object& object);

/// "ref<CLASS>" and "ref<CLASS>[]": CLASS; empty for any other type.
std::string ReferencedClass(const std::string& type);

/// Encodes `values` from `next` on into the subtree at `node`, in stored order and aligned as the tree says: a number
/// per basic leaf, a text per string, an object or asset name per reference (resolved as the reference's class); an
/// array takes all values left, as many elements as they fill. `what` names the field in the reasons; `inFile`: the
/// references as file references through the current persistent store (bytes written into a file as they are), else
/// as instance IDs with an empty path ID (bytes read into an object).
bool EncodeFieldValues(TypeTreeIterator node, const std::vector<std::string>& values, size_t& next,
                       const SceneReferences& references, const std::string& what, bool inFile, std::vector<uint8_t>& bytes,
                       std::string& reason);

/// Adds a script component under a type entry that names its script, as the loader expects script components: the
/// native part, then the fields the scene gives, described by the engine's tree of `klass` (null: no fields). False
/// with the reason otherwise.
bool AddScriptedObject(SerializedAssetFileWriter& writer, int64_t localID, ScriptBehaviour& behaviour, int64_t scriptLocalID,
                       ScriptingClassPtr klass, const std::vector<SceneFieldDescription>& fields,
                       const SceneReferences& references, std::string& reason);
