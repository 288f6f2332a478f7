// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
const RuntimeInitializeOnLoadScriptingCalls* s_ScriptingCalls = nullptr;

// Scene load modes that run the start-up methods: the first scene at start-up (2) and mode 4.
constexpr int kLoadModeFirstScene = 2;
constexpr int kLoadModeStartupMethods = 4;

bool IsValidIndex(int32_t index, size_t size)
{
    return index >= 0 && static_cast<size_t>(index) < size;
}
} // namespace

void SetRuntimeInitializeOnLoadScriptingCalls(const RuntimeInitializeOnLoadScriptingCalls* calls)
{
    s_ScriptingCalls = calls;
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelId label)
    : GlobalGameManager(label), m_AssemblyNames(kMemManager), m_NamespaceNames(kMemManager), m_ClassInfos(kMemManager),
      m_ClassMethodInfos(kMemManager), m_BeforeKorvaMethodExecutionOrders(kMemManager),
      m_AfterKorvaMethodExecutionOrders(kMemManager), m_BeforeMethodExecutionOrders(kMemManager),
      m_AfterMethodExecutionOrders(kMemManager)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    EngineCallbacks::Get().sceneObjectsLoaded.Register(&OnBeforeSceneAwake);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    EngineCallbacks::Get().sceneObjectsLoaded.Unregister(&OnBeforeSceneAwake);
}

void RuntimeInitializeOnLoadManager::OnBeforeSceneAwake(int sceneHandle, AwakeAfterLoadQueue& awakeQueue, int loadMode)
{
    (void)sceneHandle;
    (void)awakeQueue;
    if (loadMode != kLoadModeFirstScene && loadMode != kLoadModeStartupMethods)
        return;
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerPtr())
        manager->ExecuteInitializeOnLoad(true);
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(bool before)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Copies: a method may reach this manager (a reload of the global managers replaces its lists).
    const dynamic_array<int32_t> korvaOrder(before ? m_BeforeKorvaMethodExecutionOrders : m_AfterKorvaMethodExecutionOrders,
                                            kMemTempAlloc);
    const dynamic_array<int32_t> gameOrder(before ? m_BeforeMethodExecutionOrders : m_AfterMethodExecutionOrders, kMemTempAlloc);
    ExecuteMethods(korvaOrder);
    ExecuteMethods(gameOrder);
}

void RuntimeInitializeOnLoadManager::ExecuteMethods(const dynamic_array<int32_t>& order)
{
    for (int32_t methodIndex : order)
    {
        const char* assemblyName = nullptr;
        const char* namespaceName = nullptr;
        const char* className = nullptr;
        const char* methodName = nullptr;
        if (!ResolveMethod(methodIndex, &assemblyName, &namespaceName, &className, &methodName))
            continue;
        if (s_ScriptingCalls != nullptr && s_ScriptingCalls->callStaticMethod != nullptr)
            s_ScriptingCalls->callStaticMethod(assemblyName, namespaceName, className, methodName);
    }
}

bool RuntimeInitializeOnLoadManager::ResolveMethod(int32_t methodIndex, const char** outAssembly, const char** outNamespace,
                                                   const char** outClass, const char** outMethod) const
{
    // The lists come from the global managers file: an index outside its table is damaged data.
    KORVA_FAIL_COND_V(!IsValidIndex(methodIndex, m_ClassMethodInfos.size()), false,
                      "RuntimeInitializeOnLoadManager: method index %d is out of range (%d methods)", methodIndex,
                      static_cast<int>(m_ClassMethodInfos.size()));
    const ClassMethodInfo& method = m_ClassMethodInfos[static_cast<size_t>(methodIndex)];
    KORVA_FAIL_COND_V(!IsValidIndex(method.m_ClassIndex, m_ClassInfos.size()), false,
                      "RuntimeInitializeOnLoadManager: class index %d of method '%s' is out of range (%d classes)",
                      method.m_ClassIndex, method.m_MethodName.c_str(), static_cast<int>(m_ClassInfos.size()));
    const ClassInfo& classInfo = m_ClassInfos[static_cast<size_t>(method.m_ClassIndex)];
    KORVA_FAIL_COND_V(!IsValidIndex(classInfo.m_AssemblyNameIndex, m_AssemblyNames.size()), false,
                      "RuntimeInitializeOnLoadManager: assembly index %d of class '%s' is out of range (%d assemblies)",
                      classInfo.m_AssemblyNameIndex, classInfo.m_ClassName.c_str(), static_cast<int>(m_AssemblyNames.size()));
    KORVA_FAIL_COND_V(!IsValidIndex(classInfo.m_NamespaceIndex, m_NamespaceNames.size()), false,
                      "RuntimeInitializeOnLoadManager: namespace index %d of class '%s' is out of range (%d namespaces)",
                      classInfo.m_NamespaceIndex, classInfo.m_ClassName.c_str(), static_cast<int>(m_NamespaceNames.size()));
    *outAssembly = m_AssemblyNames[static_cast<size_t>(classInfo.m_AssemblyNameIndex)].c_str();
    *outNamespace = m_NamespaceNames[static_cast<size_t>(classInfo.m_NamespaceIndex)].c_str();
    *outClass = classInfo.m_ClassName.c_str();
    *outMethod = method.m_MethodName.c_str();
    return true;
}

void RuntimeInitializeOnLoadManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void RuntimeInitializeOnLoadManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void RuntimeInitializeOnLoadManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // Names and indices only: no reference to visit.
    (void)transfer;
}

void RuntimeInitializeOnLoadManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void RuntimeInitializeOnLoadManager::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(GetManagerFromTable(kManagerRuntimeInitializeOnLoad));
}

RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager()
{
    return *GetRuntimeInitializeOnLoadManagerPtr();
}
