// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ClassProxies.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ScriptComponents/EngineClassProxies.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Gives every row of kEngineClassProxies a static proxy and gets it resolved and cleared through a
// registry of plain functions. One index ties together a row, its proxy, its initialisation node
// and the functions generated for it, so these tables must stay in the same order. Control runs in
// three stages: RegisterEngineClassProxies links the nodes, the run-time initialisation lets each
// node append its entry, and the passes over the registry call the entries. The registry has to
// exist before the second stage, because registering into a null one does nothing and the proxy
// would never be set up.
constexpr size_t kRegistryReservedEntries = 128;
constexpr size_t kEngineProxyCount = std::size(kEngineClassProxies);

ClassProxyRegistry* s_Registry = nullptr;

void CreateClassProxyRegistry(void*)
{
    s_Registry = NewClassProxyRegistry();
}

void DestroyClassProxyRegistry(void*)
{
    DeleteClassProxyRegistry(s_Registry);
    // Cleared so that GetClassProxyRegistry returns null afterwards and late registrations or
    // passes do nothing instead of touching freed memory.
    s_Registry = nullptr;
}

// Made before any proxy registers (order -1 runs before order 0).
RuntimeInitCleanupRegistration s_RegistryRecord(&CreateClassProxyRegistry, &DestroyClassProxyRegistry, -1);

// --- the engine's proxies --------------------------------------------------------------------------------------

ClassProxy s_EngineProxies[kEngineProxyCount];
FieldProxy s_ObjectCachedPtr;
// The nodes are linked into the run-time initialisation by address, so they need static storage.
RuntimeInitCleanupNode s_EngineProxyNodes[kEngineProxyCount];

// All three names are compared, since a class called Object may exist in other namespaces or
// assemblies.
bool IsObjectProxy(size_t index)
{
    const ClassProxyDescription& row = kEngineClassProxies[index];
    return std::strcmp(row.assemblyFileName, "KorvaEngine.CoreModule.dll") == 0 &&
           std::strcmp(row.nameSpace, "KorvaEngine") == 0 && std::strcmp(row.className, "Object") == 0;
}

// Registry entries are functions without arguments, so the index is built into the function as a
// template parameter.
template <size_t I> void SetUpEngineProxy()
{
    if (!s_EngineProxies[I].SetUp(kEngineClassProxies[I]) || !IsObjectProxy(I))
        return;
    // A KorvaEngine.Object without the field leaves the record unresolved.
    s_ObjectCachedPtr.field = ScriptingClassGetFieldFromName(s_EngineProxies[I].GetClass(), "m_CachedPtr");
    // An offset of -1 marks the field as unresolved, since 0 or more could be a real byte offset.
    s_ObjectCachedPtr.offset = s_ObjectCachedPtr.field != nullptr ? ScriptingFieldGetOffset(s_ObjectCachedPtr.field) : -1;
}

template <size_t I> void ClearEngineProxy()
{
    s_EngineProxies[I].Clear();
    if (IsObjectProxy(I))
    {
        s_ObjectCachedPtr.field = nullptr;
        s_ObjectCachedPtr.offset = -1;
    }
}

template <size_t I> void RegisterEngineProxy(void*)
{
    RegisterClassProxy(GetClassProxyRegistry(), kEngineClassProxies[I].registrationName, &SetUpEngineProxy<I>,
                       &ClearEngineProxy<I>);
}

// Expands to one function pointer per index, so that element i registers row i and a run-time loop
// can pick the right instantiation.
template <size_t... I>
constexpr std::array<RuntimeInitCleanupNode::Function, sizeof...(I)> MakeRegisterFunctions(std::index_sequence<I...>)
{
    return {&RegisterEngineProxy<I>...};
}
constexpr auto kRegisterEngineProxy = MakeRegisterFunctions(std::make_index_sequence<kEngineProxyCount>());

void UnregisterEngineProxies()
{
    for (RuntimeInitCleanupNode& node : s_EngineProxyNodes)
        UnregisterRuntimeInitCleanup(&node);
}
} // namespace

bool ClassProxy::SetUp(const ClassProxyDescription& description)
{
    // The result is stored before it is tested, so a failed lookup also replaces a class from an
    // earlier set-up with null.
    m_Class = OptionalScriptingClass(description.assemblyFileName, description.nameSpace, description.className);
    if (m_Class == nullptr)
        return false;
    ScriptingArrayPtr empty = ScriptingArrayNew(m_Class, sizeof(void*), 0);
    // The strong handle keeps the empty array from being collected. Clear has to release it, or
    // the array would stay alive.
    ScriptingObjectHandle::AcquireStrong(m_ArrayHandle, reinterpret_cast<ScriptingObjectPtr>(empty));
    return true;
}

void ClassProxy::Clear()
{
    m_Class = nullptr;
    ScriptingObjectHandle::Release(m_ArrayHandle);
}

ClassProxyRegistry* NewClassProxyRegistry()
{
    ClassProxyRegistry* registry = KORVA_NEW(ClassProxyRegistry, kMemScriptingNativeRuntime)(kMemDynamicArray);
    registry->reserve(kRegistryReservedEntries);
    return registry;
}

void DeleteClassProxyRegistry(ClassProxyRegistry* registry)
{
    // The memory label must be the one the registry was allocated with.
    KORVA_DELETE(registry, kMemScriptingNativeRuntime);
}

ClassProxyRegistry* GetClassProxyRegistry()
{
    return s_Registry;
}

void RegisterClassProxy(ClassProxyRegistry* registry, const char* name, void (*setUp)(), void (*clear)())
{
    if (registry == nullptr)
        return;
    // Growth by doubling keeps repeated appends cheap. From the 128 reserved entries, the engine's
    // 304 proxies alone lead to 256 and then 512.
    if (registry->size() == registry->capacity())
        registry->reserve(registry->capacity() == 0 ? 1 : registry->capacity() * 2);
    registry->push_back(ClassProxyEntry{name, setUp, clear});
}

void SetUpClassProxies(ClassProxyRegistry* registry)
{
    // The entry is fetched by index on each turn, because a function that registers another proxy
    // may make the registry move its storage.
    for (size_t i = 0; registry != nullptr && i < registry->size(); ++i)
        if (void (*setUp)() = (*registry)[i].setUp)
            setUp();
}

void ClearClassProxies(ClassProxyRegistry* registry)
{
    for (size_t i = 0; registry != nullptr && i < registry->size(); ++i)
        if (void (*clear)() = (*registry)[i].clear)
            clear();
}

void RegisterEngineClassProxies()
{
    // The nodes are static and may be linked only once, so later calls return at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // A group is a range of rows: with first 10 and count 3 it links the nodes 10, 11 and 12.
    for (const ClassProxyGroup& group : kEngineClassProxyGroups)
        for (size_t i = group.first; i < group.first + group.count; ++i)
            RegisterRuntimeInitCleanup(&s_EngineProxyNodes[i], kRegisterEngineProxy[i], nullptr, 0, nullptr);
    // Exit functions run in reverse order with the destructors of static objects, so the nodes are
    // unlinked before statics built earlier are destroyed.
    std::atexit(&UnregisterEngineProxies);
}

const ClassProxy* FindEngineClassProxy(const char* nameSpace, const char* className)
{
    // The assembly is not compared, so the first row with both names wins. The proxy is returned
    // even if its class was not resolved, and callers have to check GetClass().
    for (size_t i = 0; i < kEngineProxyCount; ++i)
        if (std::strcmp(kEngineClassProxies[i].nameSpace, nameSpace) == 0 &&
            std::strcmp(kEngineClassProxies[i].className, className) == 0)
            return &s_EngineProxies[i];
    return nullptr;
}

const FieldProxy& GetObjectCachedPtrFieldProxy()
{
    return s_ObjectCachedPtr;
}
