// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <xxhash.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/GameObjectScriptingServices.h"
#include "Runtime/ScriptComponents/SceneEventCalls.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/StartupMethodCalls.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingInvokers.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
constexpr uint32_t kAssemblyNameHashSeed = 0x8f37154b;
constexpr const char kCorlibFileName[] = "mscorlib.dll";

// Where the managed class of a native type may live inside its module assembly; the first hit wins.
const char* const kModuleClassNamespaces[] = {
    "KorvaEngine",           "KorvaEngine.Audio",      "KorvaEngine.Playables", "KorvaEngine.Playables.Audio",
    "KorvaEngine.U2D",       "KorvaEngine.AI",         "KorvaEngine.Profiling", "KorvaEngine.XR",
    "KorvaEngine.Rendering", "KorvaEngine.Animations", "KorvaEngine.Tilemaps",  "KorvaEngine.Experimental.U2D",
    "KorvaEngine.Video",
};
// Catches a lost comma in the list: two neighbouring literals would silently join into one
// namespace and the count would drop to 12.
static_assert(std::size(kModuleClassNamespaces) == 13);

// The frame's view of the manager and its class tables; every answer is null without a manager or table.
ScriptingClassPtr HookFindClass(const char* assemblyFileName, const char* nameSpace, const char* className)
{
    // The hooks ask for the pointer and not the reference, since GetScriptAssemblyManager
    // dereferences without a check and would break when no manager exists.
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    return manager != nullptr ? manager->FindClass(assemblyFileName, nameSpace, className) : nullptr;
}

ScriptingClassPtr HookGetClassForRuntimeTypeIndex(uint32_t runtimeTypeIndex)
{
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    return manager != nullptr ? manager->GetClassForRuntimeTypeIndex(runtimeTypeIndex) : nullptr;
}

ScriptingImagePtr HookFindLoadedAssemblyImage(const char* assemblyFileName)
{
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    return manager != nullptr ? manager->FindLoadedAssemblyImage(assemblyFileName) : nullptr;
}

// Makes one plain function per member, so that its address fits a table of function pointers. The
// return type is that of the slot, and the slot is read anew on each call.
template <auto Member> auto HookCoreSlot()
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    return core != nullptr ? core->*Member : nullptr;
}

// Filled by position: the order has to match the members of ScriptingManagerHooks, and slots of
// the same type could be swapped without a compile error.
const ScriptingManagerHooks kManagerHooks = {
    &HookFindClass,
    &HookGetClassForRuntimeTypeIndex,
    &HookFindLoadedAssemblyImage,
    &HookCoreSlot<&CoreScriptingClasses::object>,
    &HookCoreSlot<&CoreScriptingClasses::scriptBehaviour>,
    &HookCoreSlot<&CoreScriptingClasses::scriptableObject>,
    &HookCoreSlot<&CoreScriptingClasses::stackTraceUtilityExtractStringFromExceptionInternal>,
    &HookCoreSlot<&CoreScriptingClasses::stackTraceUtilityPostprocessStacktrace>,
};

// Tells managed code the folder that stack traces are shown relative to.
void SetManagedProjectFolder()
{
    ScriptingMethodPtr setProjectFolder = GetCoreScriptingClasses().stackTraceUtilitySetProjectFolder;
    if (setProjectFolder == nullptr)
        return;
    core::string folder = FileSystem::GetCurrentDirectory();
    // The slash makes the folder usable as a prefix: "/work/game" becomes "/work/game/". An empty
    // folder stays empty, since it would otherwise turn into "/", the root.
    if (!folder.empty())
        folder += "/";
    ScriptingCall call(setProjectFolder);
    call.AddString(folder.c_str());
    // The exception ends in this local, so a failure in the managed method does not stop the
    // start-up sequence.
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

void RegisterManagedUnhandledExceptionCatcher()
{
    // Found by name and not through a class table, so the assemblies must already be loaded. If
    // the method is not found, start-up goes on without the catcher.
    ScriptingCall call("KorvaEngine.dll", "KorvaEngine", "UnhandledExceptionHandler", "RegisterUECatcher");
    if (call.GetMethod() == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}
} // namespace

uint32_t AssemblyNameHash::operator()(const core::string& name) const
{
    // Hashes the bytes as they are, without folding case or separators, so a lookup has to spell a
    // name just as it was inserted.
    return XXH32(name.c_str(), name.size(), kAssemblyNameHashSeed);
}

ScriptAssemblyManager::ScriptAssemblyManager(MemLabelId label) : ScriptingManager(label), m_AssemblyIndexByName(kMemHashMap)
{
    // From here on GetScriptAssemblyManagerPtr finds this object, although no assembly is loaded
    // until AwakeAfterLoad; until then FindClass answers null for all but the core library.
    SetManagerInTable(kManagerScriptAssembly, this);
}

namespace
{
bool IsScriptAssemblyImage(ScriptingImagePtr image)
{
    ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    // The null test matters: an assembly that failed to open leaves a null in the image list, and
    // GetAssemblyIndex would match a null image to that entry.
    return manager != nullptr && image != nullptr && manager->GetAssemblyIndex(image) >= 0;
}

int32_t FindScriptAssetInstanceID(ScriptingClassPtr klass)
{
    ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    // The result is 0 both without a manager and when no script asset belongs to the class.
    ScriptAsset* script = manager != nullptr ? FindScriptAssetForClass(manager->GetScripts(), klass) : nullptr;
    return script != nullptr ? script->GetInstanceID() : 0;
}

// Serialization of managed fields reaches the manager's images and scripts through these, and builds its
// handler tables once the class tables exist.
void InstallScriptingSerialization()
{
    ScriptingSerializationServices services;
    services.isScriptAssemblyImage = &IsScriptAssemblyImage;
    services.findScriptAssetInstanceID = &FindScriptAssetInstanceID;
    SetScriptingSerializationServices(&services);
    CreateBuiltinHandlerTables();
}
} // namespace

ScriptAssemblyManager::~ScriptAssemblyManager()
{
    // Takes back what AwakeAfterLoad installed. The caches go first, while the services, hooks and
    // class tables are still in place.
    ReleaseScriptCaches();
    SetScriptingSerializationServices(nullptr);
    RemoveGameObjectScripting();
    SetScriptStackTraceCallback(nullptr);
    SetScriptingManagerHooks(nullptr);
    RemoveStartupMethodCalls();
    RemoveSceneEventCalls();
    // The class tables go only after the callbacks and hooks above are withdrawn, so none of those
    // can ask for a slot of a destroyed table.
    TearDownScriptingClasses(m_CommonClasses);
    m_AssemblyIndexByName.clear();
}

void ScriptAssemblyManager::AwakeAfterLoad(int32_t awakeMode)
{
    ScriptingManager::AwakeAfterLoad(awakeMode);
    // Comes before all the steps below, because they resolve managed classes and methods through
    // the images it opens.
    LoadAssemblies();
    // From here on the frame's class lookups reach this manager.
    SetScriptingManagerHooks(&kManagerHooks);
    InstallGameObjectScripting();
    if (GetCoreScriptingClasses().korvaSynchronizationContextInitializeSynchronizationContext != nullptr)
        InvokeInitializeSynchronizationContext();
    RegisterManagedUnhandledExceptionCatcher();
    // Has to run before RebuildClassMaps, which takes the boolean, int32 and single classes from
    // m_CommonClasses.
    SetUpScriptingClasses(m_CommonClasses);
    InstallScriptingSerialization();
    SetManagedProjectFolder();
    RebuildClassMaps();
    SetScriptStackTraceCallback(&ScriptingLogStackTraceProvider);
    // The first scene's start-up methods are found in the assemblies loaded above.
    InstallStartupMethodCalls();
    // The scripts hear of scenes loaded, unloaded and activated from here on.
    InstallSceneEventCalls();
    // Announced last, so that listeners find the hooks, class maps and scene calls already in
    // place.
    EngineCallbacks::Get().scriptingDomainReady.Invoke();
}

void ScriptAssemblyManager::LoadAssemblies()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Dropping the old indices first lets a second load start clean; otherwise names that no
    // longer open would still lead to entries of the new image list.
    m_AssemblyIndexByName.clear();
    m_Images.clear_dealloc();
    m_Images.resize_initialized(m_AssemblyNames.size(), nullptr);
    ScriptingDomainPtr domain = ScriptingGetCurrentDomain();
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const core::string& name = m_AssemblyNames[i];
        // Skipped entries keep their place as null. Images, names and types share one index, so
        // closing the gaps would pair an image with the wrong name or type.
        if (name.empty())
            continue;
        ScriptingAssemblyPtr assembly = ScriptingDomainOpenAssembly(domain, name.c_str());
        if (assembly == nullptr)
            continue;
        m_Images[i] = ScriptingAssemblyGetImage(assembly);
        if (m_Images[i] == nullptr)
            continue;
        const int32_t index = static_cast<int32_t>(i);
        // Two keys lead to one index: "KorvaEngine.dll" is found under that name and as
        // "KorvaEngine". A name stored with a folder is found by its full path or by the bare
        // name, but not by the file name with its extension.
        m_AssemblyIndexByName.insert(name, index);
        m_AssemblyIndexByName.insert(StripPathExtension(GetPathLastComponent(name)), index);
    }
}

ScriptingClassPtr ScriptAssemblyManager::FindClass(const char* assemblyFileName, const char* nameSpace, const char* name) const
{
    // The core library is served by the backend's own image and needs no entry in the assembly
    // names. Only this exact spelling is recognised.
    if (std::strcmp(assemblyFileName, kCorlibFileName) == 0)
        return ScriptingClassFromName(ScriptingGetCorlibImage(), nameSpace, name);

    const auto found = m_AssemblyIndexByName.find(core::string(assemblyFileName, kMemTempAlloc));
    if (found == m_AssemblyIndexByName.end())
        return nullptr;
    const int32_t index = found->second;
    // The image cannot be null here, because LoadAssemblies adds a name to the map only after its
    // image was obtained.
    ScriptingClassPtr klass = ScriptingClassFromName(m_Images[index], nameSpace, name);
    // Only a miss in assembly 0 goes on to the wider search. A class asked for in any other
    // assembly must be there, or the answer is null.
    if (klass != nullptr || index != 0)
        return klass;

    // The first assembly stands for the whole engine API: its classes may live in any engine assembly.
    for (size_t i = 1; i < m_Images.size(); ++i)
    {
        // The type list may be shorter than the image list; an assembly without a type is left out
        // of the search. The order of the assemblies decides when two of them hold the same class
        // name.
        if (m_Images[i] == nullptr || i >= m_AssemblyTypes.size() || (m_AssemblyTypes[i] & kFallbackSearchAssemblyMask) == 0)
            continue;
        klass = ScriptingClassFromName(m_Images[i], nameSpace, name);
        if (klass != nullptr)
            return klass;
    }
    return nullptr;
}

ScriptingImagePtr ScriptAssemblyManager::FindLoadedAssemblyImage(const char* assemblyFileName) const
{
    // Compares with the full stored name only, so unlike FindClass it does not accept a name
    // without its extension. Both sizes bound the loop because the names exist before the images
    // do.
    for (size_t i = 0; i < m_AssemblyNames.size() && i < m_Images.size(); ++i)
        if (m_Images[i] != nullptr && m_AssemblyNames[i] == assemblyFileName)
            return m_Images[i];
    return nullptr;
}

core::string ScriptAssemblyManager::GetAssemblyName(int index) const
{
    // The sign is tested before the casts, which would turn -1 into a huge index. An assembly that
    // has a name but did not load gives an empty string as well.
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyNames.size() || static_cast<size_t>(index) >= m_Images.size() ||
        m_Images[index] == nullptr)
        return core::string();
    return m_AssemblyNames[index];
}

int ScriptAssemblyManager::GetAssemblyIndex(ScriptingImagePtr image) const
{
    // A null image matches the first entry that failed to load, so callers have to rule out null
    // themselves.
    for (size_t i = 0; i < m_Images.size(); ++i)
        if (m_Images[i] == image)
            return static_cast<int>(i);
    return -1;
}

ScriptingObjectPtr ScriptAssemblyManager::InstantiateObject(ScriptingClassPtr klass) const
{
    return klass != nullptr ? ScriptingInstantiateObject(klass) : nullptr;
}

void ScriptAssemblyManager::RebuildClassMaps()
{
    KORVA_ASSERT_MAIN_THREAD();
    dynamic_array<const Type*> types(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(TypeOf<Object>(), types, false);

    m_ClassesByNativeType.clear_dealloc();
    // Indexed directly by runtime type index, hence one entry per registered type; those that get
    // no class stay null.
    m_ClassesByNativeType.resize_initialized(GetRuntimeTypeArray().count, nullptr);
    m_NativeTypesByClass.clear();

    ScriptingClassPtr objectClass = FindClass("KorvaEngine.dll", "KorvaEngine", "Object");
    // A type's own class: named like the type, in the assembly of its module, derived from KorvaEngine.Object.
    auto moduleClassOf = [this, objectClass](const Type* type) -> ScriptingClassPtr
    {
        // Without the managed base class nothing can be checked for descent, so no engine type is
        // mapped. The message parameter classes further down are still added.
        if (objectClass == nullptr)
            return nullptr;
        // For a type AudioSource in the module Audio this gives "KorvaEngine.AudioModule.dll", in
        // which KorvaEngine.AudioSource is tried first, then KorvaEngine.Audio.AudioSource, and so
        // on down the list.
        const core::string assembly = Format("KorvaEngine.%sModule.dll", type->module);
        for (const char* nameSpace : kModuleClassNamespaces)
        {
            ScriptingClassPtr klass = FindClass(assembly.c_str(), nameSpace, type->className);
            // The first class of that name ends the search even if it does not derive from Object:
            // the answer is then null, and later namespaces are not tried.
            if (klass != nullptr)
                return ScriptingClassHasParent(klass, objectClass) ? klass : nullptr;
        }
        return nullptr;
    };

    for (const Type* type : types)
    {
        ScriptingClassPtr own = moduleClassOf(type);
        ScriptingClassPtr klass = own;
        // A type without a class of its own takes that of its nearest base that has one. The walk
        // stops before Object, so a type with no match on the way stays null and is not given the
        // general Object class.
        for (const Type* base = type->base; klass == nullptr && base != nullptr && base != TypeOf<Object>(); base = base->base)
            klass = moduleClassOf(base);
        if (type->runtimeTypeIndex < m_ClassesByNativeType.size())
            m_ClassesByNativeType[type->runtimeTypeIndex] = klass;
        // Only a type's own class is entered in the reverse list. With borrowed ones, the class of
        // a base would also lead to the derived types that share it.
        if (own != nullptr)
            m_NativeTypesByClass.push_back({own, type});
    }

    // The classes of message parameters that are no engine objects.
    const NativeTypeForClass messageParameterTypes[] = {
        {FindClass("KorvaEngine.PhysicsModule.dll", "KorvaEngine", "Collision"), TypeOf<NonObjectType::Collision>()},
        {FindClass("KorvaEngine.Physics2DModule.dll", "KorvaEngine", "Collision2D"), TypeOf<NonObjectType::Collision2D>()},
        {m_CommonClasses.boolean, TypeOf<NonObjectType::Bool>()},
        {m_CommonClasses.int32, TypeOf<NonObjectType::Int>()},
        {m_CommonClasses.single, TypeOf<NonObjectType::Float>()},
    };
    // A class that was not found, such as Collision when its physics assembly is not loaded, gets
    // no entry; null must not become a key.
    for (const NativeTypeForClass& entry : messageParameterTypes)
        if (entry.klass != nullptr)
            m_NativeTypesByClass.push_back(entry);

    // Sorting by class address brings duplicates together for the unique below. Being stable, it
    // keeps the order of insertion among equals: (B,1), (A,2), (B,3) becomes A with 2 and B with 1
    // if A has the lower address. std::less gives unrelated pointers a defined order.
    std::stable_sort(m_NativeTypesByClass.begin(), m_NativeTypesByClass.end(),
                     [](const NativeTypeForClass& a, const NativeTypeForClass& b)
                     { return std::less<ScriptingClassPtr>()(a.klass, b.klass); });
    NativeTypeForClass* last =
        std::unique(m_NativeTypesByClass.begin(), m_NativeTypesByClass.end(),
                    [](const NativeTypeForClass& a, const NativeTypeForClass& b) { return a.klass == b.klass; });
    // std::unique only moves the kept entries to the front, so the tail has to be cut off here.
    m_NativeTypesByClass.resize_uninitialized(static_cast<size_t>(last - m_NativeTypesByClass.begin()));
}

void ScriptAssemblyManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptAssemblyManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptAssemblyManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptAssemblyManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    // The type tree transfers go in through the root helper, while the binary and remap ones above
    // call Transfer directly.
    TransferObjectAsRoot(*this, transfer);
}

void ScriptAssemblyManager::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

ScriptAssemblyManager& GetScriptAssemblyManager()
{
    // Requires a living manager; code that may run before it is created or after it is gone has to
    // use the pointer version.
    return *GetScriptAssemblyManagerPtr();
}

ScriptAssemblyManager* GetScriptAssemblyManagerPtr()
{
    // The cast is unchecked and relies on the constructor, which puts a ScriptAssemblyManager into
    // this slot.
    return static_cast<ScriptAssemblyManager*>(GetManagerFromTable(kManagerScriptAssembly));
}

CommonScriptingClasses& GetCommonScriptingClasses()
{
    // The reference is to a member of the manager, so it must not be kept beyond the manager's
    // life. SetUpScriptingClasses receives that member in AwakeAfterLoad.
    return GetScriptAssemblyManager().GetCommonClasses();
}
