// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Resources/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// The classes of the built-in resources live in the subsystems above; they are found by class name once the
// registry is complete. A class that is not registered in this build leaves its rows without type.
struct BuiltinResourceRow
{
    // Combined with the resource file path to give the instance ID; it plays no part in the sort
    // order.
    int64_t localFileID;
    const char* name;
    // Part of the lookup key, because a name alone is not unique: "Arial.ttf" is listed as
    // Material, Font and Texture2D.
    const char* className;
};

// In registration order; the table is sorted once the last row is in.
constexpr BuiltinResourceRow kBuiltinResourceRows[] = {
    {17, "Internal-ErrorShader.shader", "Shader"},
    {68, "Internal-Clear.shader", "Shader"},
    {69, "Internal-Colored.shader", "Shader"},
    {10001, "Soft.psd", "Texture2D"},
    {10100, "Arial.ttf", "Material"},
    {10101, "Font.shader", "Shader"},
    {10102, "Arial.ttf", "Font"},
    {10103, "Arial.ttf", "Texture2D"},
    {10202, "Cube.fbx", "Mesh"},
    {10206, "New-Cylinder.fbx", "Mesh"},
    {10207, "New-Sphere.fbx", "Mesh"},
    {10208, "New-Capsule.fbx", "Mesh"},
    {10209, "New-Plane.fbx", "Mesh"},
    {10210, "Quad.fbx", "Mesh"},
    {10211, "icosphere.fbx", "Mesh"},
    {10212, "icosahedron.fbx", "Mesh"},
    {10213, "pyramid.fbx", "Mesh"},
    {10200, "Sphere.fbx", "Mesh"},
    {10203, "Cylinder.fbx", "Mesh"},
    {10204, "Plane.fbx", "Mesh"},
    {10205, "Capsule.fbx", "Mesh"},
    {10401, "EscToExit_back.png", "Texture2D"},
    {10402, "EscToExit_text.png", "Texture2D"},
    {10411, "WarningSign.psd", "Texture2D"},
    {10403, "KorvaSplash-cube.png", "Texture2D"},
    {10404, "KorvaSplash-cube.png", "Sprite"},
    {11000, "GameSkin/GameSkin.guiskin", "ScriptBehaviour"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    {11994, "TemplateAsset", "ScriptAsset"},
    {11996, "VisualTreeAsset", "ScriptAsset"},
    {11997, "StyleSheet", "ScriptAsset"},
    {12001, "GUISkin", "ScriptAsset"},
    {15000, "VR/KorvaSplash-HolographicTrackingLoss.png", "Texture2D"},
    {13312, "Tile", "ScriptAsset"},
    {13313, "TileBase", "ScriptAsset"},
    {17000, "internalskinning.compute", "ComputeShader"},
};
// 35 listed rows, of which the GUI skin textures expand to 26 (local IDs 11001 to 11026).
static_assert(std::size(kBuiltinResourceRows) == 61);

// The one request answered before the table is registered (the soft texture of the render settings).
constexpr const char kAlwaysAllowedResource[] = "Soft.psd";

RuntimeStatic<BuiltinResourceManager> s_BuiltinResourceManager(kMemResource, "Resources", "BuiltinResourceManager");

// A type asked for by a caller counts once the registry has numbered it; the storage of a class nobody
// registered keeps the undefined index.
const Type* RegisteredOrNull(const Type* type)
{
    // Applied to stored rows and to lookup keys alike, so a null type and an unnumbered one
    // compare as the same "no type".
    return type != nullptr && type->runtimeTypeIndex != kUndefinedRuntimeTypeIndex ? type : nullptr;
}
} // namespace

// The sort, the single-row insertion and the lookup share this order; if one of them used another,
// the binary searches could miss rows. Rows with the same name end up next to each other, told
// apart by class ID.
bool BuiltinResourceEntryLess(const BuiltinResourceEntry& a, const BuiltinResourceEntry& b)
{
    const int names = std::strcmp(a.name, b.name);
    if (names != 0)
        return names < 0;
    // Nothing sorts before a row without type: a typed `a` belongs after it, and an untyped `a` is
    // its equal. Past this test `b.type` can be dereferenced, and the last line dereferences
    // `a.type` only when it is set.
    if (b.type == nullptr)
        return false;
    return a.type == nullptr || a.type->persistentTypeID < b.type->persistentTypeID;
}

BuiltinResourceManager::BuiltinResourceManager()
    : m_Entries(kMemResource), m_ResourceFilePath(kMemResource), m_AllowResourceAccess(false)
{
}

BuiltinResourceManager::~BuiltinResourceManager() = default;

void BuiltinResourceManager::InitializeResources()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Set before the first row is added, because AppendEntry builds each instance ID from this
    // path.
    m_ResourceFilePath = kResourceFilePath;
    m_AllowResourceAccess = true;
    const TypeRegistry& registry = GetTypeRegistry();
    // Counts rows already present as well, so the loop below appends without growing the array
    // again.
    m_Entries.reserve(m_Entries.size() + std::size(kBuiltinResourceRows));
    // A class the registry does not know gives a row with a null type. GetResourceInstanceID can
    // still find that row through a null type, but GetResource never returns its object.
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
        AppendEntry(row.localFileID, row.name, registry.FindTypeByName(row.className));
    // AppendEntry leaves the rows in the order they came, and FindEntry's binary search needs them
    // sorted. The sort is not stable, so rows equal in both name and type have no fixed order
    // among themselves.
    std::sort(m_Entries.begin(), m_Entries.end(), &BuiltinResourceEntryLess);
}

InstanceID BuiltinResourceManager::RegisterBuiltinResource(int64_t localFileID, const char* name, const Type* type)
{
    // The ordering passes names to strcmp, which cannot take null, so such a row is refused before
    // it reaches the table.
    KORVA_FAIL_COND_V(name == nullptr, kInstanceIDNone, "A built-in resource needs a name (local ID %lld)",
                      static_cast<long long>(localFileID));
    // The row goes to the back first. The upper_bound below then searches only the sorted rows
    // ahead of it, and the rotate moves it into place: A, C, D plus B finds C and becomes A, B, C,
    // D. A row equal to an existing one lands after it, so lookups keep finding the earlier row.
    const InstanceID id = AppendEntry(localFileID, name, type);
    // A row added on its own goes to its sorted place at once, so lookups never meet an unsorted table.
    std::rotate(std::upper_bound(m_Entries.begin(), m_Entries.end() - 1, m_Entries.back(), &BuiltinResourceEntryLess),
                m_Entries.end() - 1, m_Entries.end());
    return id;
}

InstanceID BuiltinResourceManager::AppendEntry(int64_t localFileID, const char* name, const Type* type)
{
    const InstanceID id = PathAndLocalIDToInstanceID(m_ResourceFilePath.c_str(), localFileID);
    m_Entries.push_back(BuiltinResourceEntry{name, RegisteredOrNull(type), localFileID, id});
    return id;
}

const BuiltinResourceEntry* BuiltinResourceManager::FindEntry(const Type* type, const char* name) const
{
    // Answered here because strcmp cannot take null; this is a quiet miss, unlike the logged
    // failure in RegisterBuiltinResource.
    if (name == nullptr)
        return nullptr;
    // The two IDs are only fillers: the ordering reads nothing but name and type.
    const BuiltinResourceEntry key{name, RegisteredOrNull(type), 0, kInstanceIDNone};
    const auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, &BuiltinResourceEntryLess);
    // lower_bound stops at the first row that does not sort before the key, which may be a row
    // that sorts after it. Only when the key does not sort before that row either are the two
    // equal; a request for "Cube.fbx" with the wrong class is turned away here.
    if (found == m_Entries.end() || BuiltinResourceEntryLess(key, *found))
        return nullptr;
    // Points into m_Entries, so it must not be kept across a registration or DestroyAllResources.
    return found;
}

InstanceID BuiltinResourceManager::GetResourceInstanceID(const Type* type, const char* name) const
{
    const BuiltinResourceEntry* entry = FindEntry(type, name);
    return entry != nullptr ? entry->instanceID : kInstanceIDNone;
}

Object* BuiltinResourceManager::GetResource(const Type* type, const char* name)
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_FAIL_COND_V(name == nullptr, nullptr, "A built-in resource was requested without a name");
    // A refused name returns before the error log. The exempt name continues on the normal path,
    // so without a matching row it still ends in the error below.
    if (!m_AllowResourceAccess && std::strcmp(name, kAlwaysAllowedResource) != 0)
        return nullptr;
    // The lookup uses the exact class, so asking with a base class of the stored one finds no row.
    const InstanceID id = GetResourceInstanceID(type, name);
    Object* object = id != kInstanceIDNone ? InstanceIDToObject(id) : nullptr;
    // A null or unregistered `type` can match a row without type, so it is ruled out before Is()
    // is called with it.
    if (object != nullptr && RegisteredOrNull(type) != nullptr && object->Is(type))
        return object;
    KORVA_ERROR("The resource %s could not be loaded from the resource file!", name);
    return nullptr;
}

void BuiltinResourceManager::UnloadResource(const Type* type, const char* name)
{
    KORVA_ASSERT_MAIN_THREAD();
    const InstanceID id = GetResourceInstanceID(type, name);
    // No row has this name and class, so there is nothing to unload; unlike GetResource, this
    // stays silent.
    if (id == kInstanceIDNone)
        return;
    // The object leaves memory but stays known as stored in the file, so that it can be loaded again.
    if (Object* object = FindObjectInInstanceIDMap(id))
        DeleteObjectInstanceNoUnpersist(object);
}

void BuiltinResourceManager::DestroyAllResources()
{
    KORVA_ASSERT_MAIN_THREAD();
    for (const BuiltinResourceEntry& entry : m_Entries)
    {
        // Asks only for objects already in memory; InstanceIDToObject would load each resource
        // just to destroy it.
        if (Object* object = FindObjectInInstanceIDMap(entry.instanceID))
            DeleteObjectInstance(object);
    }
    // Emptied last, since the loop needs the instance IDs. The access flag stays set, so a later
    // GetResource finds no row and logs its error instead of returning null silently.
    m_Entries.clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    return *s_BuiltinResourceManager.EnsureCreated();
}
